/*
 * Checks how workflow text is loaded, validated and reported, both in-process through
 * WorkflowRunner and from outside through the zqrun program. The in-process tests create a
 * Workbench, register the elements and then load text, in that order, because the text can name
 * just those element types that are registered. The other tests start the program named by
 * ZQ_RUNNER and compare its exit status, standard output and standard error. Text errors appear
 * when loading, while a missing required attribute is first noticed by run().
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "process_support.h"
#include "zq/AppContext.h"
#include "zq/Workflow.h"
#include "zq/WorkflowRunner.h"

using namespace Zq;
using namespace Zq::Workflow;

// An element with a number and a boolean attribute and an input and an output
// port of the read-urls slots, for the text checks only (it has no worker).
static void registerSinkElement() {
    QMap<Descriptor, DataTypePtr> slotTypes;
    slotTypes[Descriptor("reads-url1")] = BaseTypes::STRING_TYPE();
    slotTypes[BaseSlots::URL_SLOT()] = BaseTypes::STRING_TYPE();
    // Input and output share this one type, so sinks can be chained one after another, which the
    // loop and diamond texts need.
    DataTypePtr type(new MapDataType(Descriptor("sink.input"), slotTypes));
    auto *port = new PortDescriptor(Descriptor("in"), type, true);
    auto *out = new PortDescriptor(Descriptor("out"), type, false, true);
    // Neither attribute is required, so a text that leaves them out is still valid and they keep 1
    // and false.
    QList<Attribute *> attrs{new Attribute(Descriptor("count"), BaseTypes::NUM_TYPE(), false, 1),
                             new Attribute(Descriptor("flag"), BaseTypes::BOOL_TYPE(), false, false)};
    WorkflowEnv::getProtoRegistry()->registerProto(Descriptor("test"),
                                                   new IntegralBusActorPrototype(Descriptor("sink"), {port, out}, attrs));
}

TEST(WorkflowRunner, RejectsBadText) {
    QTemporaryDir dir;
    Workbench wb;
    registerStandardElements();
    registerSinkElement();
    const QString linked = "element a read-urls\nelement s sink\n";
    // Errors in a line come before the checks of the whole workflow: "s.count = many" is reported
    // as a bad value although nothing is linked yet. The number with twenty digits is beyond 64
    // bits and is refused rather than cut. For two links into s.in, the first already fills the
    // slots, so the one from b has none left. The NUL is added as a QChar because a plain string
    // literal would end there.
    struct Case {
        QString text, error;
    } cases[] = {{"", "the workflow has no element"},
                 {"# only a comment\n\n", "the workflow has no element"},
                 {"element a no-such-type", "unknown element type"},
                 {"element a read-urls\nb.url-in = x", "unknown element 'b'"},
                 {"element a read-urls\na.nothing = x", "has no attribute"},
                 {"element a read-urls\nlink a.in -> a.out", "no output port"},
                 {"what", "cannot read"},
                 {linked + "s.count = many", "line 3: 'many' is not a value of type number for 's.count'"},
                 {linked + "s.count = 99999999999999999999", "is not a value of type number"},
                 {linked + "s.count =", "line 3: '' is not a value of type number"},
                 {linked + "s.flag = maybe", "line 3: 'maybe' is not a value of type bool for 's.flag'"},
                 {linked + "link a.out -> s.in foo=url", "line 3: no slot 'foo' in input port s.in"},
                 {linked + "link a.out -> s.in url=bar", "line 3: no slot 'bar' in output port a.out"},
                 {linked + "link a.out -> s.in\nlink a.out -> s.in", "line 4: link a.out -> s.in is given twice"},
                 {linked + "link s.out -> s.in", "the links form a loop through element 's'"},
                 {linked + "element t sink\nelement u sink\nlink s.out -> t.in\nlink t.out -> u.in\nlink u.out -> s.in",
                  "the links form a loop through element 's'"},
                 {linked + "element b read-urls\nlink a.out -> s.in\nlink b.out -> s.in",
                  "line 5: link b.out -> s.in fills no slot of the input port"},
                 // cut after the element lines: an element that nothing feeds, a source that feeds nothing
                 {linked, "no link leads into element 's' (its port 'in') (a workflow file cut short?)"},
                 {"element a read-urls\na.url-in = r.fq\n",
                  "no link leads from element 'a' (its port 'out'): what it reads would go nowhere (a workflow file cut short?)"},
                 {linked + "link a.out -> s.in\nelement t sink\n", "no link leads into element 't' (its port 'in')"},
                 // a NUL byte would end the value early
                 {linked + QString("s.count = 2") + QChar(0) + "3\nlink a.out -> s.in", "line 3: a NUL byte"}};
    for (const Case &c : cases) {
        // A new runner for each text keeps elements and links of one case out of the next.
        WorkflowRunner r(dir.path());
        QString err;
        EXPECT_FALSE(r.load(c.text, err));
        // The expected text is a part of the message, so a case can leave out the line number or
        // the closing hint.
        EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
    }
}

// zqrun reads a workflow file byte for byte: a NUL in a value or a file cut
// after its element lines is a workflow text error (status 2), not a run of
// nothing with status 0.
TEST(WorkflowRunner, ProgramRefusesAWorkflowFileCutShortOrHoldingANul) {
    QTemporaryDir dir;
    // The second text needs its length, since a QByteArray made from a plain C string stops at the
    // first NUL. The 41 bytes are 20 for the first line, 15 up to "r.fq", 1 for the NUL and 5 for
    // "x.fq" with its line end.
    const struct {
        QByteArray text;
        QString error;
    } cases[] = {{QByteArray("element a read-urls\na.url-in = r.fq\n"),
                  "no link leads from element 'a' (its port 'out'): what it reads would go nowhere (a workflow file cut short?)\n"},
                 {QByteArray("element a read-urls\na.url-in = r.fq\0x.fq\n", 41), "line 2: a NUL byte\n"}};
    for (const auto &c : cases) {
        QFile f(dir.filePath("w.txt"));
        // Comparing the written size with the text's size makes sure that the NUL and the bytes
        // after it reached the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(c.text) == c.text.size());
        f.close();
        QProcess p;
        p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--work-dir", dir.filePath("work"), dir.filePath("w.txt")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        // The message must be the last thing written, including its line end; what stands before
        // it is left open.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).endsWith(c.error)) << c.error.toStdString();
    }
}

TEST(WorkflowRunner, ReadsTypedValuesAndSlotMaps) {
    QTemporaryDir dir;
    Workbench wb;
    registerStandardElements();
    registerSinkElement();
    WorkflowRunner r(dir.path());
    QString err;
    // In a slot map the input slot stands on the left and the output slot on the right: reads-url1
    // of s.in is filled from url of a.out. The word TRUE in capitals must be read as a boolean as
    // well.
    ASSERT_TRUE(r.load("element a read-urls\nelement s sink\ns.count = 7\ns.flag = TRUE\nlink a.out -> s.in reads-url1=url", err))
        << err.toStdString();
    Workflow::Actor *s = r.getActor("s");
    // Compared as variants, so the test sees the stored typed values, the number 7 and true,
    // rather than the words of the text.
    EXPECT_EQ(s->getParameter("count")->getAttributePureValue(), QVariant(7));
    EXPECT_EQ(s->getParameter("flag")->getAttributePureValue(), QVariant(true));

    // Two paths to one element are no loop.
    WorkflowRunner diamond(dir.path());
    // The element u is reached through s and through t. The second link into u.in names its slot,
    // because an unnamed link into a port whose slots are already filled is refused.
    EXPECT_TRUE(diamond.load("element a read-urls\nelement s sink\nelement t sink\nelement u sink\nlink a.out -> s.in\n"
                             "link a.out -> t.in\nlink s.out -> u.in\nlink t.out -> u.in url=url",
                             err))
        << err.toStdString();
}

TEST(WorkflowRunner, MissingRequiredAttributeFailsValidation) {
    QTemporaryDir dir;
    Workbench wb;
    registerStandardElements();
    registerSinkElement();
    WorkflowRunner r(dir.path());
    QString err;
    // Loading succeeds although a.url-in is not set: required attributes are checked by run(),
    // which then fails before there is anything to read.
    ASSERT_TRUE(r.load("element a read-urls\nelement s sink\nlink a.out -> s.in", err));
    EXPECT_FALSE(r.run());
    // The error list uses the display name of the attribute, "Input files".
    EXPECT_TRUE(r.getErrors().join(' ').contains("Required parameter is not set: Input files"));
    // the summary names the attribute as the workflow text does
    EXPECT_EQ(r.summary(), "error\ta.url-in\tRequired parameter is not set: Input files\n");
}

TEST(WorkflowRunner, ProgramListsStandardElements) {
    QProcess p;
    p.start(qEnvironmentVariable("ZQ_RUNNER"), {"--list"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("element\tWorkbench data sources\tread-urls"));
    // The rest of this line is left open, as the path of the tool depends on the machine.
    EXPECT_TRUE(out.contains("tool\tTLKIT_PERL"));
    // ports with their slots and types, attributes with their types and defaults
    EXPECT_TRUE(out.contains("element\tWorkbench data sources\tread-urls\tRead URLs\n"
                             "port\tread-urls\tout\toutput\treads-url1:string,reads-url2:string,url:string\n"
                             "attribute\tread-urls\turl-in\tstring\t\n"
                             "attribute\tread-urls\turl-in2\tstring\t\n"))
        << out.toStdString();
    // Here the default is not empty, so it shows up in the last column.
    EXPECT_TRUE(out.contains("attribute\tclassification-table\tClassifyToolName\tstring\tTABLE\n"));
}

TEST(WorkflowRunner, ProgramRejectsBadCommandLines) {
    QTemporaryDir dir;
    const QString workflow = dir.path() + "/w.txt";
    const QString file = dir.path() + "/file";
    const QString empty = dir.path() + "/empty.txt";
    // "file" gets the same text as the workflow, but it serves as a path that exists and is not a
    // folder. The "empty" file holds just a comment, which gives a workflow without elements.
    for (const QString &path : {workflow, file, empty}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // a whole workflow (every element linked), so that the working folder is tried
        f.write(path == empty ? "# nothing to run\n"
                              : "element t classification-table\nt.url-in = x\nelement r classification-report\n"
                                "link t.out -> r.in\n");
    }
    // The expected text is taken from the system's error number, so the test does not depend on
    // its wording.
    const QString notAFolder = zq_test::systemText(ENOTDIR);
    // "file/sub" fails because a parent is a plain file, "file" because it is one itself. Reading
    // /dev/zero would never come to an end, so a device has to be refused before it is read. The
    // last case is the counterpart of the first: "warning" is a known level, so the program gets
    // past its arguments and stops at the workflow text.
    struct Case {
        QStringList args;
        QString error;
    } cases[] = {{{"--log-level", "loud", "--list"}, "usage: zqrun"},
                 {{"--log-level"}, "usage: zqrun"},
                 {{"--work-dir", file + "/sub", workflow}, "Cannot create working folder " + file + "/sub: " + notAFolder + "\n"},
                 {{"--work-dir", file, workflow}, "Cannot create working folder " + file + ": " + notAFolder + "\n"},
                 {{dir.path()}, "Cannot read workflow file " + dir.path() + ": " + zq_test::systemText(EISDIR) + "\n"},
                 {{"/dev/zero"}, "Cannot read workflow file /dev/zero: a device, not a file\n"},
                 {{dir.path() + "/none"}, "Cannot read workflow file " + dir.path() + "/none: " + zq_test::systemText(ENOENT) + "\n"},
                 {{empty}, "the workflow has no element"},
                 {{"--log-level", "warning", empty}, "the workflow has no element"}};
    for (const Case &c : cases) {
        QProcess p;
        p.start(qEnvironmentVariable("ZQ_RUNNER"), c.args);
        ASSERT_TRUE(p.waitForFinished());
        // Wrong arguments, unreadable files, bad working folders and bad text all share status 2.
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().contains(c.error.toUtf8())) << c.args.join(' ').toStdString();
        // Errors belong on standard error alone, so a caller that reads the output gets nothing
        // from a refused command line.
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}
