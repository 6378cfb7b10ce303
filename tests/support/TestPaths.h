#pragma once

#include <QString>

// Where the test programs find the source tree (fixtures, scripts) and the build tree (the
// programs they start), compiled in so that a test program runs the same from any folder and
// without the environment ctest gives it.
namespace TestPaths {

QString sourceDir();
QString buildDir();

}  // namespace TestPaths
