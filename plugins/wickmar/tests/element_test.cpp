// The element "clark-classify": definition, database validation and description.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Workflow.h>

#include "ClarkClassifyWorkerFactory.h"
#include "TestSupport.h"
#include "WickmarPlugin.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace wickmar_test;

namespace {

// Starts the element "clark-classify" for each test and offers two helpers: one puts data folders
// in the workbench's registry, the other collects the validator's messages. The temporary folder
// belongs to the fixture, so databases made in it are gone after each test.
class ClarkElement : public zq_test::ElementTest<WickmarPlugin> {
protected:
    // A failed assertion inside startElement() only leaves that function; the wrapper makes it end
    // SetUp too, before a test uses an element that is not there.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startElement("clark-classify", "c1", data.path())); }
    // Registers a data path at data/<folder>, made when create is true.
    void dataPath(const QString &id, const QString &folder, bool create = true, int options = 0) {
        if (create) {
            QDir().mkpath(data.path() + "/" + folder);
        }
        // The path is registered whether or not the folder exists.
        AppContext::getDataPathRegistry()->registerEntry(new ZqDataPath(id, data.path() + "/" + folder, QString(), options));
    }
    QStringList validate() {
        NotificationsList notes;
        actor->validate(notes);
        QStringList texts;
        for (const WorkflowNotification &n : notes) {
            EXPECT_EQ(n.attributeId, "database");  // every message of the validator is about the database
            texts << n.message;
        }
        return texts;
    }

    QTemporaryDir data;
};

}  // namespace

TEST_F(ClarkElement, Definition) {
    EXPECT_EQ(proto->getDisplayName(), "Classify Sequences with CLARK");
    QStringList ids;
    for (Attribute *a : proto->getAttributes()) {
        ids << a->getId();
    }
    // The order is compared too, so a new attribute must be put in its place here.
    EXPECT_EQ(ids, QStringList({"sequencing-reads", "tool-variant", "database", "k-length", "k-min-freq", "mode", "extend-out",
                                "factor", "gap", "preload", "threads", "output-url", "ClassifyToolName"}));
    EXPECT_EQ(proto->getAttribute("tool-variant")->getDefaultPureValue(), "light");
    EXPECT_EQ(proto->getAttribute("database")->getDefaultPureValue(), "");
    EXPECT_FALSE(proto->getAttribute("ClassifyToolName")->isVisible());
    EXPECT_EQ(proto->getAttribute("ClassifyToolName")->getDefaultPureValue(), "CLARK");
    EXPECT_EQ(proto->getExternalTools().keys(), QStringList({"TLKIT_CLARK", "TLKIT_CLARK_L"}));
    QStringList ports;
    for (PortDescriptor *p : proto->getPortDesciptors()) {
        ports << p->getId() + ":" + p->getType()->getId();
    }
    EXPECT_EQ(ports, QStringList({"in:clark.input", "out:clark.output"}));
    const QList<AttributeRelation *> &rel = proto->getAttribute("extend-out")->getRelations();
    ASSERT_EQ(rel.size(), 1);
    // The two values tested show that the relation switches on its input: 0 gives true and 1 gives
    // false.
    EXPECT_EQ(rel[0]->getAffectResult(0, QVariant()).toBool(), true);
    EXPECT_EQ(rel[0]->getAffectResult(1, QVariant()).toBool(), false);
}

TEST_F(ClarkElement, DefaultDatabaseIsTheFirstInstalledOne) {
    // The fixture has already started everything without a data path. The parts are taken down in
    // this order, users before what they use, so that a second start can be made with a database
    // registered.
    actor.reset();
    plugin.reset();
    wb.reset();
    const Workbench::Options o = zq_test::unitOptions(true, data.path());
    wb.reset(new Workbench(o));
    // Registered before the plug-in is created, because the default value is settled when the
    // element is registered. Only the viral database exists here, so it is the first one found.
    dataPath("clark_viral_database", "clark/viral_database", true, ZqDataPath::ItemIsPath);
    plugin.reset(new WickmarPlugin());
    EXPECT_EQ(WorkflowEnv::getProtoRegistry()->getProto("clark-classify")->getAttribute("database")->getDefaultPureValue(),
              data.path() + "/clark/viral_database");
}

TEST_F(ClarkElement, DatabaseFolderChecks) {
    EXPECT_TRUE(validate().isEmpty());  // empty: the task refuses it at run time
    const QString missing = data.path() + "/none";
    actor->setParameter("database", missing);
    // A missing folder gives this one message; its files are not listed as missing as well.
    EXPECT_EQ(validate(), QStringList{"The database folder doesn't exist: " + missing + "."});
    const QString db = data.path() + "/db";
    // One of the three mandatory files is present, so exactly the other two must be named.
    ASSERT_TRUE(writeFile(db + "/targets.txt", "x 1\n"));
    actor->setParameter("database", db);
    EXPECT_EQ(validate(), QStringList({"The mandatory database file doesn't exist: " + db + "/.custom.fileToAccssnTaxID.",
                                       "The mandatory database file doesn't exist: " + db + "/.custom.fileToTaxIDs."}));
    // Empty files are enough: the validator asks whether they exist, not what they hold.
    ASSERT_TRUE(writeFile(db + "/.custom.fileToAccssnTaxID", ""));
    ASSERT_TRUE(writeFile(db + "/.custom.fileToTaxIDs", ""));
    EXPECT_TRUE(validate().isEmpty());
}

TEST_F(ClarkElement, BuiltInDatabaseNotYetBuiltNeedsRefSeq) {
    const QString refseqError = "Reference database for these CLARK settings is not available. RefSeq data are required to build it.";
    // Registering the folder under this id is what makes it a built-in database. The same three
    // files in an unregistered folder pass without RefSeq, as the test before shows.
    dataPath("clark_bacterial_viral_database", "clark/bacterial_viral_database", true, ZqDataPath::ItemIsPath);
    const QString db = data.path() + "/clark/bacterial_viral_database";
    for (const char *f : {"targets.txt", ".custom.fileToAccssnTaxID", ".custom.fileToTaxIDs"}) {
        ASSERT_TRUE(writeFile(db + "/" + f, ""));
    }
    actor->setParameter("database", db);
    // The mandatory files are all there, so the only complaint left is about the missing reference
    // data.
    EXPECT_EQ(validate(), QStringList{refseqError});  // no RefSeq at all: one error
    dataPath("refseq_bacterial", "refseq/bacterial");
    EXPECT_EQ(validate(), QStringList{refseqError});  // viral missing
    dataPath("refseq_viral", "refseq/viral");
    EXPECT_TRUE(validate().isEmpty());
    // Takes both RefSeq paths away again, so that a later pass can only be due to the database
    // files.
    AppContext::getDataPathRegistry()->unregisterEntry("refseq_bacterial");
    AppContext::getDataPathRegistry()->unregisterEntry("refseq_viral");

    // built for the settings (three entries for light, min. frequency 0, gap 4): no RefSeq needed
    for (const char *f : {"db_m0_light_4.tsk.a", "db_m0_light_4.tsk.b"}) {
        ASSERT_TRUE(writeFile(db + "/" + f, ""));
    }
    // The database files are counted by the start of their names, which is built from the
    // settings: "db_m0_light_4.tsk." for the defaults.
    EXPECT_EQ(validate(), QStringList{refseqError});  // two entries are not enough
    ASSERT_TRUE(writeFile(db + "/db_m0_light_4.tsk.c", ""));
    EXPECT_TRUE(validate().isEmpty());
    // The variant is recognised in either case, and the file names looked for keep the small
    // "light".
    actor->setParameter("tool-variant", "Light");
    EXPECT_TRUE(validate().isEmpty());
    // The names looked for now carry a 5 in place of the 4, so the three files no longer count and
    // RefSeq is needed again.
    actor->setParameter("gap", 5);
    EXPECT_EQ(validate(), QStringList{refseqError});
    actor->setParameter("tool-variant", "default");
    // The default variant uses another name pattern, with the k-mer length 31 in it and no gap.
    // The gap of 5 set above is still in force but has no effect here.
    for (const char *f : {"db_k31_t20_s0_m0.tsk.a", "db_k31_t20_s0_m0.tsk.b", "db_k31_t20_s0_m0.tsk.c"}) {
        ASSERT_TRUE(writeFile(db + "/" + f, ""));
    }
    EXPECT_TRUE(validate().isEmpty());
}

TEST_F(ClarkElement, Description) {
    // The folder need not exist, since the description only shows the value of the parameter.
    actor->setParameter("database", "/db/clark");
    const QString single = zq_test::descriptionOf(actor.get());
    EXPECT_TRUE(single.startsWith("Classify sequences from <u>")) << single.toStdString();
    EXPECT_TRUE(single.contains("/db/clark")) << single.toStdString();
    // The same element is switched over and described again, so the text must follow the current
    // parameter and not the state at creation.
    actor->setParameter("sequencing-reads", "paired-end");
    const QString paired = zq_test::descriptionOf(actor.get());
    EXPECT_TRUE(paired.startsWith("Classify paired-end reads from <u>")) << paired.toStdString();
}
