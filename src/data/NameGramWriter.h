#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <vector>

// Keeps the name index for persons inserted in bulk. Its trigger would cost more than the
// insert of the person itself, so inside the caller's transaction the insert trigger is set
// aside and the grams of the new persons are gathered here; finish() writes them in the
// index's own order (far quicker than in the order of the persons) and puts the trigger back.
// It must come before the commit; a rollback brings the trigger back by itself. Does nothing
// where the database keeps no name index.
class NameGramWriter {
 public:
  explicit NameGramWriter(const QSqlDatabase& db);
  ~NameGramWriter();
  NameGramWriter(const NameGramWriter&) = delete;
  NameGramWriter& operator=(const NameGramWriter&) = delete;

  // The person with this 编号 was inserted with this name.
  void add(qint64 id, const QString& name);
  // The same with the name's grams from NameGrams::encodedOf, made on any thread.
  void addEncoded(qint64 id, const QList<QByteArray>& grams);
  void finish();

 private:
  // A gram of a few characters kept in place: a million names' grams as separate byte arrays
  // would cost several times their size.
  struct Gram {
    static constexpr int kBytes = 12;  // three characters of up to four bytes in UTF-8
    char bytes[kBytes];
    quint8 size;
    qint64 id;

    QByteArrayView text() const { return {bytes, size}; }
    friend bool operator<(const Gram& a, const Gram& b) {
      const int order = a.text().compare(b.text());
      return order != 0 ? order < 0 : a.id < b.id;
    }
  };

  QSqlDatabase db_;
  bool active_ = false;
  std::vector<Gram> grams_;
  std::vector<std::pair<QByteArray, qint64>> longGrams_;  // any that do not fit a Gram
};
