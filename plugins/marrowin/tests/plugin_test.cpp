// Plug-in entry, the MetaPhlAn2 tool description and its check, and the log parser.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "Marrowin.h"
#include "MarrowinPlugin.h"
#include "TestSupport.h"

using namespace Zq;
using namespace marrowin_test;

// No MarrowinPlugin object is made here: the tool and the element can only come from the library
// that expectPlugin() loads through its entry.
TEST(MarrowinPlugin, LoadsThroughItsEntryAndRegistersTheTool) {
    Workbench wb(zq_test::unitOptions());
    ASSERT_NO_FATAL_FAILURE(zq_test::expectPlugin(wb, "MARROWIN_LIB", "MetaPhlAn2 external tool support",
                                                  "MetaPhlAn2 (METAgenomic PHyLogenetic ANalysis) is a tool"));

    ASSERT_NO_FATAL_FAILURE(zq_test::expectTool({"TLKIT_METAPHLAN2", "MetaPhlAn2", "metaphlan2.py", "MetaPhlAn2", {"--version"},
                                                 "MetaPhlAn version ", "TLKIT_PYTHON2",
                                                 {"TLKIT_PYTHON2", "BIO", "NUMPY", "TLKIT_BOWTIE2"}}));
    ExternalTool *tool = AppContext::getExternalToolRegistry()->getById("TLKIT_METAPHLAN2");
    EXPECT_TRUE(tool->getDescription().startsWith("<i>MetaPhlAn2 (METAgenomic PHyLogenetic ANalysis)</i>"));
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("metaphlan2-classify"), nullptr);
}

// The version needs at least a dot after the first number, so a bare "2" gives nothing, while a
// suffix such as "-beta" stays part of it. The match is case-sensitive: "metaphlan version" isn't
// recognised.
TEST(MarrowinPlugin, VersionExpressionTakesTheVersionWord) {
    // The expression can be read from a tool object alone, so this test needs neither a workbench
    // nor a path to the script.
    const QRegExp re = Marrowin(Marrowin::TOOL_ID, Marrowin::TOOL_NAME, QString()).getVersionRegExp();
    const struct {
        const char *line, *version;
    } cases[] = {{"MetaPhlAn version 2.6.0 (19 August 2016)", "2.6.0"},
                 {"MetaPhlAn version 2.7-beta", "2.7-beta"},
                 {"MetaPhlAn version 2.7", "2.7"},
                 {"metaphlan version 2.6.0", ""},
                 {"MetaPhlAn version 2", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(zq_test::versionIn(re, c.line), QString(c.version)) << c.line;
    }
}

// The stand-in answers the check through python 3 in place of python 2; a
// copy of it without utils/read_fastx.py beside it is reported.
TEST(MarrowinPlugin, ToolCheckNeedsTheReadsHelperBesideTheScript) {
    Workbench wb(zq_test::unitOptions());
    MarrowinPlugin plugin;
    // Has to follow the plug-in's construction, since it looks up TLKIT_METAPHLAN2, which the
    // plug-in registers.
    useStandIn();
    ExternalTool *tool = AppContext::getExternalToolRegistry()->getById("TLKIT_METAPHLAN2");
    QString error;
    EXPECT_TRUE(tool->validate(error)) << error.toStdString();
    EXPECT_EQ(tool->getVersion(), "2.6.0");
    EXPECT_TRUE(tool->getAdditionalErrorMessage().isEmpty());

    QTemporaryDir dir;
    const QString lonely = dir.path() + "/metaphlan2.py";
    // The same script, but alone in its folder: the failure can only come from the missing helper.
    ASSERT_TRUE(QFile::copy(standIn(), lonely));
    tool->setPath(lonely);
    EXPECT_FALSE(tool->validate(error));
    EXPECT_EQ(error, "MetaPhlAn2 script \"utils/read_fastx.py\" is not present!");
    EXPECT_FALSE(tool->isValid());

    // Adding the helper makes the same path pass, which shows that each validate() looks at the
    // disk anew and doesn't keep the earlier failure.
    ASSERT_TRUE(QDir(dir.path()).mkpath("utils"));
    ASSERT_TRUE(QFile::copy(QFileInfo(standIn()).path() + "/utils/read_fastx.py", dir.path() + "/utils/read_fastx.py"));
    EXPECT_TRUE(tool->validate(error)) << error.toStdString();

    // A missing script is reported as such, and not as a missing helper.
    tool->setPath(dir.path() + "/none.py");
    EXPECT_FALSE(tool->validate(error));
    EXPECT_EQ(error, "Tool MetaPhlAn2 is not found");
}

// The first list holds lines that count as errors, the second those that don't. Text before
// "ImportError" is allowed, but the word's case matters, and a general "ERROR:" line is ignored.
TEST(MarrowinPlugin, LogParserFailsOnFailedImportsOnly) {
    zq_test::expectErrorLines(Metaphlan2LogParser(), {"ImportError: No module named numpy", "    some prefix ImportError: No module named Bio"},
                              {"importerror: no module named numpy", "ERROR: something else", ""});
}

// The element depends on the tool registry: without it the plug-in leaves out the prototype too,
// instead of offering an element that can't run.
TEST(MarrowinPlugin, WithoutToolRegistryNothingIsRegistered) {
    Workbench wb(zq_test::unitOptions(false));
    MarrowinPlugin plugin;
    EXPECT_EQ(Workflow::WorkflowEnv::getProtoRegistry()->getProto("metaphlan2-classify"), nullptr);
}

TEST(MarrowinPlugin, UnloadWithdrawsTheToolAndKeepsTheElement) {
    Workbench wb(zq_test::unitOptions());
    {
        // The inner scope ends the plug-in's life while the workbench lives on. Only the plug-in's
        // own tool may go then: Bowtie2 isn't its property, and the element stays in the prototype
        // registry, which owns it.
        MarrowinPlugin plugin;
        EXPECT_NE(AppContext::getExternalToolRegistry()->getById("TLKIT_METAPHLAN2"), nullptr);
    }
    EXPECT_EQ(AppContext::getExternalToolRegistry()->getById("TLKIT_METAPHLAN2"), nullptr);
    EXPECT_NE(AppContext::getExternalToolRegistry()->getById("TLKIT_BOWTIE2"), nullptr);
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("metaphlan2-classify"), nullptr);
}
