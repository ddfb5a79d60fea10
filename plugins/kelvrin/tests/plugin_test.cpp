// Plug-in entry and the two tool descriptions.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <zq/AppContext.h>
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "Kelvrin.h"
#include "KelvrinPlugin.h"
#include "PluginTestSupport.h"

using namespace Zq;

// Checks what the plug-in adds to the application's registries, what it takes back, and how its
// tool objects describe and validate Kraken. The registries are reached through AppContext, so a
// test that needs them makes a Workbench first and keeps it until the plug-in is gone. The plug-in
// is loaded as a library in this test, constructed directly in others, and given to the runner
// program in the last one. The tests of single tool objects need no workbench, except validation,
// which runs the installed Kraken scripts.
TEST(KelvrinPlugin, LoadsThroughItsEntryAndRegistersToolsAndElement) {
    Workbench wb(zq_test::unitOptions());
    ASSERT_NO_FATAL_FAILURE(zq_test::expectPlugin(wb, "KELVRIN_LIB", "Kraken external tool support",
                                                  "The plugin supports Kraken: taxonomic sequence classification system ("));

    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    struct Expected {
        QString id, name, description;
    };
    const QList<Expected> tools = {
        {"TLKIT_KRAKEN_BUILD", "kraken-build", "The tool is used to build a Kraken database."},
        {"TLKIT_KRAKEN", "kraken",
         "The tool is used to classify a set of sequences. It does this by examining the k-mers within a read and querying a "
         "database with those k-mers."},
    };
    for (const Expected &e : tools) {
        // Both tools share toolkit, version argument, version text and perl as their runner; just
        // id, name and description differ.
        ASSERT_NO_FATAL_FAILURE(zq_test::expectTool(
            {e.id, e.name, e.name, "Kraken", {"--version"}, "Kraken version ", "TLKIT_PERL", {"TLKIT_PERL"}}));
        EXPECT_EQ(registry->getById(e.id)->getDescription(), e.description);
    }
    EXPECT_EQ(registry->getToolkitDescriptions().value("Kraken"),
              "Kraken is a taxonomic sequence classifier that assigns taxonomic labels to short DNA reads.");

    ASSERT_NO_FATAL_FAILURE(zq_test::expectClassificationElement("kraken-classify"));

    wb.getPluginLoader().unloadAll();
    // Unloading takes back the two tools, while the toolkit description and the element prototype
    // stay registered.
    EXPECT_EQ(registry->getById("TLKIT_KRAKEN"), nullptr);
    EXPECT_EQ(registry->getById("TLKIT_KRAKEN_BUILD"), nullptr);
    EXPECT_TRUE(registry->getToolkitDescriptions().contains("Kraken"));
    EXPECT_NE(Workflow::WorkflowEnv::getProtoRegistry()->getProto("kraken-classify"), nullptr);
}

TEST(KelvrinPlugin, WithoutToolRegistryNothingIsRegistered) {
    Workbench wb(zq_test::unitOptions(false));
    {
        // The inner block ends the plug-in's life before the last check, so its destructor also
        // runs without a tool registry.
        KelvrinPlugin plugin;
        EXPECT_EQ(Workflow::WorkflowEnv::getProtoRegistry()->getProto("kraken-classify"), nullptr);
    }
    EXPECT_EQ(AppContext::getExternalToolRegistry(), nullptr);
}

TEST(KelvrinPlugin, RefusedToolIsFreedAndTheFirstStays) {
    Workbench wb(zq_test::unitOptions());
    // Takes the id before the plug-in exists, so the plug-in's own classifier is refused while the
    // registry keeps this object.
    auto *earlier = new Kelvrin("TLKIT_KRAKEN", "kraken");
    AppContext::getExternalToolRegistry()->registerEntry(earlier);
    {
        KelvrinPlugin plugin;
        EXPECT_EQ(AppContext::getExternalToolRegistry()->getById("TLKIT_KRAKEN"), earlier);
    }
    // Once the plug-in is destroyed the id is free again, although the entry under it was the
    // earlier one.
    EXPECT_EQ(AppContext::getExternalToolRegistry()->getById("TLKIT_KRAKEN"), nullptr);
}

TEST(Kelvrin, AdditionalPathsOnlyForTheBuildTool) {
    Kelvrin build(Kelvrin::BUILD_TOOL_ID, Kelvrin::BUILD_TOOL);
    build.setPath("/opt/k/kraken-build");
    // The paths are built from the folder of the tool: /opt/k/kraken-build gives /opt/k/jellyfish
    // and /opt/k/util.
    EXPECT_EQ(build.getAdditionalPaths(), QStringList({"/opt/k/jellyfish", "/opt/k/util"}));
    Kelvrin classify(Kelvrin::CLASSIFY_TOOL_ID, Kelvrin::CLASSIFY_TOOL);
    classify.setPath("/opt/k/kraken");
    EXPECT_TRUE(classify.getAdditionalPaths().isEmpty());
}

TEST(Kelvrin, UnknownNameKeepsEmptyDescription) {
    // The name is compared with its case, so "Kraken" is neither of the two known tools. File name
    // and description stay empty, but perl is set as the runner for any name.
    Kelvrin other("X", "Kraken");
    EXPECT_TRUE(other.getExecutableFileName().isEmpty());
    EXPECT_TRUE(other.getDescription().isEmpty());
    EXPECT_EQ(other.getToolRunnerProgramId(), "TLKIT_PERL");
}

TEST(Kelvrin, VersionExpression) {
    Kelvrin tool(Kelvrin::CLASSIFY_TOOL_ID, Kelvrin::CLASSIFY_TOOL);
    const struct {
        QString line, version;
    } cases[] = {
        {"Kraken version 0.10.5-beta", "0.10.5-beta"},
        {"Kraken version 1.1", "1.1"},
        {"Kraken version 1.1.1\nCopyright 2013-2019", "1.1.1"},
    };
    for (const auto &c : cases) {
        // QRegExp keeps the captures of its last match, so each case takes a fresh expression.
        QRegExp re = tool.getVersionRegExp();
        ASSERT_GE(re.indexIn(c.line), 0) << c.line.toStdString();
        EXPECT_EQ(re.cap(1), c.version);
    }
    QRegExp re = tool.getVersionRegExp();
    // indexIn returns -1 when nothing matches; the expression is case-sensitive, so a small "k" is
    // refused.
    EXPECT_LT(re.indexIn("kraken version 1.1"), 0);
}

TEST(Kelvrin, ValidatesAgainstInstalledKraken) {
    Workbench wb(zq_test::unitOptions());
    KelvrinPlugin plugin;
    ExternalToolRegistry *registry = AppContext::getExternalToolRegistry();
    // Both tools are scripts run through perl, so without a perl path their validation could not
    // succeed.
    ASSERT_FALSE(registry->getById("TLKIT_PERL")->getPath().isEmpty());
    ExternalTool *kraken = registry->getById("TLKIT_KRAKEN");
    kraken->setPath("/usr/lib/kraken/kraken");
    QString error;
    EXPECT_TRUE(kraken->validate(error)) << error.toStdString();
    // This is the version of the installed Kraken; another one there needs new expected values
    // here and for kraken-build.
    EXPECT_EQ(kraken->getVersion(), "1.1.1");
    ExternalTool *build = registry->getById("TLKIT_KRAKEN_BUILD");
    build->setPath("/usr/lib/kraken/kraken-build");
    EXPECT_TRUE(build->validate(error)) << error.toStdString();
    EXPECT_EQ(build->getVersion(), "1.1.1");
}

TEST(KelvrinPlugin, RunnerListsToolsAndElement) {
    QProcess runner;
    // The runner and both libraries are found through environment variables, which must be set
    // before the test starts.
    runner.start(qEnvironmentVariable("ZQ_RUNNER"), {"--plugin", qEnvironmentVariable("TAXASORT_LIB"), "--plugin",
                                                     qEnvironmentVariable("KELVRIN_LIB"), "--list"});
    ASSERT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().constData();
    const QStringList lines = QString::fromUtf8(runner.readAllStandardOutput()).split('\n');
    EXPECT_TRUE(lines.contains("plugin\tKraken external tool support"));
    // The tab after the id keeps TLKIT_KRAKEN from also matching the line of TLKIT_KRAKEN_BUILD.
    // What follows the name is left open.
    EXPECT_EQ(lines.filter(QRegularExpression("^tool\tTLKIT_KRAKEN\tkraken\t")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^tool\tTLKIT_KRAKEN_BUILD\tkraken-build\t")).size(), 1);
    EXPECT_TRUE(lines.contains("element\tNGS: Metagenomics Classification\tkraken-classify\tClassify Sequences with Kraken"));
}
