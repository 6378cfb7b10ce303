#pragma once

#include <QString>
#include <QVector>

// The benchmark's output: one row per measure with its baseline from the same run.
class BenchTable {
 public:
  struct Row {
    QString measure;
    double value = 0;
    QString unit;
    double baseline = -1;  // < 0: no baseline
    QString baselineName;
    QString budget;
    bool holds = true;
  };

  void add(const Row& row);
  QString render() const;
  bool allHold() const;

 private:
  QVector<Row> rows_;
};
