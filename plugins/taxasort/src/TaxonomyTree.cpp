/*
 * Loads the taxonomy dump files into flat tables indexed by taxon id and answers lookups from
 * them. getInstance() runs load() under the mutex; loadFiles() then reads nodes and names, builds
 * the child lists and looks for cycles, in that order, since the later steps need the finished
 * node table. A failed load still yields a tree, marked as not valid, so callers have to ask
 * isValid(). The lookups take no lock, hence no thread may be using the tree when resetInstance()
 * deletes it.
 */
#include "TaxonomyTree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QVarLengthArray>

#include <zq/AppContext.h>
#include <zq/Log.h>

#include "TaxasortPlugin.h"

namespace Zq {
namespace LocalWorkflow {

const TaxID TaxonomyTree::UNDEFINED_ID = 0xFFFFFFFF;
const TaxID TaxonomyTree::UNCLASSIFIED_ID = 0;
const TaxID TaxonomyTree::MAX_TAXON_ID = 1u << 24;
TaxonomyTree *TaxonomyTree::the_tree = nullptr;

static const TaxID CELLULAR_ORGANISMS_ID = 131567;
static const char *SRC = "src/TaxonomySupport";

namespace {
QMutex &treeMutex() {
    static QMutex m;
    return m;
}

using DumpFields = QVarLengthArray<QByteArray, 8>;

// Splits a dump line at '|' and trims blanks around each field.
int splitFields(const QByteArray &line, DumpFields &fields) {
    // The caller reuses one array for all lines, so the fields of the previous line must go first.
    fields.clear();
    int start = 0;
    const int n = line.size();
    while (true) {
        int bar = line.indexOf('|', start);
        int end = bar < 0 ? n : bar;
        int a = start, b = end;
        while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
        while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t' || line[b - 1] == '\n' || line[b - 1] == '\r')) --b;
        fields.append(line.mid(a, b - a));
        // The text after the last bar is a field too, even when blank: "1 | 1 | no rank |" gives
        // four fields, the fourth empty. The checks for at least four fields count it.
        if (bar < 0) break;
        start = bar + 1;
    }
    return fields.size();
}

bool parseId(const QByteArray &text, quint32 &id) {
    if (text.isEmpty()) return false;
    quint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + quint64(c - '0');
        // Checked after each digit, so text of any length is refused before the 64-bit sum can
        // wrap. id is written on success alone.
        if (v > 0xFFFFFFFFull) return false;
    }
    id = quint32(v);
    return true;
}

// Room for id + 1000 entries, growing by at least half so that rising ids
// do not reallocate the table every thousand lines.
void grow(QVector<quint32> &v, quint32 id) {
    // This reserves memory but leaves the size alone; the caller resizes. With capacity 2000000
    // and id 1999500, want is 2000500 and 3000000 entries are reserved. Callers check id against
    // MAX_TAXON_ID first, which keeps the int arithmetic in range.
    int want = int(id) + 1000;
    if (v.capacity() < want) {
        v.reserve(qMax(want, v.capacity() + v.capacity() / 2));
    }
}

QByteArray upToNul(const QByteArray &b) {
    int nul = b.indexOf('\0');
    return nul < 0 ? b : b.left(nul);
}

// Opens a dump file for reading; logs when it cannot.
bool openDump(QFile &f, const QString &path) {
    if (f.open(QIODevice::ReadOnly)) {
        return true;
    }
    algoLog.error(QString("Cannot open taxonomy classification data: %1").arg(path));
    return false;
}

// Reads the dump file at path a line at a time: start runs once the file is
// open, then readLine gets the fields of each line (and their count) until it
// returns false at a broken line. False when the file cannot be opened or a
// line was broken; the time taken is added to counter.
template <class Start, class ReadLine>
bool readDump(const QString &path, const char *counter, Start start, ReadLine readLine) {
    QFile f(path);
    if (!openDump(f, path)) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    start();
    DumpFields fields;
    bool good = true;
    while (!f.atEnd()) {
        const int n = splitFields(f.readLine(), fields);
        if (!readLine(n, fields)) {
            good = false;
            break;
        }
    }
    f.close();
    // Nanoseconds divided by 1000, so the counter gets microseconds. A file broken off at a bad
    // line is counted as well.
    GTimeCounter::add(counter, timer.nsecsElapsed() / 1000);
    return good;
}
}  // namespace

TaxonomyTree *TaxonomyTree::getInstance() {
    // Held during the whole load, so a second caller waits and gets the finished tree. A tree that
    // failed to load is kept as well, and is not loaded again until resetInstance().
    QMutexLocker lock(&treeMutex());
    if (the_tree == nullptr) {
        the_tree = load(new TaxonomyTree());
    }
    return the_tree;
}

void TaxonomyTree::resetInstance() {
    QMutexLocker lock(&treeMutex());
    delete the_tree;
    the_tree = nullptr;
}

TaxonomyTree *TaxonomyTree::load(TaxonomyTree *tree) {
    ZqDataPathRegistry *reg = AppContext::getDataPathRegistry();
    if (reg == nullptr) {
        coreLog.error(recoverMessage("ZqDataPathRegistry is NULL", SRC, __LINE__));
        return tree;
    }
    ZqDataPath *dp = reg->getDataPathByName(TaxasortPlugin::TAXONOMY_DATA_ID);
    if (dp == nullptr || !dp->isValid()) {
        algoLog.details("Taxonomy data are not configured");
        return tree;
    }
    QString nodesPath = dp->getPathByName(TaxasortPlugin::TAXON_NODES_ITEM_ID);
    QString namesPath = dp->getPathByName(TaxasortPlugin::TAXON_NAMES_ITEM_ID);
    // An item without a configured path falls back to its item id, used as the path.
    return loadFiles(tree, nodesPath.isEmpty() ? TaxasortPlugin::TAXON_NODES_ITEM_ID : nodesPath,
                     namesPath.isEmpty() ? TaxasortPlugin::TAXON_NAMES_ITEM_ID : namesPath);
}

TaxonomyTree *TaxonomyTree::loadFiles(TaxonomyTree *tree, const QString &nodesPath, const QString &namesPath) {
    bool good = tree->readNodes(nodesPath);
    // readNames stands before the && so that it runs even when the nodes were broken, and problems
    // of both files reach the log.
    good = tree->readNames(namesPath) && good;
    tree->buildChildren();
    if (good) {
        good = tree->checkCycles();
    }
    tree->valid = good;
    return tree;
}

bool TaxonomyTree::readNodes(const QString &path) {
    auto start = [this] {
        nodes.reserve(2000000);
        childPairs.reserve(2000000);
    };
    return readDump(path, "TaxonomyTree::nodes", start, [this, &path](int n, const DumpFields &fields) {
        QString problem;
        quint32 id = 0, parent = 0;
        if (n < 4 || !parseId(fields[0], id) || !parseId(fields[1], parent)) {
            problem = "bad line";
        } else if (id >= MAX_TAXON_ID || parent >= MAX_TAXON_ID) {
            problem = QString("taxon ID %1 or its parent %2 is not below %3").arg(id).arg(parent).arg(MAX_TAXON_ID);
        }
        QString rank;
        int rankIndex = -1;
        if (problem.isEmpty()) {
            rank = QString::fromLatin1(upToNul(fields[2]));
            rankIndex = ranks.indexOf(rank);
            if (rankIndex < 0) {
                // The rank index has the upper 8 bits of a node entry, so 255 is the highest that
                // fits.
                if (ranks.size() >= 256) {
                    problem = QString("more than 256 ranks");
                } else {
                    rankIndex = ranks.size();
                    ranks << rank;
                }
            }
        }
        if (!problem.isEmpty()) {
            algoLog.error(QString("Broken nodes.dmp file : %1").arg(path));
            if (problem != "bad line") {
                algoLog.error(QString("Taxonomy can't be used: %1").arg(problem));
            }
            return false;
        }
        if (quint32(nodes.size()) <= id) {
            grow(nodes, id);
            // Ids the file skips get zero entries, that is parent 0 and rank index 0, and
            // contains() accepts them as well.
            nodes.resize(int(id) + 1);
        }
        // Children of this taxon are hung directly under the root, and the taxon itself is kept
        // out of the child lists below. It keeps its own entry, so its rank and parent can still
        // be asked.
        if (parent == CELLULAR_ORGANISMS_ID) {
            parent = 1;
        }
        // Rank index 2 with parent 9605 is stored as 33564037; shifting right by 24 gives back 2,
        // masking with 0xFFFFFF gives 9605.
        nodes[int(id)] = (quint32(rankIndex) << 24) | parent;
        // The root is listed in nodes.dmp as its own parent; as its own child it would send a walk
        // down the tree round forever.
        if (id != 1 && id != CELLULAR_ORGANISMS_ID) {
            childPairs.append(qMakePair(parent, id));
        }
        return true;
    });
}

bool TaxonomyTree::readNames(const QString &path) {
    auto start = [this] {
        nameOffsets.reserve(2000000);
        nameLengths.reserve(2000000);
    };
    return readDump(path, "TaxonomyTree::names", start, [this, &path](int n, const DumpFields &fields) {
        // Synonyms and other name classes are skipped before their id is parsed, so a bad id there
        // does not break the load.
        if (n >= 4 && fields[3] != "scientific name") {
            return true;
        }
        quint32 id = 0;
        if (n < 4 || !parseId(fields[0], id) || id >= MAX_TAXON_ID) {
            algoLog.error(QString("Broken names.dmp file : %1").arg(path));
            // id is still 0 when parseId refused the text, so this message appears for an id that
            // was parsed but is too large.
            if (n >= 4 && id >= MAX_TAXON_ID) {
                algoLog.error(QString("Taxonomy can't be used: taxon ID %1 is not below %2").arg(id).arg(MAX_TAXON_ID));
            }
            return false;
        }
        if (quint32(nameOffsets.size()) <= id) {
            grow(nameOffsets, id);
            grow(nameLengths, id);
            nameOffsets.resize(int(id) + 1);
            nameLengths.resize(int(id) + 1);
        }
        // A repeated id is no error: the later name replaces the earlier one, whose bytes stay in
        // nameData without an entry pointing at them.
        if (nameLengths[int(id)] != 0) {
            algoLog.warning(QString("Non-unique scientific name for taxon ID : %1").arg(id));
        }
        QByteArray name = upToNul(fields[1]);
        nameOffsets[int(id)] = quint32(nameData.size());
        nameLengths[int(id)] = quint32(name.size());
        nameData.append(name);
        return true;
    });
}

void TaxonomyTree::buildChildren() {
    // A counting sort by parent: count the children one slot ahead, sum up to get row starts, then
    // place the ids. Pairs (1,2), (1,3), (2,9) give row starts 0 for taxon 1 and 2 for taxon 2,
    // and childIds 3, 2, 9.
    childStart.fill(0, nodes.size() + 1);
    for (const auto &p : childPairs) {
        if (p.first < quint32(nodes.size())) {
            ++childStart[int(p.first) + 1];
        }
    }
    for (int i = 1; i < childStart.size(); ++i) {
        childStart[i] += childStart[i - 1];
    }
    childIds.resize(int(childStart.isEmpty() ? 0 : childStart.last()));
    // A copy serves as the write positions, because childStart must keep the row starts for
    // getChildren.
    QVector<quint32> fill = childStart;
    // Newest first: the last line of a parent's children comes first.
    for (int i = childPairs.size() - 1; i >= 0; --i) {
        const auto &p = childPairs[i];
        // Must be the same test as in the counting pass, or ids would be written into slots that
        // were never counted.
        if (p.first < quint32(nodes.size())) {
            childIds[int(fill[int(p.first)]++)] = p.second;
        }
    }
    childPairs.clear();
    childPairs.squeeze();
}

bool TaxonomyTree::checkCycles() {
    // 0: not seen, 1: on the current walk, 2: known to reach the root or leave the table.
    QVector<quint8> state(nodes.size(), 0);
    QVector<quint32> walk;
    // Ids 0 and 1 end a walk and need no check of their own.
    for (int i = 2; i < nodes.size(); ++i) {
        quint32 t = quint32(i);
        walk.clear();
        while (t > 1 && t < quint32(nodes.size()) && state[int(t)] == 0) {
            state[int(t)] = 1;
            walk.append(t);
            t = nodes[int(t)] & 0xFFFFFF;
        }
        // Earlier walks are all marked 2 by now, so a 1 means this walk met itself. With 5 and 7
        // as each other's parents, the walk from 5 marks both and returns to 5.
        if (t > 1 && t < quint32(nodes.size()) && state[int(t)] == 1) {
            algoLog.error(QString("Broken taxonomy tree: %1").arg(t));
            algoLog.error(QString("Taxonomy can't be used: the parents of taxon ID %1 form a cycle").arg(t));
            return false;
        }
        for (quint32 w : walk) {
            // Later walks stop at these taxa, so each one is followed upwards once and the check
            // stays linear in the table size.
            state[int(w)] = 2;
        }
    }
    return true;
}

QString TaxonomyTree::nameAt(TaxID id) const {
    // No range check here: the caller must make sure that id is within nameOffsets. A taxon
    // without a name has length 0 and gives an empty string.
    return QString::fromUtf8(nameData.constData() + nameOffsets[int(id)], int(nameLengths[int(id)]));
}

QString TaxonomyTree::getName(TaxID id) const {
    if (id >= TaxID(nameOffsets.size())) {
        algoLog.info(QString("Unknown taxon ID requested: %1").arg(id));
        return "Unknown taxon ID";
    }
    return nameAt(id);
}

QString TaxonomyTree::getRank(TaxID id) const {
    if (id >= TaxID(nodes.size())) {
        algoLog.info(QString("Unknown taxon ID requested: %1").arg(id));
        return "Unknown taxon ID";
    }
    return ranks.value(int(nodes[int(id)] >> 24));
}

TaxID TaxonomyTree::getParent(TaxID id) const {
    if (id >= TaxID(nodes.size())) {
        algoLog.info(QString("Unknown taxon ID requested: %1").arg(id));
        // This value is above 1 and outside the table, so a loop that climbs while the id is above
        // 1 needs its own range check, as match() has.
        return UNDEFINED_ID;
    }
    return nodes[int(id)] & 0xFFFFFF;
}

QList<TaxID> TaxonomyTree::getChildren(TaxID id) const {
    QList<TaxID> r;
    if (id >= TaxID(nodes.size()) || int(id) + 1 >= childStart.size()) {
        return r;
    }
    for (quint32 i = childStart[int(id)]; i < childStart[int(id) + 1]; ++i) {
        r << childIds[int(i)];
    }
    return r;
}

// Returns id itself or its nearest ancestor in filter, else UNDEFINED_ID. With filter {9605},
// taxon 9606, whose parent is 9605, gives 9605. The climb ends before the root, so a filter of {1}
// matches taxon 1 alone.
TaxID TaxonomyTree::match(TaxID id, QSet<TaxID> filter) const {
    if (id >= TaxID(nodes.size())) {
        return UNDEFINED_ID;
    }
    if (filter.contains(id)) {
        return id;
    }
    QList<TaxID> lineage;
    TaxID t = id;
    int steps = 0;
    while (t > 1) {
        // The step limit ends the climb on a tree whose parents form a cycle, which a tree that is
        // not valid may contain. The ancestors gathered so far are still compared with the filter.
        if (t < TaxID(nodes.size()) && steps++ < nodes.size()) {
            lineage << t;
            t = getParent(t);
        } else {
            algoLog.error(QString("Broken taxonomy tree: %1").arg(id));
            break;
        }
    }
    for (TaxID l : lineage) {
        if (filter.contains(l)) {
            return l;
        }
    }
    return UNDEFINED_ID;
}

}  // namespace LocalWorkflow
}  // namespace Zq
