/*
 * Opens an Access file for libmdb, from a path or from bytes in memory, after AccessHeader has
 * checked the first page, and reads the table catalog once. Each query opens the named table's
 * definition anew through Handle::open and frees it on return. Read binds each requested column to
 * a buffer and walks every row, taking fixed-size numbers straight from the page buffer and texts
 * from the bound buffer. Failing to open, to find a table or column, or to read all rows throws
 * MigrationError.
 */
#include "migrate/AccessFile.h"

#include <mdbtools.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "migrate/MigrationError.h"

namespace {

// The longest text or memo read, in UTF-8 bytes: a 备注 of 20,000 Chinese characters and
// more. libmdb takes a buffer of this size for each value it converts, so a larger one costs
// (memory from the system for each value) on every row; a longer value refuses the file.
constexpr size_t kBindSize = 64 * 1024;

// Frees a table definition when its TablePointer leaves scope, on every return and throw.
struct TableDeleter {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TablePointer = std::unique_ptr<MdbTableDef, TableDeleter>;

}  // namespace

// The destructor closes mdb before the bytes member is destroyed, so an in-memory file's buffer
// outlives the libmdb handle reading it.
struct AccessFile::Handle {
  QByteArray bytes;  // of a file read from memory: libmdb reads them where they lie
  MdbHandle* mdb = nullptr;
  ~Handle() {
    if (mdb) mdb_close(mdb);
  }

  // Linear search of the catalog for the first table whose name matches ignoring case; nullptr
  // when none does.
  MdbCatalogEntry* entryOf(const QString& table) const {
    for (guint i = 0; i < mdb->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (entry->object_type == MDB_TABLE &&
          QString::fromUtf8(entry->object_name).compare(table, Qt::CaseInsensitive) == 0)
        return entry;
    }
    return nullptr;
  }

  TablePointer open(const QString& table) const {
    MdbCatalogEntry* entry = entryOf(table);
    if (!entry) return {};
    TablePointer def(mdb_read_table(entry));
    // A table whose columns cannot be read counts as no table; the pointer frees the definition.
    if (def && !mdb_read_columns(def.get())) return {};
    return def;
  }
};

AccessFile::AccessFile(const QString& path)
    : handle_(std::make_unique<Handle>()), fileName_(QFileInfo(path).fileName()) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw MigrationError(QStringLiteral("无法打开 %1：%2").arg(path, file.errorString()));
  // The header is checked before libmdb sees the file, so a refused file throws here while mdb is
  // still null.
  header_ = AccessHeader::read(file.read(4096), file.size(), fileName_);
  file.close();
  handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
  openCatalog();
}

AccessFile::AccessFile(QByteArray bytes, const QString& fileName)
    : handle_(std::make_unique<Handle>()), fileName_(fileName) {
  header_ = AccessHeader::read(bytes.left(4096), bytes.size(), fileName_);
  // The bytes move into the handle before mdb_open_buffer, so the pointer it is given stays valid
  // for the handle's life.
  handle_->bytes = std::move(bytes);
  handle_->mdb = mdb_open_buffer(handle_->bytes.data(), size_t(handle_->bytes.size()), MDB_NOFLAGS);
  openCatalog();
}

void AccessFile::openCatalog() {
  if (!handle_->mdb) throw MigrationError(QStringLiteral("%1 已损坏，无法读取").arg(fileName_));
  mdb_set_bind_size(handle_->mdb, kBindSize);
  if (!mdb_read_catalog(handle_->mdb, MDB_TABLE))
    throw MigrationError(QStringLiteral("%1 已损坏：读不出其中的表").arg(fileName_));
}

AccessFile::~AccessFile() = default;

QStringList AccessFile::tables() const {
  QStringList names;
  MdbHandle* mdb = handle_->mdb;
  for (guint i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    // The engine's own tables carry one of these flags.
    if (entry->object_type == MDB_TABLE && !(quint32(entry->flags) & 0x80000002U))
      names << QString::fromUtf8(entry->object_name);
  }
  return names;
}

QStringList AccessFile::columnsOf(const QString& table) const {
  QStringList names;
  const TablePointer def = handle_->open(table);
  if (!def) return names;
  for (guint i = 0; i < def->num_cols; ++i)
    names << QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name);
  return names;
}

qint64 AccessFile::rowCountOf(const QString& table) const {
  const TablePointer def = handle_->open(table);
  return def ? qint64(def->num_rows) : 0;
}

void AccessFile::read(const QString& table, const QStringList& columns,
                      const RowFunction& row) const {
  MdbHandle* mdb = handle_->mdb;
  const TablePointer def = handle_->open(table);
  if (!def) throw MigrationError(QStringLiteral("%1 中没有表 %2").arg(fileName_, table));
  struct Bound {
    MdbColumn* column = nullptr;
    std::vector<char> text;
    int length = 0;
  };
  // Indexed by position in `columns`, so values come out in the caller's order: columns {B, A}
  // over a file ordered A, B put file column B in bound[0].
  std::vector<Bound> bound(size_t(columns.size()));
  for (guint i = 0; i < def->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
    const qsizetype at = columns.indexOf(QString::fromUtf8(column->name));
    if (at < 0) continue;
    Bound& b = bound[size_t(at)];
    b.column = column;
    b.text.assign(kBindSize + 1, '\0');
    // libmdb numbers bound columns from 1, hence i + 1.
    mdb_bind_column(def.get(), int(i) + 1, b.text.data(), &b.length);
  }
  // A requested name that matched no column leaves its column null and throws before any row is
  // read.
  for (size_t i = 0; i < bound.size(); ++i)
    if (!bound[i].column)
      throw MigrationError(
          QStringLiteral("%1 的表 %2 中没有列 %3").arg(fileName_, table, columns.at(qsizetype(i))));
  mdb_rewind_table(def.get());
  qint64 rows = 0;
  QVariantList values;
  values.reserve(columns.size());
  while (mdb_fetch_row(def.get())) {
    ++rows;
    values.clear();
    for (Bound& b : bound) {
      const MdbColumn* column = b.column;
      // The row lies in the handle's page buffer; fixed-size values are read from there as
      // stored, before libmdb turns them into text.
      const unsigned char* raw = mdb->pg_buf + column->cur_value_start;
      const int size = column->cur_value_len;
      switch (column->col_type) {
        case MDB_BOOL:
          // A Boolean compares libmdb's text form of the value with its true text; any other text
          // is false.
          values << QVariant(std::strcmp(b.text.data(), mdb->boolean_true_value) == 0);
          break;
        case MDB_BYTE:
          // Each fixed-size case gives Null when the stored value is shorter than its type, as an
          // INT of length 0 does.
          values << (size >= 1 ? QVariant(qint64(raw[0])) : QVariant());
          break;
        case MDB_INT:
          values << (size >= 2 ? QVariant(qint64(qFromLittleEndian<qint16>(raw))) : QVariant());
          break;
        case MDB_LONGINT:
          values << (size >= 4 ? QVariant(qint64(qFromLittleEndian<qint32>(raw))) : QVariant());
          break;
        case MDB_DATETIME:
        case MDB_DOUBLE:
          values << (size >= 8 ? QVariant(qFromLittleEndian<double>(raw)) : QVariant());
          break;
        case MDB_FLOAT:
          values << (size >= 4 ? QVariant(double(qFromLittleEndian<float>(raw))) : QVariant());
          break;
        default:
          // A text whose length reaches the edge of the bind buffer may have been cut, so the
          // whole read fails rather than store part of it.
          if (size_t(b.length) + 1 >= kBindSize)
            throw MigrationError(QStringLiteral("%1 的表 %2 第%3行的%4超过 %5 字节，无法完整读取")
                                     .arg(fileName_, table)
                                     .arg(rows)
                                     .arg(QString::fromUtf8(column->name))
                                     .arg(kBindSize - 1));
          // A zero length becomes an empty QString, not a null one.
          values << QVariant(b.length > 0 ? QString::fromUtf8(b.text.data(), b.length)
                                          : QStringLiteral(""));
      }
    }
    row(values);
  }
  // Fewer fetched rows than num_rows means pages could not be read; the rows already passed to
  // `row` stay with the caller.
  if (rows < qint64(def->num_rows))
    throw MigrationError(QStringLiteral("%1 已损坏：表 %2 应有 %3 行，只读到 %4 行")
                             .arg(fileName_, table)
                             .arg(def->num_rows)
                             .arg(rows));
}
