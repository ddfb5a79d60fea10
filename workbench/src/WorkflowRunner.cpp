/*
 * Loads a workflow written as lines of text, checks it and runs it one task at a time. load turns
 * the text into elements and links and refuses loops and unlinked sources; run then makes the
 * working folder, validates the elements and the files they plan to write, joins their workers by
 * buses and ticks them until nothing moves or something fails. The lists links and linkSlots share
 * one index and carry the wiring from loading to running. A failed run removes its recorded
 * outputs, and summary leaves those out. The two source elements at the end must be registered
 * before a workflow that names them is loaded.
 */
#include "zq/WorkflowRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/Files.h"
#include "zq/Log.h"
#include "zq/Task.h"

namespace Zq {

using namespace Workflow;

// The folder is made absolute here, so a later change of the process's current folder does not
// move it. Nothing is created on disk until makeWorkingDir.
WorkflowRunner::WorkflowRunner(const QString &workingDir) : context(new WorkflowContext(QFileInfo(workingDir).absoluteFilePath())) {}

// Can be called ahead of run, which then finds workingDirReady set and does not make the folder
// again. The record of outputs is emptied first, so that a failed run removes only what was
// recorded after this point.
bool WorkflowRunner::makeWorkingDir(QString &error) {
    RunOutputs::forget();
    QString reason;
    const bool made = FileAndDirectoryUtils::makePath(context->workingDir(), reason);
    if (!made) {
        error = QString("Cannot create working folder %1: %2").arg(context->workingDir(), reason);
    }
    workingDirReady = made;
    return made;
}

// The elements that load creates belong to the runner, also those left from a load that failed
// half way.
WorkflowRunner::~WorkflowRunner() { qDeleteAll(actors); }

// Finds an element by its id among those loaded so far, or gives nullptr. load relies on this both
// to refuse a second element of the same id and to require that an element's line stands before
// the lines that use it.
Actor *WorkflowRunner::getActor(const QString &id) const {
    for (Actor *a : actors) {
        if (a->getId() == id) return a;
    }
    return nullptr;
}

// Opens a workflow file for reading; a folder or a device is refused before
// it is opened (reading /dev/zero would never end, and opening some devices
// has effects); a pipe will do. False with the reason.
static bool openWorkflowFile(const QString &path, QFile &f, QString &reason) {
    const QByteArray local = QFile::encodeName(path);
    // True when the file is refused, with the reason set. A regular file or a pipe leaves the
    // reason empty, and that emptiness is what the return value tests.
    auto refused = [&reason](const struct stat &st) {
        if (S_ISDIR(st.st_mode)) {
            reason = QString::fromLocal8Bit(strerror(EISDIR));
        } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            reason = "a device, not a file";
        }
        return !reason.isEmpty();
    };
    struct stat st;
    // A stat that fails is no refusal yet: the open below fails in its turn and gives the reason
    // from errno.
    if (stat(local.constData(), &st) == 0 && refused(st)) {
        return false;
    }
    const int fd = open(local.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // The check is repeated on the open descriptor, because the name may lead to another file than
    // it did at the first stat. On success f takes the descriptor over and closes it; on failure
    // it is closed here, and an empty reason means that f.open was what failed.
    if ((fstat(fd, &st) == 0 && refused(st)) || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        if (reason.isEmpty()) {
            reason = f.errorString();
        }
        return false;
    }
    return true;
}

// Reads the whole file, checks the bytes and hands the text to load. A message from load gives
// only the line number, while a failure to read names the file.
bool WorkflowRunner::loadFile(const QString &path, QString &error) {
    QFile f;
    QString reason;
    if (!openWorkflowFile(path, f, reason)) {
        error = QString("Cannot read workflow file %1: %2").arg(path, reason);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll gives back what it got before a fault, so without this check a file read in part
    // would be taken for a shorter workflow.
    if (f.error() != QFileDevice::NoError) {
        error = QString("Cannot read workflow file %1: %2").arg(path, f.errorString());
        return false;
    }
    // QString::fromUtf8 stops at a NUL: the rest of the file would be lost.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        error = QString("line %1: a NUL byte").arg(bytes.left(nul).count('\n') + 1);
        return false;
    }
    QString text = QString::fromUtf8(bytes);
    // The placeholder is replaced in the raw text before any line is parsed, so it works in every
    // value. It becomes the folder of the workflow file, not the current folder, which lets a
    // workflow name files that lie beside it.
    text.replace("${WORKFLOW_DIR}", QFileInfo(path).absolutePath());
    return load(text, error);
}

// Converts the text of an attribute value to the attribute's type; false when
// the text is no value of that type.
static bool convertValue(Attribute *a, const QString &text, QVariant &value) {
    const QString &type = a->getAttributeType()->getId();
    const QString t = text.trimmed();
    if (type == BaseTypes::BOOL_TYPE()->getId()) {
        // Accepted are true and false in any case, and 1 and 0. Other words, such as "yes", are
        // refused rather than read as false.
        const QString lower = t.toLower();
        if (lower != "true" && lower != "false" && t != "1" && t != "0") {
            return false;
        }
        value = QVariant(lower == "true" || t == "1");
        return true;
    }
    if (type == BaseTypes::NUM_TYPE()->getId()) {
        bool ok = false;
        // toInt clears ok for text that is no whole number or does not fit an int, so "12.5" and
        // "3000000000" are both refused, as is an empty value.
        int v = t.toInt(&ok);
        value = QVariant(v);
        return ok;
    }
    if (type == BaseTypes::URL_DATASETS_TYPE()->getId()) {
        // All the files go into one dataset: "a.fq; b.fq" gives a list of one Dataset with two
        // URLs, each trimmed. Empty text gives one dataset without URLs.
        Dataset d;
        for (const QString &u : text.split(';', Qt::SkipEmptyParts)) {
            d.addUrl(u.trimmed());
        }
        value = QVariant::fromValue(QList<Dataset>{d});
        return true;
    }
    // Text of the remaining types is kept untrimmed and is not checked here; validation before the
    // run is left to the element.
    value = QVariant(text);
    return true;
}

// Parses line by line and stops at the first fault, naming its line. Elements and links read
// before the fault stay in the runner. The checks on the workflow as a whole come after the last
// line, since a later link may still join an element that looks unlinked half way through.
bool WorkflowRunner::load(const QString &text, QString &error) {
    ActorPrototypeRegistry *reg = WorkflowEnv::getProtoRegistry();
    if (reg == nullptr) {
        error = "Workflow environment is not initialised";
        return false;
    }
    // The three kinds of line are "element ID TYPE", "ID.ATTRIBUTE = VALUE" and "link ID.PORT ->
    // ID.PORT", the last with optional "SLOT=SLOT" pairs behind it. An attribute's value loses one
    // blank after the equals sign and the blanks at the line's end, which the trimming below takes
    // off.
    static const QRegularExpression elementRe("^element\\s+(\\S+)\\s+(\\S+)$");
    static const QRegularExpression attrRe("^([^.\\s]+)\\.(\\S+)\\s*=\\s?(.*)$");
    static const QRegularExpression linkRe("^link\\s+(\\S+)\\.(\\S+)\\s*->\\s*(\\S+)\\.(\\S+)((\\s+\\S+=\\S+)*)\\s*$");
    int lineNo = 0;
    for (QString line : text.split('\n')) {
        // Counted before blank lines and comments are skipped, so that the number in a message is
        // the one an editor shows.
        ++lineNo;
        // A NUL would end a value early where it is read as a C string ("2<NUL>3" as 2).
        if (line.contains(QChar(0))) {
            error = QString("line %1: a NUL byte").arg(lineNo);
            return false;
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        QRegularExpressionMatch m;
        if ((m = elementRe.match(line)).hasMatch()) {
            ActorPrototype *proto = reg->getProto(m.captured(2));
            if (proto == nullptr) {
                error = QString("line %1: unknown element type '%2'").arg(lineNo).arg(m.captured(2));
                return false;
            }
            if (getActor(m.captured(1)) != nullptr) {
                error = QString("line %1: element '%2' is defined twice").arg(lineNo).arg(m.captured(1));
                return false;
            }
            actors << proto->createInstance(m.captured(1));
        } else if ((m = linkRe.match(line)).hasMatch()) {
            // In each pair the input port's slot stands first and the output port's slot second:
            // "a=b" fills slot a of the receiver from slot b of the sender. A slot given twice
            // keeps its last source, as the map is overwritten.
            QMap<QString, QString> slotMap;
            for (const QString &pair : m.captured(5).split(' ', Qt::SkipEmptyParts)) {
                QStringList kv = pair.split('=');
                slotMap[kv[0]] = kv[1];
            }
            QString err;
            if (!link(m.captured(1) + "." + m.captured(2), m.captured(3) + "." + m.captured(4), slotMap, err)) {
                error = QString("line %1: %2").arg(lineNo).arg(err);
                return false;
            }
        } else if ((m = attrRe.match(line)).hasMatch()) {
            Actor *a = getActor(m.captured(1));
            if (a == nullptr) {
                error = QString("line %1: unknown element '%2'").arg(lineNo).arg(m.captured(1));
                return false;
            }
            Attribute *attr = a->getParameter(m.captured(2));
            if (attr == nullptr) {
                error = QString("line %1: element '%2' has no attribute '%3'").arg(lineNo).arg(m.captured(1), m.captured(2));
                return false;
            }
            QVariant value;
            if (!convertValue(attr, m.captured(3), value)) {
                error = QString("line %1: '%2' is not a value of type %3 for '%4.%5'")
                            .arg(lineNo)
                            .arg(m.captured(3).trimmed(), attr->getAttributeType()->getId(), m.captured(1), m.captured(2));
                return false;
            }
            a->setParameter(m.captured(2), value);
        } else {
            error = QString("line %1: cannot read '%2'").arg(lineNo).arg(line);
            return false;
        }
    }
    if (actors.isEmpty()) {
        error = "the workflow has no element";
        return false;
    }
    // The loop check has to pass before a run: RunnerPlan follows links backwards by recursion and
    // would not come to an end on a loop.
    const QString looped = findLoop();
    if (!looped.isEmpty()) {
        error = QString("the links form a loop through element '%1'").arg(looped);
        return false;
    }
    const QString unlinked = findUnlinked();
    if (!unlinked.isEmpty()) {
        error = unlinked + " (a workflow file cut short?)";
        return false;
    }
    return true;
}

// An element that would do nothing for want of a link, or empty: one with
// input ports into none of which a link leads (it would end at once, having
// taken nothing), or one of the workbench's own sources, whose messages no
// link takes.
QString WorkflowRunner::findUnlinked() const {
    // Compares the port's "element.port" text with the proper end of each link, the second for an
    // input port and the first for an output port.
    auto linked = [this](const Actor *a, const Port *p) {
        const QString end = a->getId() + "." + p->getId();
        for (const auto &l : links) {
            if ((p->isInput() ? l.second : l.first) == end) return true;
        }
        return false;
    };
    for (const Actor *a : actors) {
        const QList<Port *> inputs = a->getInputPorts();
        if (!inputs.isEmpty() && std::none_of(inputs.begin(), inputs.end(), [&](const Port *p) { return linked(a, p); })) {
            return QString("no link leads into element '%1' (its port '%2')").arg(a->getId(), inputs.first()->getId());
        }
    }
    for (const Actor *a : actors) {
        // Only the two sources defined in this code are held to having an output link. Other
        // elements may well end a workflow, as they can write files themselves.
        const QString kind = a->getProto()->getId();
        const QList<Port *> outputs = a->getOutputPorts();
        // none_of is true for an empty list, so a source without output ports would get here too;
        // that is why the message asks whether outputs is empty before it takes the first.
        if ((kind == "read-urls" || kind == "classification-table") &&
            std::none_of(outputs.begin(), outputs.end(), [&](const Port *p) { return linked(a, p); })) {
            return QString("no link leads from element '%1' (its port '%2'): what it reads would go nowhere")
                .arg(a->getId(), outputs.isEmpty() ? QString() : outputs.first()->getId());
        }
    }
    return QString();
}

// An element whose output comes back to it through the links, or empty.
// Such elements would wait for each other's messages for ever.
QString WorkflowRunner::findLoop() const {
    // Links between ports are reduced to links between elements. Two links between the same pair
    // give two entries, which does no harm, as the second finds its target in state 2.
    QMultiMap<QString, QString> next;
    for (const auto &l : links) {
        next.insert(l.first.section('.', 0, 0), l.second.section('.', 0, 0));
    }
    // 0: not seen, 1: on the current path, 2: done.
    QMap<QString, int> state;
    // Walks the links depth first and returns the first element met again on the current path.
    // With links a to b and b to a, a and b get state 1, and the step from b back to a finds 1 and
    // returns "a". Where a leads to b and c and both lead to d, the second arrival at d finds 2,
    // which is no loop.
    std::function<QString(const QString &)> visit = [&](const QString &id) -> QString {
        state[id] = 1;
        for (auto it = next.constFind(id); it != next.constEnd() && it.key() == id; ++it) {
            const int s = state.value(it.value());
            if (s == 1) {
                return it.value();
            }
            if (s == 0) {
                const QString found = visit(it.value());
                if (!found.isEmpty()) {
                    return found;
                }
            }
        }
        state[id] = 2;
        return QString();
    };
    // The walk starts from each element not seen yet, because the workflow may fall into parts
    // that no link joins.
    for (Actor *a : actors) {
        if (state.value(a->getId()) == 0) {
            const QString found = visit(a->getId());
            if (!found.isEmpty()) {
                return found;
            }
        }
    }
    return QString();
}

// Joins an output port to an input port and works out which source slot fills which input slot.
// The checks all come before the first change, so a refused link leaves the ports, links and
// linkSlots as they were.
bool WorkflowRunner::link(const QString &from, const QString &to, const QMap<QString, QString> &slotMap, QString &error) {
    auto split = [this](const QString &s, Port *&port) -> bool {
        // The text is cut at its first dot, as runWorkers does when it finds the ports again; both
        // must cut alike. "a.out" gives element a and port out.
        int dot = s.indexOf('.');
        Actor *a = getActor(s.left(dot));
        port = a ? a->getPort(s.mid(dot + 1)) : nullptr;
        return port != nullptr;
    };
    Port *src = nullptr, *dst = nullptr;
    if (!split(from, src) || !src->isOutput()) {
        error = QString("no output port %1").arg(from);
        return false;
    }
    if (!split(to, dst) || !dst->isInput()) {
        error = QString("no input port %1").arg(to);
        return false;
    }
    if (links.contains(qMakePair(from, to))) {
        error = QString("link %1 -> %2 is given twice").arg(from, to);
        return false;
    }
    const QList<Descriptor> srcSlots = src->getType()->getAllDescriptors();
    const QList<Descriptor> dstSlots = dst->getType()->getAllDescriptors();
    // Slots are checked by id on both sides, so a misspelt slot name is an error at loading and
    // not a slot left silently empty.
    for (auto it = slotMap.constBegin(); it != slotMap.constEnd(); ++it) {
        if (!dstSlots.contains(Descriptor(it.key()))) {
            error = QString("no slot '%1' in input port %2").arg(it.key(), to);
            return false;
        }
        if (!srcSlots.contains(Descriptor(it.value()))) {
            error = QString("no slot '%1' in output port %2").arg(it.value(), from);
            return false;
        }
    }
    // The cast is unchecked: it relies on every input port being an IntegralBusPort, the class
    // that holds the bindings.
    auto *bp = static_cast<IntegralBusPort *>(dst);
    QMap<QString, QString> effective;
    for (const Descriptor &d : dstSlots) {
        QString srcSlot = slotMap.value(d.getId());
        // A slot that the line does not mention is filled from the output slot of the same id, but
        // only when no earlier link has bound it. An explicit pair is taken whether or not the
        // slot is bound. So with two links into one port the first takes the shared names, and the
        // second needs pairs for what it is to supply.
        if (srcSlot.isEmpty()) {
            for (const Descriptor &s : srcSlots) {
                if (s.getId() == d.getId() && !bp->isSlotBound(d.getId())) {
                    srcSlot = s.getId();
                }
            }
        }
        if (!srcSlot.isEmpty()) {
            effective[d.getId()] = srcSlot;
        }
    }
    // A link that carries nothing would leave its messages' data behind.
    if (effective.isEmpty()) {
        error = QString("link %1 -> %2 fills no slot of the input port").arg(from, to);
        return false;
    }
    src->addLink(dst);
    dst->addLink(src);
    for (auto it = effective.constBegin(); it != effective.constEnd(); ++it) {
        bp->setBinding(it.key(), src->owner(), it.value());
    }
    // Both lists grow together: linkSlots[i] belongs to links[i], and runWorkers reads them by
    // that index.
    links << qMakePair(from, to);
    linkSlots << effective;
    return true;
}

namespace {

// Splits at semicolons, trims, and drops blank parts: "a.fq; ;b.fq" gives two entries. Lists that
// are paired by position, such as reads and mates, therefore cannot mark a gap with an empty
// entry, since what follows would move up.
QStringList splitList(const QString &v) {
    QStringList r;
    for (const QString &s : v.split(';', Qt::SkipEmptyParts)) {
        if (!s.trimmed().isEmpty()) r << s.trimmed();
    }
    return r;
}

QString textValue(const Actor *actor, const QString &attributeId) {
    const Attribute *a = actor->getParameter(attributeId);
    return a != nullptr ? a->getAttributePureValue().toString() : QString();
}

// The plan of a loaded workflow. The files of its messages are found by
// following the links back to the workbench's own elements that read files;
// an element passes on the files of the messages it takes.
class RunnerPlan : public WorkflowPlan {
public:
    RunnerPlan(const QString &folder, const QList<Actor *> &actors, const QList<QPair<QString, QString>> &links)
        : folder(folder), actors(actors), links(links) {}

    QString workingDir() const override { return folder; }

    // Gathers one list of files for each link into the port and merges them with sameFiles.
    // Together with sentFiles this is a recursion up the links, which ends at the source elements
    // because load has refused loops.
    QStringList messageFiles(const Actor *actor, const QString &portId) const override {
        QList<QStringList> producers;
        for (const auto &l : links) {
            if (l.second == actor->getId() + "." + portId) {
                for (const Actor *from : actors) {
                    if (from->getId() == l.first.section('.', 0, 0)) {
                        producers << sentFiles(from);
                    }
                }
            }
        }
        return sameFiles(producers);
    }

    // The files that the workbench's own elements read, each with its
    // "element.attribute".
    QList<QPair<QString, QString>> inputFiles() const {
        QList<QPair<QString, QString>> files;
        for (const Actor *a : actors) {
            const QString kind = a->getProto()->getId();
            // These attributes must match what the two workers open or pass on. The reads-url of a
            // classification table is left out, since that element only names those files in its
            // messages and does not read them.
            const QStringList attributes = kind == "read-urls"              ? QStringList{"url-in", "url-in2"}
                                           : kind == "classification-table" ? QStringList{"url-in"}
                                                                            : QStringList();
            for (const QString &attribute : attributes) {
                for (const QString &file : splitList(textValue(a, attribute))) {
                    files << qMakePair(file, a->getId() + "." + attribute);
                }
            }
        }
        return files;
    }

private:
    bool linked(const Actor *actor, const QString &portId) const {
        for (const auto &l : links) {
            if (l.second == actor->getId() + "." + portId) return true;
        }
        return false;
    }

    QStringList sentFiles(const Actor *actor) const {
        const QString kind = actor->getProto()->getId();
        // Only the first files count, as they are what the worker puts in each message's metadata;
        // the mates travel as data.
        if (kind == "read-urls") {
            return splitList(textValue(actor, "url-in"));
        }
        if (kind == "classification-table") {
            // One entry for each table, so that positions match the messages sent. With two tables
            // and a single reads file r.fq the result is r.fq and an empty string, because
            // value(i) gives an empty string past the end.
            const QStringList reads = splitList(textValue(actor, "reads-url"));
            QStringList files;
            for (int i = 0; i < splitList(textValue(actor, "url-in")).size(); ++i) {
                files << reads.value(i);
            }
            return files;
        }
        // Input ports without a link are passed over, so that they do not add an empty list to the
        // merge.
        QList<QStringList> inputs;
        for (Port *p : actor->getInputPorts()) {
            if (linked(actor, p->getId())) {
                inputs << messageFiles(actor, p->getId());
            }
        }
        return sameFiles(inputs);
    }

    QString folder;
    // References into the runner, not copies: a plan must not outlive the runner, and it sees the
    // elements and links as they are at each call.
    const QList<Actor *> &actors;
    const QList<QPair<QString, QString>> &links;
};

QString reasonText(int code) { return QString::fromLocal8Bit(strerror(code)); }

// Why the file that the user named cannot be written there, or empty: what
// stands at the name (another user's file of any kind, a folder; a device
// or FIFO where the element writes no such thing), a file the workflow
// reads, a folder that is missing (unless the element makes it), that is no
// folder, or that cannot be written.
QString givenOutputProblem(const PlannedOutput &out, const RunnerPlan &plan) {
    // Wraps each reason in the one message form, with the path. The checks below rely on a path
    // already made absolute and clean by checkPlannedOutputs.
    auto cannot = [&out](const QString &why) { return QString("Can't write the file \"%1\": %2").arg(out.path, why); };
    const QByteArray local = QFile::encodeName(out.path);
    // The limits count encoded bytes, not characters: a name of 200 letters of two bytes each
    // takes 400 bytes, past the usual 255. PATH_MAX includes the closing NUL, hence the ">=",
    // while NAME_MAX does not, hence the ">" below.
    if (local.size() >= PATH_MAX) {
        return cannot(reasonText(ENAMETOOLONG));
    }
    for (const QByteArray &part : local.split('/')) {
        if (part.size() > NAME_MAX) {
            return cannot(reasonText(ENAMETOOLONG));
        }
    }
    const OutputName found = OutputLinks::examine(out.path);
    if (found.kind == OutputName::Refused) {
        return cannot(found.reason);
    }
    if (found.kind == OutputName::InPlace) {
        return out.inPlace ? QString() : cannot("a device or a FIFO, not a file");
    }
    struct stat named, read;
    // Files are compared by device and inode, not by name, so an output that reaches an input
    // through a symbolic or hard link is caught as well. An output that does not exist yet cannot
    // be an input, and the whole check is skipped.
    if (stat(QFile::encodeName(out.path).constData(), &named) == 0) {
        for (const auto &input : plan.inputFiles()) {
            if (stat(QFile::encodeName(input.first).constData(), &read) == 0 && named.st_dev == read.st_dev &&
                named.st_ino == read.st_ino) {
                return cannot(QString("it is %1, a file that the workflow reads (%2)").arg(input.first, input.second));
            }
        }
    }
    const QString folder = QFileInfo(out.path).path();
    QString existing = folder;
    struct stat st;
    // Climbs to the nearest ancestor that exists. For /data/new/sub/out.txt with only /data
    // present it tries /data/new/sub, /data/new and /data. ENOTDIR also climbs, so that the plain
    // file standing in the way is found and named below; other errors, such as a refused search,
    // end the climb at once. At the root a path is its own parent, which stops the loop.
    while (stat(QFile::encodeName(existing).constData(), &st) != 0) {
        // Saved at once, since the calls that follow may change errno.
        const int code = errno;
        const QString up = QFileInfo(existing).path();
        if ((code != ENOENT && code != ENOTDIR) || up == existing) {
            return cannot(QString("the folder \"%1\" cannot be reached: %2").arg(existing, reasonText(code)));
        }
        existing = up;
    }
    if (!S_ISDIR(st.st_mode)) {
        return cannot(QString("\"%1\" is not a folder").arg(existing));
    }
    // Having climbed means that the folder itself is missing, which is accepted only when the
    // element makes its folder.
    if (existing != folder && !out.folderMade) {
        return cannot(QString("the folder \"%1\" does not exist").arg(folder));
    }
    // Making an entry in a folder takes both write and search permission. AT_EACCESS asks for the
    // effective user, the one that the writing itself will go by.
    if (faccessat(AT_FDCWD, QFile::encodeName(existing).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return cannot(QString("the folder \"%1\" cannot be written: %2").arg(existing, reasonText(errno)));
    }
    return QString();
}

// Why the folder where an element picks a name cannot take it, or empty:
// the nearest folder of the name that exists cannot be written.
QString pickedOutputProblem(const PlannedOutput &out) {
    QString existing = QFileInfo(out.path).path();
    struct stat st;
    while (stat(QFile::encodeName(existing).constData(), &st) != 0 && QFileInfo(existing).path() != existing) {
        existing = QFileInfo(existing).path();
    }
    if (faccessat(AT_FDCWD, QFile::encodeName(existing).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return QString("Can't write in the folder \"%1\": %2").arg(existing, reasonText(errno));
    }
    return QString();
}

// Lets the later checks keep quiet about an attribute that already has an error, so that the user
// reads one cause and not its consequences too.
bool hasErrorOn(const NotificationsList &notes, const QString &actorId, const QString &attributeId) {
    for (const WorkflowNotification &n : notes) {
        if (n.type == WorkflowNotification::Zq_ERROR && n.actorId == actorId && n.attributeId == attributeId) return true;
    }
    return false;
}

}  // namespace

// Asks each element's validator what it plans to write, tests every name alone, and then compares
// the names in pairs. It must run after the elements have been validated, because it reads their
// errors in notes to avoid repeating them, and it adds its own to the same list.
bool WorkflowRunner::checkPlannedOutputs(NotificationsList &notes) const {
    const RunnerPlan plan(context->workingDir(), actors, links);
    struct Planned {
        const Actor *actor;
        PlannedOutput out;
        QString name;  // the name the element will take
    };
    QList<Planned> planned;
    bool good = true;
    for (const Actor *a : actors) {
        const ActorValidator *validator = a->getProto()->getValidator();
        if (validator == nullptr) {
            continue;
        }
        for (PlannedOutput out : validator->plannedOutputs(a, plan)) {
            // Names are compared as text further down, so they are first brought to one form: with
            // the current folder /w, "out.txt" and "./out.txt" both become /w/out.txt.
            out.path = QDir::cleanPath(QFileInfo(out.path).absoluteFilePath());
            // An attribute id marks a name that the user gave; an empty one marks a name that the
            // element picks for itself.
            const bool given = !out.attributeId.isEmpty();
            if (given && hasErrorOn(notes, a->getId(), out.attributeId)) {
                continue;  // said already
            }
            const QString problem = given ? givenOutputProblem(out, plan) : pickedOutputProblem(out);
            if (!problem.isEmpty()) {
                notes << WorkflowNotification(problem, a->getId(), WorkflowNotification::Zq_ERROR, out.attributeId);
                good = false;
                continue;
            }
            // For an output that rolls, the name compared is the one it would roll to with the
            // files now on disk, not the one asked for.
            planned << Planned{a, out, out.rolled ? GUrlUtils::rollFileName(out.path, "_") : out.path};
        }
    }
    // Two outputs that would write one file, at least one of them a name the
    // user gave: when run, the later writer would fail, replace the other's
    // file, or (a rolled name) roll on to a name the user did not give, after
    // the elements before it had done their work. Two outputs of one element
    // are compared when both names are given. Names the elements pick are not
    // compared with each other: each takes a free name when it is written.
    for (int i = 0; i < planned.size(); ++i) {
        for (int j = i + 1; j < planned.size(); ++j) {
            const Planned &first = planned[i], &second = planned[j];
            const bool oneElement = first.actor == second.actor;
            if (first.name != second.name || (first.out.attributeId.isEmpty() && second.out.attributeId.isEmpty()) ||
                (oneElement && (first.out.attributeId.isEmpty() || second.out.attributeId.isEmpty()))) {
                continue;
            }
            // The error goes to an output whose name was given, the second when both were, so that
            // it can point at an attribute the user can change. Both variables are references to
            // the pair's own objects, which is what lets the next line compare addresses.
            const Planned &named = second.out.attributeId.isEmpty() ? first : second;
            const Planned &other = &named == &first ? second : first;
            // Keeps to one error for each attribute. If a, b and c all name /w/x, the pair a and b
            // blames b, the pair a and c blames c, and the pair b and c is skipped because c is
            // blamed already.
            if (hasErrorOn(notes, named.actor->getId(), named.out.attributeId)) {
                continue;
            }
            const QString message =
                oneElement ? QString("The element \"%1\" would write the file \"%2\" twice").arg(named.actor->getId(), named.name)
                           : QString("The elements \"%1\" and \"%2\" would both write the file \"%3\"")
                                 .arg(named.actor->getId(), other.actor->getId(), named.name);
            notes << WorkflowNotification(message, named.actor->getId(), WorkflowNotification::Zq_ERROR, named.out.attributeId);
            good = false;
        }
    }
    return good;
}

// Clears what the last run left, makes sure of the working folder, runs the workers and settles
// the outputs by the result. Without the folder nothing is started and nothing is removed. The
// error goes both to the monitor, for summary, and to errors.
bool WorkflowRunner::run() {
    errors.clear();
    removedOutputs.clear();
    WorkflowMonitor *mon = context->getMonitor();
    QString error;
    if (!workingDirReady && !makeWorkingDir(error)) {
        mon->addError(error, QString());
        errors << error;
        return false;
    }
    // The flag holds for one run only, so a second run makes the folder again and begins with an
    // empty record of outputs.
    workingDirReady = false;
    const bool ok = runWorkers();
    // A run that failed or was stopped leaves none of its own outputs.
    if (ok) {
        RunOutputs::forget();
    } else {
        removedOutputs = RunOutputs::removeAll();
    }
    return ok;
}

// Goes through validation, wiring, ticking and cleaning up. A failed validation returns before
// anything is allocated; after that every way out leads through the cleanup at the end, which is
// why a failure below sets ok and does not return.
bool WorkflowRunner::runWorkers() {
    WorkflowMonitor *mon = context->getMonitor();
    NotificationsList notes;
    bool valid = true;
    for (Actor *a : actors) {
        // validate stands to the left of "&&" so that it is called for each element even after one
        // has failed, and the user sees all the errors at once. The same holds for the call below.
        valid = a->validate(notes) && valid;
    }
    valid = checkPlannedOutputs(notes) && valid;
    for (const WorkflowNotification &n : notes) {
        mon->addNotification(n);
        if (n.type == WorkflowNotification::Zq_ERROR) {
            errors << n.message;
        }
    }
    // An error in the notes stops the run even when the validator that wrote it returned true.
    if (!valid || !errors.isEmpty()) {
        return false;
    }
    DomainFactory *domain = WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID);
    QMap<Port *, IntegralBus *> buses;
    QList<Worker *> workers;
    // A bus is made for every port, linked or not, and all of them before the first is connected,
    // since connecting needs both ends.
    for (Actor *a : actors) {
        for (Port *p : a->getPorts()) {
            buses[p] = new IntegralBus(p, context.get());
        }
    }
    for (int i = 0; i < links.size(); ++i) {
        // Ports are found again from the stored text. The lookups need no null check, because link
        // stores only pairs whose two ports it has found.
        Port *src = getActor(links[i].first.section('.', 0, 0))->getPort(links[i].first.section('.', 1));
        Port *dst = getActor(links[i].second.section('.', 0, 0))->getPort(links[i].second.section('.', 1));
        buses[src]->addConsumer(buses[dst], linkSlots[i]);
    }
    bool ok = true;
    for (Actor *a : actors) {
        DomainFactory *f = domain ? domain->getById(a->getProto()->getId()) : nullptr;
        Worker *w = f ? f->createWorker(a) : nullptr;
        if (w == nullptr) {
            errors << QString("No worker for element '%1'").arg(a->getId());
            ok = false;
            // The workers made so far are not initialised, but cleanup is still called on them at
            // the end, so a worker's cleanup must not depend on init.
            break;
        }
        auto *bw = qobject_cast<LocalWorkflow::BaseWorker *>(w);
        if (bw != nullptr) {
            bw->setContext(context.get());
            for (Port *p : a->getPorts()) {
                bw->addCommunication(p->getId(), buses[p]);
            }
        }
        workers << w;
    }
    if (ok) {
        // Begins only once every worker exists and has its buses, so a missing worker is found
        // before any of them starts.
        for (Worker *w : workers) {
            w->init();
        }
    }
    TaskScheduler ownScheduler;
    // The application's scheduler is used when there is one; the local one stands in otherwise.
    TaskScheduler *scheduler = AppContext::getTaskScheduler() ? AppContext::getTaskScheduler() : &ownScheduler;
    // Asked before each tick, so that a stop request, an error reported by a worker or a failed
    // task ends the run before further work is begun.
    auto failed = [&]() {
        if (TaskScheduler::isStopRequested()) {
            return true;
        }
        for (Worker *w : workers) {
            auto *bw = qobject_cast<LocalWorkflow::BaseWorker *>(w);
            if (bw && bw->hasErrors()) return true;
        }
        return !errors.isEmpty();
    };
    bool moved = ok;
    // Goes round the workers in the order of the elements until a whole round moves nothing. One
    // worker is ticked as long as it is ready, so a source may send all its messages before the
    // next worker gets its turn.
    while (ok && moved && !failed()) {
        moved = false;
        for (Worker *w : workers) {
            while (!failed() && !w->isDone() && w->isReady()) {
                const bool wasDone = w->isDone();
                const quint64 activity = IntegralBus::activityCount();
                Task *t = w->tick();
                // A tick without a task is progress if the worker became done or the buses saw
                // activity, as when a source sends a message. Otherwise the worker is left until
                // the next round; ticking it again at once could go on for ever.
                if (t == nullptr) {
                    if (w->isDone() != wasDone || IntegralBus::activityCount() != activity) {
                        moved = true;
                        continue;
                    }
                    break;
                }
                moved = true;
                scheduler->runTaskAndWait(t);
                // The error is read before the task is deleted, which this loop has to do itself.
                // Adding to errors makes failed() true, so no further tick follows.
                if (t->hasError()) {
                    auto *bw = qobject_cast<LocalWorkflow::BaseWorker *>(w);
                    QString actorId = bw ? bw->getActorId() : QString();
                    mon->addError(t->getError(), actorId);
                    algoLog.error(QString("Task {%1} finished with error: %2").arg(t->getTaskName(), t->getError()));
                    errors << t->getError();
                }
                delete t;
            }
        }
    }
    for (Worker *w : workers) {
        auto *bw = qobject_cast<LocalWorkflow::BaseWorker *>(w);
        // Errors that workers report go to the monitor and are copied into errors here, while the
        // worker can still tell its element's id. The test for a message already present keeps a
        // task's error, added in the loop, from appearing twice.
        if (bw && bw->hasErrors()) {
            for (const WorkflowNotification &n : mon->getNotifications()) {
                if (n.type == WorkflowNotification::Zq_ERROR && n.actorId == bw->getActorId() && !errors.contains(n.message)) {
                    errors << n.message;
                }
            }
        }
        w->cleanup();
    }
    // Workers go before the buses, since they were given pointers to them.
    qDeleteAll(workers);
    qDeleteAll(buses);
    // Makes a stopped run count as failed, even if no worker reported an error, so that run
    // removes its outputs.
    if (TaskScheduler::isStopRequested()) {
        errors << "The workflow was stopped before its end";
    }
    return ok && errors.isEmpty();
}

// Gives one line for each output file and each notification, three fields parted by tabs. Outputs
// that a failed run has deleted are left out, so the listing does not point at files that are
// gone.
QString WorkflowRunner::summary() const {
    QString s;
    for (const auto &f : context->getMonitor()->getOutputFiles()) {
        if (removedOutputs.contains(f.url)) {
            continue;
        }
        s += QString("output\t%1\t%2\n").arg(f.actor, f.url);
    }
    // A notification about an attribute's value names it as the workflow text does: element.attribute.
    for (const WorkflowNotification &n : context->getMonitor()->getNotifications()) {
        const QString where = n.attributeId.isEmpty() ? n.actorId : n.actorId + "." + n.attributeId;
        s += QString("%1\t%2\t%3\n").arg(n.type, where, n.message);
    }
    return s;
}

// ---- standard elements ----

namespace {

const QString STANDARD_GROUP = "Workbench data sources";
const QString TAX_RESULT_TYPE_NAME = "Zq::LocalWorkflow::TaxonomyClassificationResult";

class ReadUrlsWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    // Fixes both lists once; tick then walks them with pos.
    void init() override {
        urls = splitList(getValue<QString>("url-in"));
        mates = splitList(getValue<QString>("url-in2"));
    }
    // Sends one message for each tick and never a task. After the last file one more tick closes
    // the output and marks the worker done, so with no files the first tick does that. Mates are
    // paired by position: with two files and one mate, the second message has no reads-url2.
    Task *tick() override {
        IntegralBus *out = ports.value("out");
        if (pos < urls.size()) {
            QVariantMap data;
            data["reads-url1"] = urls[pos];
            data["url"] = urls[pos];
            if (pos < mates.size()) {
                data["reads-url2"] = mates[pos];
            }
            // The metadata is stored before the message is put, so that its id can already be
            // looked up when a receiver takes the message.
            MessageMetadata md(urls[pos], Dataset::DEFAULT_NAME);
            context->getMetadataStorage().put(md);
            out->put(Message(out->getBusType(), data, md.getId()));
            ++pos;
            return nullptr;
        }
        out->setEnded();
        setDone();
        return nullptr;
    }

private:
    QStringList urls, mates;
    int pos = 0;
};

const char *const TABLE_LAYOUT =
    "each line of a classification table is a read name, a tab, then the read's taxon id (a whole number, or nothing for no "
    "result)";

// What one classification table gave.
struct ClassificationTable {
    QMap<QString, uint> result;
    NamedList notNumbers;  // ids that are not numbers, which give their reads no result
    // Counts data lines, repeated reads included, but not blank lines and comments. readAll
    // compares it with the number of ids that are not numbers.
    qint64 records = 0;
};

// Kraken's and Kraken2's output: C or U, the read, the taxon, the length, the k-mer taxa.
bool isKrakenLine(const QByteArray &line) {
    const QList<QByteArray> fields = line.split('\t');
    return fields.size() >= 4 && (fields[0] == "C" || fields[0] == "U");
}

// Why the record cannot be taken, or empty; the id goes into id (0xFFFFFFFF:
// no result), okId false when the field holds no number.
QString tableRecord(const QByteArray &line, QString &name, QByteArray &idText, uint &id, bool &okId) {
    if (line.contains('\0')) {
        return QString("a NUL byte; ") + TABLE_LAYOUT;
    }
    const int tab = line.indexOf('\t');
    if (tab < 0) {
        return QString("no tab; ") + TABLE_LAYOUT;
    }
    const int tabs = line.count('\t');
    if (tabs > 1) {
        if (isKrakenLine(line)) {
            return QString("%1 tabs; %2; the lines are Kraken's own output (C or U, the read name, the taxon, the length, the "
                           "taxa of its k-mers), not such a table")
                .arg(tabs)
                .arg(TABLE_LAYOUT);
        }
        return QString("%1 tabs (two lines run together?); %2").arg(tabs).arg(TABLE_LAYOUT);
    }
    name = QString::fromUtf8(line.left(tab));
    idText = line.mid(tab + 1).trimmed();
    // An empty id is allowed and means no result, without a warning. A field with anything but
    // digits, such as "12x", also ends as no result, but the caller lists it. Neither refuses the
    // table.
    okId = !idText.isEmpty();
    quint64 v = 0;
    for (char c : idText) {
        if (c < '0' || c > '9') {
            okId = false;
            break;
        }
        // The cap at 2^33 keeps long digit strings from overflowing: the largest step, ten times
        // the cap plus nine, fits easily in 64 bits. A capped value stays past the limit, so
        // 99999999999 is held at 8589934592 and refused just as 4294967296 is.
        v = qMin<quint64>(v * 10 + quint64(c - '0'), quint64(1) << 33);
    }
    if (okId && v > 0xFFFFFFFFull) {
        return QString("taxon field %1 is not a taxon id (a whole number from 0 to 4294967295)").arg(NamedList::quoted(QString::fromUtf8(idText)));
    }
    id = okId ? uint(v) : 0xFFFFFFFFu;
    return QString();
}

// Reads one table, a regular file or a FIFO to its end (/dev/null is an empty
// table; other devices and folders are refused). A line cut at the file's end,
// a NUL byte, a line without a tab, an id past its type and a read given again
// with another id refuse the table, naming the line. A regular file is
// refused when its identity, size or modification time at the end differ from
// those at its open. False with the error.
bool readClassificationTable(const QString &path, ClassificationTable &table, QString &error) {
    const QByteArray local = QFile::encodeName(path);
    // Sets the error and returns false, so that a failing path can return it directly.
    auto cannot = [&](const QString &why) {
        error = QString("Cannot read the file %1: %2").arg(path, why);
        return false;
    };
    // Returns false when the file is refused, as cannot does, and true when it may be read. This
    // is the opposite of the like-named lambda in openWorkflowFile, hence the negations at its
    // calls.
    auto refused = [&](const struct stat &st) {
        struct stat null;
        if (S_ISDIR(st.st_mode)) {
            return cannot(QString::fromLocal8Bit(strerror(EISDIR)));
        }
        // The null device is recognised by its device number, not its name, so another path that
        // leads to it is accepted too.
        if ((S_ISCHR(st.st_mode) && !(stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev)) ||
            S_ISBLK(st.st_mode)) {
            return cannot("a device, not a file");
        }
        return true;
    };
    struct stat atOpen;
    if (stat(local.constData(), &atOpen) == 0 && !refused(atOpen)) {
        return false;
    }
    int fd;
    // Opening a FIFO waits for a writer and a signal can interrupt it. The open is then tried
    // again, unless a stop was requested, so a stopped run does not hang here.
    while ((fd = open(local.constData(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR && !TaskScheduler::isStopRequested()) {
    }
    if (fd < 0) {
        return cannot(QString::fromLocal8Bit(strerror(errno)));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    // Taken from the descriptor, this replaces what stat found by name and becomes the state that
    // changed compares with. The kind is then checked again, for the file that was really opened.
    if (fstat(fd, &atOpen) != 0) {
        return cannot(QString::fromLocal8Bit(strerror(errno)));
    }
    if (!refused(atOpen)) {
        return false;
    }
    // A regular file changed since its open: its size, modification time or
    // the file at its name; or fewer bytes read than it held.
    qint64 total = 0;
    // Always false for a FIFO or the null device, which have no lasting size. The descriptor shows
    // a file altered in place, while the stat by name shows one replaced by a rename, where the
    // open file itself stays the same. The byte total is compared only at the end, since part way
    // through it is bound to be smaller.
    auto changed = [&](bool atEnd) {
        if (!S_ISREG(atOpen.st_mode)) {
            return false;
        }
        struct stat now, named;
        const bool same = fstat(fd, &now) == 0 && stat(local.constData(), &named) == 0 && now.st_size == atOpen.st_size &&
                          (!atEnd || total == atOpen.st_size) && now.st_mtim.tv_sec == atOpen.st_mtim.tv_sec &&
                          now.st_mtim.tv_nsec == atOpen.st_mtim.tv_nsec && named.st_dev == atOpen.st_dev && named.st_ino == atOpen.st_ino;
        if (!same) {
            error = QString("The file %1 changed while it was being read: not used").arg(path);
        }
        return !same;
    };
    // 16777216 bytes. The limit bounds how much is held in memory when the input has no line ends.
    const qint64 maxLine = qint64(1) << 24;
    // The line on which each read was last seen, kept only for the message about a read given
    // twice.
    QHash<QString, qint64> lineOf;
    QByteArray pending;
    qint64 lineNo = 0;
    bool atEnd = false;
    char buffer[65536];
    // Handles one line and returns why it is refused, or an empty string. It counts every line
    // first, comments too. The test for a cut line follows the one for blanks and comments, so an
    // unfinished last comment does no harm, whereas "read1 TAB 56" might be the start of 562 and
    // is refused.
    auto take = [&](QByteArray line, bool cut) {
        ++lineNo;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith('#')) {
            return QString();
        }
        if (cut) {
            return QString("no line end: the file ends inside this line (cut short? a whole last line needs its line end)");
        }
        QString name;
        QByteArray idText;
        uint id = 0xFFFFFFFFu;
        bool okId = false;
        const QString why = tableRecord(line, name, idText, id, okId);
        if (!why.isEmpty()) {
            return why;
        }
        ++table.records;
        const auto before = table.result.constFind(name);
        if (before != table.result.constEnd() && before.value() != id) {
            return QString("read %1 given again (before on line %2) with another taxon id").arg(NamedList::quoted(name)).arg(lineOf.value(name));
        }
        table.result[name] = id;
        lineOf.insert(name, lineNo);
        if (!okId && !idText.isEmpty()) {
            table.notNumbers.add(QString("line %1, read %2: %3").arg(lineNo).arg(NamedList::quoted(name), NamedList::quoted(QString::fromUtf8(idText))));
        }
        return QString();
    };
    // A fault met in a file that changed is the change's.
    auto refuseLine = [&](qint64 line, const QString &why) {
        if (!changed(false)) {
            error = QString("Line %1 of %2: %3").arg(line).arg(path, why);
        }
        return false;
    };
    while (!atEnd) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR && !TaskScheduler::isStopRequested()) {
                continue;
            }
            return cannot(QString::fromLocal8Bit(strerror(errno)));
        }
        atEnd = n == 0;
        total += n;
        // pending carries an unfinished line from one read to the next, so a line may span several
        // buffers.
        pending.append(buffer, int(n));
        int from = 0;
        for (int nl; (nl = pending.indexOf('\n', from)) >= 0; from = nl + 1) {
            const QString why = take(pending.mid(from, nl - from), false);
            if (!why.isEmpty()) {
                return refuseLine(lineNo, why);
            }
        }
        // Whole lines are taken by offset and removed in one go, which avoids shifting the buffer
        // for each line. What remains has no line end.
        pending.remove(0, from);
        if (atEnd && !pending.isEmpty()) {
            const QString why = take(pending, true);
            if (!why.isEmpty()) {
                return refuseLine(lineNo, why);
            }
        } else if (pending.size() > maxLine) {
            // The unfinished line has not been through take, so it is not counted yet and its
            // number is lineNo plus one.
            return refuseLine(lineNo + 1, QString("no line end within %1 bytes; %2").arg(maxLine).arg(TABLE_LAYOUT));
        }
    }
    // The table counts only if the file is still as it was at the open. The table is filled as the
    // lines are read, so after a false return it may hold part of the file and must be dropped.
    return !changed(true);
}

// Reads every table before it sends anything, so that a table refused sends
// no message, and a run fails when every record of a table was skipped.
class ClassificationTableWorker : public LocalWorkflow::BaseWorker {
public:
    using BaseWorker::BaseWorker;
    void init() override {
        urls = splitList(getValue<QString>("url-in"));
        readsUrls = splitList(getValue<QString>("reads-url"));
    }
    Task *tick() override {
        IntegralBus *out = ports.value("out");
        // An empty list of tables stands for "not read yet", so the first tick reads them all.
        // When that fails the worker is not marked done; readAll has reported the error.
        if (tables.isEmpty() && !urls.isEmpty() && !readAll()) {
            return nullptr;
        }
        if (pos < urls.size()) {
            QVariantMap data;
            data["tax-data"] = QVariant::fromValue(tables[pos]);
            // Stays -1 for a table without a reads file, whose message then has no metadata of its
            // own.
            int mid = -1;
            if (pos < readsUrls.size()) {
                MessageMetadata md(readsUrls[pos], Dataset::DEFAULT_NAME);
                context->getMetadataStorage().put(md);
                mid = md.getId();
            }
            out->put(Message(out->getBusType(), data, mid));
            ++pos;
            return nullptr;
        }
        out->setEnded();
        setDone();
        return nullptr;
    }

private:
    bool readAll() {
        for (const QString &url : urls) {
            ClassificationTable table;
            QString error;
            if (!readClassificationTable(url, table, error)) {
                reportError(error);
                return false;
            }
            // Every record having an id that is no number suggests a file of another kind, so it
            // is an error; if only some do, a warning follows. Empty ids count as records but not
            // as such ids, so a table holding nothing else passes, as does an empty table.
            if (table.records > 0 && table.notNumbers.count() == table.records) {
                reportError(QString("No read of %1 has a taxon id (%2 records, each skipped): %3").arg(url).arg(table.records).arg(TABLE_LAYOUT));
                return false;
            }
            if (!table.notNumbers.isEmpty()) {
                monitor()->addInfo(QString("Taxon ids that are not numbers in %1 (%2) give their reads no result: %3")
                                       .arg(url)
                                       .arg(table.notNumbers.count())
                                       .arg(table.notNumbers.text()),
                                   getActorId(), WorkflowNotification::Zq_WARNING);
            }
            tables << table.result;
        }
        return true;
    }

    QStringList urls, readsUrls;
    QList<QMap<QString, uint>> tables;
    int pos = 0;
};

// Every file that read-urls names can be read: a missing one is said
// before the run starts, not by the tool that was to read it.
class ReadUrlsValidator : public ActorValidator {
public:
    bool validate(const Actor *actor, NotificationsList &notifications, const QMap<QString, QString> &) const override {
        bool valid = true;
        // Both attributes are checked to the end, so that every unreadable file is listed, and
        // each error carries its attribute so that summary can name it.
        for (const QString &attributeId : {QString("url-in"), QString("url-in2")}) {
            const Attribute *attribute = actor->getParameter(attributeId);
            if (attribute == nullptr) {
                continue;
            }
            for (const QString &url : splitList(attribute->getAttributePureValue().toString())) {
                const QString reason = unreadableReason(url);
                if (!reason.isEmpty()) {
                    notifications << WorkflowNotification(QString("Cannot read the file %1: %2").arg(url, reason), actor->getId(),
                                                          WorkflowNotification::Zq_ERROR, attributeId);
                    valid = false;
                }
            }
        }
        return valid;
    }

private:
    // Why the file cannot be read, or empty when it can.
    static QString unreadableReason(const QString &url) {
        const QByteArray local = QFile::encodeName(url);
        struct stat st;
        // "||" stops at the first call that fails, so errno belongs to that call. A folder can
        // pass both and is therefore refused separately.
        if (stat(local.constData(), &st) != 0 || access(local.constData(), R_OK) != 0) {
            return QString::fromLocal8Bit(strerror(errno));
        }
        return S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(strerror(EISDIR)) : QString();
    }
};

// Makes workers of type W. The id must equal the id of the element's prototype, because runWorkers
// looks the factory up by it.
template <class W>
class SimpleFactory : public DomainFactory {
public:
    explicit SimpleFactory(const QString &id) : DomainFactory(id) {}
    Worker *createWorker(Actor *a) override { return new W(a); }
};

}  // namespace

// Gives a remark about an attribute, or an empty string where there is none.
QString attributeNote(const QString &elementId, const QString &attributeId) {
    // quorix takes -s and ignores it
    if (elementId == "quorix-classify" && attributeId == "score-threshold") {
        return "accepted, has no effect: quorix takes its value (-s) and ignores it";
    }
    return QString();
}

// Needs the registries of the workflow environment and does nothing without them. It also returns
// when read-urls is already known, so a second call does not register the elements twice. Both
// must be registered before load meets their types.
void registerStandardElements() {
    ActorPrototypeRegistry *reg = WorkflowEnv::getProtoRegistry();
    DomainFactory *local = WorkflowEnv::getDomainRegistry()->getById(LocalWorkflow::LocalDomainFactory::ID);
    if (reg == nullptr || local == nullptr || reg->getProto("read-urls") != nullptr) {
        return;
    }
    // Makes the map type known to Qt's meta-type system under the given name, so that the type can
    // be found by that name.
    qRegisterMetaType<QMap<QString, uint>>(TAX_RESULT_TYPE_NAME.toLatin1().constData());
    Descriptor group(STANDARD_GROUP);
    {
        // The slot ids must be the keys that ReadUrlsWorker puts into its messages, since links
        // bind slots by these ids.
        QMap<Descriptor, DataTypePtr> slotTypes;
        slotTypes[Descriptor("reads-url1", "Input URL 1")] = BaseTypes::STRING_TYPE();
        slotTypes[Descriptor("reads-url2", "Input URL 2")] = BaseTypes::STRING_TYPE();
        slotTypes[BaseSlots::URL_SLOT()] = BaseTypes::STRING_TYPE();
        DataTypePtr type(new MapDataType(Descriptor("read-urls.output"), slotTypes));
        auto *port = new PortDescriptor(Descriptor("out", "Reads URLs"), type, false, true);
        QList<Attribute *> attrs{
            new Attribute(Descriptor("url-in", "Input files", "Read files separated by ';'."), BaseTypes::STRING_TYPE(), true),
            new Attribute(Descriptor("url-in2", "Mate files", "Second-mate files separated by ';'."), BaseTypes::STRING_TYPE(), false)};
        auto *proto = new IntegralBusActorPrototype(Descriptor("read-urls", "Read URLs", "Sends read file URLs."), {port}, attrs);
        proto->setValidator(new ReadUrlsValidator());
        reg->registerProto(group, proto);
        local->registerEntry(new SimpleFactory<ReadUrlsWorker>("read-urls"));
    }
    {
        QMap<Descriptor, DataTypePtr> slotTypes;
        // The one slot carries the whole map from read to taxon id, so a message stands for a
        // table and not for a single read.
        slotTypes[Descriptor("tax-data", "Taxonomy classification data")] = BaseTypes::ANY_TYPE();
        DataTypePtr type(new MapDataType(Descriptor("classification-table.output"), slotTypes));
        auto *port = new PortDescriptor(Descriptor("out", "Classification"), type, false, true);
        QList<Attribute *> attrs{
            new Attribute(Descriptor("url-in", "Tables", "Tab-separated read-to-taxon files separated by ';'."), BaseTypes::STRING_TYPE(), true),
            new Attribute(Descriptor("reads-url", "Reads files", "Reads file each table belongs to, separated by ';'."), BaseTypes::STRING_TYPE(), false),
            new Attribute(Descriptor("ClassifyToolName", "Tool name"), BaseTypes::STRING_TYPE(), false, QString("TABLE"))};
        reg->registerProto(group, new IntegralBusActorPrototype(Descriptor("classification-table", "Classification Table",
                                                                           "Sends read classifications read from tables."),
                                                                {port}, attrs));
        // Registered under the prototype's id, which ties the element, its worker and the checks
        // on that id in findUnlinked and RunnerPlan together; a change of the id has to be made in
        // all of them.
        local->registerEntry(new SimpleFactory<ClassificationTableWorker>("classification-table"));
    }
}

}  // namespace Zq
