#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A TCP port on 127.0.0.1 that passes every connection on to a server, on a thread of its own,
// and that can stop passing anything as a network does when a cable is pulled: nothing
// refuses, nothing arrives.
class TcpProxy {
 public:
  // Passes on to `port` of `host`, an IPv4 address, or to PostgreSQL's socket of that port in
  // the folder `host` when it is a path.
  TcpProxy(const QString& host, int port);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  // Nothing more passes either way, and new connections are taken by the system but never
  // answered, until release or cut.
  void freeze();
  // The server's answers on the connections open now are held back until release; new
  // connections pass.
  void holdReplies();
  // The same for one connection only, counted from 0 in the order they came.
  void holdReplies(int connection);
  void release();
  // Closes every connection and passes again: the sessions through it are lost.
  void cut();

 private:
  struct Link {
    int client = -1;
    int server = -1;
    bool held = false;
    int number = 0;
  };
  void loop();
  void apply(std::function<void()> change);  // on the proxy's thread, waited for
  void connectUpstream(int client);
  void close(Link& link);

  QString host_;
  int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::vector<Link> links_;  // the proxy thread's own
  bool frozen_ = false;      // the proxy thread's own
  int accepted_ = 0;         // the proxy thread's own
  bool quit_ = false;

  std::mutex mutex_;
  std::condition_variable applied_;
  std::deque<std::function<void()>> changes_;
  unsigned long changesDone_ = 0;
  unsigned long changesAsked_ = 0;
  std::thread thread_;
};
