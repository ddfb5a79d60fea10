// The classification-table element's reader among the readers' malformed
// files: a record cut at the file's end, a NUL byte, a line without a tab, an
// id past its type, a read given twice with two ids, CRLF line ends; Kraken's
// and Kraken2's own output; a FIFO, devices and folders; and a table that
// changes while it is read. Each table is read whole or the run fails naming
// the file (and the line), before any message is sent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/Workflow.h"
#include "zq/WorkflowRunner.h"

using namespace Zq;
using namespace Zq::Workflow;

namespace {

using Table = QMap<QString, uint>;
const uint NO_RESULT = 0xFFFFFFFFu;

// The tables that the collecting element took, in order.
QList<Table> &collected() {
    static QList<Table> tables;
    return tables;
}

class CollectWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {}
    Task *tick() override {
        IntegralBus *in = ports.value("in");
        while (in->hasMessage()) {
            collected() << in->get().getData().toMap().value("tax-data").value<Table>();
        }
        if (in->isEnded()) {
            setDone();
        }
        return nullptr;
    }
};

class CollectFactory : public DomainFactory {
public:
    CollectFactory() : DomainFactory("collect") {}
    Worker *createWorker(Actor *a) override { return new CollectWorker(a); }
};

// An element that keeps the tables it is sent.
void registerCollectElement() {
    QMap<Descriptor, DataTypePtr> slotTypes;
    slotTypes[Descriptor("tax-data")] = BaseTypes::ANY_TYPE();
    DataTypePtr type(new MapDataType(Descriptor("collect.input"), slotTypes));
    WorkflowEnv::getProtoRegistry()->registerProto(
        Descriptor("test"), new IntegralBusActorPrototype(Descriptor("collect"), {new PortDescriptor(Descriptor("in"), type, true)}, {}));
    WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID)->registerEntry(new CollectFactory());
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Outcome {
    bool ok = false;
    QStringList errors;
    QString summary;
};

// Runs "table -> collect" on the tables (';'-separated).
Outcome runTables(const QString &folder, const QString &tables) {
    collected().clear();
    WorkflowRunner r(folder + "/work");
    QString err;
    Outcome o;
    if (!r.load("element t classification-table\nt.url-in = " + tables + "\nelement c collect\nlink t.out -> c.in\n", err)) {
        o.errors << err;
        return o;
    }
    o.ok = r.run();
    o.errors = r.getErrors();
    o.summary = r.summary();
    return o;
}

class TableReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        wb.reset(new Workbench());
        registerStandardElements();
        registerCollectElement();
    }
    void TearDown() override { wb.reset(); }
    QString path(const QString &name) const { return dir.path() + "/" + name; }

    QTemporaryDir dir;
    std::unique_ptr<Workbench> wb;
};

const QString LAYOUT =
    "each line of a classification table is a read name, a tab, then the read's taxon id (a whole number, or nothing for no result)";

}  // namespace

// Each case is a table's bytes and either what it gives or the error that
// refuses it ("@" stands for the table's path).
TEST_F(TableReader, MalformedTablesAreReadWholeOrRefusedNamingTheLine) {
    const QByteArray krakenOut = readFile(qEnvironmentVariable("ZQ_TEST_DATA") + "/tables/kraken.out");
    const QByteArray kraken2Out = readFile(qEnvironmentVariable("ZQ_TEST_DATA") + "/tables/kraken2.out");
    ASSERT_FALSE(krakenOut.isEmpty());
    ASSERT_FALSE(kraken2Out.isEmpty());
    const QString cutShort = "no line end: the file ends inside this line (cut short? a whole last line needs its line end)";
    const QString kraken = "4 tabs; " + LAYOUT +
                           "; the lines are Kraken's own output (C or U, the read name, the taxon, the length, the taxa of its "
                           "k-mers), not such a table";
    const struct {
        const char *what;
        QByteArray bytes;
        Table expected;
        QString error;
    } cases[] = {
        {"whole", "r1\t562\nr2\t\n# a comment\n\nr3\t1423\n", {{"r1", 562}, {"r2", NO_RESULT}, {"r3", 1423}}, ""},
        {"CRLF line ends", "r1\t562\r\nr2\t1423\r\n", {{"r1", 562}, {"r2", 1423}}, ""},
        {"a UTF-8 name", "r\xc3\xa9\t562\n", {{QString::fromUtf8("r\xc3\xa9"), 562}}, ""},
        {"a read given twice with one id", "r1\t562\nr2\t9\nr1\t562\n", {{"r1", 562}, {"r2", 9}}, ""},
        {"empty", "", {}, ""},
        {"the last line cut inside its id", "r05\t562\nr06\t14", {}, "Line 2 of @: " + cutShort},
        {"the last line cut inside its name", "r05\t562\nr0", {}, "Line 2 of @: " + cutShort},
        {"a NUL byte inside an id", QByteArray("r1\t562\nr2\t56\0002\n", 15), {}, "Line 2 of @: a NUL byte; " + LAYOUT},
        {"a NUL byte inside a name", QByteArray("r\0001\t562\n", 8), {}, "Line 1 of @: a NUL byte; " + LAYOUT},
        {"a line without a tab", "r1\t562\nr2 562\n", {}, "Line 2 of @: no tab; " + LAYOUT},
        {"two lines run together", "r1\t562r2\t1423\n", {}, "Line 1 of @: 2 tabs (two lines run together?); " + LAYOUT},
        {"an id past its type", "r1\t99999999999\n", {},
         "Line 1 of @: taxon field '99999999999' is not a taxon id (a whole number from 0 to 4294967295)"},
        {"a read given twice with two ids", "r1\t562\nr2\t9\nr1\t561\n", {},
         "Line 3 of @: read 'r1' given again (before on line 1) with another taxon id"},
        {"every id not a number", "r1\tabc\nr2\tx\n", {}, "No read of @ has a taxon id (2 records, each skipped): " + LAYOUT},
        {"every id empty", "r1\t\nr2\t\n", {{"r1", NO_RESULT}, {"r2", NO_RESULT}}, ""},
        {"kraken's own output", krakenOut, {}, "Line 1 of @: " + kraken},
        {"kraken2's own output", kraken2Out, {}, "Line 1 of @: " + kraken},
    };
    for (const auto &c : cases) {
        const QString table = path("t.tsv");
        ASSERT_TRUE(writeFile(table, c.bytes));
        const Outcome o = runTables(dir.path(), table);
        QString error = c.error;
        error.replace("@", table);
        if (error.isEmpty()) {
            EXPECT_TRUE(o.ok) << c.what << ": " << o.errors.join('\n').toStdString();
            ASSERT_EQ(collected().size(), 1) << c.what;
            EXPECT_EQ(collected()[0], c.expected) << c.what;
        } else {
            EXPECT_FALSE(o.ok) << c.what;
            EXPECT_EQ(o.errors.join('\n').toStdString(), error.toStdString()) << c.what;
            EXPECT_TRUE(o.summary.contains("error\tt\t" + error + "\n")) << c.what << ": " << o.summary.toStdString();
            EXPECT_TRUE(collected().isEmpty()) << c.what << ": a message was sent";
        }
    }
}

// A table refused sends nothing, even when the tables before it were good.
TEST_F(TableReader, ARefusedTableSendsNoMessage) {
    ASSERT_TRUE(writeFile(path("good.tsv"), "r1\t562\n"));
    ASSERT_TRUE(writeFile(path("cut.tsv"), "r1\t56"));
    const Outcome o = runTables(dir.path(), path("good.tsv") + ";" + path("cut.tsv"));
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(collected().isEmpty());
}

// A FIFO is read to its end, as a table written into it or the output of a
// program; /dev/null is an empty table; another device, a folder, a file
// that is missing or cannot be read are refused, naming it and the reason.
TEST_F(TableReader, AFifoIsReadToItsEndAndDevicesAreRefused) {
    const QString fifo = path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray lines;
    for (int i = 0; i < 20000; ++i) {
        lines += "r" + QByteArray::number(i) + "\t" + QByteArray::number(i % 7) + "\n";
    }
    std::thread writer([&] {
        const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        for (qint64 at = 0; fd >= 0 && at < lines.size();) {
            // in small pieces, so that the reader waits for them
            const ssize_t n = write(fd, lines.constData() + at, size_t(qMin<qint64>(1000, lines.size() - at)));
            if (n <= 0) break;
            at += n;
        }
        if (fd >= 0) close(fd);
    });
    const Outcome o = runTables(dir.path(), fifo);
    writer.join();
    ASSERT_TRUE(o.ok) << o.errors.join('\n').toStdString();
    ASSERT_EQ(collected().size(), 1);
    EXPECT_EQ(collected()[0].size(), 20000);
    EXPECT_EQ(collected()[0].value("r19999"), 19999u % 7);

    const Outcome empty = runTables(dir.path(), "/dev/null");
    EXPECT_TRUE(empty.ok) << empty.errors.join('\n').toStdString();
    ASSERT_EQ(collected().size(), 1);
    EXPECT_TRUE(collected()[0].isEmpty());

    ASSERT_TRUE(writeFile(path("locked.tsv"), "r1\t562\n"));
    ASSERT_EQ(chmod(QFile::encodeName(path("locked.tsv")).constData(), 0), 0);
    const bool unreadable = access(QFile::encodeName(path("locked.tsv")).constData(), R_OK) != 0;
    const struct {
        QString table, reason;
    } refused[] = {{"/dev/zero", "a device, not a file"},
                   {"/dev/urandom", "a device, not a file"},
                   {dir.path(), QString::fromLocal8Bit(strerror(EISDIR))},
                   {path("missing.tsv"), QString::fromLocal8Bit(strerror(ENOENT))},
                   {path("locked.tsv"), unreadable ? QString::fromLocal8Bit(strerror(EACCES)) : QString()}};
    for (const auto &c : refused) {
        if (c.reason.isEmpty()) {
            continue;  // root reads any file
        }
        const Outcome r = runTables(dir.path(), c.table);
        EXPECT_FALSE(r.ok) << c.table.toStdString();
        EXPECT_EQ(r.errors.join('\n').toStdString(), ("Cannot read the file " + c.table + ": " + c.reason).toStdString());
        EXPECT_TRUE(collected().isEmpty());
    }
}

// A table rewritten, cut, emptied or replaced while it is read is refused
// ("changed while it was being read"): no message, the run fails. The change
// is made as soon as the reader holds the file open; a reader that was done
// by then gives the whole first version, and the table is made larger for
// the next try.
TEST_F(TableReader, ATableThatChangesWhileItIsReadIsRefused) {
    const QString table = path("big.tsv");
    const QString newer = path("newer.tsv");
    auto lines = [](int n, int id) {
        QByteArray text;
        for (int i = 0; i < n; ++i) {
            text += "read_" + QByteArray::number(i) + "\t" + QByteArray::number(id) + "\n";
        }
        return text;
    };
    // True when this process holds the file open.
    auto heldOpen = [&table]() {
        const QString target = QFileInfo(table).canonicalFilePath();
        for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (QFileInfo("/proc/self/fd/" + fd).symLinkTarget() == target) {
                return true;
            }
        }
        return false;
    };
    const struct {
        const char *what;
        std::function<void(const QByteArray &)> change;
    } changes[] = {
        {"rewritten", [&](const QByteArray &first) { writeFile(table, QByteArray(first).replace("\t562\n", "\t561\n")); }},
        {"cut at a line's end", [&](const QByteArray &first) { writeFile(table, first.left(first.indexOf('\n', first.size() / 2) + 1)); }},
        {"emptied", [&](const QByteArray &) { writeFile(table, QByteArray()); }},
        {"replaced", [&](const QByteArray &first) {
             writeFile(newer, first);
             rename(QFile::encodeName(newer).constData(), QFile::encodeName(table).constData());
         }},
        {"grown", [&](const QByteArray &first) {
             QFile f(table);
             if (f.open(QIODevice::Append)) f.write(first.left(first.indexOf('\n') + 1).replace("read_0", "late"));
         }},
    };
    for (const auto &c : changes) {
        bool refused = false;
        for (int n = 50000; n <= 1600000 && !refused; n *= 2) {
            const QByteArray first = lines(n, 562);
            ASSERT_TRUE(writeFile(table, first));
            std::atomic<bool> done{false};
            std::thread changer([&] {
                while (!done && !heldOpen()) {
                }
                if (!done) c.change(first);
            });
            const Outcome o = runTables(dir.path(), table);
            done = true;
            changer.join();
            if (o.ok) {
                // read before the change: the whole first version
                ASSERT_EQ(collected().size(), 1) << c.what;
                EXPECT_EQ(collected()[0].size(), n) << c.what;
                EXPECT_EQ(collected()[0].value("read_1"), 562u) << c.what;
                continue;
            }
            refused = true;
            EXPECT_EQ(o.errors.join('\n').toStdString(), ("The file " + table + " changed while it was being read: not used").toStdString()) << c.what;
            EXPECT_TRUE(collected().isEmpty()) << c.what;
        }
        EXPECT_TRUE(refused) << c.what << ": every try read the whole table before the change";
    }
}
