#pragma once

#include <QByteArray>

class QIODevice;

// A zip archive written into a device, one entry after another, through minizip. Each entry is
// deflated at the level its writer asks for. The device must be open for writing and seekable:
// each entry's sizes are written back into its header once the entry is complete.
class ZipOutput {
 public:
  // What minizip writes through: a refused write or seek is remembered here, as minizip can
  // lose one (while finishing an entry it goes on deflating after a failed flush).
  struct Target {
    QIODevice* device;
    bool failed = false;
  };

  explicit ZipOutput(QIODevice* device);
  ~ZipOutput();
  ZipOutput(const ZipOutput&) = delete;
  ZipOutput& operator=(const ZipOutput&) = delete;

  // Starts the next entry; the one before is complete.
  void begin(const char* name, int level);
  void write(const char* data, qsizetype size);
  void write(const QByteArray& data) { write(data.constData(), data.size()); }
  void end();
  // Writes the archive's directory. Nothing may be written after it.
  void close();

  // Bytes given to the current entry so far, before compression.
  qint64 entrySize() const { return entrySize_; }
  // False once any step failed, a write to the device or minizip's own.
  bool ok() const { return ok_ && !target_.failed; }

 private:
  void check(int result);

  Target target_;
  void* zip_ = nullptr;
  bool ok_ = true;
  bool inEntry_ = false;
  qint64 entrySize_ = 0;
};
