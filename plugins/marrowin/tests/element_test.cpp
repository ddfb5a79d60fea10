// The metaphlan2-classify element: prototype, relations, editors, validator, prompter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Workflow.h>

#include "MarrowinPlugin.h"
#include "TaxasortPlugin.h"
#include "TestSupport.h"

using namespace Zq;
using namespace Zq::Workflow;
using namespace marrowin_test;

namespace {

// Starts each test with only this plug-in loaded, so no default database path is registered and
// the "database" attribute starts empty. Tests that need the default build their own workbench
// instead.
class Metaphlan2Element : public zq_test::PrototypeTest<MarrowinPlugin> {
protected:
    // A fatal assertion in a called function leaves just that function. The macro carries the
    // failure up to SetUp(), and GoogleTest then skips the test body, which would otherwise use an
    // unset proto.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startPrototype("metaphlan2-classify", dataDir.path())); }
    // GoogleTest makes a new fixture object for each test, so each one gets an empty folder that
    // is removed with it.
    QTemporaryDir dataDir;
};

}  // namespace

TEST_F(Metaphlan2Element, PortAndSlots) {
    EXPECT_EQ(proto->getDisplayName(), "Classify Sequences with MetaPhlAn2");
    // Fatal because the next line takes element 0.
    ASSERT_EQ(proto->getPortDesciptors().size(), 1);
    PortDescriptor *in = proto->getPortDesciptors()[0];
    zq_test::expectReadsInputPort(in, "metaphlan2-classify-in");
    EXPECT_NE(proto->getPortValidator("in"), nullptr);
    EXPECT_NE(proto->getValidator(), nullptr);
    // Only the tool itself is listed here. The ids of Python, its modules and Bowtie2 belong to
    // the tool's own registration, which plugin_test.cpp checks.
    EXPECT_EQ(proto->getExternalTools().keys(), QStringList{"TLKIT_METAPHLAN2"});
    // The registry maps a group to its elements, and the test knows just the group's id, not the
    // complete key. It therefore walks the whole map and remembers whether the matching group
    // holds this prototype.
    bool grouped = false;
    for (auto it = WorkflowEnv::getProtoRegistry()->getProtos().begin(); it != WorkflowEnv::getProtoRegistry()->getProtos().end(); ++it) {
        grouped = grouped || (it.key().getId() == TaxasortPlugin::WORKFLOW_ELEMENTS_GROUP && it.value().contains(proto));
    }
    EXPECT_TRUE(grouped);
}

TEST_F(Metaphlan2Element, AttributesInOrderWithDefaults) {
    // Depends on the machine, so the expected default is read from the settings instead of being
    // written as a number.
    const int threads = AppContext::getAppSettings()->getAppResourcePool()->getIdealThreadCount();
    // The columns are id, display name, type, flags and default. The database default is an empty
    // string, as its path lookup found nothing, whereas the two outputs have no default at all, an
    // invalid QVariant.
    const QList<zq_test::ExpectedAttribute> expected = {
        {"input-data", "Input data", "string", 0, "single-end"},
        {"database", "Database", "string", 6, QString()},
        {"threads", "Number of threads", "number", 0, threads},
        {"analysis-type", "Analysis type", "string", 0, "rel-ab"},
        {"tax-level", "Tax level", "string", 0, "a"},
        {"normalize-by-size", "Normalize by metagenome size", "string", 0, "skip"},
        {"presence-threshold", "Presence threshold", "number", 0, 1},
        {"bowtie2-output-url", "Bowtie2 output file", "string", 7, QVariant()},
        {"output-url", "Output file", "string", 7, QVariant()},
    };
    ASSERT_NO_FATAL_FAILURE(zq_test::expectAttributes(proto, expected));
    EXPECT_EQ(proto->getAttribute("threads")->getDocumentation(),
              "The number of CPUs to use for parallelizing the mapping (--nproc).");
}

// The slot relation switches the second reads slot, the visibility relations switch attributes.
// Both are asked directly with a value, so no element has to be configured.
TEST_F(Metaphlan2Element, RelationsShowOnlyTheArgumentsOfTheAnalysis) {
    // value(0) yields a null pointer for an empty list, so a lost relation fails the assertion
    // below instead of reading past the end.
    SlotRelationDescriptor *slot = proto->getAttribute("input-data")->getSlotRelations().value(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getPortId(), "in");
    EXPECT_EQ(slot->getSlotId(), "reads-url2");
    // Only paired-end data has a second file, so "reads-url2" is open for that value alone.
    EXPECT_TRUE(slot->isPortEnabled("paired-end"));
    EXPECT_FALSE(slot->isPortEnabled("single-end"));

    // Collected in this order, which is therefore also the order in the expected lists. For
    // "marker-ab-table" the loop asks all three attributes, only "normalize-by-size" answers true,
    // and shown becomes that single id. "reads-map" and "clade-profiles" show none of the three.
    const QStringList dependent = {"tax-level", "normalize-by-size", "presence-threshold"};
    const struct {
        const char *type;
        QStringList shown;
    } cases[] = {{"rel-ab", {"tax-level"}},
                 {"rel-ab-w-read-stats", {"tax-level"}},
                 {"reads-map", {}},
                 {"clade-profiles", {}},
                 {"marker-ab-table", {"normalize-by-size"}},
                 {"marker-pres-table", {"presence-threshold"}}};
    for (const auto &c : cases) {
        QStringList shown;
        for (const QString &id : dependent) {
            const QList<AttributeRelation *> relations = proto->getAttribute(id)->getRelations();
            // Exactly one relation each: the index below needs at least one, and a second could
            // change the visibility unnoticed by this test.
            ASSERT_EQ(relations.size(), 1);
            EXPECT_EQ(relations[0]->getType(), AttributeRelation::VISIBILITY);
            EXPECT_EQ(relations[0]->getRelatedAttrId(), "analysis-type");
            if (relations[0]->getAffectResult(QString(c.type), QVariant()).toBool()) {
                shown << id;
            }
        }
        EXPECT_EQ(shown, c.shown) << c.type;
    }
}

TEST_F(Metaphlan2Element, Editors) {
    auto *editor = dynamic_cast<DelegateEditor *>(proto->getEditor());
    ASSERT_NE(editor, nullptr);
    // Alphabetical, as the editors come from a QMap sorted by key, and not in the order of the
    // attributes. A missing or misspelt key in init() shows up here.
    EXPECT_EQ(editor->names(), QStringList({"analysis-type", "bowtie2-output-url", "database", "input-data", "normalize-by-size",
                                            "output-url", "presence-threshold", "tax-level", "threads"}));
    // Labels map to stored values. QVariantMap sorts its keys, so the comparison covers the pairs
    // but not the order in which a combo box shows them.
    const struct {
        const char *id;
        QVariantMap items;
    } combos[] = {
        {"input-data", {{"SE reads or contigs", "single-end"}, {"PE reads", "paired-end"}}},
        {"analysis-type",
         {{"Relative abundance", "rel-ab"},
          {"Relative abundance with reads statistics", "rel-ab-w-read-stats"},
          {"Reads mapping", "reads-map"},
          {"Clade profiles", "clade-profiles"},
          {"Marker abundance table", "marker-ab-table"},
          {"Marker presence table", "marker-pres-table"}}},
        {"tax-level",
         {{"All", "a"}, {"Kingdoms", "k"}, {"Phyla", "p"}, {"Classes", "c"}, {"Orders", "o"}, {"Families", "f"},
          {"Genera", "g"}, {"Species", "s"}}},
        {"normalize-by-size", {{"Skip", "skip"}, {"Normalize", "normalize"}}},
    };
    for (const auto &c : combos) {
        QVariantMap items;
        editor->getDelegate(c.id)->getItems(items);
        EXPECT_EQ(items, c.items) << c.id;
    }
    const struct {
        const char *id;
        int minimum, maximum;
    } boxes[] = {{"threads", 1, QThread::idealThreadCount()}, {"presence-threshold", 0, 2147483647}};
    // The cast gives null if an editor of another kind was registered, and the fatal check then
    // stops before the properties are read.
    for (const auto &b : boxes) {
        auto *box = dynamic_cast<SpinBoxDelegate *>(editor->getDelegate(b.id));
        ASSERT_NE(box, nullptr) << b.id;
        EXPECT_EQ(box->getProperties().value("minimum"), b.minimum);
        EXPECT_EQ(box->getProperties().value("maximum"), b.maximum);
    }
    for (const char *id : {"bowtie2-output-url", "output-url"}) {
        auto *output = dynamic_cast<URLDelegate *>(editor->getDelegate(id));
        ASSERT_NE(output, nullptr) << id;
        EXPECT_EQ(output->tags()->get(DelegateTags::PLACEHOLDER_TEXT), "Auto");
        // A bit test, because the delegate may carry other options beside this one.
        EXPECT_TRUE(output->getOptions() & URLDelegate::SelectFileToSave);
    }
    EXPECT_EQ(dynamic_cast<URLDelegate *>(editor->getDelegate("bowtie2-output-url"))->getLastDirKey(), "metaphlan2/bowtie2Output");
    EXPECT_EQ(dynamic_cast<URLDelegate *>(editor->getDelegate("output-url"))->getLastDirKey(), "metaphlan2/output");
    auto *database = dynamic_cast<URLDelegate *>(editor->getDelegate("database"));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->getLastDirKey(), "metaphlan2/database");
}

// Takes one element through a series of folder states. The validator appends to the list it is
// given, so notes is cleared between cases that would otherwise see earlier messages.
TEST_F(Metaphlan2Element, ValidatorWantsOnePklAndSixBt2Files) {
    QTemporaryDir db;
    // ASSERT_TRUE returns from the lambda only, so a failed write is recorded but the test goes
    // on.
    auto touch = [&db](const QString &name) { ASSERT_TRUE(writeFile(db.path() + "/" + name, "x")); };
    std::unique_ptr<Actor> actor(proto->createInstance("m1"));
    NotificationsList notes;
    const QString pkl = "The database folder should contain a single \"*.pkl\" file.";
    const QString bt2 = "The database folder should contain six Bowtie2 index files (\"*.bt2\").";

    // not set, and no default database path registered (no core plug-in here)
    actor->setParameter("database", QString());
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "m1", "database"), QStringList{"\"Database\" is not set, and no default database is registered."});
    notes.clear();

    // A missing folder has neither kind of file, so both messages are expected, the "*.pkl" one
    // first.
    actor->setParameter("database", db.path() + "/missing");
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "m1", "database"), QStringList({pkl, bt2}));

    actor->setParameter("database", db.path());
    touch("mpa_v20_m200.pkl");
    // Six names match "*.bt2". The last two entries are decoys: "large.1.bt2l" has a longer suffix
    // and "notes.txt" is unrelated, and neither may spoil the count.
    for (const char *name : {"mpa_v20_m200.1.bt2", "mpa_v20_m200.2.bt2", "mpa_v20_m200.3.bt2", "mpa_v20_m200.4.bt2",
                             "mpa_v20_m200.rev.1.bt2", "mpa_v20_m200.rev.2.bt2", "large.1.bt2l", "notes.txt"}) {
        touch(name);
    }
    notes.clear();
    EXPECT_TRUE(actor->validate(notes));
    EXPECT_TRUE(notes.isEmpty());

    // The pattern ignores case, so this is the seventh index file and the count is no longer six.
    // It is removed again so that the next case fails for the "*.pkl" reason alone.
    touch("extra.BT2");
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "m1", "database"), QStringList{bt2});
    ASSERT_TRUE(QFile::remove(db.path() + "/extra.BT2"));

    // Folders are counted too: with "mpa_v20_m200.pkl" there are now two matching entries.
    ASSERT_TRUE(QDir(db.path()).mkdir("folder.pkl"));
    notes.clear();
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "m1", "database"), QStringList{pkl});

    // the fixture's database is valid
    actor->setParameter("database", database());
    notes.clear();
    // Needs the MARROWIN_DATA environment variable, from which database() builds its path. Without
    // it the path would be "/db".
    EXPECT_TRUE(actor->validate(notes));
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(Metaphlan2Element, PrompterNamesTheProducersAndLinksTheDatabase) {
    std::unique_ptr<Actor> actor(proto->createInstance("m1"));
    actor->setParameter("database", "/db/mpa");
    const QString text = zq_test::descriptionOf(actor.get());
    // Nothing is connected to the input, and the text put in place of the producers is not this
    // element's own. The test therefore pins only what stands before and after it.
    EXPECT_TRUE(text.startsWith("Classify sequences from <u>")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("</u> with MetaPhlAn2, use <a href=\"database\">/db/mpa</a> database.")) << text.toStdString();
}

// Loads the plug-ins twice over the same data folder, first with the database folder present and
// then without it, because the default is fixed while the element is being declared.
TEST(Metaphlan2ElementDefaults, DatabaseDefaultsToTheInstalledDatabase) {
    QTemporaryDir dataDir;
    const QString db = dataDir.path() + "/ngs_classification/metaphlan2/mpa_v20_m200";
    // An empty folder is enough to become the default. Its contents matter only once an element is
    // validated.
    QDir().mkpath(db);
    const Workbench::Options o = zq_test::unitOptions(true, dataDir.path());
    {
        // The inner scope destroys the first workbench and its plug-ins before the second set is
        // made. Within it the order counts: TaxasortPlugin registers the database path that
        // MarrowinPlugin looks up while loading.
        Workbench wb(o);
        TaxasortPlugin taxasort;
        MarrowinPlugin plugin;
        ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto("metaphlan2-classify");
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(proto->getAttribute("database")->getDefaultPureValue().toString(), QFileInfo(db).absoluteFilePath());
    }
    // Must happen before the second workbench starts, or the folder would be found again.
    QDir(db).removeRecursively();
    Workbench wb(o);
    TaxasortPlugin taxasort;
    MarrowinPlugin plugin;
    ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto("metaphlan2-classify");
    // The path is still registered, but without its folder the default is empty.
    EXPECT_EQ(proto->getAttribute("database")->getDefaultPureValue(), QString());
    // a workflow that sets no database is told which attribute and which default folder
    std::unique_ptr<Actor> actor(proto->createInstance("m1"));
    NotificationsList notes;
    EXPECT_FALSE(actor->validate(notes));
    // Unlike the fixture's tests, where no path is registered, this takes the branch that names
    // the expected folder.
    EXPECT_EQ(zq_test::errorTexts(notes, "m1", "database"), QStringList{"\"Database\" is not set, and the default database folder \"" +
                                           QFileInfo(db).absoluteFilePath() + "\" doesn't exist."});
}
