#pragma once

#include <QJsonObject>
#include <QString>

// The workbook as openpyxl reads it (see read-workbook.py); an empty object when python3 or
// openpyxl is missing.
QJsonObject readWorkbook(const QString& path);
