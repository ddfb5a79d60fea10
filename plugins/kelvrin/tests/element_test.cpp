// The kraken-classify element: prototype, relations, validator, prompter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include <zq/AppContext.h>
#include <zq/Designer.h>
#include <zq/Workflow.h>

#include "KelvrinPlugin.h"
#include "KrakenClassifyWorkerFactory.h"
#include "PluginTestSupport.h"
#include "TaxasortPlugin.h"

using namespace Zq;
using namespace Zq::Workflow;
using Zq::LocalWorkflow::DatabaseSizeRelation;

namespace {

// Checks what the kraken-classify element offers to a workflow and how it reacts to its settings,
// without running kraken. Before each test the fixture loads the plug-in and fetches the element's
// prototype, and the tests read ports, attributes, relations and editors from it or create an
// actor from it to validate and describe. The data folder given to the plug-in stays empty, so no
// installed database is found and the database default is empty. The default that depends on an
// installed database is tested outside the fixture, because its folder has to exist before the
// plug-in is constructed.
class KrakenElement : public zq_test::PrototypeTest<KelvrinPlugin> {
protected:
    // A fatal failure in a helper ends just the helper. The macro passes it on to SetUp, and
    // googletest then skips the test body, which would otherwise use a prototype that was not
    // found.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startPrototype("kraken-classify", dataDir.path())); }
    QTemporaryDir dataDir;
};

// Makes the file with its folders, or empties an existing one, and then sets its length, so
// calling it again on the same path replaces the size. The ASSERTs need a void function and end
// this helper alone; the calling test goes on.
void touch(const QString &path, qint64 size = 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

}  // namespace

TEST_F(KrakenElement, PortsAndSlots) {
    EXPECT_EQ(proto->getDisplayName(), "Classify Sequences with Kraken");
    // Asserted before the two ports are taken by index; the input comes first, then the output.
    ASSERT_EQ(proto->getPortDesciptors().size(), 2);
    PortDescriptor *in = proto->getPortDesciptors()[0];
    PortDescriptor *out = proto->getPortDesciptors()[1];
    zq_test::expectReadsInputPort(in, "kraken-classify-in");
    EXPECT_EQ(out->getId(), "out");
    EXPECT_EQ(out->getDisplayName(), "Kraken Classification");
    EXPECT_TRUE(out->isOutput());
    EXPECT_TRUE(out->isMulti());
    EXPECT_EQ(out->getType()->getId(), "kraken-classify-out");
    ASSERT_EQ(out->getType()->getAllDescriptors().size(), 1);
    EXPECT_EQ(out->getType()->getAllDescriptors()[0].getId(), "tax-data");
    EXPECT_EQ(out->getType()->getDatatypeByDescriptor(Descriptor("tax-data"))->getId(), "tax-classification");
    EXPECT_NE(proto->getPortValidator("in"), nullptr);
    EXPECT_NE(proto->getValidator(), nullptr);
    // The element needs just the classifier, not kraken-build, so a missing build tool does not
    // concern it.
    EXPECT_EQ(proto->getExternalTools().keys(), QStringList{"TLKIT_KRAKEN"});
}

TEST_F(KrakenElement, AttributesInOrderWithDefaults) {
    // The default depends on the machine, so the expected value is read from the same resource
    // settings and not written as a number.
    const int threads = AppContext::getAppSettings()->getAppResourcePool()->getIdealThreadCount();
    // The order of the rows counts: the checks after the list take attributes 6 and 7 by index.
    const QList<zq_test::ExpectedAttribute> expected = {
        {"input-data", "Input data", "string", 0, "single-end"},
        {"database", "Database", "string", 6, QString()},
        {"quick-operation", "Quick operation", "bool", 0, false},
        {"min-hits", "Minimum number of hits", "number", 0, 1},
        {"preload", "Load database into memory", "bool", 0, true},
        {"threads", "Number of threads", "number", 0, threads},
        {"output-url", "Output file", "string", 7, QVariant()},
        {"ClassifyToolName", "Kraken", "string", 8, "Kraken"},
    };
    ASSERT_NO_FATAL_FAILURE(zq_test::expectAttributes(proto, expected));
    const QList<Attribute *> &attrs = proto->getAttributes();
    // Output file has no value at all, while the database default is an empty string; the two must
    // not be mixed up.
    EXPECT_FALSE(attrs[6]->getDefaultPureValue().isValid());
    EXPECT_EQ(attrs[7]->getDocumentation(), "Classify tool. Hidden attribute");
}

TEST_F(KrakenElement, Relations) {
    Attribute *inputData = proto->getAttribute("input-data");
    ASSERT_EQ(inputData->getSlotRelations().size(), 1);
    SlotRelationDescriptor *slotRelation = inputData->getSlotRelations()[0];
    EXPECT_EQ(slotRelation->getPortId(), "in");
    EXPECT_EQ(slotRelation->getSlotId(), "reads-url2");
    // The slot for the second reads file is there for paired-end input alone.
    EXPECT_TRUE(slotRelation->isPortEnabled("paired-end"));
    EXPECT_FALSE(slotRelation->isPortEnabled("single-end"));

    Attribute *minHits = proto->getAttribute("min-hits");
    ASSERT_EQ(minHits->getRelations().size(), 1);
    AttributeRelation *visibility = minHits->getRelations()[0];
    EXPECT_EQ(visibility->getType(), AttributeRelation::VISIBILITY);
    EXPECT_EQ(visibility->getRelatedAttrId(), "quick-operation");
    // The result is the visibility: with quick operation off the minimum number of hits is hidden,
    // with it on it is shown.
    EXPECT_FALSE(visibility->getAffectResult(false, QVariant()).toBool());
    EXPECT_TRUE(visibility->getAffectResult(true, QVariant()).toBool());

    Attribute *database = proto->getAttribute("database");
    ASSERT_EQ(database->getRelations().size(), 1);
    // The relation is stored by its base type; the cast shows that it is the one that looks at the
    // database size.
    auto *size = dynamic_cast<DatabaseSizeRelation *>(database->getRelations()[0]);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getRelatedAttrId(), "preload");
    // clone() hands over a new object, which the pointer frees. The copy must keep its concrete
    // type, the related attribute and the relation type, or a copied element would lose the link
    // from database to preload.
    std::unique_ptr<AttributeRelation> copy(size->clone());
    EXPECT_NE(dynamic_cast<DatabaseSizeRelation *>(copy.get()), nullptr);
    EXPECT_EQ(copy->getRelatedAttrId(), "preload");
    EXPECT_EQ(copy->getType(), AttributeRelation::CUSTOM_VALUE_CHANGER);
}

TEST_F(KrakenElement, Editors) {
    auto *editor = dynamic_cast<DelegateEditor *>(proto->getEditor());
    ASSERT_NE(editor, nullptr);
    // The names come in alphabetical order. min-hits and the hidden ClassifyToolName are not among
    // them.
    EXPECT_EQ(editor->names(), QStringList({"database", "input-data", "output-url", "preload", "quick-operation", "threads"}));
    QVariantMap items;
    // The map goes from the text shown to the user to the value stored in the workflow.
    editor->getDelegate("input-data")->getItems(items);
    EXPECT_EQ(items.value("SE reads or contigs"), "single-end");
    EXPECT_EQ(items.value("PE reads"), "paired-end");
    auto *threads = dynamic_cast<SpinBoxDelegate *>(editor->getDelegate("threads"));
    ASSERT_NE(threads, nullptr);
    EXPECT_EQ(threads->getProperties().value("minimum"), 1);
    auto *output = dynamic_cast<URLDelegate *>(editor->getDelegate("output-url"));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getLastDirKey(), "kraken/output");
    EXPECT_EQ(output->tags()->get(DelegateTags::PLACEHOLDER_TEXT), "Auto");
    auto *database = dynamic_cast<URLDelegate *>(editor->getDelegate("database"));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->getLastDirKey(), "kraken/database");
}

TEST_F(KrakenElement, DatabaseSizeProposesPreload) {
    QTemporaryDir db;
    DatabaseSizeRelation relation("preload");
    // The setting is in megabytes and the shift turns it into bytes. The cast has to come first:
    // 8192 MB shifted by 20 is 8589934592, too large for a 32-bit int.
    const qint64 memory = qint64(AppContext::getAppSettings()->getAppResourcePool()->getTotalPhysicalMemory()) << 20;
    // no value, no database.kdb: unchanged
    EXPECT_EQ(relation.getAffectResult(QString(), "keep"), "keep");
    EXPECT_EQ(relation.getAffectResult(db.path(), "keep"), "keep");
    // sparse files: smaller than the memory, as large, larger
    const struct {
        qint64 size;
        // Preloading is proposed only for a file strictly smaller than the memory: memory - 1
        // gives true, while a file of exactly that size already gives false.
        bool preload;
    } cases[] = {{1000, true}, {memory - 1, true}, {memory, false}, {memory + 1, false}};
    for (const auto &c : cases) {
        touch(db.path() + "/database.kdb", c.size);
        EXPECT_EQ(relation.getAffectResult(db.path(), QVariant()), QVariant(c.preload)) << c.size;
    }
    QFile::remove(db.path() + "/database.kdb");
}

TEST_F(KrakenElement, ValidatorChecksTheDatabaseFolder) {
    QTemporaryDir db;
    std::unique_ptr<Actor> actor(proto->createInstance("k1"));
    NotificationsList notes;

    actor->setParameter("database", db.path() + "/missing");
    // The list is cleared before each further failing case, so that errors of an earlier one do
    // not mix in.
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "k1", "database"), QStringList{"The database folder \"" + db.path() + "/missing\" doesn't exist."});

    notes.clear();
    actor->setParameter("database", QString());
    EXPECT_FALSE(actor->validate(notes));
    // An empty path gets the same message as a missing folder, with nothing between the quotes.
    EXPECT_EQ(zq_test::errorTexts(notes, "k1", "database"), QStringList{"The database folder \"\" doesn't exist."});

    notes.clear();
    // Two of the four required files are made, so the errors must name exactly the other two: one
    // message per file, index before names.
    touch(db.path() + "/database.kdb");
    touch(db.path() + "/taxonomy/nodes.dmp");
    actor->setParameter("database", db.path());
    EXPECT_FALSE(actor->validate(notes));
    EXPECT_EQ(zq_test::errorTexts(notes, "k1", "database"), QStringList({"The mandatory database file \"" + db.path() + "/database.idx\" doesn't exist.",
                                            "The mandatory database file \"" + db.path() +
                                                "/taxonomy/names.dmp\" doesn't exist."}));

    notes.clear();
    // The parameter is not set again: the same actor turns valid once the files are there, so the
    // check has to look at the disk each time.
    touch(db.path() + "/database.idx");
    touch(db.path() + "/taxonomy/names.dmp");
    EXPECT_TRUE(actor->validate(notes));
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(KrakenElement, PrompterDescribesSingleAndPairedInput) {
    std::unique_ptr<Actor> actor(proto->createInstance("k1"));
    actor->setParameter("database", "/db/k");
    // Just the start and the end are compared; the text between them, which names where the reads
    // come from, is left open.
    const QString single = zq_test::descriptionOf(actor.get());
    EXPECT_TRUE(single.startsWith("Classify sequences from <u>")) << single.toStdString();
    // The link's target is the attribute id, and its text is the current value.
    EXPECT_TRUE(single.endsWith("</u> with Kraken, use <a href=\"database\">/db/k</a> database."));
    actor->setParameter("input-data", "paired-end");
    const QString paired = zq_test::descriptionOf(actor.get());
    EXPECT_TRUE(paired.startsWith("Classify paired-end reads from <u>")) << paired.toStdString();
}

TEST(KrakenElementDefaults, DatabaseDefaultsToInstalledMiniKraken) {
    QTemporaryDir dataDir;
    // Has to exist before the plug-in is constructed below, since the default is settled when the
    // element is registered.
    QDir().mkpath(dataDir.path() + "/ngs_classification/kraken/minikraken_4gb");
    const Workbench::Options o = zq_test::unitOptions(true, dataDir.path());
    Workbench wb(o);
    // Both plug-ins are declared after the workbench, so they are destroyed before it and can
    // still reach its registries.
    TaxasortPlugin taxasort;
    KelvrinPlugin plugin;
    ActorPrototype *proto = WorkflowEnv::getProtoRegistry()->getProto("kraken-classify");
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->getAttribute("database")->getDefaultPureValue().toString(),
              QFileInfo(dataDir.path() + "/ngs_classification/kraken/minikraken_4gb").absoluteFilePath());
}
