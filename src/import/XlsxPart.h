#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <memory>

struct zip;

// One XML part of an .xlsx container other than a worksheet (the workbook, relationships,
// styles, shared strings), read token by token as it is inflated, so that no part is ever held
// whole. A document type (and with it any entity definition), nesting deeper than any writer
// produces, anything that is not well-formed XML and compressed data that does not decode throw
// WorkbookError (Damaged). Elements are told apart by their local names.
class XlsxPart {
 public:
  // The part of that name (letter case ignored); a part the container does not hold reads as
  // one without elements.
  XlsxPart(zip* archive, const QString& name);
  ~XlsxPart();
  XlsxPart(const XlsxPart&) = delete;
  XlsxPart& operator=(const XlsxPart&) = delete;

  bool exists() const { return device_ != nullptr; }
  // Moves to the next start or end tag; false at the part's end.
  bool nextElement();
  bool isStart() const { return xml_.tokenType() == QXmlStreamReader::StartElement; }
  // The open elements, the current start tag's own included (1 for the root); after an end tag,
  // those still open.
  int depth() const { return depth_; }
  QStringView name() const { return xml_.name(); }
  // Whether the current element is in the root element's namespace: extension elements
  // (x14:, x15:) share local names with the main ones and mean something else.
  bool inMainNamespace() const { return xml_.namespaceUri() == mainNamespace_; }
  const QXmlStreamAttributes attributes() const { return xml_.attributes(); }

  // On a string item's start (<si>): its text, the <t> elements' characters within it except
  // those of phonetic guides (<rPh>), at most `limit` characters of it (the rest is counted but
  // not kept; *length is the whole length). Reads to the item's end, without recursion.
  QString itemText(qsizetype limit, qsizetype* length);

 private:
  bool next();

  class Device;
  std::unique_ptr<Device> device_;
  QXmlStreamReader xml_;
  QString mainNamespace_;
  int depth_ = 0;
  bool started_ = false;  // some bytes were read
  bool ended_ = false;    // all were
  bool closed_ = false;   // the root element has ended
};
