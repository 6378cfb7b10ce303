/*
 * Checks a sheet the way PersonImporter would store it, and writes nothing. Rows stream into a
 * Checker, which collects each row's cell problems and holds up to 500 rows. It then looks up
 * their 编号 in the register with one query and records clashes with the register and within the
 * sheet. finish() adds the text and identity warnings and sorts by row. runUnless drives the
 * reading, polls for a stop, reports progress, and reads the whole sheet again when the stream was
 * out of order.
 */
#include "import/ImportCheck.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "import/IdentityWarnings.h"
#include "import/PersonRow.h"
#include "import/PersonSheet.h"
#include "import/RegisteredRow.h"
#include "import/WorkbookFile.h"

namespace {

// Rows held before one RegisteredRow::stored query answers for all of their keys.
constexpr int kKeysAtOnce = 500;
// Rows checked between two questions whether the check is still wanted.
constexpr int kRowsBetweenStops = 256;

// Every problem of a row's cells: the mapping names the first, which is set aside (a key
// becomes a plain number, any other cell empty) until none is left.
QList<PersonRow::Problem> cellProblems(SheetRow row, QVariantList* values) {
  QList<PersonRow::Problem> problems;
  while (true) {
    PersonRow::Problem problem;
    *values = PersonRow::values(row, &problem);
    // Ends when values come back or when the problem names no cell; a problem with no cell and no
    // values is the row's last one.
    if (!values->isEmpty() || problem.position < 0) {
      if (values->isEmpty() && problem.position < 0) problems << problem;
      break;
    }
    problems << problem;
    // A problem past the row's last cell needs the row grown before that cell can be set aside.
    if (row.cells.size() <= problem.position) row.cells.resize(problem.position + 1);
    row.cells[problem.position] = problem.position == 0
                                      ? SheetCell{SheetCell::Kind::Number, QStringLiteral("0"), {}}
                                      : SheetCell{};
  }
  // The values of a row with cells set aside are not what the import would store, so the row
  // counts as refused.
  if (!problems.isEmpty()) values->clear();
  return problems;
}

// The rows of a sheet in order, the register asked about their keys a batch at a time.
class Checker {
 public:
  Checker(const QSqlDatabase& db, ImportCheckReport& report) : db_(db), report_(report) {}

  void take(SheetRow&& row) {
    ++report_.rows;
    identities_.take(row);
    noteUndecoded(row);
    Pending pending{row.index + 1, {}, {}};
    pending.problems = cellProblems(std::move(row), &pending.values);
    pending_.push_back(std::move(pending));
    if (pending_.size() >= kKeysAtOnce) flush();
  }

  void flush() {
    QList<qint64> keys;
    for (const Pending& row : pending_)
      if (!row.values.isEmpty()) keys << row.values.first().toLongLong();
    const QHash<qint64, QVariantList> stored = RegisteredRow::stored(db_, keys);
    for (const Pending& row : pending_) {
      if (row.values.isEmpty()) {
        // A row with problems also ends the leading run.
        leading_ = false;
        for (const PersonRow::Problem& problem : row.problems)
          add(row.sheetRow, problem.position, problem.reason);
        continue;
      }
      const qint64 key = row.values.first().toLongLong();
      const auto kept = stored.constFind(key);
      // Matching rows are passed over only at the sheet's start. Rows 2 and 3 equal to the
      // register give alreadyStored 2; after a new row 4, a matching row 5 is reported as 已存在.
      if (kept != stored.constEnd() && leading_ && RegisteredRow::same(row.values, *kept)) {
        ++report_.alreadyStored;
        // Keys that were passed over still enter seen_, so a later repeat in the sheet names their
        // row.
        seen_.insert(key, row.sheetRow);
        continue;
      }
      leading_ = false;
      // A key that is both in the register and earlier in the sheet gets both problems.
      if (kept != stored.constEnd()) add(row.sheetRow, 0, QStringLiteral("编号%1已存在").arg(key));
      const auto earlier = seen_.constFind(key);
      if (earlier != seen_.constEnd())
        add(row.sheetRow, 0, QStringLiteral("编号%1与第%2行重复").arg(key).arg(*earlier));
      else
        seen_.insert(key, row.sheetRow);
    }
    pending_.clear();
  }

  // The identity numbers' warnings among the problems, each after its row's problems.
  void finish() {
    // The last batch may hold fewer than 500 rows.
    flush();
    report_.problems << undecoded_;
    for (const IdentityWarnings::Warning& warning : identities_.warnings())
      report_.problems << ImportProblem{ImportProblem::Severity::Warning, warning.sheetRow,
                                        warning.position, warning.reason};
    // The sort is stable, so within a row the order stays: problems, then text warnings, then
    // identity warnings.
    std::stable_sort(
        report_.problems.begin(), report_.problems.end(),
        [](const ImportProblem& a, const ImportProblem& b) { return a.sheetRow < b.sheetRow; });
  }

 private:
  struct Pending {
    int sheetRow = 0;
    QVariantList values;  // empty when the row has problems
    QList<PersonRow::Problem> problems;
  };

  // A text holding U+FFFD lost characters before it reached the import: bytes its workbook's
  // code page has no character for (an Excel 5.0/95 file), or a writer's own replacement.
  void noteUndecoded(const SheetRow& row) {
    // One warning for each text cell holding U+FFFD, placed at that cell's column.
    for (int position = 0; position < row.cells.size(); ++position) {
      const SheetCell& cell = row.cells.at(position);
      if (cell.kind == SheetCell::Kind::Text && cell.text.contains(QChar::ReplacementCharacter))
        undecoded_ << ImportProblem{ImportProblem::Severity::Warning, row.index + 1, position,
                                    QStringLiteral("有无法按工作簿的文字编码识别的字符（显示为"
                                                   "“\uFFFD”），请核对原文")};
    }
  }

  void add(int sheetRow, int position, const QString& reason) {
    report_.problems << ImportProblem{ImportProblem::Severity::Problem, sheetRow, position, reason};
  }

  const QSqlDatabase& db_;
  ImportCheckReport& report_;
  std::vector<Pending> pending_;
  QHash<qint64, int> seen_;  // the sheet's keys and their rows
  bool leading_ = true;      // no row yet that the import would store or refuse
  IdentityWarnings::Collector identities_;
  QList<ImportProblem> undecoded_;
};

}  // namespace

QString ImportProblem::text() const {
  const QString where =
      position >= 0
          ? QStringLiteral("工作表第%1行%2：").arg(sheetRow).arg(PersonRow::columnLabel(position))
          : QStringLiteral("工作表第%1行：").arg(sheetRow);
  return (severity == Severity::Warning ? QStringLiteral("提醒：") : QString()) + where + reason;
}

bool ImportCheckReport::stopsImport() const {
  for (const ImportProblem& problem : problems)
    if (problem.severity == ImportProblem::Severity::Problem) return true;
  return false;
}

// For example, rows 10, alreadyStored 2, one problem and three warnings give
// 共10行，其中前2行…跳过；发现1个问题…另有3条提醒。
QString ImportCheckReport::summary() const {
  int count = 0;
  for (const ImportProblem& problem : problems)
    if (problem.severity == ImportProblem::Severity::Problem) ++count;
  QString text = QStringLiteral("共%1行").arg(rows);
  if (alreadyStored > 0)
    text += QStringLiteral("，其中前%1行与登记簿中的人员完全相同，导入时跳过").arg(alreadyStored);
  text += count > 0 ? QStringLiteral("；发现%1个问题，导入将在第一个问题处停止。").arg(count)
                    : QStringLiteral("；没有发现问题。");
  const qsizetype warnings = problems.size() - count;
  if (warnings > 0) text += QStringLiteral("另有%1条提醒。").arg(warnings);
  return text;
}

ImportCheckReport ImportCheck::run(const QByteArray& file, const QString& fileName) const {
  return run(WorkbookFile::ofBytes(file, fileName));
}

ImportCheckReport ImportCheck::run(const WorkbookFile& file) const {
  // With no stopped function, Stopped is never thrown, so the optional always holds a report.
  return *runUnless(file, {});
}

std::optional<ImportCheckReport> ImportCheck::runUnless(const WorkbookFile& file,
                                                        const std::function<bool()>& stopped,
                                                        const Progress& progress) const {
  struct Stopped {};
  int taken = 0;
  int expected = 0;
  const auto take = [&](Checker& checker, SheetRow&& row) {
    // Every 256th row asks whether to stop and reports progress, at rows 256, 512 and so on;
    // expected stays 0 until the stream gives the sheet's count.
    if (++taken % kRowsBetweenStops == 0) {
      if (stopped && stopped()) throw Stopped{};
      if (progress) progress(taken, expected);
    }
    checker.take(std::move(row));
  };
  try {
    {
      ImportCheckReport report;
      Checker checker(db_, report);
      const bool inOrder = PersonSheet::stream(
          file, [&](SheetRow&& row) { take(checker, std::move(row)); },
          [&](int rows) { expected = rows; });
      checker.finish();
      // When the rows came out of order, the streamed report is dropped.
      if (inOrder) return report;
    }
    // Rows out of order: taken again from the whole sheet.
    ImportCheckReport report;
    Checker checker(db_, report);
    QList<SheetRow> rows = PersonSheet::rowsOf(file);
    // Progress starts over, now with the exact count of rows.
    taken = 0;
    expected = int(rows.size());
    for (SheetRow& row : rows) take(checker, std::move(row));
    checker.finish();
    return report;
  } catch (const Stopped&) {
    return std::nullopt;
  }
}
