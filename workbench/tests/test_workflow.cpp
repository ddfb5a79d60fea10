/*
 * Checks that workflow text is refused at the right stage, by load() for bad text and by run() for
 * a missing attribute, and that the runner program lists the standard elements and tools.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "zq/AppContext.h"
#include "zq/Workflow.h"
#include "zq/WorkflowRunner.h"

using namespace Zq;

TEST(WorkflowRunner, RejectsBadText) {
    QTemporaryDir dir;
    Workbench wb;
    registerStandardElements();
    struct Case {
        QString text, error;
    } cases[] = {{"element a no-such-type", "unknown element type"},
                 {"element a read-urls\nb.url-in = x", "unknown element 'b'"},
                 {"element a read-urls\na.nothing = x", "has no attribute"},
                 {"element a read-urls\nlink a.in -> a.out", "no output port"},
                 {"what", "cannot read"}};
    // A new runner for each case keeps elements of an earlier text out of the next. In the link
    // case the source a.in is no output port, so the link is refused.
    for (const Case &c : cases) {
        WorkflowRunner r(dir.path());
        QString err;
        EXPECT_FALSE(r.load(c.text, err));
        EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
    }
}

TEST(WorkflowRunner, MissingRequiredAttributeFailsValidation) {
    QTemporaryDir dir;
    Workbench wb;
    registerStandardElements();
    WorkflowRunner r(dir.path());
    QString err;
    // load() accepts the element without its input files; the required attribute is checked in
    // run().
    ASSERT_TRUE(r.load("element a read-urls", err));
    EXPECT_FALSE(r.run());
    EXPECT_TRUE(r.getErrors().join(' ').contains("Required parameter is not set: Input files"));
}

TEST(WorkflowRunner, ProgramListsStandardElements) {
    QProcess p;
    p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--list"});
    // Also fails when ZQ_RUNNER is unset or names no program, since a process that did not start
    // cannot finish.
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("element\tWorkbench data sources\tread-urls"));
    EXPECT_TRUE(out.contains("tool\tTLKIT_PERL"));
}
