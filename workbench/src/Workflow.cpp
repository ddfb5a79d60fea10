/*
 * Builds workflow elements from prototypes, checks their settings and carries messages between
 * their workers. WorkflowEnv holds the registries; a prototype creates an Actor with its own
 * copies of the attributes and a port for each port descriptor. At run time an output bus puts a
 * message into a queue of each consumer bus, and an input bus merges the heads of its queues into
 * one. Metadata ids travel with the messages, from the input a worker took last to what it puts
 * out. The id and activity counters and the file storage are process-wide.
 */
#include "zq/Workflow.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>
#include <atomic>

#include "zq/ExternalTool.h"
#include "zq/Log.h"

namespace Zq {

// ---- types ----

DataTypePtr BaseTypes::STRING_TYPE() {
    // A function-local static is built on the first call, so the types can be used from other
    // static initializers, and all callers share one object per type.
    static DataTypePtr t(new DataType(Descriptor("string", "String", "A string of characters")));
    return t;
}
DataTypePtr BaseTypes::NUM_TYPE() {
    static DataTypePtr t(new DataType(Descriptor("number", "Number", "A number")));
    return t;
}
DataTypePtr BaseTypes::BOOL_TYPE() {
    static DataTypePtr t(new DataType(Descriptor("bool", "Boolean", "A boolean value (true/false)")));
    return t;
}
DataTypePtr BaseTypes::ANY_TYPE() {
    static DataTypePtr t(new DataType(Descriptor("void", "Any", "Any value")));
    return t;
}
DataTypePtr BaseTypes::URL_DATASETS_TYPE() {
    static DataTypePtr t(new DataType(Descriptor("url-datasets", "List of datasets", "Datasets of file URLs")));
    return t;
}
DataTypePtr BaseTypes::STRING_LIST_TYPE() {
    static DataTypePtr t(new DataType(Descriptor("string-list", "List of strings", "A list of strings")));
    return t;
}

const Descriptor BaseSlots::URL_SLOT() { return Descriptor("url", "Source URL", "Location of a corresponding input file."); }
const Descriptor BaseSlots::DATASET_SLOT() { return Descriptor("dataset", "Dataset name", "The name of the dataset."); }

bool DataTypeRegistry::registerEntry(DataTypePtr t) {
    if (t.isNull() || types.contains(t->getId())) {
        return false;
    }
    types.insert(t->getId(), t);
    return true;
}

// ---- relations and attributes ----

QVariant VisibilityRelation::getAffectResult(const QVariant &inf, const QVariant &, DelegateTags *, DelegateTags *) const {
    // Values are compared as text, so the number 1 matches "1". With values a and b and the input
    // a, the result is true, or false when invert is set.
    bool in = false;
    for (const QVariant &v : values) {
        if (v.toString() == inf.toString()) {
            in = true;
            break;
        }
    }
    return invert ? !in : in;
}

QVariant ValuesRelation::getAffectResult(const QVariant &inf, const QVariant &dep, DelegateTags *, DelegateTags *) const {
    return table.contains(inf.toString()) ? table.value(inf.toString()) : dep;
}

Attribute::Attribute(const Descriptor &d, const DataTypePtr &type, bool required, const QVariant &defaultValue)
    : Attribute(d, type, Flags(required ? Required : None), defaultValue) {}

Attribute::Attribute(const Descriptor &d, const DataTypePtr &type, Flags flags, const QVariant &defaultValue)
    : Descriptor(d), type(type), flags(flags), defaultValue(defaultValue), value(defaultValue) {}

// A dataset list counts as empty until one of its datasets has a URL, however many datasets it
// holds. The exact type is tested as well as canConvert, since other types may convert too.
bool Attribute::isEmpty() const {
    if (value.canConvert<QList<Dataset>>() && value.userType() == qMetaTypeId<QList<Dataset>>()) {
        for (const Dataset &d : value.value<QList<Dataset>>()) {
            if (!d.getUrls().isEmpty()) {
                return false;
            }
        }
        return true;
    }
    return !value.isValid() || value.toString().isEmpty();
}

// Relations are copied, not shared, because the destructor deletes them and two attributes with
// the same pointers would free them twice. The copy also takes the current value, not just the
// default.
Attribute::Attribute(const Attribute &o)
    : Descriptor(o), type(o.type), flags(o.flags), defaultValue(o.defaultValue), value(o.value) {
    for (AttributeRelation *r : o.relations) {
        relations << r->clone();
    }
    for (PortRelationDescriptor *r : o.portRelations) {
        portRelations << new PortRelationDescriptor(*r);
    }
    for (SlotRelationDescriptor *r : o.slotRelations) {
        slotRelations << new SlotRelationDescriptor(*r);
    }
}

Attribute::~Attribute() {
    qDeleteAll(relations);
    qDeleteAll(portRelations);
    qDeleteAll(slotRelations);
}

const QString WorkflowNotification::Zq_ERROR = "error";
const QString WorkflowNotification::Zq_WARNING = "warning";
const QString WorkflowNotification::Zq_INFO = "info";

namespace Workflow {

// ---- prototypes and registries ----

ActorPrototype::ActorPrototype(const Descriptor &d, const QList<PortDescriptor *> &ports, const QList<Attribute *> &attrs)
    : Descriptor(d), ports(ports), attrs(attrs) {}

ActorPrototype::~ActorPrototype() {
    qDeleteAll(ports);
    qDeleteAll(attrs);
    delete editor;
    delete prompter;
    delete validator;
    qDeleteAll(portValidators);
}

Attribute *ActorPrototype::getAttribute(const QString &id) const {
    for (Attribute *a : attrs) {
        if (a->getId() == id) {
            return a;
        }
    }
    return nullptr;
}

// Takes ownership. The test keeps a repeated call with the same object from deleting it.
// setPrompter and setValidator follow the same rule.
void ActorPrototype::setEditor(ConfigurationEditor *e) {
    if (editor != e) delete editor;
    editor = e;
}

void ActorPrototype::setPrompter(Prompter *p) {
    if (prompter != p) delete prompter;
    prompter = p;
}

void ActorPrototype::setValidator(ActorValidator *v) {
    if (validator != v) delete validator;
    validator = v;
}

void ActorPrototype::setPortValidator(const QString &portId, PortValidator *v) {
    delete portValidators.take(portId);
    portValidators.insert(portId, v);
}

// The caller owns the actor, which keeps a bare pointer to this prototype; the prototype must
// outlive it.
Actor *ActorPrototype::createInstance(const ActorId &id) { return new Actor(id, this); }

ActorPrototypeRegistry::~ActorPrototypeRegistry() {
    for (auto &list : groups) {
        qDeleteAll(list);
    }
}

// Ids are unique over all groups, not just within one. After true the registry owns the prototype;
// after false it stays with the caller.
bool ActorPrototypeRegistry::registerProto(const Descriptor &group, ActorPrototype *proto) {
    if (proto == nullptr || getProto(proto->getId()) != nullptr) {
        coreLog.error(QString("Can't register element config with ID '%1': there is already an element with the same ID.")
                          .arg(proto ? proto->getId() : QString()));
        return false;
    }
    groups[group] << proto;
    return true;
}

// Ownership goes back to the caller. A group left empty is dropped, and the return follows at once
// because erase makes the iterator unusable.
ActorPrototype *ActorPrototypeRegistry::unregisterProto(const QString &id) {
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if (it->at(i)->getId() == id) {
                ActorPrototype *p = it->takeAt(i);
                if (it->isEmpty()) {
                    groups.erase(it);
                }
                return p;
            }
        }
    }
    return nullptr;
}

ActorPrototype *ActorPrototypeRegistry::getProto(const QString &id) const {
    for (const auto &list : groups) {
        for (ActorPrototype *p : list) {
            if (p->getId() == id) {
                return p;
            }
        }
    }
    return nullptr;
}

DomainFactory::~DomainFactory() { qDeleteAll(entries); }

bool DomainFactory::registerEntry(DomainFactory *f) {
    if (f == nullptr || entries.contains(f->getId())) {
        return false;
    }
    entries.insert(f->getId(), f);
    return true;
}

DomainFactory *DomainFactory::unregisterEntry(const QString &id) { return entries.take(id); }

WorkflowEnv *WorkflowEnv::inst = nullptr;

bool WorkflowEnv::init() {
    if (inst != nullptr) {
        return false;
    }
    inst = new WorkflowEnv();
    inst->types = new DataTypeRegistry();
    inst->protos = new ActorPrototypeRegistry();
    inst->domains = new DomainFactoryRegistry();
    inst->domains->registerEntry(new LocalWorkflow::LocalDomainFactory());
    for (const DataTypePtr &t : {BaseTypes::STRING_TYPE(), BaseTypes::NUM_TYPE(), BaseTypes::BOOL_TYPE(), BaseTypes::ANY_TYPE(),
                                 BaseTypes::URL_DATASETS_TYPE(), BaseTypes::STRING_LIST_TYPE()}) {
        inst->types->registerEntry(t);
    }
    return true;
}

// Deletes the registered prototypes, so actors made from them must not be used afterwards. inst is
// cleared last, which lets init build a new environment.
void WorkflowEnv::shutdown() {
    if (inst == nullptr) {
        return;
    }
    delete inst->protos;
    delete inst->domains;
    delete inst->types;
    delete inst;
    inst = nullptr;
}

// ---- actors and ports ----

Actor *IntegralBusPort::getProducer(const QString &slotId) const {
    auto it = bindings.find(slotId);
    return it == bindings.end() ? nullptr : it->first;
}

QList<Actor *> IntegralBusPort::getProducers(const QString &slotId) const {
    Actor *a = getProducer(slotId);
    return a ? QList<Actor *>{a} : QList<Actor *>();
}

void IntegralBusPort::setBinding(const QString &slotId, Actor *producer, const QString &producerSlot) {
    bindings[slotId] = qMakePair(producer, producerSlot);
}

// Each actor gets its own attributes, so setParameter never alters the prototype or its other
// actors. The description comes last, when the params and ports that a prompter may look up are in
// place.
Actor::Actor(const ActorId &id, ActorPrototype *proto) : id(id), proto(proto) {
    for (Attribute *a : proto->getAttributes()) {
        params.insert(a->getId(), new Attribute(*a));
    }
    for (PortDescriptor *pd : proto->getPortDesciptors()) {
        ports.insert(pd->getId(), new IntegralBusPort(*pd, this));
    }
    if (proto->getPrompter() != nullptr) {
        setDescription(proto->getPrompter()->createDescription(this));
    }
}

Actor::~Actor() {
    qDeleteAll(params);
    qDeleteAll(ports);
    delete doc;
}

// An unknown id is ignored without a signal. For a known one si_modified is emitted even if the
// value is the same, which makes a connected prompter compose its text again.
void Actor::setParameter(const QString &id, const QVariant &v) {
    Attribute *a = params.value(id);
    if (a != nullptr) {
        a->setAttributeValue(v);
        emit si_modified();
    }
}

QList<Port *> Actor::getInputPorts() const {
    QList<Port *> r;
    for (Port *p : ports) {
        if (p->isInput()) r << p;
    }
    return r;
}

QList<Port *> Actor::getOutputPorts() const {
    QList<Port *> r;
    for (Port *p : ports) {
        if (p->isOutput()) r << p;
    }
    return r;
}

// The actor owns its description. Deleting the old one also ends its signal connection, so it no
// longer follows si_modified.
void Actor::setDescription(ActorDocument *d) {
    delete doc;
    doc = d;
    if (auto *p = qobject_cast<PrompterBaseImpl *>(d)) {
        connect(this, &Actor::si_modified, p, &PrompterBaseImpl::sl_actorModified);
    }
}

// False when a visibility relation hides the attribute for the current value
// of the attribute it depends on.
static bool isShown(const Attribute *a, const QMap<QString, Attribute *> &params) {
    for (const AttributeRelation *r : a->getRelations()) {
        // A relation to an attribute the actor lacks hides nothing. Of the rest, one visibility
        // relation that yields false is enough to hide.
        const Attribute *related = params.value(r->getRelatedAttrId());
        if (r->getType() == AttributeRelation::VISIBILITY && related != nullptr &&
            !r->getAffectResult(related->getAttributePureValue(), QVariant()).toBool()) {
            return false;
        }
    }
    return true;
}

// Compares the lists position by position, up to the end of the shortest, and puts an empty string
// where they differ. For (a, b, c) and (a, x) the result is a followed by an empty string.
QStringList WorkflowPlan::sameFiles(const QList<QStringList> &lists) {
    if (lists.isEmpty()) {
        return QStringList();
    }
    int messages = lists.first().size();
    for (const QStringList &files : lists) {
        messages = qMin(messages, files.size());
    }
    QStringList same;
    for (int i = 0; i < messages; ++i) {
        const QString &file = lists.first()[i];
        bool one = true;
        for (const QStringList &files : lists) {
            one = one && files[i] == file;
        }
        same << (one ? file : QString());
    }
    return same;
}

// The checks do not stop at the first failure, so one call gathers the notifications of them all.
// For that reason good stands last in each &&: on the left it would skip a validator once
// something had failed.
bool Actor::validate(NotificationsList &notifications) const {
    bool good = true;
    for (Attribute *a : params) {
        // a hidden attribute is not in use: it need not be set
        if (a->isRequiredAttribute() && !a->canBeEmpty() && a->isEmpty() && isShown(a, params)) {
            notifications << WorkflowNotification(QString("Required parameter is not set: %1").arg(a->getDisplayName()), id,
                                                  WorkflowNotification::Zq_ERROR, a->getId());
            good = false;
        }
    }
    for (Port *p : ports) {
        PortValidator *pv = proto->getPortValidator(p->getId());
        auto *bp = qobject_cast<IntegralBusPort *>(p);
        if (pv != nullptr && bp != nullptr && !bp->getBindings().isEmpty()) {
            good = pv->validate(bp, notifications) && good;
        }
    }
    if (proto->getValidator() != nullptr) {
        good = proto->getValidator()->validate(this, notifications, {}) && good;
    }
    return good;
}

// Actor::validate calls this only for a port with at least one binding, so a port left wholly
// unconnected draws no message here.
bool PairedReadsPortValidator::validate(const IntegralBusPort *port, NotificationsList &notifications) const {
    if (!port->isSlotBound(slot1)) {
        notifications << WorkflowNotification(QString("The mandatory \"%1\" slot is not connected.").arg(slot1),
                                              port->owner()->getId());
        return false;
    }
    return true;
}

Message::Message(const DataTypePtr &type, const QVariant &data, int metadataId) : type(type), data(data), metadataId(metadataId) {
    static std::atomic<int> next{1};
    id = next++;
}

Message Message::getEmptyMapMessage() { return Message(BaseTypes::ANY_TYPE(), QVariantMap()); }

}  // namespace Workflow

// ---- metadata and file storage ----

const int MessageMetadata::INVALID_ID = -1;

static int nextMetadataId() {
    static std::atomic<int> next{1};
    return next++;
}

MessageMetadata::MessageMetadata() : id(INVALID_ID) {}
MessageMetadata::MessageMetadata(const QString &datasetName) : id(nextMetadataId()), datasetName(datasetName) {}
MessageMetadata::MessageMetadata(const QString &fileUrl, const QString &datasetName)
    : id(nextMetadataId()), fileUrl(fileUrl), datasetName(datasetName) {}

FileStorage::WorkflowProcess::WorkflowProcess() : id(QUuid::createUuid().toString()) {}

namespace StorageRoles {
const QString CUSTOM_FILE_TO_FILE = "custom_file_to_file";
}

namespace {
QMutex &storageMutex() {
    static QMutex m;
    return m;
}
QHash<QString, QString> &storage() {
    static QHash<QString, QString> s;
    return s;
}
}  // namespace

QString FileStorageUtils::getFileToFileInfo(const QString &url, const QString &role, FileStorage::WorkflowProcess &) {
    QMutexLocker l(&storageMutex());
    // The line break keeps role and path apart in the key. The path is made absolute so that a
    // relative and an absolute spelling find one entry. The process argument plays no part:
    // entries are shared by all workflow processes.
    QString key = role + "\n" + QFileInfo(url).absoluteFilePath();
    QString target = storage().value(key);
    // A recorded file that has since been deleted makes its entry worthless: it is dropped, and
    // the caller gets an empty string as for an unknown file.
    if (!target.isEmpty() && !QFileInfo::exists(target)) {
        storage().remove(key);
        return QString();
    }
    return target;
}

void FileStorageUtils::addFileToFileInfo(const FileStorage::FileInfo &info, FileStorage::WorkflowProcess &) {
    QMutexLocker l(&storageMutex());
    storage()[info.role + "\n" + QFileInfo(info.url).absoluteFilePath()] = info.info;
}

namespace Workflow {

// ---- monitor and context ----

void WorkflowMonitor::addOutputFile(const QString &url, const QString &producer, bool openBySystem) {
    for (const FileInfo &f : outputFiles) {
        if (f.url == url && f.actor == producer) {
            return;
        }
    }
    outputFiles << FileInfo{url, producer, openBySystem};
    emit si_newOutputFile(url);
}

void WorkflowMonitor::addInfo(const QString &message, const QString &actor, const QString &type) {
    addNotification(WorkflowNotification(message, actor, type));
}

void WorkflowMonitor::addNotification(const WorkflowNotification &n) {
    notifications << n;
    emit si_newNotification(notifications.last());
}

// The type argument alone decides whether hasErrors counts this: it looks for Zq_ERROR.
void WorkflowMonitor::addError(const QString &message, const QString &actor, const QString &type) { addInfo(message, actor, type); }

bool WorkflowMonitor::hasErrors() const {
    for (const WorkflowNotification &n : notifications) {
        if (n.type == WorkflowNotification::Zq_ERROR) return true;
    }
    return false;
}

WorkflowContext::WorkflowContext(const QString &workingDir) : dir(workingDir) {}

// ---- buses ----

static std::atomic<quint64> busActivity{0};

// The count grows with each put, setEnded and successful get, so two equal readings mean that no
// message moved between them.
quint64 IntegralBus::activityCount() { return busActivity; }

IntegralBus::IntegralBus(Port *port, WorkflowContext *ctx) : port(port), ctx(ctx) {}

// Links both sides. The map goes from the consumer's slot to the producer's slot, and addProducer
// must come before queues.last(), since it appends the very queue that receives the map.
void IntegralBus::addConsumer(IntegralBus *in, const QMap<QString, QString> &slotMap) {
    consumers << qMakePair(in, slotMap);
    in->addProducer(this);
    in->queues.last().slotMap = slotMap;
}

void IntegralBus::addProducer(IntegralBus *out) {
    Queue q;
    q.producer = out;
    queues << q;
}

// Each producer has its own queue, found by its address; a message from a bus that was never added
// is dropped.
void IntegralBus::receive(IntegralBus *from, const Message &m) {
    for (Queue &q : queues) {
        if (q.producer == from) {
            q.messages.enqueue(m);
            return;
        }
    }
}

void IntegralBus::put(const Message &m, bool) {
    ++busActivity;
    // A message without a metadata id of its own takes the one from setContext, which BaseWorker
    // fills from the input it read last.
    int mid = m.getMetadataId() != -1 ? m.getMetadataId() : contextMetadataId;
    Message out(m.getType(), m.getData(), mid);
    for (auto &c : consumers) {
        c.first->receive(this, out);
    }
}

// Counts complete sets, one message from each queue: with 3 and 1 waiting the answer is 1. The
// case of no queues returns early, or INT_MAX would come out.
int IntegralBus::hasMessage() const {
    if (queues.isEmpty()) {
        return 0;
    }
    int n = INT_MAX;
    for (const Queue &q : queues) {
        n = qMin(n, int(q.messages.size()));
    }
    return n;
}

// An input without producers counts as ended at once. Otherwise it ends when a producer has ended
// and its queue is empty, even if other queues still hold messages, because no full set can form
// any more. With 2 messages from A and none from the ended B, it is ended and A's 2 stay unread.
bool IntegralBus::isEnded() const {
    if (port->isOutput()) {
        return ended;
    }
    if (queues.isEmpty()) {
        return true;
    }
    if (hasMessage()) {
        return false;
    }
    for (const Queue &q : queues) {
        if (q.messages.isEmpty() && q.producer->ended) {
            return true;
        }
    }
    return false;
}

void IntegralBus::setEnded() {
    ++busActivity;
    ended = true;
}

Message IntegralBus::look() const {
    if (!hasMessage()) {
        return Message();
    }
    QVariantMap data;
    int mid = -1;
    DataTypePtr type = port->getType();
    for (const Queue &q : queues) {
        const Message &m = q.messages.head();
        QVariantMap md = m.getData().toMap();
        // An empty map passes all slots through under their own names. Otherwise they are renamed
        // and unmapped ones left out: with the entry in-url to url, the producer's url arrives as
        // in-url. Where two queues supply one key, the later queue wins.
        if (q.slotMap.isEmpty()) {
            for (auto it = md.begin(); it != md.end(); ++it) {
                data[it.key()] = it.value();
            }
        } else {
            for (auto it = q.slotMap.begin(); it != q.slotMap.end(); ++it) {
                if (md.contains(it.value())) {
                    data[it.key()] = md.value(it.value());
                }
            }
        }
        if (mid == -1) {
            mid = m.getMetadataId();
        }
    }
    return Message(type, data, mid);
}

// One message leaves each queue, so the queues stay in step and the nth of one is merged with the
// nth of the others. look only reads, and can be called before without changing this.
Message IntegralBus::get() {
    Message m = look();
    if (!m.isEmpty()) {
        ++busActivity;
        for (Queue &q : queues) {
            q.messages.dequeue();
        }
    }
    return m;
}

QString IntegralBus::getPortId() const { return port->getId(); }

DataTypePtr IntegralBus::getBusType() const { return port->getType(); }

void IntegralBus::setContext(const QVariantMap &c, int metadataId) {
    context = c;
    contextMetadataId = metadataId;
}

}  // namespace Workflow

// ---- workers ----

namespace LocalWorkflow {

const QString LocalDomainFactory::ID = "domain.local.bio";

BaseWorker::BaseWorker(Workflow::Actor *a, bool) : actor(a) {}

BaseWorker::~BaseWorker() = default;

QString BaseWorker::getActorId() const { return actor->getId(); }

// An ended input counts as ready, so that the worker gets a turn to see the end and finish. A
// worker without inputs is ready until done is set.
bool BaseWorker::isReady() const {
    if (done) {
        return false;
    }
    bool anyInput = false;
    for (Workflow::IntegralBus *b : ports) {
        if (b->getPort()->isInput()) {
            anyInput = true;
            if (!b->hasMessage() && !b->isEnded()) {
                return false;
            }
        }
    }
    Q_UNUSED(anyInput);
    return true;
}

void BaseWorker::addCommunication(const QString &portId, Workflow::CommunicationChannel *ch) {
    ports.insert(portId, static_cast<Workflow::IntegralBus *>(ch));
}

Workflow::CommunicationChannel *BaseWorker::getCommunication(const QString &portId) const { return ports.value(portId); }

// Call this before putting results: it hands the id of the message taken to each output bus, and
// put gives that id to messages that carry none.
Workflow::Message BaseWorker::getMessageAndSetupScriptValues(Workflow::CommunicationChannel *ch) {
    Workflow::Message m = ch->get();
    auto *in = static_cast<Workflow::IntegralBus *>(ch);
    for (Workflow::IntegralBus *b : ports) {
        if (b->getPort()->isOutput()) {
            b->setContext(in->getContext(), m.getMetadataId());
        }
    }
    return m;
}

void BaseWorker::reportError(const QString &message) {
    failed = true;
    algoLog.error(message);
    if (monitor() != nullptr) {
        monitor()->addError(message, getActorId());
    }
}

// The worker keeps no pointer to the listeners, so the caller must see to their deletion.
QList<ExternalToolListener *> BaseWorker::createLogListeners(int listenersNumber) const {
    QList<ExternalToolListener *> r;
    for (int i = 0; i < listenersNumber; ++i) {
        r << new ExternalToolListener();
    }
    return r;
}

}  // namespace LocalWorkflow

// ---- prompters ----

void PrompterBaseImpl::update(const QVariantMap &) { text = composeRichDoc(); }

void PrompterBaseImpl::sl_actorModified() { update(QVariantMap()); }

// With no target or an unknown id the result is an invalid QVariant, whose text is empty; getURL
// and getRequiredParam treat that like an unset value.
QVariant PrompterBaseImpl::getParameter(const QString &id) const {
    Attribute *a = target ? target->getParameter(id) : nullptr;
    return a ? a->getAttributePureValue() : QVariant();
}

// The first non-empty text wins: the parameter, onEmpty, defaultValue, then the red mark. The
// empty flag reports on the parameter alone, so it is true even when a fallback is returned.
QString PrompterBaseImpl::getURL(const QString &id, bool *empty, const QString &onEmpty, const QString &defaultValue) const {
    QString url = getParameter(id).toString();
    if (empty != nullptr) {
        *empty = url.isEmpty();
    }
    if (url.isEmpty()) {
        if (!onEmpty.isEmpty()) return onEmpty;
        return defaultValue.isEmpty() ? QString("<font color='red'>unset</font>") : defaultValue;
    }
    return url;
}

QString PrompterBaseImpl::getRequiredParam(const QString &id) const {
    QString v = getParameter(id).toString();
    return v.isEmpty() ? QString("<font color='red'>unset</font>") : v;
}

QString PrompterBaseImpl::getHyperlink(const QString &id, const QString &val) {
    return QString("<a href=\"%1\">%2</a>").arg(id, val);
}

// A missing port and an unbound slot both give an empty string, which getProducersOrUnset turns
// into the red mark.
QString PrompterBaseImpl::getProducers(const QString &portId, const QString &slotId) const {
    auto *p = target ? qobject_cast<Workflow::IntegralBusPort *>(target->getPort(portId)) : nullptr;
    if (p == nullptr) {
        return QString();
    }
    QStringList names;
    for (Workflow::Actor *a : p->getProducers(slotId)) {
        names << a->getLabel();
    }
    return names.join(", ");
}

QString PrompterBaseImpl::getProducersOrUnset(const QString &portId, const QString &slotId) const {
    QString p = getProducers(portId, slotId);
    return p.isEmpty() ? QString("<font color='red'>unset</font>") : p;
}

// ---- datasets ----

const QString Dataset::DEFAULT_NAME = "Dataset 1";

// Flattens the datasets in order: D1 with a, b and D2 with c give (D1, a), (D1, b), (D2, c). A
// dataset without URLs leaves no trace.
DatasetFilesIterator::DatasetFilesIterator(const QList<Dataset> &sets) {
    for (const Dataset &d : sets) {
        for (const QString &u : d.getUrls()) {
            files << qMakePair(d.getName(), u);
        }
    }
}

}  // namespace Zq
