/*
 * Runs workflow elements that turn each waiting input message into one external tool task, and
 * supplies the building blocks for declaring such elements. A worker gets its buses in init();
 * tick() then asks createTask() for a task, reports its end through sl_taskFinished(), and closes
 * the output once the input has ended. The factory helpers make ports, attributes and editors, and
 * declareElement() joins them into a prototype and registers it. The validator helpers run before
 * a workflow starts: they check the taxonomy data and list the files an element plans to write.
 */
#include "ClassifierWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <zq/AppContext.h>
#include <zq/Files.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"
#include "TaxonomySupport.h"
#include "TaxonomyTree.h"

namespace Zq {
namespace LocalWorkflow {

// Stores the port ids only; the buses themselves are looked up in init(). An empty outputPortId
// marks an element without an output.
ClassifierWorker::ClassifierWorker(Workflow::Actor *actor, bool autoTransitBus, const QString &sourceFile,
                                   const QString &inputPortId, const QString &outputPortId)
    : BaseWorker(actor, autoTransitBus), sourceFile(sourceFile), inputPortId(inputPortId), outputPortId(outputPortId) {}

// Both buses are looked up into locals first and assigned together, so a missing port leaves both
// members untouched and tick() can notice it. initWorker() comes last, because a subclass may need
// the buses there.
void ClassifierWorker::init() {
    // Kept in a local so that the pointer from constData() stays valid for both checks below.
    const QByteArray file = sourceFile.toUtf8();
    Workflow::IntegralBus *in = ports.value(inputPortId);
    ZQ_SAFE_POINT(in != nullptr, missingPortText.arg(inputPortId), file.constData(), );
    Workflow::IntegralBus *out = nullptr;
    if (!outputPortId.isEmpty()) {
        out = ports.value(outputPortId);
        ZQ_SAFE_POINT(out != nullptr, missingPortText.arg(outputPortId), file.constData(), );
    }
    input = in;
    output = out;
    initWorker();
}

// Makes the two buses complements of each other, in both directions. It needs the members that
// init() assigns, and does nothing for an element that has no output. The casts hold because
// init() stores IntegralBus pointers there.
void ClassifierWorker::pairPorts() {
    auto *in = static_cast<Workflow::IntegralBus *>(input);
    auto *out = static_cast<Workflow::IntegralBus *>(output);
    if (in != nullptr && out != nullptr) {
        out->addComplement(in);
        in->addComplement(out);
    }
}

// Makes a directory for one message under the workflow's internal directory. The name is appended
// without a separator, so internalDir has to end with one. Failure is reported through os, which
// the caller must check before using the path.
QString ClassifierWorker::createMessageDir(const QString &name, ZqOpStatus &os) const {
    const QString workingDir = context->workingDir();
    const QString internalDir =
        FileAndDirectoryUtils::createWorkingDir(workingDir, FileAndDirectoryUtils::WORKFLOW_INTERNAL, QString(), workingDir);
    return GUrlUtils::createDirectory(internalDir + name, "_", os);
}

// Takes one of four ways: finish at once when a port is missing, return a task for a waiting
// message, finish when the input has ended, or return null when there is nothing to do yet. At
// most one task is returned per call, so further messages wait for later calls.
Task *ClassifierWorker::tick() {
    if (input == nullptr || (output == nullptr && !outputPortId.isEmpty())) {
        // init found a port missing: nothing can be read or sent
        setDone();
        // Input can be missing while output is set or null, hence the test. Ending the output
        // tells the elements after this one not to wait for data.
        if (output != nullptr) {
            output->setEnded();
        }
        return nullptr;
    }
    if (input->hasMessage()) {
        ZqOpStatus2Log os;
        ExternalToolSupportTask *task = createTask(os);
        // An error can come together with a task that was already made. That task has not been
        // handed to anyone, so it is deleted here; deleting null does no harm. The FailTask then
        // carries the error text, or a null pointer message if createTask() gave neither task nor
        // error.
        if (os.hasError() || task == nullptr) {
            delete task;
            return new FailTask(os.hasError() ? os.getError() : L10N::nullPointerError("task"));
        }
        task->addListeners(createLogListeners(1));
        // Connected before the task is returned, so its finish cannot be missed. The slot is found
        // by its name at run time, so renaming sl_taskFinished() would break this without a
        // compile error.
        connect(new TaskSignalMapper(task), SIGNAL(si_taskFinished(Task *)), SLOT(sl_taskFinished(Task *)));
        return task;
    }
    // Reached only when no message is waiting, so messages still queued in an ended input are
    // worked off first.
    if (input->isEnded()) {
        setDone();
        // Called before the output is ended, so a subclass can still send a last message from this
        // hook.
        onInputEnded();
        if (output != nullptr) {
            output->setEnded();
        }
    }
    return nullptr;
}

void ClassifierWorker::cleanup() {}

// A null input gives false here and in dataFinished(), so both can be called even if init()
// failed.
bool ClassifierWorker::isReadyToRun() const { return input != nullptr && input->hasMessage(); }

bool ClassifierWorker::dataFinished() const { return input != nullptr && input->isEnded(); }

// ---- ClassifierWorkerFactory ----

void ClassifierWorkerFactory::registerElement(Workflow::ActorPrototype *proto, Workflow::DomainFactory *factory) {
    // The prototype describes the element and the factory makes its workers; they go to two
    // separate registries, and unregisterElement() has to undo both.
    Workflow::WorkflowEnv::getProtoRegistry()->registerProto(Descriptor(TaxasortPlugin::WORKFLOW_ELEMENTS_GROUP), proto);
    Workflow::DomainFactory *localDomain = Workflow::WorkflowEnv::getDomainRegistry()->getById(LocalDomainFactory::ID);
    localDomain->registerEntry(factory);
}

void ClassifierWorkerFactory::unregisterElement(const QString &actorId) {
    // Each registry gives back the object it held, and deleting it here completes the removal. The
    // id must be the one the element was registered under.
    delete Workflow::WorkflowEnv::getProtoRegistry()->unregisterProto(actorId);
    Workflow::DomainFactory *localDomain = Workflow::WorkflowEnv::getDomainRegistry()->getById(LocalDomainFactory::ID);
    delete localDomain->unregisterEntry(actorId);
}

// The texts are translated in the context the caller names, so different elements can share these
// slots and still use their own translations.
QMap<Descriptor, DataTypePtr> ClassifierWorkerFactory::readsSlots(const char *trContext) {
    auto tr = [trContext](const char *text) { return QCoreApplication::translate(trContext, text); };
    QMap<Descriptor, DataTypePtr> slotTypes;
    slotTypes[Descriptor(INPUT_SLOT, tr("Input URL 1"), tr("Input URL 1."))] = BaseTypes::STRING_TYPE();
    slotTypes[Descriptor(PAIRED_INPUT_SLOT, tr("Input URL 2"), tr("Input URL 2."))] = BaseTypes::STRING_TYPE();
    return slotTypes;
}

Workflow::PortDescriptor *ClassifierWorkerFactory::readsPort(const QString &typeId, const char *trContext) {
    auto tr = [trContext](const char *text) { return QCoreApplication::translate(trContext, text); };
    const Descriptor desc(
        INPUT_PORT_ID, tr("Input sequences"),
        tr("URL(s) to FASTQ or FASTA file(s) should be provided.<br/><br/>"
           "In case of SE reads or contigs use the \"Input URL 1\" slot only.<br/><br/>"
           "In case of PE reads input \"left\" reads to \"Input URL 1\", \"right\" reads to \"Input URL 2\".<br/><br/>"
           "See also the \"Input data\" parameter of the element."));
    // The typeId names the map type of this port, while its slots come from readsSlots(), so the
    // slot ids are the same for each element that uses this helper.
    const DataTypePtr type(new MapDataType(Descriptor(typeId), readsSlots(trContext)));
    return new Workflow::PortDescriptor(desc, type, true, false, 0);
}

QMap<Descriptor, DataTypePtr> ClassifierWorkerFactory::classificationSlots() {
    QMap<Descriptor, DataTypePtr> slotTypes;
    slotTypes[TaxonomySupport::TAXONOMY_CLASSIFICATION_SLOT()] = TaxonomySupport::TAXONOMY_CLASSIFICATION_TYPE();
    return slotTypes;
}

Workflow::PortDescriptor *ClassifierWorkerFactory::classificationPort(const QString &typeId, const QString &name,
                                                                      const QString &description) {
    return new Workflow::PortDescriptor(Descriptor(OUTPUT_PORT_ID, name, description),
                                        DataTypePtr(new MapDataType(Descriptor(typeId), classificationSlots())), false, true, 0);
}

Attribute *ClassifierWorkerFactory::classifyToolAttribute(const QString &toolName) {
    const Descriptor desc(TaxasortPlugin::WORKFLOW_CLASSIFY_TOOL_ID, toolName, "Classify tool. Hidden attribute");
    // The tool name is both the shown name and the default value, so reading the attribute gives
    // the tool's name without any input from the user.
    return new Attribute(desc, BaseTypes::STRING_TYPE(), Attribute::Flags(8), toolName);
}

// Builds the attributes in the order of the specs. The relation pointers are passed on, not
// cloned, so calling this twice with the same specs would make two attributes share the same
// relation objects.
QList<Attribute *> ClassifierWorkerFactory::makeAttributes(const QList<AttributeSpec> &specs) {
    QList<Attribute *> attributes;
    for (const AttributeSpec &spec : specs) {
        auto *attr = new Attribute(Descriptor(spec.id, spec.name, spec.description), spec.type, spec.flags, spec.defaultValue);
        for (AttributeRelation *relation : spec.relations) {
            attr->addRelation(relation);
        }
        for (SlotRelationDescriptor *relation : spec.slotRelations) {
            attr->addSlotRelation(relation);
        }
        attributes << attr;
    }
    return attributes;
}

ClassifierWorkerFactory::AttributeSpec ClassifierWorkerFactory::readsAttribute(const QString &id, const QString &name,
                                                                               const QString &description) {
    AttributeSpec spec(id, name, description, BaseTypes::STRING_TYPE(), SINGLE_END);
    // Ties the second reads slot to the PAIRED_END value, while the default above is SINGLE_END.
    // The port and slot ids must match those used in readsPort() and readsSlots().
    spec.slotRelations << new SlotRelationDescriptor(INPUT_PORT_ID, PAIRED_INPUT_SLOT, QVariantList() << PAIRED_END);
    return spec;
}

// Prefers the thread count from the application's settings and falls back to Qt's count for the
// machine when there are no settings.
int ClassifierWorkerFactory::idealThreadCount() {
    AppSettings *settings = AppContext::getAppSettings();
    return settings != nullptr ? settings->getAppResourcePool()->getIdealThreadCount() : QThread::idealThreadCount();
}

// An empty result can mean no registry, an unknown or invalid data path, or an item without a
// path. Callers that must explain the cause to a user can use
// ElementValidator::taxonomyWhereabouts().
QString ClassifierWorkerFactory::dataPathItem(const QString &dataPathId, const QString &itemId) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        return QString();
    }
    ZqDataPath *dataPath = registry->getDataPathByName(dataPathId);
    if (dataPath == nullptr || !dataPath->isValid()) {
        return QString();
    }
    return dataPath->getPathByName(itemId);
}

// Optional properties are set only when given, so the delegate keeps its own defaults otherwise.
// For example, numberBox(1, 64, "", "", false) passes just minimum 1 and maximum 64.
SpinBoxDelegate *ClassifierWorkerFactory::numberBox(int minimum, int maximum, const QString &suffix, const QString &special,
                                                    bool accelerated) {
    QVariantMap properties;
    properties["minimum"] = minimum;
    properties["maximum"] = maximum;
    if (!suffix.isEmpty()) {
        properties["suffix"] = suffix;
    }
    if (!special.isEmpty()) {
        properties["specialValueText"] = special;
    }
    if (accelerated) {
        properties["accelerated"] = true;
    }
    return new SpinBoxDelegate(properties);
}

URLDelegate *ClassifierWorkerFactory::outputFileBox(const QString &placeholder, const QString &filter, const QString &settingsKey,
                                                   const QString &format) {
    DelegateTags tags;
    tags.set(DelegateTags::PLACEHOLDER_TEXT, placeholder);
    tags.set(DelegateTags::FILTER, filter);
    // An empty format leaves the tag out altogether instead of setting it to an empty value.
    if (!format.isEmpty()) {
        tags.set(DelegateTags::FORMAT, format);
    }
    return new URLDelegate(tags, settingsKey, URLDelegate::SelectFileToSave);
}

// Completes the prototype before registering it, so the registry does not receive one without its
// editor, prompter or validator.
void ClassifierWorkerFactory::declareElement(const Descriptor &desc, const QList<Workflow::PortDescriptor *> &ports,
                                             const QList<Attribute *> &attributes, const ElementParts &parts,
                                             Workflow::DomainFactory *factory) {
    auto *proto = new Workflow::IntegralBusActorPrototype(desc, ports, attributes);
    proto->setEditor(new DelegateEditor(parts.delegates));
    proto->setPrompter(parts.prompter);
    for (const QString &tool : parts.tools) {
        proto->addExternalTool(tool, QString());
    }
    proto->setValidator(parts.validator);
    // Elements that take no reads leave readsPort empty and get no check of paired inputs.
    if (!parts.readsPort.isEmpty()) {
        proto->setPortValidator(parts.readsPort, new Workflow::PairedReadsPortValidator(INPUT_SLOT, PAIRED_INPUT_SLOT));
    }
    registerElement(proto, factory);
}
// ---- ElementPrompter, ElementValidator, KnownErrorsLogParser ----

bool KnownErrorsLogParser::isError(const QString &line) const {
    for (const QString &error : errors) {
        if (line.contains(error, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

// This object serves as a template: it makes a new document with the same compose function for the
// given actor. The update with an empty map fills in the text right away.
Workflow::ActorDocument *ElementPrompter::createDescription(Workflow::Actor *actor) {
    auto *doc = new ElementPrompter(compose, actor);
    doc->update(QVariantMap());
    return doc;
}

QString ElementPrompter::urlLink(const PrompterBaseImpl &doc, const QString &id) {
    return doc.getHyperlink(id, doc.getURL(id, nullptr, QString(), QString()));
}

bool ElementValidator::validate(const Workflow::Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &) const {
    bool valid = true;
    for (const Check &check : checks) {
        // The check stands to the left of &&, so it runs even after an earlier one has failed and
        // the user sees all problems at once. Swapping the operands would stop at the first
        // failure.
        valid = check(actor, notifications) && valid;
    }
    return valid;
}

QList<Workflow::PlannedOutput> ElementValidator::plannedOutputs(const Workflow::Actor *actor, const Workflow::WorkflowPlan &plan) const {
    // The function is optional; calling an empty one would throw, so an element without it plans
    // no outputs.
    return outputs ? outputs(actor, plan) : QList<Workflow::PlannedOutput>();
}

// Gives a list of one planned file, or an empty list when the attribute is absent or has no value,
// so callers can append the result without a test.
QList<Workflow::PlannedOutput> ElementValidator::givenOutput(const Workflow::Actor *actor, const QString &attributeId, bool rolled,
                                                             bool folderMade, const QString &base) {
    const Attribute *attr = actor->getParameter(attributeId);
    const QString name = attr != nullptr ? attr->getAttributePureValue().toString() : QString();
    if (name.isEmpty()) {
        return {};
    }
    Workflow::PlannedOutput out;
    // With base "/data/run", "out.txt" becomes "/data/run/out.txt", while an absolute name keeps
    // its own path. Without a base, a relative name is resolved against the current directory of
    // the process.
    out.path = base.isEmpty() ? QFileInfo(name).absoluteFilePath() : QFileInfo(QDir(base), name).absoluteFilePath();
    out.attributeId = attributeId;
    out.rolled = rolled;
    out.folderMade = folderMade;
    return {out};
}

// Drops repeated paths and keeps the order of first appearance: a, b, a gives a, b. Paths are
// compared as plain text, so two spellings of one file count as two.
QList<Workflow::PlannedOutput> ElementValidator::pickedOutputs(const QStringList &paths) {
    QList<Workflow::PlannedOutput> outputs;
    QStringList seen;
    for (const QString &path : paths) {
        if (seen.contains(path)) {
            continue;
        }
        seen << path;
        Workflow::PlannedOutput out;
        out.path = path;
        out.rolled = true;
        outputs << out;
    }
    return outputs;
}

ElementValidator::Outputs ElementValidator::givenRolledOutputs(const QStringList &attributeIds, bool folderMade) {
    // The ids are captured by value, because the function is called after this one has returned.
    // Attributes left empty add nothing to the list.
    return [attributeIds, folderMade](const Workflow::Actor *actor, const Workflow::WorkflowPlan &) {
        QList<Workflow::PlannedOutput> all;
        for (const QString &id : attributeIds) {
            all << givenOutput(actor, id, true, folderMade);
        }
        for (Workflow::PlannedOutput &out : all) {
            out.inPlace = false;  // the outside tool makes a file of its own there
        }
        return all;
    };
}

// Unusable data gives one notification and ends the check, since looking for single items would
// then be pointless. Otherwise each item without a path gets its own notification, so missing
// needs a %1 for the item's id.
bool ElementValidator::taxonomyHas(const Workflow::Actor *actor, NotificationsList &notifications, const QStringList &items,
                                   const QString &unavailable, const QString &missing, const QString &more) {
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    ZqDataPath *dataPath = registry != nullptr ? registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID) : nullptr;
    if (dataPath == nullptr || !dataPath->isValid()) {
        QString text = unavailable + " " + taxonomyWhereabouts(items);
        if (!more.isEmpty()) {
            text += " " + more;
        }
        notifications << WorkflowNotification(text, actor->getId(), WorkflowNotification::Zq_ERROR);
        return false;
    }
    bool complete = true;
    for (const QString &item : items) {
        if (dataPath->getPathByName(item).isEmpty()) {
            notifications << WorkflowNotification(missing.arg(item), actor->getId(), WorkflowNotification::Zq_ERROR);
            complete = false;
        }
    }
    return complete;
}

ElementValidator::Check ElementValidator::taxonomyTreeLoaded(const char *trContext) {
    // Captures the pointer and not the text, so trContext must live as long as the check; a string
    // literal does. The tree is looked at when the check runs, not when it is made.
    return [trContext](const Workflow::Actor *actor, NotificationsList &notifications) {
        if (TaxonomyTree::getInstance()->isValid()) {
            return true;
        }
        const QString unavailable =
            QCoreApplication::translate(trContext, "Taxonomy classification data from NCBI are not available.");
        const QString where = taxonomyWhereabouts({TaxasortPlugin::TAXON_NODES_ITEM_ID, TaxasortPlugin::TAXON_NAMES_ITEM_ID});
        notifications << WorkflowNotification(unavailable + " " + where, actor->getId(), WorkflowNotification::Zq_ERROR);
        return false;
    };
}

// Explains why the data cannot be used, going from the broadest cause to the narrowest: no data
// folder known, folder absent, files absent, and finally files present but unreadable. The order
// matters, as each message assumes that the earlier causes are ruled out.
QString ElementValidator::taxonomyWhereabouts(const QStringList &items) {
    auto tr = [](const char *text) { return QCoreApplication::translate("Zq::LocalWorkflow::ElementValidator", text); };
    // "a", "a and b", "a, b and c"
    auto listed = [](QStringList names) {
        // takeLast() needs a list that is not empty. Both lists passed here are tested first, and
        // names is a copy, so the caller's list stays whole.
        const QString last = names.takeLast();
        return names.isEmpty() ? last : names.join(", ") + " and " + last;
    };
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    ZqDataPath *dataPath = registry != nullptr ? registry->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID) : nullptr;
    // The test for an empty list also protects listed(), which is called with items in each
    // message below.
    if (dataPath == nullptr || items.isEmpty()) {
        return tr("The workbench has no folder of NCBI taxonomy data.");
    }
    const QString folder = dataPath->getPath();
    if (!QFileInfo(folder).isDir()) {
        // The values are filled in with a single arg() call, so a %1 that happens to be in the
        // folder's name is not replaced in turn.
        return tr("Looked for NCBI's taxonomy files %1 in %2, which does not exist.").arg(listed(items), folder);
    }
    QStringList missing;
    for (const QString &item : items) {
        // A directory with the expected name does not count as the file.
        if (!QFileInfo(QDir(folder), item).isFile()) {
            missing << item;
        }
    }
    if (!missing.isEmpty()) {
        return tr("Looked for NCBI's taxonomy files %1 in %2, which has no %3.").arg(listed(items), folder, listed(missing));
    }
    return tr("NCBI's taxonomy files %1 in %2 could not be read (the log says why).").arg(listed(items), folder);
}

}  // namespace LocalWorkflow
}  // namespace Zq
