// Workflow model: descriptors, data types, attributes and relations,
// element prototypes and their registries, actors and ports, messages on
// in-memory buses, the workflow context and monitor, workers, validators,
// prompters, datasets and the workflow file storage.
#pragma once
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

namespace Zq {

// These types appear below only as pointers, so forward declarations are enough here; code that
// calls into them or deletes them needs the full definitions.
class Task;
class ExternalToolListener;
class DelegateTags;

// Identity is the id alone: two descriptors with the same id and different names compare equal. A
// QMap keyed by Descriptor, as in MapDataType or the prototype groups, therefore finds an entry by
// id whatever name or documentation the key carries.
class Descriptor {
public:
    Descriptor() = default;
    // An empty name falls back to the id, so Descriptor("url") is displayed as "url". The fallback
    // happens only here: a later setDisplayName with an empty text leaves the name empty, and a
    // later setId leaves the old id as the name.
    Descriptor(const QString &id, const QString &name = QString(), const QString &doc = QString())
        : id(id), name(name.isEmpty() ? id : name), doc(doc) {}
    virtual ~Descriptor() = default;
    const QString &getId() const { return id; }
    const QString &getDisplayName() const { return name; }
    const QString &getDocumentation() const { return doc; }
    // Changes equality and sort order. A map that already holds the object under its old id does
    // not follow the change, so set the id before registering the object.
    void setId(const QString &i) { id = i; }
    void setDisplayName(const QString &n) { name = n; }
    void setDocumentation(const QString &d) { doc = d; }
    bool operator==(const Descriptor &o) const { return id == o.id; }
    bool operator<(const Descriptor &o) const { return id < o.id; }

private:
    QString id, name, doc;
};

// Declared ahead of the class because DataType's own methods return DataTypePtr.
class DataType;
using DataTypePtr = QSharedPointer<DataType>;

// Describes a single value by default: the three map queries answer with a null pointer or an
// empty container, so a caller can ask them of a type of another kind, provided it handles the
// null.
class DataType : public Descriptor {
public:
    enum Kind { Single, List, Map };
    using Descriptor::Descriptor;
    // Needed beside the inherited constructors, because a using-declaration does not bring in the
    // base's copy constructor; without it a DataType could not be built from an existing
    // Descriptor.
    explicit DataType(const Descriptor &d) : Descriptor(d) {}
    virtual Kind kind() const { return Single; }
    bool isMap() const { return kind() == Map; }
    // The default argument belongs to this declaration only. A call without a descriptor compiles
    // through a DataType pointer and looks up the empty id, but not through a MapDataType, whose
    // override has no default.
    virtual DataTypePtr getDatatypeByDescriptor(const Descriptor & = Descriptor()) const { return DataTypePtr(); }
    virtual QList<Descriptor> getAllDescriptors() const { return {}; }
    virtual QMap<Descriptor, DataTypePtr> getDatatypesMap() const { return {}; }
};

// A map of slots, each with its own type. Since keys compare by id, two slots with the same id
// cannot both be in it.
class MapDataType : public DataType {
public:
    MapDataType(const Descriptor &d, const QMap<Descriptor, DataTypePtr> &map) : DataType(d), map(map) {}
    Kind kind() const override { return Map; }
    // Gives a null pointer when no slot has this id; the name and documentation in d play no part
    // in the search.
    DataTypePtr getDatatypeByDescriptor(const Descriptor &d) const override { return map.value(d); }
    // The slots come in rising order of id, not in the order they were added.
    QList<Descriptor> getAllDescriptors() const override { return map.keys(); }
    QMap<Descriptor, DataTypePtr> getDatatypesMap() const override { return map; }

private:
    QMap<Descriptor, DataTypePtr> map;
};

class BaseTypes {
public:
    static DataTypePtr STRING_TYPE();
    static DataTypePtr NUM_TYPE();
    static DataTypePtr BOOL_TYPE();
    static DataTypePtr ANY_TYPE();
    static DataTypePtr URL_DATASETS_TYPE();
    static DataTypePtr STRING_LIST_TYPE();
};

class BaseSlots {
public:
    static const Descriptor URL_SLOT();
    static const Descriptor DATASET_SLOT();
};

class DataTypeRegistry {
public:
    // False when the id is taken; the registry keeps the first entry.
    bool registerEntry(DataTypePtr t);
    // An unknown id gives a null pointer, so check the result before using it.
    DataTypePtr getById(const QString &id) const { return types.value(id); }
    QList<DataTypePtr> getAllEntries() const { return types.values(); }

private:
    QMap<QString, DataTypePtr> types;
};

// ---- attributes ----

class AttributeRelation {
public:
    enum RelationType { VISIBILITY, FILE_EXTENSION, CUSTOM_VALUE_CHANGER, PORT_RELATION, SLOT_RELATION };
    explicit AttributeRelation(const QString &relatedAttrId) : relatedAttrId(relatedAttrId) {}
    virtual ~AttributeRelation() = default;
    const QString &getRelatedAttrId() const { return relatedAttrId; }
    virtual RelationType getType() const = 0;
    // influencingValue is the value of the attribute named by relatedAttrId, dependentValue that
    // of the attribute holding the relation. Both tag pointers may be null, which is their default
    // here.
    virtual QVariant getAffectResult(const QVariant &influencingValue, const QVariant &dependentValue,
                                     DelegateTags *infTags = nullptr, DelegateTags *depTags = nullptr) const = 0;
    virtual void updateDelegateTags(const QVariant &, DelegateTags *) const {}
    // Says whether the result of getAffectResult is meant as a new value for the dependent
    // attribute. VisibilityRelation answers false, since its result concerns showing the attribute
    // and not what it holds.
    virtual bool valueChangingRelation() const { return true; }
    // Relations are held through base pointers, so a copy must be made by the object itself. The
    // overrides here return a new object, which the caller then owns. A class derived from one of
    // them has to override this again, or its clone is cut down to the parent type.
    virtual AttributeRelation *clone() const = 0;

protected:
    QString relatedAttrId;
};

// The dependent attribute is visible only while the related one holds one of the values.
class VisibilityRelation : public AttributeRelation {
public:
    VisibilityRelation(const QString &relatedAttrId, const QVariantList &values, bool invert = false)
        : AttributeRelation(relatedAttrId), values(values), invert(invert) {}
    // Wraps the one value in a one-element list. A QVariant that itself holds a list also lands
    // here and counts as a single value, whereas a QVariantList passed directly uses the
    // constructor above.
    VisibilityRelation(const QString &relatedAttrId, const QVariant &value, bool invert = false)
        : VisibilityRelation(relatedAttrId, QVariantList{value}, invert) {}
    RelationType getType() const override { return VISIBILITY; }
    QVariant getAffectResult(const QVariant &inf, const QVariant &, DelegateTags *, DelegateTags *) const override;
    bool valueChangingRelation() const override { return false; }
    AttributeRelation *clone() const override { return new VisibilityRelation(*this); }

private:
    QVariantList values;
    bool invert;
};

// The dependent value follows a table keyed by the related value.
class ValuesRelation : public AttributeRelation {
public:
    // The table's keys are QString, so an entry for a number or a flag has to be given under its
    // text form.
    ValuesRelation(const QString &relatedAttrId, const QVariantMap &table) : AttributeRelation(relatedAttrId), table(table) {}
    RelationType getType() const override { return CUSTOM_VALUE_CHANGER; }
    QVariant getAffectResult(const QVariant &inf, const QVariant &dep, DelegateTags *, DelegateTags *) const override;
    AttributeRelation *clone() const override { return new ValuesRelation(*this); }

private:
    QVariantMap table;
};

class PortRelationDescriptor {
public:
    PortRelationDescriptor(const QString &portId, const QVariantList &valuesWithEnabledPort)
        : portId(portId), values(valuesWithEnabledPort) {}
    virtual ~PortRelationDescriptor() = default;
    const QString &getPortId() const { return portId; }
    // The port is enabled for exactly the listed values: with values {"paired"}, "paired" gives
    // true and "single" gives false. An empty list never enables it. The comparison is QVariant's
    // own, so list values of the same type as the attribute holds.
    bool isPortEnabled(const QVariant &attrValue) const { return values.contains(attrValue); }
    const QVariantList &getValuesWithEnabledPort() const { return values; }

protected:
    QString portId;
    QVariantList values;
};

// The inherited isPortEnabled looks at the attribute value and not at slotId; a caller that asks a
// slot relation has to apply the answer to that slot.
class SlotRelationDescriptor : public PortRelationDescriptor {
public:
    SlotRelationDescriptor(const QString &portId, const QString &slotId, const QVariantList &values)
        : PortRelationDescriptor(portId, values), slotId(slotId) {}
    const QString &getSlotId() const { return slotId; }

private:
    QString slotId;
};

namespace Workflow {
class WorkflowContext;
}

class Attribute : public Descriptor {
public:
    // Bits to be joined with |: Required | NeedValidateEncoding is 1 | 4 = 5. The result of
    // joining is an int, which is why Flags is an int and not the enum.
    enum Flag { None = 0, Required = 1, CanBeEmpty = 2, NeedValidateEncoding = 4, Hidden = 8 };
    using Flags = int;
    // Chosen when the third argument is a bool or is left out.
    Attribute(const Descriptor &d, const DataTypePtr &type, bool required = false, const QVariant &defaultValue = QVariant());
    // Chosen for joined flags and also for a single enumerator such as Required, because an enum
    // is promoted to int before it would be converted to bool.
    Attribute(const Descriptor &d, const DataTypePtr &type, Flags flags, const QVariant &defaultValue = QVariant());
    Attribute(const Attribute &o);
    ~Attribute() override;
    // The relation lists hold raw pointers, so a memberwise assignment would make two attributes
    // share the same relation objects and lose track of the old ones. Duplicate an attribute
    // through the copy constructor instead.
    Attribute &operator=(const Attribute &) = delete;

    const DataTypePtr &getAttributeType() const { return type; }
    bool isRequiredAttribute() const { return flags & Required; }
    bool canBeEmpty() const { return flags & CanBeEmpty; }
    // Reads the Hidden flag only. A VisibilityRelation is not consulted, so an attribute can be
    // visible here while a relation currently hides it.
    bool isVisible() const { return !(flags & Hidden); }
    Flags getFlags() const { return flags; }
    const QVariant &getDefaultPureValue() const { return defaultValue; }
    const QVariant &getAttributePureValue() const { return value; }
    // Stores v as given: there is no conversion to the attribute's type, no check against Required
    // or CanBeEmpty, and no relation is applied. Attribute has no signal either, so whoever must
    // react to the change has to be told separately.
    void setAttributeValue(const QVariant &v) { value = v; }
    // Compares values, not history: an attribute that was set by hand to its default still counts
    // as default.
    bool isDefaultValue() const { return value == defaultValue; }
    // No value, an empty text, or a dataset list without any file.
    bool isEmpty() const;
    // The context argument is not used, so null is accepted. A value that cannot be converted
    // comes back as a default T, for example 0 when the text "abc" is read as int, and the caller
    // gets no sign of the failure.
    template <class T>
    T getAttributeValue(Workflow::WorkflowContext *) const { return value.value<T>(); }
    template <class T>
    T getAttributeValueWithoutScript() const { return value.value<T>(); }

    // Appended without a check for null or duplicates; relations are kept in the order they were
    // added.
    void addRelation(AttributeRelation *r) { relations << r; }
    const QList<AttributeRelation *> &getRelations() const { return relations; }
    void addPortRelation(PortRelationDescriptor *r) { portRelations << r; }
    void addSlotRelation(SlotRelationDescriptor *r) { slotRelations << r; }
    const QList<PortRelationDescriptor *> &getPortRelations() const { return portRelations; }
    const QList<SlotRelationDescriptor *> &getSlotRelations() const { return slotRelations; }

private:
    DataTypePtr type;
    Flags flags;
    QVariant defaultValue;
    QVariant value;
    QList<AttributeRelation *> relations;
    QList<PortRelationDescriptor *> portRelations;
    QList<SlotRelationDescriptor *> slotRelations;
};

class WorkflowNotification {
public:
    // These texts are the values of the type field. Zq_ERROR is also the constructor's default, so
    // a notification built without a type is an error. As they are static objects, a notification
    // built during static initialisation in another source may read them before they exist.
    static const QString Zq_ERROR;
    static const QString Zq_WARNING;
    static const QString Zq_INFO;
    // attributeId: the attribute of the actor whose value the message is about, if any.
    WorkflowNotification(const QString &message = QString(), const QString &actorId = QString(), const QString &type = Zq_ERROR,
                         const QString &attributeId = QString())
        : message(message), actorId(actorId), type(type), attributeId(attributeId) {}
    QString message;
    QString actorId;
    // Not set by the constructor, so it stays empty unless assigned afterwards.
    QString port;
    QString type;
    QString attributeId;
};
using NotificationsList = QList<WorkflowNotification>;

namespace Workflow {

class Actor;
class ActorPrototype;
class IntegralBusPort;
class Port;

using ActorId = QString;

// The text describing one actor. The document does not own its target, which must outlive it, and
// the target can be null, as PrompterBaseImpl's default argument shows. The text is empty until a
// subclass fills it, since update does nothing here.
class ActorDocument : public QObject {
    Q_OBJECT
public:
    explicit ActorDocument(Actor *a) : target(a) {}
    virtual void update(const QVariantMap &) {}
    const QString &getText() const { return text; }

protected:
    Actor *target;
    QString text;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual ActorDocument *createDescription(Actor *a) = 0;
};

class ConfigurationEditor : public QObject {
    Q_OBJECT
public:
    ~ConfigurationEditor() override = default;
    // Returns a plain ConfigurationEditor. A subclass must override this, or its clone loses both
    // the subclass's type and its state.
    virtual ConfigurationEditor *clone() { return new ConfigurationEditor(); }
    virtual void updateDelegates() {}
};

// A file that an element will write, as the workflow's check foresees it:
// under a name that the user gave (the value of attributeId) or under one
// that the element picks itself in a folder that runs share (attributeId
// empty). Files of folders that an element makes anew for a message are no
// planned outputs: nothing else can name them.
struct PlannedOutput {
    // Being an aggregate, this can be written as PlannedOutput{path, attributeId}; the flags then
    // keep rolled = false, folderMade = false and inPlace = true. Initialisers of that form depend
    // on the order of the fields.
    QString path;             // absolute
    QString attributeId;      // empty for a name the element picks
    bool rolled = false;      // the element takes the first free name of path's roll ("_N")
    bool folderMade = false;  // the element makes the folder of a given name when it is missing
    bool inPlace = true;      // a device or the user's own FIFO at a given name is written in place
};

// What an element's check knows of the run ahead of it.
class WorkflowPlan {
public:
    virtual ~WorkflowPlan() = default;
    virtual QString workingDir() const = 0;
    // The file that each message reaching the input port will come from (its
    // metadata's file URL), in order; empty for a message of no one file.
    virtual QStringList messageFiles(const Actor *actor, const QString &portId) const = 0;
    // Message by message, the file when every list names the same one, else
    // empty; as many messages as the shortest list has.
    static QStringList sameFiles(const QList<QStringList> &lists);
};

class ActorValidator {
public:
    virtual ~ActorValidator() = default;
    // The method is const and receives the actor as const, so a check has to hand over its
    // findings through the return value and the notifications list rather than by changing the
    // element.
    virtual bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &options) const = 0;
    // The files the element will write; the workflow's check makes sure that
    // each given one can be written under the rule for output names
    // (OutputName), is none of the files the workflow reads, and that no two
    // elements write one file.
    virtual QList<PlannedOutput> plannedOutputs(const Actor *, const WorkflowPlan &) const { return {}; }
};

class PortValidator {
public:
    virtual ~PortValidator() = default;
    virtual bool validate(const IntegralBusPort *port, NotificationsList &notifications) const = 0;
};

// The second slot may be bound only together with the first.
class PairedReadsPortValidator : public PortValidator {
public:
    PairedReadsPortValidator(const QString &inSlotId, const QString &inPairedSlotId) : slot1(inSlotId), slot2(inPairedSlotId) {}
    bool validate(const IntegralBusPort *port, NotificationsList &notifications) const override;

private:
    // The order matters: slot1 is the one the other depends on. By the rule above, slot1 bound
    // alone is fine and slot2 bound alone is not, so swapping the constructor arguments reverses
    // the check.
    QString slot1, slot2;
};

// Direction is a single flag, so a port is either an input or an output. The flags number is only
// stored and handed back here.
class PortDescriptor : public Descriptor {
public:
    PortDescriptor(const Descriptor &d, const DataTypePtr &type, bool input, bool multi = false, uint flags = 0)
        : Descriptor(d), type(type), input(input), multi(multi), flags(flags) {}
    const DataTypePtr &getType() const { return type; }
    bool isInput() const { return input; }
    bool isOutput() const { return !input; }
    bool isMulti() const { return multi; }
    uint getFlags() const { return flags; }

private:
    DataTypePtr type;
    bool input, multi;
    uint flags;
};

class ActorPrototype : public Descriptor {
public:
    ActorPrototype(const Descriptor &d, const QList<PortDescriptor *> &ports, const QList<Attribute *> &attrs);
    ~ActorPrototype() override;
    const QList<PortDescriptor *> &getPortDesciptors() const { return ports; }
    const QList<Attribute *> &getAttributes() const { return attrs; }
    Attribute *getAttribute(const QString &id) const;
    void setEditor(ConfigurationEditor *e);
    ConfigurationEditor *getEditor() const { return editor; }
    void setPrompter(Prompter *p);
    Prompter *getPrompter() const { return prompter; }
    void setValidator(ActorValidator *v);
    ActorValidator *getValidator() const { return validator; }
    void setPortValidator(const QString &portId, PortValidator *v);
    // Null when the port has no validator of its own.
    PortValidator *getPortValidator(const QString &portId) const { return portValidators.value(portId); }
    // One entry is kept per tool: a second call with the same toolId replaces its paramId. An
    // empty paramId means that no parameter was named for the tool.
    void addExternalTool(const QString &toolId, const QString &paramId = QString()) { externalTools[toolId] = paramId; }
    const QMap<QString, QString> &getExternalTools() const { return externalTools; }
    virtual Actor *createInstance(const ActorId &id);

private:
    QList<PortDescriptor *> ports;
    QList<Attribute *> attrs;
    ConfigurationEditor *editor = nullptr;
    Prompter *prompter = nullptr;
    ActorValidator *validator = nullptr;
    QMap<QString, PortValidator *> portValidators;
    QMap<QString, QString> externalTools;
};

// Adds no behaviour; it only gives such prototypes a type of their own.
class IntegralBusActorPrototype : public ActorPrototype {
public:
    using ActorPrototype::ActorPrototype;
};

class ActorPrototypeRegistry : public QObject {
    Q_OBJECT
public:
    ~ActorPrototypeRegistry() override;
    bool registerProto(const Descriptor &group, ActorPrototype *proto);
    // Gives the prototype back to the caller.
    ActorPrototype *unregisterProto(const QString &id);
    ActorPrototype *getProto(const QString &id) const;
    // Groups are told apart by id, so two group descriptors with one id and different names share
    // one list. The reference follows later registrations; copy the map before registering or
    // removing prototypes while walking through it.
    const QMap<Descriptor, QList<ActorPrototype *>> &getProtos() const { return groups; }

private:
    QMap<Descriptor, QList<ActorPrototype *>> groups;
};

class Worker;

// Both a factory and a table of further factories, so domains can nest: a lookup goes from the
// registry to a domain by its id, from there to an element's factory by its id, and ends with
// createWorker. Each getById gives null for an unknown id, so every step of the chain needs its
// own check.
class DomainFactory : public Descriptor {
public:
    explicit DomainFactory(const Descriptor &d) : Descriptor(d) {}
    explicit DomainFactory(const QString &id) : Descriptor(id) {}
    ~DomainFactory() override;
    DomainFactory *getById(const QString &id) const { return entries.value(id); }
    bool registerEntry(DomainFactory *f);
    DomainFactory *unregisterEntry(const QString &id);
    QList<DomainFactory *> getAllEntries() const { return entries.values(); }
    QStringList getAllIds() const { return entries.keys(); }
    // Null by default, which suits a node that only groups other factories. A factory for an
    // element overrides it.
    virtual Worker *createWorker(Actor *) { return nullptr; }

private:
    QMap<QString, DomainFactory *> entries;
};

class DomainFactoryRegistry : public DomainFactory {
public:
    DomainFactoryRegistry() : DomainFactory(QString("domain.registry")) {}
};

class WorkflowMonitor;

// Process-wide access to the three registries. The getters give null while there is no instance,
// so init has to run before anything is registered or looked up.
class WorkflowEnv {
public:
    static DataTypeRegistry *getDataTypeRegistry() { return inst ? inst->types : nullptr; }
    static ActorPrototypeRegistry *getProtoRegistry() { return inst ? inst->protos : nullptr; }
    static DomainFactoryRegistry *getDomainRegistry() { return inst ? inst->domains : nullptr; }
    static bool init();
    static void shutdown();

private:
    static WorkflowEnv *inst;
    DataTypeRegistry *types = nullptr;
    ActorPrototypeRegistry *protos = nullptr;
    DomainFactoryRegistry *domains = nullptr;
};

class Link;

// QObject has to stay the first base, because moc requires it in a class with several bases.
class Port : public QObject, public PortDescriptor {
    Q_OBJECT
public:
    // Copies the descriptor, so id and direction are independent of the prototype's port, while
    // the data type is shared through its pointer. The owner is only remembered and not made the
    // QObject parent, so Qt does not delete the port along with it.
    Port(const PortDescriptor &d, Actor *owner) : PortDescriptor(d), actor(owner) {}
    Actor *owner() const { return actor; }
    const QList<Port *> &getLinks() const { return links; }
    // Records the link on this side only; the other port needs a call of its own to know of it.
    // Adding the same port twice lists it twice.
    void addLink(Port *other) { links << other; }
    bool isEnabled() const { return enabled; }
    // Changes the flag only; links and bindings stay in place, so enabling the port again brings
    // back the same wiring.
    void setEnabled(bool e) { enabled = e; }

private:
    Actor *actor;
    QList<Port *> links;
    bool enabled = true;
};

// An input port knows, for each of its slots, the actor and slot that fill it.
class IntegralBusPort : public Port {
    Q_OBJECT
public:
    using Port::Port;
    Actor *getProducer(const QString &slotId) const;
    QList<Actor *> getProducers(const QString &slotId) const;
    void setBinding(const QString &slotId, Actor *producer, const QString &producerSlot);
    QMap<QString, QPair<Actor *, QString>> getBindings() const { return bindings; }
    // Tests only that an entry exists for the slot; it does not look at the producer stored in it.
    bool isSlotBound(const QString &slotId) const { return bindings.contains(slotId); }

private:
    // Keyed by this port's slot id, with the producing actor and that actor's slot as the value:
    // "in-url" -> (reader, "url") reads as "in-url is filled from the reader's url". The map has
    // one entry per slot.
    QMap<QString, QPair<Actor *, QString>> bindings;
};

class Actor : public QObject {
    Q_OBJECT
public:
    Actor(const ActorId &id, ActorPrototype *proto);
    ~Actor() override;
    const ActorId &getId() const { return id; }
    // Falls back to the id, so the text shown is not empty for an actor that has an id.
    QString getLabel() const { return label.isEmpty() ? id : label; }
    void setLabel(const QString &l) { label = l; }
    ActorPrototype *getProto() const { return proto; }
    // Null for an unknown id. BaseWorker::getValue relies on this to return a default value
    // instead of failing.
    Attribute *getParameter(const QString &id) const { return params.value(id); }
    bool hasParameter(const QString &id) const { return params.contains(id); }
    const QMap<QString, Attribute *> &getParameters() const { return params; }
    void setParameter(const QString &id, const QVariant &v);
    Port *getPort(const QString &id) const { return ports.value(id); }
    // Ordered by port id, not by the order in which the prototype declares its ports.
    QList<Port *> getPorts() const { return ports.values(); }
    QList<Port *> getInputPorts() const;
    QList<Port *> getOutputPorts() const;
    // Null until a description has been set.
    ActorDocument *getDescription() const { return doc; }
    void setDescription(ActorDocument *d);
    bool validate(NotificationsList &notifications) const;

signals:
    void si_modified();

private:
    ActorId id;
    QString label;
    ActorPrototype *proto;
    QMap<QString, Attribute *> params;
    QMap<QString, Port *> ports;
    ActorDocument *doc = nullptr;
};

class Message {
public:
    Message() = default;
    Message(const DataTypePtr &type, const QVariant &data, int metadataId = -1);
    const QVariant &getData() const { return data; }
    const DataTypePtr &getType() const { return type; }
    int getMetadataId() const { return metadataId; }
    int getId() const { return id; }
    // Only a message without any data is empty. One that carries an empty text or an empty
    // QVariantMap still holds a valid QVariant and so counts as not empty.
    bool isEmpty() const { return !data.isValid(); }
    static Message getEmptyMapMessage();

private:
    DataTypePtr type;
    QVariant data;
    // -1 stands for no metadata; it is also the constructor's default.
    int metadataId = -1;
    int id = 0;
};

// What a worker sees of a port: messages are taken with get, inspected with look, and the sender
// marks the end with setEnded. look is const, so it serves to examine a message without taking it.
class CommunicationChannel {
public:
    virtual ~CommunicationChannel() = default;
    virtual Message get() = 0;
    virtual Message look() const = 0;
    virtual void put(const Message &m, bool isMessageRestored = false) = 0;
    virtual int hasMessage() const = 0;
    virtual bool isEnded() const = 0;
    virtual void setEnded() = 0;
    // The default always reports room. IntegralBus does not override it, so a sender that asks
    // such a bus is never held back.
    virtual int hasRoom(const DataTypePtr & = DataTypePtr()) const { return 1; }
};

}  // namespace Workflow

class MessageMetadata {
public:
    static const int INVALID_ID;
    MessageMetadata();
    explicit MessageMetadata(const QString &datasetName);
    MessageMetadata(const QString &fileUrl, const QString &datasetName);
    int getId() const { return id; }
    const QString &getFileUrl() const { return fileUrl; }
    const QString &getDatasetName() const { return datasetName; }
    const QString &getDatabaseId() const { return databaseId; }

private:
    int id;
    QString fileUrl, datasetName, databaseId;
};

class MessageMetadataStorage {
public:
    // A record with the same id is overwritten without notice. The operator[] used here first
    // creates an empty entry, so MessageMetadata must keep its default constructor.
    void put(const MessageMetadata &m) { data[m.getId()] = m; }
    // An unknown id, such as the -1 of a message without metadata, gives a default-built record
    // and not an error. Where the difference matters, compare the returned id with the one asked
    // for.
    MessageMetadata get(int id) const { return data.value(id); }

private:
    QMap<int, MessageMetadata> data;
};

namespace FileStorage {
class FileInfo {
public:
    // url and role together form the lookup key of FileStorageUtils::getFileToFileInfo; info
    // carries what is recorded for them, there the target file.
    FileInfo(const QString &url, const QString &role, const QString &info) : url(url), role(role), info(info) {}
    QString url, role, info;
};
// Records of the files one workflow run prepared, kept in the application's file storage.
class WorkflowProcess {
public:
    WorkflowProcess();
    const QString &getId() const { return id; }
    void setId(const QString &i) { id = i; }

private:
    QString id;
};
}  // namespace FileStorage

namespace StorageRoles {
extern const QString CUSTOM_FILE_TO_FILE;
}

class FileStorageUtils {
public:
    // The target recorded for (url, role), or empty when none is recorded or it no longer exists.
    static QString getFileToFileInfo(const QString &url, const QString &role, FileStorage::WorkflowProcess &process);
    // The counterpart of getFileToFileInfo: look up first and, when the answer is empty, prepare
    // the file and record it here under the same url, role and process, or the next lookup will
    // not find it.
    static void addFileToFileInfo(const FileStorage::FileInfo &info, FileStorage::WorkflowProcess &process);
};

namespace Workflow {

class WorkflowMonitor : public QObject {
    Q_OBJECT
public:
    // Unrelated to FileStorage::FileInfo despite the shared name: this one describes a file the
    // run produced and the actor that made it.
    struct FileInfo {
        QString url;
        QString actor;
        bool openBySystem = false;
    };
    void addOutputFile(const QString &url, const QString &producer, bool openBySystem = false);
    void addInfo(const QString &message, const QString &actor, const QString &type = WorkflowNotification::Zq_INFO);
    // The type is the caller's to choose, so this can also post a warning; the method's name does
    // not fix the severity.
    void addError(const QString &message, const QString &actor, const QString &type = WorkflowNotification::Zq_ERROR);
    void addNotification(const WorkflowNotification &n);
    // A reference to the live list: it grows as workers report files. Take a copy before looping
    // if the loop can lead to another file being added.
    const QList<FileInfo> &getOutputFiles() const { return outputFiles; }
    const NotificationsList &getNotifications() const { return notifications; }
    bool hasErrors() const;

signals:
    void si_newOutputFile(const QString &url);
    // A direct connection needs nothing more, but a queued one, for example to another thread,
    // needs WorkflowNotification to be known to Qt's metatype system.
    void si_newNotification(const WorkflowNotification &n);

private:
    QList<FileInfo> outputFiles;
    NotificationsList notifications;
};

// State shared by the workers and buses of one run. Metadata, monitor and process are held by
// value, so the references and the monitor pointer given out end with the context. Buses and
// workers keep plain pointers to it, so it must outlive them.
class WorkflowContext {
public:
    WorkflowContext(const QString &workingDir);
    const QString &workingDir() const { return dir; }
    Zq::MessageMetadataStorage &getMetadataStorage() { return metadata; }
    WorkflowMonitor *getMonitor() { return &monitor; }
    FileStorage::WorkflowProcess &getWorkflowProcess() { return process; }

private:
    QString dir;
    Zq::MessageMetadataStorage metadata;
    WorkflowMonitor monitor;
    FileStorage::WorkflowProcess process;
};

// In-memory channel of one port. An output bus copies what is put on it to
// the input buses linked to it; an input bus with several producers pairs one
// message of each into one message.
class IntegralBus : public CommunicationChannel {
public:
    IntegralBus(Port *port, WorkflowContext *ctx);
    Message get() override;
    Message look() const override;
    void put(const Message &m, bool isMessageRestored = false) override;
    int hasMessage() const override;
    bool isEnded() const override;
    void setEnded() override;
    QString getPortId() const;
    Port *getPort() const { return port; }
    DataTypePtr getBusType() const;
    QVariantMap getContext() const { return context; }
    int getContextMetadataId() const { return contextMetadataId; }
    void setContext(const QVariantMap &c, int metadataId = -1);
    // Pairs this bus with its partner channel (kept for the partner's use).
    void addComplement(CommunicationChannel *c) { complement = c; }
    // Null when no partner was set. The bus does not own the partner.
    CommunicationChannel *getComplement() const { return complement; }

    // Wiring used by the scheduler.
    static quint64 activityCount();
    // slotMap goes from the consumer's slot to this bus's slot, so {"in-url" -> "url"} delivers
    // the producer's "url" under the name "in-url". An empty map passes every slot on.
    void addConsumer(IntegralBus *in, const QMap<QString, QString> &slotMap);
    void addProducer(IntegralBus *out);

private:
    // One queue per producer, which keeps their messages apart until they can be paired. With two
    // messages waiting from one producer and one from another, a single pair can be formed and the
    // second message waits for its partner.
    struct Queue {
        IntegralBus *producer = nullptr;
        QQueue<Message> messages;
        QMap<QString, QString> slotMap;  // consumer slot -> producer slot (empty: all)
    };
    // from identifies the sender, so that the message can go to that producer's queue; without it
    // the messages of several producers could not be paired.
    void receive(IntegralBus *from, const Message &m);
    Port *port;
    // Not owned, like port, the consumers and the complement: the class declares no destructor, so
    // destroying a bus deletes none of them.
    WorkflowContext *ctx;
    QList<Queue> queues;
    QList<QPair<IntegralBus *, QMap<QString, QString>>> consumers;
    bool ended = false;
    QVariantMap context;
    int contextMetadataId = -1;
    CommunicationChannel *complement = nullptr;
};

// The contract between an element's code and whoever runs it. isReady and isDone are const
// questions that may be asked repeatedly; tick is the step that does work or hands back a Task to
// do it.
class Worker : public QObject {
    Q_OBJECT
public:
    ~Worker() override = default;
    virtual void init() = 0;
    virtual bool isReady() const = 0;
    virtual Task *tick() = 0;
    virtual bool isDone() const = 0;
    virtual void cleanup() = 0;
};

}  // namespace Workflow

namespace LocalWorkflow {

class LocalDomainFactory : public Workflow::DomainFactory {
public:
    // A static QString that the constructor reads, so a LocalDomainFactory should not be built
    // during static initialisation in another source, where this may not exist yet.
    static const QString ID;
    LocalDomainFactory() : Workflow::DomainFactory(ID) {}
};

// Base of all workers: ports by id, the workflow context, done state and
// access to the actor's attribute values.
class BaseWorker : public Workflow::Worker {
    Q_OBJECT
public:
    explicit BaseWorker(Workflow::Actor *a, bool autoTransitBus = true);
    ~BaseWorker() override;
    QString getActorId() const;
    void setDone() { done = true; }
    bool isDone() const override { return done; }
    bool isReady() const override;
    // Takes the general interface, but the ports map stores IntegralBus pointers, so the channel
    // has to be an IntegralBus.
    void addCommunication(const QString &portId, Workflow::CommunicationChannel *ch);
    Workflow::CommunicationChannel *getCommunication(const QString &portId) const;
    virtual QStringList getOutputFiles() { return {}; }
    Workflow::Message getMessageAndSetupScriptValues(Workflow::CommunicationChannel *ch);
    // By default any task may be cancelled; a worker that has to let some task finish overrides
    // this and decides from its argument.
    virtual bool canTaskBeCanceled(Task *) const { return true; }
    void cleanup() override {}

    // Looks the attribute up on each call, so a changed parameter is seen the next time. An
    // unknown id gives T(), that is 0, false or an empty text, which looks just like an unset
    // value; a misspelt id therefore goes unnoticed.
    template <class T>
    T getValue(const QString &paramId) const {
        Attribute *a = actor->getParameter(paramId);
        return a ? a->getAttributeValue<T>(context) : T();
    }
    // Errors end the run: logged and shown in the monitor.
    void reportError(const QString &message);
    // New listeners for a task's list; the ExternalToolSupportTask that takes them owns them.
    QList<ExternalToolListener *> createLogListeners(int listenersNumber = 1) const;
    // Null until setContext has been called, so check it in code that may run before then.
    Workflow::WorkflowMonitor *monitor() const { return context ? context->getMonitor() : nullptr; }
    void setContext(Workflow::WorkflowContext *c) { context = c; }
    Workflow::Actor *getActor() const { return actor; }
    bool hasErrors() const { return failed; }

protected:
    Workflow::Actor *actor;
    Workflow::WorkflowContext *context = nullptr;
    QMap<QString, Workflow::IntegralBus *> ports;
    bool done = false;
    // Kept apart from done: a worker can be done without having failed, so success has to be read
    // from both.
    bool failed = false;
};

}  // namespace LocalWorkflow

// Prompter base with the lookups that element descriptions use.
class PrompterBaseImpl : public Workflow::ActorDocument, public Workflow::Prompter {
    Q_OBJECT
public:
    // The same class serves in two roles. Built without an actor it acts as the prompter of a
    // prototype, with a null target; built with an actor it is that actor's description. Code that
    // reads the target belongs to the second role.
    explicit PrompterBaseImpl(Workflow::Actor *p = nullptr) : ActorDocument(p) {}
    void update(const QVariantMap &) override;
    // The part each element supplies: the description's text, put together with the lookups below.
    virtual QString composeRichDoc() = 0;
    QVariant getParameter(const QString &id) const;
    // empty is an optional out-parameter; pass null when the caller does not need to know whether
    // there was a value.
    QString getURL(const QString &id, bool *empty = nullptr, const QString &onEmpty = QString(), const QString &defaultValue = QString()) const;
    QString getRequiredParam(const QString &id) const;
    static QString getHyperlink(const QString &id, const QString &val);
    // Formats the number in base 10 and passes it on, so 5 becomes the link text "5".
    static QString getHyperlink(const QString &id, int val) { return getHyperlink(id, QString::number(val)); }
    QString getProducers(const QString &portId, const QString &slotId) const;
    QString getProducersOrUnset(const QString &portId, const QString &slotId) const;
public slots:
    void sl_actorModified();
};

// T is the derived prompter itself; it must be concrete and have a constructor taking an Actor
// pointer. The one prompter of a prototype thus makes a separate document for each actor. There is
// no Q_OBJECT here because moc does not support class templates; signals and slots belong in
// PrompterBaseImpl.
template <class T>
class PrompterBase : public PrompterBaseImpl {
public:
    explicit PrompterBase(Workflow::Actor *p = nullptr) : PrompterBaseImpl(p) {}
    Workflow::ActorDocument *createDescription(Workflow::Actor *a) override {
        // The document is complete before update is called, so virtual calls reach T's own
        // composeRichDoc; from a base constructor they would not. No parent is set here, so the
        // caller takes over the new document.
        T *doc = new T(a);
        doc->update(QVariantMap());
        return doc;
    }
};

// A named list of file URLs (one input set of a workflow).
class Dataset {
public:
    static const QString DEFAULT_NAME;
    Dataset() : name(DEFAULT_NAME) {}
    explicit Dataset(const QString &name) : name(name) {}
    const QString &getName() const { return name; }
    void setName(const QString &n) { name = n; }
    const QStringList &getUrls() const { return urls; }
    void addUrl(const QString &u) { urls << u; }
    // Removes every equal entry: taking "a" from [a, b, a] leaves [b]. addUrl does not filter
    // duplicates, so there can be several.
    void removeUrl(const QString &u) { urls.removeAll(u); }
    void setUrls(const QStringList &u) { urls = u; }
    // Order counts: the same files listed in another order make a different dataset.
    bool operator==(const Dataset &o) const { return name == o.name && urls == o.urls; }
    // One dataset with the default name and no files, not an empty list. Testing the list's size
    // therefore does not tell whether there is input; Attribute::isEmpty covers this case.
    static QList<Dataset> getDefaultDatasetList() { return {Dataset()}; }

private:
    QString name;
    QStringList urls;
};

// Walks the files of several datasets as one sequence. The pairs (dataset name, file) are stored
// in the iterator, so later changes to the datasets do not affect a walk under way.
class DatasetFilesIterator {
public:
    explicit DatasetFilesIterator(const QList<Dataset> &sets);
    bool hasNext() const { return pos < files.size(); }
    // Gives an empty text at the end and leaves the position alone, so calling it again is
    // harmless. Use hasNext to detect the end, since an empty entry would look the same.
    QString getNextFile() { return hasNext() ? files[pos++].second : QString(); }
    // Refers to the file returned last, so call it after getNextFile. With the pairs (A, a1), (B,
    // b1) it gives an empty text at first, A after the first call and B after the second, and it
    // stays at B past the end.
    QString getLastDatasetName() const { return pos > 0 ? files[pos - 1].first : QString(); }

private:
    QList<QPair<QString, QString>> files;
    int pos = 0;
};

}  // namespace Zq

// Lets datasets and lists of them be stored in a QVariant, which Attribute::getAttributeValue
// needs in order to return them. The macro specialises a Qt template, so it has to stand outside
// namespace Zq and after the full definition of Dataset.
Q_DECLARE_METATYPE(Zq::Dataset)
Q_DECLARE_METATYPE(QList<Zq::Dataset>)
