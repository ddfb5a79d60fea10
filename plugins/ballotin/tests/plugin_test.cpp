// Plug-in entry and the quorix tool description.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "Ballotin.h"
#include "BallotinPlugin.h"
#include "TestSupport.h"

using namespace Zq;

// Checks how the plug-in joins the workbench: its library entry, the external tool and the
// quorix-classify element it registers, and the way the tool's path is chosen and validated. The
// first test loads the built library through the workbench; the others construct BallotinPlugin or
// Ballotin directly. The registries are reached through AppContext, so a Workbench is built before
// the plug-in.
TEST(BallotinPlugin, LoadsThroughItsEntryAndRegistersToolAndElement) {
    Workbench wb(zq_test::unitOptions());
    ASSERT_NO_FATAL_FAILURE(zq_test::expectPlugin(wb, "BALLOTIN_LIB", "QUORIX external tool support",
                                                  "The plugin supports QUORIX"));

    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    ASSERT_NO_FATAL_FAILURE(zq_test::expectTool(
        {"TLKIT_QUORIX", "QUORIX", "QUORIX", QString(), {}, "less than the required minimum number of options", QString(), {}}));
    EXPECT_TRUE(registry->getById("TLKIT_QUORIX")->getDescription().contains("Kraken, CLARK and DIAMOND"));
    ASSERT_NO_FATAL_FAILURE(zq_test::expectClassificationElement("quorix-classify"));

    wb.getPluginLoader().unloadAll();
    // The two registrations end differently: unloading takes the tool out of its registry, while
    // the element prototype stays.
    EXPECT_EQ(registry->getById("TLKIT_QUORIX"), nullptr);
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("quorix-classify"), nullptr);
}

TEST(BallotinPlugin, ToolIsTheBuiltProgramAndValidates) {
    Workbench wb(zq_test::unitOptions());
    BallotinPlugin plugin;
    ExternalTool *tool = AppContext::getExternalToolRegistry()->getById(Ballotin::TOOL_ID);
    ASSERT_NE(tool, nullptr);
    // the QUORIX link beside the program built with this plug-in
    EXPECT_EQ(QFileInfo(tool->getPath()).fileName(), "QUORIX");
    // Canonical paths resolve links, so the QUORIX link and the program it points to compare
    // equal.
    EXPECT_EQ(QFileInfo(tool->getPath()).canonicalFilePath(), QFileInfo(qEnvironmentVariable("QUORIX_BIN")).canonicalFilePath());
    QString error;
    EXPECT_TRUE(tool->validate(error)) << error.toStdString();
    EXPECT_TRUE(tool->isValid());
}

TEST(BallotinPlugin, ConfiguredPathWinsAndAnAnswerWithoutTheLineIsInvalid) {
    // the workbench takes ZQ_TOOL_TLKIT_QUORIX before the program beside the library
    EXPECT_FALSE(Ballotin::locateExecutable().isEmpty());
    // Set before the workbench and plug-in exist; the inner scope destroys both before the
    // variable is removed.
    qputenv("ZQ_TOOL_TLKIT_QUORIX", "/bin/true");
    {
        Workbench wb(zq_test::unitOptions());
        BallotinPlugin plugin;
        EXPECT_EQ(AppContext::getExternalToolRegistry()->getById(Ballotin::TOOL_ID)->getPath(), "/bin/true");
    }
    qunsetenv("ZQ_TOOL_TLKIT_QUORIX");

    Workbench wb(zq_test::unitOptions());
    Ballotin tool;
    EXPECT_TRUE(tool.getPath().isEmpty());
    // echo exits with success and only repeats its arguments, so validation has to look at the
    // answer, not just the exit code.
    tool.setPath("/bin/echo");
    QString error;
    EXPECT_FALSE(tool.validate(error));
    EXPECT_FALSE(tool.isValid());
}

TEST(BallotinPlugin, WithoutToolRegistryNothingIsRegistered) {
    Workbench wb(zq_test::unitOptions(false));
    BallotinPlugin plugin;
    // Without the tool registry the element is left out too, not only the tool.
    EXPECT_EQ(Workflow::WorkflowEnv::getProtoRegistry()->getProto("quorix-classify"), nullptr);
}
