#include "exporting/ZipOutput.h"

#include <zip.h>

#include <QDateTime>
#include <QIODevice>
#include <limits>

namespace {

// minizip's file functions, pointed at a QIODevice: the archive goes straight into the device
// (the export's output file) without a copy on disk.
voidpf openDevice(voidpf opaque, const void* /*name*/, int /*mode*/) {
  return opaque;
}

uLong readDevice(voidpf /*opaque*/, voidpf /*stream*/, void* /*buf*/, uLong /*size*/) {
  return 0;  // an archive being written is never read back
}

using Target = ZipOutput::Target;

uLong writeDevice(voidpf /*opaque*/, voidpf stream, const void* buf, uLong size) {
  auto* target = static_cast<Target*>(stream);
  QIODevice* device = target->device;
  const auto* data = static_cast<const char*>(buf);
  // A nearly full disk takes part of a write without an error; writing the rest brings the
  // error out.
  uLong done = 0;
  while (done < size) {
    const qint64 written = device->write(data + done, static_cast<qint64>(size - done));
    if (written <= 0) break;
    done += static_cast<uLong>(written);
  }
  if (done < size) target->failed = true;
  return done;
}

ZPOS64_T tellDevice(voidpf /*opaque*/, voidpf stream) {
  return static_cast<ZPOS64_T>(static_cast<Target*>(stream)->device->pos());
}

long seekDevice(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  auto* target = static_cast<Target*>(stream);
  QIODevice* device = target->device;
  qint64 to = static_cast<qint64>(offset);
  if (origin == ZLIB_FILEFUNC_SEEK_CUR)
    to += device->pos();
  else if (origin == ZLIB_FILEFUNC_SEEK_END)
    to += device->size();
  if (device->seek(to)) return 0;
  target->failed = true;
  return -1;
}

int closeDevice(voidpf /*opaque*/, voidpf /*stream*/) {
  return 0;
}

int deviceError(voidpf /*opaque*/, voidpf stream) {
  return static_cast<Target*>(stream)->failed ? 1 : 0;
}

zip_fileinfo nowInfo() {
  const QDateTime now = QDateTime::currentDateTime();
  zip_fileinfo info = {};
  info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
  info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
  info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
  info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
  info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
  info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
  return info;
}

}  // namespace

ZipOutput::ZipOutput(QIODevice* device) : target_{device} {
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = openDevice;
  functions.zread_file = readDevice;
  functions.zwrite_file = writeDevice;
  functions.ztell64_file = tellDevice;
  functions.zseek64_file = seekDevice;
  functions.zclose_file = closeDevice;
  functions.zerror_file = deviceError;
  functions.opaque = &target_;
  zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  ok_ = zip_ != nullptr;
}

ZipOutput::~ZipOutput() {
  if (zip_) zipClose(zip_, nullptr);
}

void ZipOutput::check(int result) {
  if (result != ZIP_OK) ok_ = false;
}

void ZipOutput::begin(const char* name, int level) {
  if (!ok_) return;
  if (inEntry_) end();
  const zip_fileinfo info = nowInfo();
  // No zip64 records: Excel warns about them in a workbook that does not need them.
  check(zipOpenNewFileInZip4_64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, 0, 0));
  inEntry_ = ok_;
  entrySize_ = 0;
}

void ZipOutput::write(const char* data, qsizetype size) {
  // minizip takes at most an unsigned int at a time.
  constexpr qsizetype kMost = std::numeric_limits<int>::max();
  while (ok_ && size > 0) {
    const qsizetype part = std::min(size, kMost);
    check(zipWriteInFileInZip(zip_, data, static_cast<unsigned>(part)));
    entrySize_ += part;
    data += part;
    size -= part;
  }
}

void ZipOutput::end() {
  if (!inEntry_) return;
  inEntry_ = false;
  check(zipCloseFileInZip(zip_));
}

void ZipOutput::close() {
  end();
  void* zip = zip_;
  zip_ = nullptr;
  if (zip) check(zipClose(zip, nullptr));
}
