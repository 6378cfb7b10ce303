#pragma once

#include <QByteArray>
#include <QStringList>

// Runs build/velmora-cli and collects what it printed.
struct CliResult {
  int exitCode = -1;
  QString out;
  QString err;
};

CliResult runCli(const QStringList& args, const QByteArray& input = {});
