/*
 * Writes an invented register as an .xlsx workbook with libxlsxwriter: a header row of the twenty
 * t_person column names, then one row per person. The persons come from a generator with its own
 * seed, written in constant-memory mode to a .part file. That file replaces path only after
 * workbook_close succeeds. Returns false if the workbook cannot be created, closed or renamed.
 */
#include "XlsxBenchWorkbook.h"

#include <xlsxwriter.h>

#include <QFile>

#include "RegisterGenerator.h"

namespace {

lxw_datetime dateTime(const QDate& date) {
  // Dates only, with the time at midnight.
  return lxw_datetime{date.year(), date.month(), date.day(), 0, 0, 0};
}

}  // namespace

bool writeXlsxBenchWorkbook(const QString& path, int rows) {
  const QString partial = path + QStringLiteral(".part");
  const QByteArray file = QFile::encodeName(partial);
  lxw_workbook_options options{};
  // Constant-memory mode flushes each row as it goes, so rows must be written in ascending order,
  // as the loop does.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(file.constData(), &options);
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "T_PERSON");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
  const char* header[] = {"编号",       "人员姓名", "人员性别", "人员年龄", "出生年月",
                          "前工作单位", "人员职称", "下岗时间", "下岗原因", "所在城市",
                          "所在区",     "详细地址", "邮政编码", "家庭电话", "手机",
                          "登记时间",   "证件类型", "证件号码", "是否办理", "备注"};
  for (lxw_col_t c = 0; c < 20; ++c) worksheet_write_string(sheet, 0, c, header[c], nullptr);
  // A seed other than the default, so these persons differ from those of a generated register.
  RegisterGenerator generator(65535);
  for (int id = 1; id <= rows; ++id) {
    const RegisterGenerator::Person p = generator.next();
    // Row 0 holds the header, so person id sits on row id.
    const lxw_row_t r = lxw_row_t(id);
    auto text = [&](lxw_col_t c, const QString& value) {
      worksheet_write_string(sheet, r, c, value.toUtf8().constData(), nullptr);
    };
    auto day = [&](lxw_col_t c, const QDate& value) {
      // An invalid date leaves its cell empty.
      if (!value.isValid()) return;
      lxw_datetime at = dateTime(value);
      worksheet_write_datetime(sheet, r, c, &at, date);
    };
    worksheet_write_number(sheet, r, 0, id, nullptr);
    text(1, p.name);
    text(2, p.sex);
    text(3, p.age);
    day(4, p.birthday);
    text(5, p.employer);
    text(6, p.title);
    day(7, p.laidOff);
    text(8, p.reason);
    text(9, p.city);
    text(10, p.district);
    text(11, p.address);
    text(12, p.postcode);
    text(13, p.homePhone);
    text(14, p.mobile);
    day(15, p.registered);
    text(16, p.idType);
    text(17, p.idNumber);
    text(18, QStringLiteral("否"));
    text(19, p.remarks);
  }
  if (workbook_close(book) != LXW_NO_ERROR) return false;
  // The old file is removed first because QFile::rename does not overwrite an existing file.
  QFile::remove(path);
  return QFile::rename(partial, path);
}
