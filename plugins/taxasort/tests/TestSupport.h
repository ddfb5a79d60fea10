// Shared set-up of the plug-in tests: a workbench whose data folder is the
// fixture folder; the helpers of plugins/testsupport.
#pragma once
#include <QCoreApplication>

#include <zq/AppContext.h>

#include "LogCatcher.h"
#include "PluginTestSupport.h"

using zq_test::LogCatcher;

inline QString fixture(const QString &name) { return qEnvironmentVariable("TAXASORT_DATA") + "/" + name; }

inline Zq::Workbench::Options fixtureOptions(bool withScheduler = false) {
    Zq::Workbench::Options o;
    o.dataDir = qEnvironmentVariable("TAXASORT_DATA");
    o.withScheduler = withScheduler;
    o.synchronousTasks = true;
    return o;
}
