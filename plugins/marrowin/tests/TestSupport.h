// Shared pieces of the MetaPhlAn2 plug-in tests: fixture paths (the stand-in
// script and the database and reads made by make_metaphlan2_data.sh), file
// helpers (plugins/testsupport), and the tool paths that make the stand-in runnable.
#pragma once
#include <QStringList>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>

#include "PluginTestSupport.h"

namespace marrowin_test {

inline QString standIn() { return QString(MARROWIN_TEST_DATA) + "/stand-in/metaphlan2.py"; }
// Folder made by make_metaphlan2_data.sh: db/ (mpa_test.pkl, six .bt2 files) and reads/.
inline QString fixtureData() { return qEnvironmentVariable("MARROWIN_DATA"); }
inline QString database() { return fixtureData() + "/db"; }
inline QString reads(const QString &name) { return fixtureData() + "/reads/" + name; }

using zq_test::filesUnder;
using zq_test::readAll;
using zq_test::writeFile;

// The stand-in runs with python 3 in place of the python 2 tool.
inline void useStandIn() {
    Zq::ExternalToolRegistry *registry = Zq::AppContext::getExternalToolRegistry();
    registry->getById("TLKIT_PYTHON2")->setPath("/usr/bin/python3");
    registry->getById("BIO")->setPath("/usr/bin/python3");
    registry->getById("TLKIT_METAPHLAN2")->setPath(standIn());
}

}  // namespace marrowin_test
