// What the classifier elements of the plug-ins share (kraken-classify,
// clark-classify, metaphlan2-classify, quorix-classify).
// ClassifierWorker: one input message per tick becomes the task the derived
// worker builds for it; the base adds the log listener and the finish signal,
// and ends the output when the input has ended. A returned task belongs to
// the workbench's scheduler.
// ClassifierWorkerFactory: registering and removing an element (prototype and
// worker factory), the ids the elements share and the pieces of the element
// definitions they repeat; ElementFactory: the factory of one element;
// ElementPrompter and ElementValidator: an element's description and checks;
// KnownErrorsLogParser: the log parser of the tools with known error texts.
// Registered prototypes and factories belong to the workbench's registries.
#pragma once
#include <QMap>
#include <QString>
#include <functional>

#include <zq/Designer.h>
#include <zq/ExternalTool.h>
#include <zq/Log.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

// t as a TaskT that finished without error or cancel, else null. With
// sourceFile, a task of another type is logged as a recover-from-error line
// of sourceFile at line.
template <class TaskT>
TaskT *succeededTask(Task *t, const char *sourceFile = nullptr, int line = 0) {
    auto *task = qobject_cast<TaskT *>(t);
    if (task == nullptr) {
        if (sourceFile != nullptr) {
            coreLog.error(recoverMessage("Invalid task is encountered", sourceFile, line));
        }
        return nullptr;
    }
    return task->isFinished() && !task->hasError() && !task->isCanceled() ? task : nullptr;
}

class ClassifierWorker : public BaseWorker {
    Q_OBJECT
public:
    // sourceFile names the worker in recover-from-error log lines; the ports
    // are the shared "in" and "out" unless given, and an empty outputPortId:
    // the element has no output port.
    ClassifierWorker(Workflow::Actor *actor, bool autoTransitBus, const QString &sourceFile,
                     const QString &inputPortId = "in", const QString &outputPortId = "out");

    void init() override;
    Task *tick() override;
    void cleanup() override;

    bool isReadyToRun() const;
    bool dataFinished() const;

protected:
    // After the ports were found: read what the whole run uses.
    virtual void initWorker() {}
    // The task of the next input message (the worker takes the message). An
    // error on os makes the tick a FailTask instead (a returned task is freed).
    virtual ExternalToolSupportTask *createTask(ZqOpStatus &os) = 0;
    // The input has ended: the worker is done, its output not yet ended.
    virtual void onInputEnded() {}
    // Makes the input and output ports know each other.
    void pairPorts();
    // A new folder for one message's files in the workflow's working folder:
    // name, or name_1, name_2... when taken; errors on os.
    QString createMessageDir(const QString &name, ZqOpStatus &os) const;
    // When task is a TaskT that ended without error: its classification goes
    // to the output port, its output file and read counts (texts in
    // trContext) to the monitor.
    template <class TaskT>
    void sendClassificationOf(Task *task, const char *trContext) {
        auto *classifyTask = succeededTask<TaskT>(task);
        if (classifyTask == nullptr) {
            return;
        }
        TaxasortUtils::sendClassification(this, output, classifyTask->getClassificationUrl(), classifyTask->getClassification(),
                                          trContext);
    }

    Workflow::CommunicationChannel *input = nullptr;
    Workflow::CommunicationChannel *output = nullptr;
    // Logged when init finds a port missing (%1: the port id).
    QString missingPortText = "Port with id '%1' is NULL";

protected slots:
    virtual void sl_taskFinished(Task *task) = 0;

private:
    QString sourceFile;
    QString inputPortId;
    QString outputPortId;
};

class ClassifierWorkerFactory : public Workflow::DomainFactory {
public:
    explicit ClassifierWorkerFactory(const QString &actorId) : DomainFactory(actorId) {}

    // Port, slot and attribute ids the elements share; stored workflow files
    // name them, so they never change.
    static inline const QString INPUT_PORT_ID = "in";
    static inline const QString OUTPUT_PORT_ID = "out";
    static inline const QString INPUT_SLOT = "reads-url1";
    static inline const QString PAIRED_INPUT_SLOT = "reads-url2";
    // The reads attribute, "single-end" or "paired-end": of the classifiers
    // (input-data) and of the CLARK and filter elements (sequencing-reads).
    static inline const QString INPUT_DATA_ATTR_ID = "input-data";
    static inline const QString SEQUENCING_READS = "sequencing-reads";
    static inline const QString SINGLE_END = "single-end";
    static inline const QString PAIRED_END = "paired-end";
    static inline const QString DATABASE_ATTR_ID = "database";
    static inline const QString PRELOAD_DATABASE_ATTR_ID = "preload";
    static inline const QString THREADS_NUMBER_ATTR_ID = "threads";
    static inline const QString OUTPUT_URL_ATTR_ID = "output-url";

    // The prototype under the classification palette group, the factory in
    // the local domain; both then belong to the registries.
    static void registerElement(Workflow::ActorPrototype *proto, Workflow::DomainFactory *factory);
    // Takes the element's prototype and factory out and frees them.
    static void unregisterElement(const QString &actorId);

    // Slots "reads-url1" and "reads-url2" of a reads input port (texts in trContext).
    static QMap<Descriptor, DataTypePtr> readsSlots(const char *trContext);
    // The reads input port INPUT_PORT_ID of a classifier: its type typeId
    // holds the readsSlots; texts in trContext.
    static Workflow::PortDescriptor *readsPort(const QString &typeId, const char *trContext);
    // The "tax-data" slot of a classification output port.
    static QMap<Descriptor, DataTypePtr> classificationSlots();
    // The classification output port OUTPUT_PORT_ID of a classifier, named
    // name with description: its type typeId holds the classificationSlots.
    static Workflow::PortDescriptor *classificationPort(const QString &typeId, const QString &name, const QString &description);
    // The hidden attribute that names the classifier of a result.
    static Attribute *classifyToolAttribute(const QString &toolName);
    // One row of an element's attribute table: the attribute's id, name and
    // description, its type, default value, flags (Attribute::Flag values)
    // and relations, and the slot relations it gets (the attribute takes both).
    struct AttributeSpec {
        AttributeSpec(const QString &id, const QString &name, const QString &description, const DataTypePtr &type,
                      const QVariant &defaultValue = QVariant(), Attribute::Flags flags = Attribute::None,
                      const QList<AttributeRelation *> &relations = {})
            : id(id), name(name), description(description), type(type), defaultValue(defaultValue), flags(flags),
              relations(relations) {}
        QString id;
        QString name;
        QString description;
        DataTypePtr type;
        QVariant defaultValue;
        Attribute::Flags flags;
        QList<AttributeRelation *> relations;
        QList<SlotRelationDescriptor *> slotRelations;
    };
    // The attributes of a table, in its order.
    static QList<Attribute *> makeAttributes(const QList<AttributeSpec> &specs);
    // The row of the attribute id that picks "single-end" (the default) or
    // "paired-end" reads; paired-end turns on the paired slot of the input
    // port.
    static AttributeSpec readsAttribute(const QString &id, const QString &name, const QString &description);
    // The resource pool's ideal thread count (Qt's without settings).
    static int idealThreadCount();
    // The path of a data-path item, empty when the data path is not installed.
    static QString dataPathItem(const QString &dataPathId, const QString &itemId);
    // A spin box from minimum to maximum; a suffix after the number, the text
    // shown at the minimum (special) and faster steps when held, if given.
    static SpinBoxDelegate *numberBox(int minimum, int maximum, const QString &suffix = QString(),
                                      const QString &special = QString(), bool accelerated = false);
    // The editor of an output file: placeholder shown while it is empty,
    // files of filter offered (with format, when given), its folder
    // remembered under settingsKey.
    static URLDelegate *outputFileBox(const QString &placeholder, const QString &filter, const QString &settingsKey,
                                      const QString &format = QString());

    // What an element's prototype gets besides its description, ports and
    // attributes: the editor's delegates, the prompter, the external tools
    // (ids, in order), the validator and, when readsPort is set, the check of
    // that port's single and paired reads slots.
    struct ElementParts {
        QMap<QString, PropertyDelegate *> delegates;
        Workflow::Prompter *prompter = nullptr;
        QStringList tools;
        Workflow::ActorValidator *validator = nullptr;
        QString readsPort;
    };
    // The prototype of desc made of ports, attributes and parts, registered
    // with factory (registerElement).
    static void declareElement(const Descriptor &desc, const QList<Workflow::PortDescriptor *> &ports,
                               const QList<Attribute *> &attributes, const ElementParts &parts, Workflow::DomainFactory *factory);
};

// The one-line description of an element: compose makes it from the
// document of the element's actor.
class ElementPrompter : public PrompterBaseImpl {
    Q_OBJECT
public:
    using Compose = QString (*)(const PrompterBaseImpl &doc);
    explicit ElementPrompter(Compose compose, Workflow::Actor *actor = nullptr) : PrompterBaseImpl(actor), compose(compose) {}
    Workflow::ActorDocument *createDescription(Workflow::Actor *actor) override;
    // The link to the file or folder that attribute id of doc's actor names.
    static QString urlLink(const PrompterBaseImpl &doc, const QString &id);

protected:
    QString composeRichDoc() override { return compose(*this); }

private:
    Compose compose;
};

// The checks of an element's settings: all run, each adding its notes; the
// element is valid when every check passes.
class ElementValidator : public Workflow::ActorValidator {
public:
    using Check = std::function<bool(const Workflow::Actor *actor, NotificationsList &notifications)>;
    // The files the element will write (ActorValidator::plannedOutputs).
    using Outputs = std::function<QList<Workflow::PlannedOutput>(const Workflow::Actor *actor, const Workflow::WorkflowPlan &plan)>;
    explicit ElementValidator(const QList<Check> &checks, const Outputs &outputs = Outputs()) : checks(checks), outputs(outputs) {}
    bool validate(const Workflow::Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const override;
    QList<Workflow::PlannedOutput> plannedOutputs(const Workflow::Actor *actor, const Workflow::WorkflowPlan &plan) const override;

    // The output file named by the attribute, when it is set (a relative
    // name taken from base, by default the current folder).
    static QList<Workflow::PlannedOutput> givenOutput(const Workflow::Actor *actor, const QString &attributeId, bool rolled,
                                                      bool folderMade, const QString &base = QString());
    // Files under names that the element picks and rolls to a free name,
    // each name once.
    static QList<Workflow::PlannedOutput> pickedOutputs(const QStringList &paths);
    // The outputs of the given-name attributes, taken by rolling (kraken's,
    // CLARK's, MetaPhlAn2's: the element makes the folder when folderMade),
    // written by an outside tool as a file of its own, never in place.
    static Outputs givenRolledOutputs(const QStringList &attributeIds, bool folderMade);

    // The taxonomy data path holds every item; else an error note on actor:
    // unavailable when the path is not there (followed by where it was
    // looked for, then by more, when given), missing (%1: the item) per item.
    static bool taxonomyHas(const Workflow::Actor *actor, NotificationsList &notifications, const QStringList &items,
                            const QString &unavailable, const QString &missing, const QString &more = QString());
    // The check that the taxonomy tree is loaded; else it adds an error note
    // that the taxonomy data are not available (text in trContext) and where
    // they were looked for.
    static Check taxonomyTreeLoaded(const char *trContext);
    // Where the taxonomy data path looks for the items (NCBI's files) and
    // what it found there, as a sentence to follow "not available".
    static QString taxonomyWhereabouts(const QStringList &items);

private:
    QList<Check> checks;
    Outputs outputs;
};

// Fails a tool's run on any line that holds one of errors (case-sensitive).
class KnownErrorsLogParser : public ExternalToolLogParser {
public:
    explicit KnownErrorsLogParser(const QStringList &errors) : errors(errors) {}
    bool isError(const QString &line) const override;

private:
    QStringList errors;
};

// The factory of the element Factory::ACTOR_ID, whose workers are WorkerT
// (complete where the factory is made).
template <class Factory, class WorkerT>
class ElementFactory : public ClassifierWorkerFactory {
public:
    ElementFactory() : ClassifierWorkerFactory(Factory::ACTOR_ID) {}
    Workflow::Worker *createWorker(Workflow::Actor *actor) override { return new WorkerT(actor); }
    // Takes the element's prototype and factory out of the registries.
    static void cleanup() { unregisterElement(Factory::ACTOR_ID); }
};

}  // namespace LocalWorkflow
}  // namespace Zq
