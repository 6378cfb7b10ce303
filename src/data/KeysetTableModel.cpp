#include "data/KeysetTableModel.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/KeyBlocks.h"
#include "data/KeyReader.h"
#include "data/SqlQuery.h"

KeysetTableModel::KeysetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

KeysetTableModel::~KeysetTableModel() {
  stopReading();
  reader_.reset();  // before the model: its reads report to the model
}

void KeysetTableModel::stopReading() {
  if (beside_) beside_->stop();
  beside_.reset();
  // A read of an earlier refresh that ends after all counts for nothing.
  complete_ = true;
  ++reads_;
}

void KeysetTableModel::setSource(const QString& table, const QString& keyColumn,
                                 const QVector<Column>& columns, const QString& where,
                                 const QVariantList& values) {
  beginResetModel();
  table_ = table;
  key_ = keyColumn;
  columns_ = columns;
  where_ = where;
  values_ = values;
  registered_.reset();
  count_ = 0;
  matchingKeys_.clear();
  positions_.reset();
  stopReading();
  pages_.clear();
  endResetModel();
}

void KeysetTableModel::setRegisteredWithin(const QDate& from, const QDate& to) {
  registered_ = std::make_pair(from, to);
}

DatabaseError KeysetTableModel::errorOf(const KeyRead::Result& result) {
  const DatabaseError error = DatabaseError::fromSql(result.error);
  if (!result.lost) return error;
  return {error.code(), error.message(), DatabaseError::Kind::ConnectionLost};
}

QSqlDatabase KeysetTableModel::database() const {
  return db_.isValid() ? db_ : MainDatabase();
}

void KeysetTableModel::refresh() {
  beginResetModel();
  pages_.clear();
  matchingKeys_.clear();
  positions_.reset();
  count_ = 0;
  gapless_ = false;
  stopReading();
  failure_.reset();
  try {
    if (table_.isEmpty() || (!where_.isEmpty() && !descending_ && readKeysBeside())) {
      // Nothing to read, or read beside the window.
    } else if (!where_.isEmpty() || descending_) {
      matchingKeys_ = readKeys();
      if (descending_) std::reverse(matchingKeys_.begin(), matchingKeys_.end());
      count_ = static_cast<int>(matchingKeys_.size());
    } else if (const QString counts = KeyBlocks::countsFor(database(), table_); !counts.isEmpty()) {
      positions_ = KeyPositions::read(database(), counts);
      count_ = static_cast<int>(positions_->rowCount());
    } else {
      const QSqlDatabase db = database();
      count_ = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM ") + table_).toInt();
      if (count_ > 0) {
        // Two separate aggregates: each alone is one step down the key's index, together
        // they would scan the table.
        QSqlQuery ends = Sql::exec(
            db, QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                    .arg(key_, table_));
        if (ends.next()) {
          firstKey_ = ends.value(0).toLongLong();
          gapless_ = ends.value(1).toLongLong() - firstKey_ + 1 == count_;
        }
      }
    }
  } catch (...) {
    matchingKeys_.clear();
    positions_.reset();
    count_ = 0;
    stopReading();
    endResetModel();
    throw;
  }
  endResetModel();
}

QString KeysetTableModel::keysStatement(const QString& extra) const {
  // No ORDER BY: the engine may answer from a narrow index; the keys are sorted after.
  return QStringLiteral("SELECT ") + key_ + QStringLiteral(" FROM ") + table_ + whereClause(extra);
}

QVector<qint64> KeysetTableModel::readKeys(const QString& extra,
                                           const QVariantList& extraValues) const {
  QVector<qint64> keys;
  QSqlQuery query = Sql::exec(database(), keysStatement(extra), values_ + extraValues);
  while (query.next()) keys.append(query.value(0).toLongLong());
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool KeysetTableModel::readKeysBeside() {
  // A small table is read here at once.
  const QVariant last =
      Sql::scalar(database(),
                  QStringLiteral("SELECT ") + key_ + QStringLiteral(" FROM ") + table_ +
                      QStringLiteral(" ORDER BY ") + key_ + QStringLiteral(" LIMIT 1 OFFSET ?"),
                  {probeKeys_ - 1});
  if (!last.isValid() || last.isNull()) return false;

  const quint64 read = reads_;
  if (!reader_) reader_ = std::make_unique<KeyReader>();
  beside_ = reader_->start(database(), keysStatement({}), values_, this,
                           [this, read](const KeyRead::Result& result) {
                             if (read == reads_ && !complete_) addLaterKeys(result);
                           });
  const auto started = std::chrono::steady_clock::now();
  const auto ended = [&](std::chrono::milliseconds patience) {
    if (!beside_->waitFor(patience)) return false;
    const KeyRead::Result result = beside_->result();
    beside_.reset();
    // Without a second connection the search is read here, as on a small table.
    if (!result.opened) return false;
    if (result.error.isValid()) throw errorOf(result);
    matchingKeys_ = result.keys;
    count_ = static_cast<int>(matchingKeys_.size());
    return true;
  };
  // Most searches end at once. The first part of a longer one is read while it goes on, and
  // it is shown when the search has still not ended by the patience's end.
  if (ended(std::min(patience_, kFirstLook))) return true;
  if (!beside_) return false;
  QVector<qint64> first = readFirstKeys(last);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (waited < patience_ && ended(patience_ - waited)) return true;
  if (!beside_) return false;
  matchingKeys_ = std::move(first);
  count_ = static_cast<int>(matchingKeys_.size());
  complete_ = false;
  return true;
}

QVector<qint64> KeysetTableModel::readFirstKeys(const QVariant& lastProbeKey) const {
  // The matches among the first keys begin the answer whatever the rest. For a search of some
  // days, these are the first keys of the runs that can hold persons of those days: the runs
  // passed over hold none.
  if (!registered_ || KeyBlocks::countsFor(database(), table_).isEmpty())
    return readKeys(key_ + QStringLiteral(" <= ?"), {lastProbeKey});
  const QVector<KeyBlocks::KeyRange> ranges = KeyBlocks::runsRegisteredWithin(
      database(), registered_->first, registered_->second, probeKeys_, kFirstRanges);
  if (ranges.isEmpty()) return {};
  QStringList within;
  QVariantList values;
  for (const KeyBlocks::KeyRange& range : ranges) {
    within << QStringLiteral("%1 >= ? AND %1 < ?").arg(key_);
    values << range.first << range.end;
  }
  return readKeys(QLatin1Char('(') + within.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
                  values);
}

void KeysetTableModel::addLaterKeys(const KeyRead::Result& result) {
  beside_.reset();
  QVector<qint64> keys = result.keys;
  std::optional<DatabaseError> failure;
  if (!result.opened) {
    // Without a second connection (a server with none to spare) the search is read here, as
    // on a small table.
    try {
      keys = readKeys();
    } catch (const DatabaseError& error) {
      failure = error;
    }
  } else if (result.error.isValid()) {
    // A statement that failed would fail again here, holding the window all the while, and a
    // session lost again on reopening tells of the server: either is the search's failure.
    failure = errorOf(result);
  }
  if (failure) {
    failure_ = failure;
    beginResetModel();
    pages_.clear();
    matchingKeys_.clear();
    count_ = 0;
    complete_ = true;
    endResetModel();
    emit completed(failure->text());
    return;
  }
  if (keys.size() >= matchingKeys_.size() &&
      std::equal(matchingKeys_.cbegin(), matchingKeys_.cend(), keys.cbegin())) {
    if (keys.size() > matchingKeys_.size()) {
      // The last page may have been read short of the new keys.
      pages_.remove((count_ - 1) / kPageSize);
      beginInsertRows({}, count_, static_cast<int>(keys.size()) - 1);
      matchingKeys_ = keys;
      count_ = static_cast<int>(matchingKeys_.size());
      endInsertRows();
    }
  } else {
    // Another desk changed the first persons meanwhile: the whole answer replaces them.
    beginResetModel();
    pages_.clear();
    matchingKeys_ = keys;
    count_ = static_cast<int>(matchingKeys_.size());
    endResetModel();
  }
  complete_ = true;
  emit completed({});
}

void KeysetTableModel::clear() {
  stopReading();
  beginResetModel();
  pages_.clear();
  matchingKeys_.clear();
  positions_.reset();
  count_ = 0;
  endResetModel();
}

QString KeysetTableModel::selectList() const {
  QString list = key_;
  for (const Column& column : columns_) list += QStringLiteral(", ") + column.expression;
  return list;
}

QString KeysetTableModel::whereClause(const QString& extra) const {
  QStringList conditions;
  if (!where_.isEmpty()) conditions << QLatin1Char('(') + where_ + QLatin1Char(')');
  if (!extra.isEmpty()) conditions << extra;
  if (conditions.isEmpty()) return {};
  return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

void KeysetTableModel::readRows(const QString& sql, const QVariantList& values, Page& page) const {
  QSqlQuery query = Sql::exec(database(), sql, values);
  const int width = static_cast<int>(columns_.size());
  while (query.next()) {
    page.keys.append(query.value(0));
    QVector<QVariant> row(width);
    for (int c = 0; c < width; ++c) row[c] = query.value(c + 1);
    page.rows.append(std::move(row));
  }
}

KeysetTableModel::Page KeysetTableModel::fetchByKeys(int first, int size) const {
  // The rows of exactly these keys; a row deleted meanwhile leaves its place empty.
  QVariantList keys;
  for (int i = first; i < first + size; ++i) keys << matchingKeys_.at(i);
  Page found;
  const QString marks = QStringLiteral("?, ").repeated(size - 1) + QStringLiteral("?");
  readRows(QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + table_ +
               QStringLiteral(" WHERE ") + key_ + QStringLiteral(" IN (") + marks +
               QLatin1Char(')'),
           keys, found);
  QHash<qint64, int> at;
  for (int i = 0; i < found.keys.size(); ++i) at.insert(found.keys.at(i).toLongLong(), i);
  Page result;
  const QVector<QVariant> empty(columns_.size());
  for (const QVariant& key : keys) {
    const auto hit = at.constFind(key.toLongLong());
    result.keys.append(key);
    result.rows.append(hit == at.constEnd() ? empty : found.rows.at(*hit));
  }
  return result;
}

KeysetTableModel::Page KeysetTableModel::fetch(int pageNumber) const {
  const int first = pageNumber * kPageSize;
  const int size = std::min(kPageSize, count_ - first);
  Page result;
  if (size <= 0) return result;
  if (!where_.isEmpty() || descending_) return fetchByKeys(first, size);

  QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + table_;
  QVariantList values = values_;
  bool reversed = false;
  const auto before = pages_.constFind(pageNumber - 1);
  const auto after = pages_.constFind(pageNumber + 1);
  if (before != pages_.constEnd() && !before->keys.isEmpty()) {
    // Scrolling down: continue after the previous page's last key, no offset to skip.
    sql += whereClause(key_ + QStringLiteral(" > ?")) + QStringLiteral(" ORDER BY ") + key_ +
           QStringLiteral(" LIMIT ?");
    values << before->keys.last() << size;
  } else if (after != pages_.constEnd() && !after->keys.isEmpty()) {
    sql += whereClause(key_ + QStringLiteral(" < ?")) + QStringLiteral(" ORDER BY ") + key_ +
           QStringLiteral(" DESC LIMIT ?");
    values << after->keys.first() << size;
    reversed = true;
  } else if (positions_) {
    const KeyPositions::Start start = positions_->startOf(first);
    if (start.skip == 0) {
      sql += whereClause(key_ + QStringLiteral(" >= ?"));
      values << start.key;
    } else {
      // The row's key passes over the present keys before it in its run, all in the key's
      // index; then the page is read from there.
      sql += whereClause(key_ + QStringLiteral(" >= (SELECT ") + key_ + QStringLiteral(" FROM ") +
                         table_ + QStringLiteral(" WHERE ") + key_ +
                         QStringLiteral(" >= ? ORDER BY ") + key_ +
                         QStringLiteral(" LIMIT 1 OFFSET ?)"));
      values << start.key << start.skip;
    }
    sql += QStringLiteral(" ORDER BY ") + key_ + QStringLiteral(" LIMIT ?");
    values << size;
  } else if (gapless_) {
    // Keys without gaps: row n has key first + n, found through the key's index at once.
    sql += whereClause(key_ + QStringLiteral(" >= ?")) + QStringLiteral(" ORDER BY ") + key_ +
           QStringLiteral(" LIMIT ?");
    values << firstKey_ + first << size;
  } else if (first <= count_ - (first + size)) {
    sql +=
        whereClause({}) + QStringLiteral(" ORDER BY ") + key_ + QStringLiteral(" LIMIT ? OFFSET ?");
    values << size << first;
  } else {
    // Nearer the end: count back from the last row.
    sql += whereClause({}) + QStringLiteral(" ORDER BY ") + key_ +
           QStringLiteral(" DESC LIMIT ? OFFSET ?");
    values << size << count_ - (first + size);
    reversed = true;
  }

  readRows(sql, values, result);
  if (reversed) {
    std::reverse(result.keys.begin(), result.keys.end());
    std::reverse(result.rows.begin(), result.rows.end());
  }
  return result;
}

const KeysetTableModel::Page* KeysetTableModel::page(int pageNumber) const {
  auto found = pages_.find(pageNumber);
  if (found == pages_.end()) {
    Page fetched;
    try {
      fetched = fetch(pageNumber);
    } catch (...) {
      // A failed read shows empty cells; the next refresh reports the failure.
      return nullptr;
    }
    if (pages_.size() >= kCachedPages) {
      auto oldest =
          std::min_element(pages_.begin(), pages_.end(),
                           [](const Page& a, const Page& b) { return a.lastUse < b.lastUse; });
      pages_.erase(oldest);
    }
    found = pages_.insert(pageNumber, std::move(fetched));
  }
  found->lastUse = ++clock_;
  return &*found;
}

QVariant KeysetTableModel::keyAt(int row) const {
  if (row < 0 || row >= count_) return {};
  const Page* p = page(row / kPageSize);
  const int offset = row % kPageSize;
  if (!p || offset >= p->keys.size()) return {};
  return p->keys.at(offset);
}

QVariant KeysetTableModel::valueAt(int row, int column) const {
  if (row < 0 || row >= count_ || column < 0 || column >= columns_.size()) return {};
  const Page* p = page(row / kPageSize);
  const int offset = row % kPageSize;
  if (!p || offset >= p->rows.size()) return {};
  return p->rows.at(offset).at(column);
}

QVariant KeysetTableModel::display(const QVariant& value, Display kind) const {
  switch (kind) {
    case Display::Text:
      return value.isNull() ? QString() : value.toString();
    case Display::Date:
      return DateText::shortDate(DateText::fromColumn(value));
    case Display::Flag:
      return {};
    case Display::YesNo:
      return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
  }
  return {};
}

int KeysetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

int KeysetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant KeysetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Display kind = columns_.at(index.column()).display;
  if (role == Qt::DisplayRole) return display(valueAt(index.row(), index.column()), kind);
  if (role == Qt::CheckStateRole && kind == Display::Flag)
    return valueAt(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
  return {};
}

QVariant KeysetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columns_.size()) return {};
  return columns_.at(section).heading;
}

Qt::ItemFlags KeysetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
