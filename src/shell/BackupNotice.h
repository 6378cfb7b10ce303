#pragma once

#include <QString>

// What the clerk is told about a copy of the register the program made, or failed to make.
namespace BackupNotice {

void made(const QString& path);
void failed(const QString& reason);

}  // namespace BackupNotice
