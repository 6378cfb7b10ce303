#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

// Small timing helpers shared by the benchmark's measures.
namespace Measure {

// Milliseconds of one call.
inline double once(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Median milliseconds of `runs` calls.
inline double median(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(once(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Resident memory of this process in MiB.
double residentMiB();
// The most resident memory this process has held so far, in MiB.
double peakResidentMiB();
// Wall milliseconds of a command (median of runs); -1 when it fails.
double command(const QString& program, const QStringList& args, int runs = 3,
               const QByteArray& input = {});

}  // namespace Measure
