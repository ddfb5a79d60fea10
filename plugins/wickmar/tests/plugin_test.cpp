// Plug-in entry and the six CLARK tool descriptions.
#include <gtest/gtest.h>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "TestSupport.h"
#include "Wickmar.h"
#include "WickmarPlugin.h"

using namespace Zq;
using namespace wickmar_test;

namespace {

// Checks what the plug-in adds to the shared registries and takes back again. Most tests create a
// Workbench first and the plug-in second, so the registries exist before the plug-in registers and
// outlive it. The tools are then looked up by id through AppContext, where their attributes are
// compared or their validation is run against fake executables. The version expression is tested
// on a Wickmar object alone, without any registry. The id list below serves the unload test, which
// looks up the same ids before and after the plug-in is destroyed.
const QStringList kToolIds = {"TLKIT_CLARK",
                              "TLKIT_CLARK_L",
                              "TLKIT_CLARK_GET_ACCSSN_TAX_ID",
                              "TLKIT_CLARK_GET_FILES_TO_TAX_NODES",
                              "TLKIT_CLARK_GET_TARGETS_DEF",
                              "TLKIT_CLARK_BUILD_DB"};

}  // namespace

// Goes through the plug-in library's entry, while the later tests construct WickmarPlugin
// directly.
TEST(WickmarPlugin, LoadsThroughItsEntryAndRegistersTheSixTools) {
    Workbench wb(zq_test::unitOptions());
    Plugin *plugin = zq_test::loadPlugin(wb, "WICKMAR_LIB");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "CLARK external tool support");

    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    const struct {
        QString id, name, validMessage;
        bool version;
    } tools[] = {
        {"TLKIT_CLARK", "CLARK", "Corvane-customized .*CLARK", true},
        {"TLKIT_CLARK_L", "CLARK-l", "Corvane-customized CLARK", true},
        {"TLKIT_CLARK_GET_ACCSSN_TAX_ID", "getAccssnTaxID", "Corvane-customized .*getAccssnTaxID", false},
        {"TLKIT_CLARK_GET_FILES_TO_TAX_NODES", "getfilesToTaxNodes", "Corvane-customized .*getfilesToTaxNodes", false},
        {"TLKIT_CLARK_GET_TARGETS_DEF", "getTargetsDef", "Corvane-customized .*getTargetsDef", false},
        {"TLKIT_CLARK_BUILD_DB", "builddb.sh", "builddb.sh", false},
    };
    for (const auto &t : tools) {
        // A fatal failure inside expectTool only leaves that helper. The wrapper ends the test
        // here, before the lookup below is dereferenced.
        ASSERT_NO_FATAL_FAILURE(zq_test::expectTool({t.id, t.name, t.name, "CLARK", {}, t.validMessage, QString(), {}}));
        ExternalTool *tool = registry->getById(t.id);
        // The two classifiers carry a version expression; the four helper tools must have an empty
        // one.
        EXPECT_EQ(tool->getVersionRegExp().isEmpty(), !t.version) << t.id.toStdString();
        EXPECT_TRUE(tool->isMuted());
        EXPECT_TRUE(tool->getDescription().contains("Corvane-customized version of the tool is required")) << t.id.toStdString();
    }
    EXPECT_TRUE(registry->getToolkitDescriptions().value("CLARK").startsWith("CLARK (CLAssifier based on Reduced K-mers)"));
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("clark-classify"), nullptr);
}

TEST(WickmarPlugin, VersionExpressionTakesTwoToFourNumbers) {
    // The expression has to find the number after other words too, as in "CLARK Version: 1.2". A
    // single number such as 7 has no second part and yields an empty string.
    QRegExp re = Wickmar(Wickmar::ET_CLARK_ID, Wickmar::ET_CLARK, QString()).getVersionRegExp();
    const struct {
        const char *line, *version;
    } cases[] = {{"Version: 1.2.6.1", "1.2.6.1"}, {"CLARK Version: 1.2", "1.2"}, {"Version: 1.2.3", "1.2.3"}, {"Version: 7", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(zq_test::versionIn(re, c.line), QString(c.version)) << c.line;
    }
}

TEST(WickmarPlugin, StandInsPassTheToolCheckAndAMissingBinaryIsReported) {
    Workbench wb(zq_test::unitOptions());
    WickmarPlugin plugin;
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    const struct {
        const char *id, *file, *version;
    } cases[] = {{"TLKIT_CLARK", "CLARK", "1.2.6.1"}, {"TLKIT_CLARK_L", "CLARK-l", "1.2.6.1"}, {"TLKIT_CLARK_BUILD_DB", "builddb.sh", ""}};
    for (const auto &c : cases) {
        ExternalTool *tool = registry->getById(c.id);
        ASSERT_NE(tool, nullptr);
        // The path is set on the registry's own object, so it stays in force for later lookups of
        // the same id.
        tool->setPath(standIn(c.file));
        QString error;
        EXPECT_TRUE(tool->validate(error)) << c.id << ": " << error.toStdString();
        EXPECT_EQ(tool->getVersion(), QString(c.version));
    }
    // This tool already passed validation in the loop. Failing now shows that validate judges the
    // current path and does not keep the earlier success.
    ExternalTool *clark = registry->getById("TLKIT_CLARK");
    clark->setPath(standIn("no-such-CLARK"));
    QString error;
    EXPECT_FALSE(clark->validate(error));
    EXPECT_EQ(error, "Tool CLARK is not found");
    // the build script does not answer like a classifier
    clark->setPath(standIn("builddb.sh"));
    EXPECT_FALSE(clark->validate(error));
    // The string still held the "not found" text, so this comparison also proves that validate
    // replaced it.
    EXPECT_EQ(error, "Tool CLARK gave an unexpected answer");
}

TEST(WickmarPlugin, WithoutToolRegistryNothingIsRegistered) {
    // With no tool registry in the workbench, constructing the plug-in must still work but leave
    // both elements unregistered.
    Workbench wb(zq_test::unitOptions(false));
    WickmarPlugin plugin;
    EXPECT_EQ(Workflow::WorkflowEnv::getProtoRegistry()->getProto("clark-classify"), nullptr);
    EXPECT_EQ(Workflow::WorkflowEnv::getProtoRegistry()->getProto("clark-build"), nullptr);
}

TEST(WickmarPlugin, UnloadWithdrawsTheToolsAndKeepsTheElements) {
    Workbench wb(zq_test::unitOptions());
    {
        // The inner scope destroys the plug-in at its closing brace while the workbench lives on,
        // so the registries can still be asked afterwards.
        WickmarPlugin plugin;
        for (const QString &id : kToolIds) {
            EXPECT_NE(AppContext::getExternalToolRegistry()->getById(id), nullptr) << id.toStdString();
        }
    }
    for (const QString &id : kToolIds) {
        EXPECT_EQ(AppContext::getExternalToolRegistry()->getById(id), nullptr) << id.toStdString();
    }
    // Unloading removes the tools one by one but leaves the toolkit's description, just as it
    // leaves the element prototype.
    EXPECT_TRUE(AppContext::getExternalToolRegistry()->getToolkitDescriptions().contains("CLARK"));
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("clark-classify"), nullptr);
}
