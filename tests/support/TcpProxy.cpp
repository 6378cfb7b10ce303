/*
 * Relays connections from an ephemeral loopback port, either to an IPv4 server or to PostgreSQL's
 * Unix socket, on one thread running loop(). Only that thread touches links_, frozen_ and
 * accepted_. Each public change is a closure that apply() queues under mutex_, signals with a byte
 * on the wake_ pipe, and then waits on until loop() has run it. loop() polls the pipe, the
 * listener and each link's sockets, and copies whatever arrives on one side of a link to the
 * other.
 */
#include "support/TcpProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the test process. Partial sends are resumed until everything is written.
    const ssize_t written = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

TcpProxy::TcpProxy(const QString& host, int port) : host_(host), upstreamPort_(port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address leaves port 0, so bind takes any free port; getsockname then reads the
  // chosen port back for port_.
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(wake_) != 0)
    throw std::runtime_error("the proxy cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { loop(); });
}

TcpProxy::~TcpProxy() {
  // quit_ is set on the proxy thread itself, so loop() stops right after this batch. join() comes
  // before the descriptors it polls are closed.
  apply([this] {
    quit_ = true;
    for (Link& link : links_) close(link);
  });
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void TcpProxy::freeze() {
  apply([this] { frozen_ = true; });
}

void TcpProxy::holdReplies() {
  apply([this] {
    for (Link& link : links_) link.held = true;
  });
}

void TcpProxy::holdReplies(int connection) {
  apply([this, connection] {
    for (Link& link : links_)
      if (link.number == connection) link.held = true;
  });
}

void TcpProxy::release() {
  apply([this] {
    frozen_ = false;
    for (Link& link : links_) link.held = false;
  });
}

void TcpProxy::cut() {
  apply([this] {
    for (Link& link : links_) close(link);
    links_.clear();
    frozen_ = false;
  });
}

void TcpProxy::apply(std::function<void()> change) {
  std::unique_lock<std::mutex> lock(mutex_);
  changes_.push_back(std::move(change));
  // Tickets count requests and changesDone_ counts closures run. With tickets 1 and 2 queued
  // together, one batch raises changesDone_ to 2 and wakes both callers. Only threads other than
  // the proxy's call this.
  const unsigned long ticket = ++changesAsked_;
  const char byte = 0;
  if (::write(wake_[1], &byte, 1) != 1) throw std::runtime_error("the proxy cannot be woken");
  applied_.wait(lock, [&] { return changesDone_ >= ticket; });
}

void TcpProxy::close(Link& link) {
  if (link.client >= 0) ::close(link.client);
  if (link.server >= 0) ::close(link.server);
  // Setting both ends to -1 lets loop() drop the link after its pass, and keeps a second close
  // from touching a reused descriptor.
  link.client = link.server = -1;
}

void TcpProxy::connectUpstream(int client) {
  int server = -1;
  if (host_.startsWith(QLatin1Char('/'))) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // For example, the folder /tmp and port 5432 give /tmp/.s.PGSQL.5432. strncpy stops one byte
    // short, so the zeroed last byte ends the path.
    const QByteArray path =
        QStringLiteral("%1/.s.PGSQL.%2").arg(host_).arg(upstreamPort_).toLocal8Bit();
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server >= 0 &&
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(server);
      server = -1;
    }
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(upstreamPort_));
    ::inet_pton(AF_INET, host_.toLatin1().constData(), &address.sin_addr);
    server = ::socket(AF_INET, SOCK_STREAM, 0);
    if (server >= 0 &&
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(server);
      server = -1;
    }
  }
  if (server < 0) {
    ::close(client);
    return;
  }
  // Numbers count only links that reached the server, starting from 0, and cut() never resets
  // them; a failed upstream connect uses no number.
  links_.push_back({client, server, false, accepted_++});
}

void TcpProxy::loop() {
  char buffer[65536];
  while (!quit_) {
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}};
    // While frozen, only the pipe is watched: nothing is read, and new connections wait unaccepted
    // in the listen backlog of 64.
    if (!frozen_) {
      watched.push_back({listener_, POLLIN, 0});
      for (const Link& link : links_) {
        watched.push_back({link.client, POLLIN, 0});
        if (!link.held) watched.push_back({link.server, POLLIN, 0});
      }
    }
    // No timeout is set; a failed poll, such as one interrupted by a signal, just starts the pass
    // again.
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents) {
      char bytes[64];
      (void)!::read(wake_[0], bytes, sizeof bytes);
      std::deque<std::function<void()>> changes;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        changes.swap(changes_);
      }
      for (const auto& change : changes) change();
      const std::lock_guard<std::mutex> lock(mutex_);
      changesDone_ += changes.size();
      applied_.notify_all();
      // The pass restarts after changes, since they may have closed or held sockets that this
      // pass's watched list still names.
      continue;
    }
    for (size_t i = 1; i < watched.size(); ++i) {
      if (!watched[i].revents) continue;
      const int fd = watched[i].fd;
      if (fd == listener_) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client >= 0) connectUpstream(client);
        continue;
      }
      for (Link& link : links_) {
        if (fd != link.client && fd != link.server) continue;
        const int to = fd == link.client ? link.server : link.client;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // A recv of 0 (the peer closed), an error, or a failed forward closes both ends of the
        // link.
        if (got <= 0 || !writeAll(to, buffer, got)) close(link);
        break;
      }
    }
    // Closed links are removed only after the pass, so the loops above never see links_ shrink
    // under them.
    std::erase_if(links_, [](const Link& link) { return link.client < 0; });
  }
}
