#include "exporting/XlsxTableWriter.h"

#include <xlsxwriter.h>

#include <stdexcept>

#include "data/DateText.h"

namespace {

[[noreturn]] void fail(const QString& reason) {
  throw std::runtime_error(reason.toStdString());
}

QString libraryReason(lxw_error error) {
  return QStringLiteral("无法生成.xlsx文件（%1）").arg(QString::fromUtf8(lxw_strerror(error)));
}

// Excel counts days from 1900; earlier dates have no date cell and are written as text.
constexpr int kFirstDateYear = 1900;

}  // namespace

XlsxTableWriter::XlsxTableWriter(const QString& path, const QString& sheetName,
                                 const QVector<TableColumn>& columns, const QString& tmpDir)
    : tmpDir_(tmpDir.toLocal8Bit()) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpDir_.data();
  workbook_ = workbook_new_opt(path.toLocal8Bit().constData(), &options);
  if (!workbook_) fail(libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED));
  sheet_ = workbook_add_worksheet(workbook_, sheetName.toUtf8().constData());
  if (!sheet_) fail(libraryReason(LXW_ERROR_MEMORY_MALLOC_FAILED));
  dateFormat_ = workbook_add_format(workbook_);
  format_set_num_format(dateFormat_, "yyyy-m-d");
  // Only dates written as text carry the text format: on every cell it would add a tenth to the
  // sheet, which is compressed at the end at a cost that grows with its size.
  textFormat_ = workbook_add_format(workbook_);
  format_set_num_format(textFormat_, "@");
  for (int column = 0; column < columns.size(); ++column)
    if (columns.at(column).width > 0)
      worksheet_set_column(sheet_, column, column, columns.at(column).width, nullptr);
}

XlsxTableWriter::~XlsxTableWriter() {
  if (workbook_) lxw_workbook_free(workbook_);
}

void XlsxTableWriter::write(int column, const TableCell& cell) {
  lxw_error error = LXW_NO_ERROR;
  const auto row = static_cast<lxw_row_t>(row_);
  const auto col = static_cast<lxw_col_t>(column);
  switch (cell.kind) {
    case TableCell::Kind::Empty:
      return;
    case TableCell::Kind::Number:
      error = worksheet_write_number(sheet_, row, col, cell.number, nullptr);
      break;
    case TableCell::Kind::Date:
      if (cell.date.year() >= kFirstDateYear) {
        lxw_datetime date = {cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
        error = worksheet_write_datetime(sheet_, row, col, &date, dateFormat_);
      } else {
        error = worksheet_write_string(
            sheet_, row, col, DateText::shortDate(cell.date).toUtf8().constData(), textFormat_);
      }
      break;
    case TableCell::Kind::Text:
      error = worksheet_write_string(sheet_, row, col, cell.text.constData(), nullptr);
      break;
  }
  if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
    fail(QStringLiteral("第%1行第%2列的文字超过32767个字符，.xlsx单元格容纳不下，请导出为.csv")
             .arg(row_ + 1)
             .arg(column + 1));
  if (error != LXW_NO_ERROR) fail(libraryReason(error));
}

void XlsxTableWriter::writeRow(const QVector<TableCell>& cells) {
  if (row_ >= kMaxRows)
    fail(QStringLiteral("一个.xlsx工作表最多%1行（含标题行），请导出为.csv").arg(kMaxRows));
  for (int column = 0; column < cells.size(); ++column) write(column, cells.at(column));
  ++row_;
}

void XlsxTableWriter::finish() {
  lxw_workbook* workbook = workbook_;
  workbook_ = nullptr;  // closing frees it, whatever the outcome
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) fail(libraryReason(error));
}
