#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

// A workbook's shared string table (the SST record and its CONTINUE records), read where it
// lies in the workbook stream. A string is found when a cell first asks for it or one after it,
// so a large sheet's rows start coming at once instead of after the whole table; readAll()
// finds the rest, so damage anywhere in the table is still noticed. Texts are made anew for
// each cell and not kept: most strings serve one cell, and keeping them all costs more than
// making the few repeated ones again.
// Damage throws WorkbookError. Not for use by two threads at once.
class SharedStrings {
 public:
  // stream: the workbook stream the records lie in, kept alive (and never changed) here.
  explicit SharedStrings(QByteArray stream = {}) : stream_(std::move(stream)) {}

  // The SST record's data, then each CONTINUE record's, in order: pointers into the stream.
  void append(const char* data, int size);
  // Reads the table's header; call once after the last append.
  void open();
  // Finds every string not found yet.
  void readAll();

  // The string's text. Throws WorkbookError when there is no such string.
  QString at(quint32 index);

 private:
  struct Segment {
    const char* data = nullptr;
    qsizetype start = 0;  // offset in the table as if its records' data were one run
  };
  // Where a string's characters start: a CONTINUE record between them starts with a byte
  // that says whether the characters after it are 8 or 16 bits.
  struct Entry {
    qsizetype at = 0;
    int segment = 0;  // the record `at` lies in
    int count = 0;
    bool wide = false;
  };

  bool findNext();
  qsizetype segmentEnd(int segment) const;
  void read(char* out, qsizetype count);
  void skip(qsizetype count);
  quint8 byte();
  quint16 word();
  quint32 dword();
  // Walks a string's characters from entry, handing each run within one record to run(p, n,
  // wide); returns the position after them and the record it lies in.
  template <typename Run>
  std::pair<qsizetype, int> walk(const Entry& entry, Run&& run) const;

  QByteArray stream_;
  std::vector<Segment> segments_;
  qsizetype size_ = 0;
  qsizetype at_ = 0;
  int segment_ = 0;
  bool broken_ = false;
  quint32 unique_ = 0;  // the number of strings the table says it holds
  std::vector<Entry> entries_;
};
