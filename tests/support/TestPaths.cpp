/*
 * Returns the source and build folders, fixed at compile time by two macros.
 */
#include "support/TestPaths.h"

namespace TestPaths {

QString sourceDir() {
  return QStringLiteral(VELMORA_TEST_SOURCE_DIR);
}

QString buildDir() {
  return QStringLiteral(VELMORA_TEST_BUILD_DIR);
}

}  // namespace TestPaths
