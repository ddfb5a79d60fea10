// Shared pieces of the ballotin tests: fixture paths; the file helpers, log
// catcher and workbench of plugins/testsupport.
#pragma once
#include <QString>

#include "LogCatcher.h"
#include "PluginTestSupport.h"

namespace ballotin_test {

using zq_test::Bench;
using zq_test::LogCatcher;
using zq_test::readAll;
using zq_test::writeFile;

inline QString dataPath(const QString &relative) { return QString(BALLOTIN_TEST_DATA) + "/" + relative; }

}  // namespace ballotin_test
