#pragma once

#include <QString>

// Whether the name the clerk gave a PDF file can be a file's name on any desk: no wildcards
// or characters that file names cannot carry (\ / : * ? " < > |, control characters), and
// something before the extension.
namespace PdfFileName {

// The clerk's words for what is wrong with the last part of `path`; empty when it is fine.
QString problem(const QString& path);

}  // namespace PdfFileName
