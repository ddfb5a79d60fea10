/*
 * Builds and tears down the services a process shares, and answers for its data folder, temporary
 * folder, plug-ins and counters. Workbench::init publishes the services through the static
 * pointers of AppContext, settings first; its destructor waits for the tasks, unloads the plug-ins
 * and then deletes the services, settings last. The temporary folder is made on the first request,
 * kept under its own mutex and announced to ToolGroupWatcher, so that it goes even when the
 * destructor does not run. The data folder comes from an option, a variable or the working folder,
 * and in the last case its owners can be checked before it is read.
 */
#include "zq/AppContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/ExternalTool.h"
#include "zq/Files.h"
#include "zq/Log.h"
#include "zq/Task.h"
#include "zq/Workflow.h"
#include "zq/XmlTest.h"

namespace Zq {

// Null until Workbench::init sets them and null again once its destructor is through. The options
// may leave out the data paths, the tools or the scheduler, so a user of these has to allow for
// null, as PluginLoader::load does.
ZqDataPathRegistry *AppContext::dataPaths = nullptr;
ExternalToolRegistry *AppContext::tools = nullptr;
TaskScheduler *AppContext::scheduler = nullptr;
AppSettings *AppContext::settings = nullptr;
GTestFormatRegistry *AppContext::testFormats = nullptr;

Plugin::Plugin(const QString &name, const QString &description, bool isFree, PluginState state)
    : name(name), description(description), free(isFree), state(state) {}

Plugin::~Plugin() = default;

// ---- data paths ----

ZqDataPath::ZqDataPath(const QString &name, const QString &path, const QString &description, int options)
    : name(name), path(QDir::cleanPath(path)), description(description), options(options) {}

// Looks at the disk at each call, so an entry can become valid or stop being so after it was
// registered.
bool ZqDataPath::isValid() const { return !path.isEmpty() && QFileInfo(path).exists(); }

// An empty string stands for every kind of miss: the path is gone, the id is empty, or no suitable
// item has that name.
QString ZqDataPath::getPathByName(const QString &itemId) const {
    if (!isValid() || itemId.isEmpty()) {
        return QString();
    }
    // Here the path is itself the one item, known by its last part: /db/nt.fa answers to nt.fa and
    // to no other id.
    if (options & ItemIsPath) {
        return QFileInfo(path).fileName() == itemId ? path : QString();
    }
    // An id is a bare name directly in the folder. Separators and the dot names would let it reach
    // another folder, or the folder itself.
    if (itemId.contains('/') || itemId.contains('\\') || itemId == ".." || itemId == ".") {
        return QString();
    }
    QFileInfo fi(QDir(path), itemId);
    if (!fi.exists() || ((options & AddOnlyFolders) && !fi.isDir())) {
        return QString();
    }
    return fi.absoluteFilePath();
}

QStringList ZqDataPath::getDataItemsNames() const {
    if (!isValid()) {
        return {};
    }
    // The same naming as in getPathByName, so the name listed here finds the path there.
    if (options & ItemIsPath) {
        return {QFileInfo(path).fileName()};
    }
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

ZqDataPathRegistry::~ZqDataPathRegistry() { qDeleteAll(entries); }

// Takes ownership only when it returns true. After false, for a null or a name already in use, the
// object is still the caller's.
bool ZqDataPathRegistry::registerEntry(ZqDataPath *dp) {
    if (dp == nullptr || entries.contains(dp->getName())) {
        return false;
    }
    entries.insert(dp->getName(), dp);
    // The map sorts by name; this list keeps the order of registration for getAllEntries. The two
    // must change together, or that method would return null entries.
    order << dp->getName();
    return true;
}

void ZqDataPathRegistry::unregisterEntry(const QString &id) {
    // Pointers handed out for this entry dangle from here on. An unknown id takes a null from the
    // map, and deleting that does nothing.
    delete entries.take(id);
    order.removeAll(id);
}

ZqDataPath *ZqDataPathRegistry::getDataPathByName(const QString &id) const { return entries.value(id); }

QList<ZqDataPath *> ZqDataPathRegistry::getAllEntries() const {
    QList<ZqDataPath *> r;
    for (const QString &id : order) {
        r << entries.value(id);
    }
    return r;
}

// ---- settings ----

// The processors this process may run on (its CPU affinity, as set by taskset
// or a batch scheduler), not every processor of the machine: tools such as
// kraken refuse a thread count above what they may use.
int AppResourcePool::getIdealThreadCount() const {
    cpu_set_t set;
    // Fails when the kernel's mask does not fit cpu_set_t; Qt's count is then used alone. With 4
    // processors allowed on a machine of 16 the result is at most 4, and it is never below 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return qMax(1, qMin(CPU_COUNT(&set), QThread::idealThreadCount()));
    }
    return qMax(1, QThread::idealThreadCount());
}

// In MiB: 4194304 pages of 4096 bytes give 16384. When the system does not tell, 1024 is assumed.
int AppResourcePool::getTotalPhysicalMemory() const {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 1024;
    }
    // Widened before the multiplication, so that the byte count does not overflow where long has
    // 32 bits.
    return int((qint64(pages) * pageSize) / (1024 * 1024));
}

// TMPDIR when it names a folder, by a name kept byte for byte; else the
// system's folder, with why in note.
static QString systemTemporaryFolder(QString &note) {
    const QByteArray given = qgetenv("TMPDIR");
    if (given.isEmpty()) {
        return "/tmp";
    }
    struct stat st;
    QString why;
    // The folder is handled as a QString from here on, so a name that does not survive decoding
    // and encoding would later point to another path.
    if (QFile::encodeName(QFile::decodeName(given)) != given) {
        why = "its name is not valid in the locale's encoding";
    } else if (stat(given.constData(), &st) != 0) {
        why = QString::fromLocal8Bit(strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
        why = QString::fromLocal8Bit(strerror(ENOTDIR));
    } else {
        return QFile::decodeName(given);
    }
    note = QString("TMPDIR is \"%1\", which cannot be used (%2); the temporary folder is made in /tmp")
               .arg(QString::fromLocal8Bit(given), why);
    return "/tmp";
}

// The order of choice is the folder set in the settings, ZQ_TMP_DIR, TMPDIR, then /tmp. The note
// on an unusable TMPDIR is dropped here; getCurrentProcessTemporaryDirPath logs it once it makes
// the folder.
QString UserAppsSettings::getUserTemporaryDirPath() const {
    if (!tmpDir.isEmpty()) {
        return tmpDir;
    }
    const QString env = qEnvironmentVariable("ZQ_TMP_DIR");
    QString note;
    return env.isEmpty() ? systemTemporaryFolder(note) : env;
}

// Makes the private folder on the first call and returns the same one afterwards. The mutex is
// held throughout, so two threads cannot make two folders. An empty result means failure, with the
// text in getTemporaryDirError; processDir then stays empty and the next call tries again.
QString UserAppsSettings::getCurrentProcessTemporaryDirPath(const QString &subDir) const {
    QMutexLocker l(&tmpMutex);
    if (processDir.isEmpty()) {
        // A ZQ_TMP_DIR that does not exist yet is made; the private folder
        // itself is made with a name no one can take before us.
        const QString base = getUserTemporaryDirPath();
        // the variable that named the folder, for the messages
        QString variable, note;
        if (tmpDir.isEmpty()) {
            variable = qEnvironmentVariable("ZQ_TMP_DIR").isEmpty() ? QString("TMPDIR") : QString("ZQ_TMP_DIR");
        }
        // TMPDIR is blamed only if it was really used. When it is unset or unusable the result is
        // /tmp, which differs from its value, and this call also fills note. With ZQ_TMP_DIR set
        // the call is skipped, so no warning about TMPDIR appears.
        if (variable == "TMPDIR" && systemTemporaryFolder(note) != qEnvironmentVariable("TMPDIR")) {
            variable.clear();
        }
        if (!note.isEmpty()) {
            coreLog.warning(note);
        }
        QDir().mkpath(base);
        QByteArray name = QFile::encodeName(base + "/zq_XXXXXX");
        // Replaces the X's in name's own buffer, so name holds the real path afterwards. The
        // folder is made with mode 0700.
        if (mkdtemp(name.data()) == nullptr) {
            tmpError = QString("Can not create a temporary folder in %1%2: %3")
                           .arg(base, variable.isEmpty() ? QString() : " (" + variable + ")", QString::fromLocal8Bit(strerror(errno)));
            coreLog.error(tmpError);
            return QString();
        }
        processDir = QFile::decodeName(name);
        tmpError.clear();
        // Removed by the watcher too when the process dies without removing it (SIGKILL).
        ToolGroupWatcher::removeFolderAtEnd(processDir);
    }
    // The subfolder is only named, not made.
    return subDir.isEmpty() ? processDir : processDir + "/" + subDir;
}

QString UserAppsSettings::getTemporaryDirError() const {
    QMutexLocker l(&tmpMutex);
    return tmpError;
}

// Takes the first free number: with tmp_0 and tmp_1 present, an empty prefix gives tmp_2. Trying
// mkdir instead of testing for the name first means that two threads, or a tool working in the
// folder, cannot end up with the same one.
QString UserAppsSettings::createCurrentProcessTemporarySubDir(ZqOpStatus &os, const QString &prefix) const {
    const QString base = getCurrentProcessTemporaryDirPath();
    if (base.isEmpty()) {
        os.setError(getTemporaryDirError());
        return QString();
    }
    for (int i = 0;; ++i) {
        const QString p = base + "/" + (prefix.isEmpty() ? QString("tmp") : prefix) + "_" + QString::number(i);
        if (mkdir(QFile::encodeName(p).constData(), 0700) == 0) {
            return p;
        }
        // Only a taken name is worth another number. Any other error would come back for each
        // number and the loop would not end.
        if (errno != EEXIST) {
            os.setError(QString("Can not create folder: %1 (%2)").arg(p, QString::fromLocal8Bit(strerror(errno))));
            return QString();
        }
    }
}

QString UserAppsSettings::getFileStorageDir() const {
    if (!storageDir.isEmpty()) {
        return storageDir;
    }
    // Without a folder set for it, the storage lies in the process's temporary folder and is
    // removed with it. Asking for the path may therefore make that folder.
    const QString dir = getCurrentProcessTemporaryDirPath();
    return dir.isEmpty() ? QString() : dir + "/file_storage";
}

void UserAppsSettings::removeCurrentProcessTemporaryDir() {
    QMutexLocker l(&tmpMutex);
    if (!processDir.isEmpty()) {
        // The watcher forgets the folder only once it is gone; after a failure it still has it to
        // remove.
        if (FileAndDirectoryUtils::removeOwnFolder(processDir)) {
            ToolGroupWatcher::forgetFolder(processDir);
        } else {
            coreLog.error(QString("Can not remove the temporary folder %1").arg(processDir));
        }
    }
    // Cleared in either case, so a later request makes a new folder.
    processDir.clear();
}

QString AppFileStorage::getStorageDir() const {
    AppSettings *s = AppContext::getAppSettings();
    return s ? s->getUserAppsSettings()->getFileStorageDir() : QString();
}

QString AppSettings::getDataDir() const {
    QMutexLocker l(&mutex);
    if (!dataDir.isEmpty()) {
        return dataDir;
    }
    QString env = qEnvironmentVariable("ZQ_DATA_DIR");
    return env.isEmpty() ? QDir::currentPath() + "/data" : env;
}

// Stores an absolute path, so a later change of the working folder does not move the data.
// foundByName records that nobody named the folder, which is what foundDataDirRefusal goes by.
void AppSettings::setDataDir(const QString &d, bool foundByName) {
    {
        QMutexLocker l(&mutex);
        dataDir = QFileInfo(d).absoluteFilePath();
        dataDirFoundByName = foundByName;
    }
    // Outside the block above because getDataDir locks the same mutex. Qt's file classes now find
    // "data:" names in this folder too, as resolveDataPath does.
    QDir::setSearchPaths("data", {getDataDir()});
}

bool AppSettings::isDataDirFoundByName() const {
    QMutexLocker l(&mutex);
    return dataDirFoundByName;
}

namespace {

// What of path, or below it, belongs to a user not allowed: a link, where it
// leads, a folder or a file; empty when all is the allowed users'. A link
// is followed into its folder only at the top: below, the user's own link
// names its target, which is checked but not walked. Names are kept as bytes.
QString foreignPart(const QByteArray &path, const std::function<bool(uid_t)> &allowed, bool top, QSet<QPair<dev_t, ino_t>> &walked) {
    const QString shown = QFile::decodeName(path);
    struct stat st;
    if (lstat(path.constData(), &st) != 0) {
        return QString();
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        if (!allowed(st.st_uid)) {
            return QString("%1 is a symbolic link of another user (%2)").arg(shown, userName(st.st_uid));
        }
        // Overwrites st with what the link leads to, so the owner, the kind and the inode used
        // below are the target's.
        if (stat(path.constData(), &st) != 0) {
            return QString();  // leads nowhere: nothing is read there
        }
        if (!allowed(st.st_uid)) {
            return QString("%1 leads to %2 of another user (%3)").arg(shown, S_ISDIR(st.st_mode) ? "a folder" : "a file", userName(st.st_uid));
        }
    } else if (!allowed(st.st_uid)) {
        return QString("%1 is %2 of another user (%3)").arg(shown, S_ISDIR(st.st_mode) ? "a folder" : "a file", userName(st.st_uid));
    }
    // The device and inode identify a folder whatever path led to it, so one that is reached twice
    // is walked once and a loop comes to an end.
    if (!S_ISDIR(st.st_mode) || (link && !top) || walked.contains(qMakePair(st.st_dev, st.st_ino))) {
        return QString();
    }
    walked.insert(qMakePair(st.st_dev, st.st_ino));
    DIR *dir = opendir(path.constData());
    if (dir == nullptr) {
        return QString();  // what cannot be listed cannot be read either
    }
    // The names are collected and the folder closed before going deeper, so a deep tree does not
    // hold one open descriptor per level.
    QList<QByteArray> names;
    while (const struct dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names << QByteArray(e->d_name);
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the same tree report the same part each time.
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names) {
        const QString found = foreignPart(path + "/" + name, allowed, false, walked);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return QString();
}

}  // namespace

// Empty means the folder may be read. A folder that was named by option or variable is not
// examined at all.
QString AppSettings::foundDataDirRefusal(uid_t inputOwner) const {
    if (!isDataDirFoundByName()) {
        return QString();
    }
    // Allowed are the effective user, root and the owner of the input; the first part of anyone
    // else ends the walk.
    const uid_t self = geteuid();
    QSet<QPair<dev_t, ino_t>> walked;
    const QString dir = getDataDir();
    const QString found =
        foreignPart(QFile::encodeName(dir), [&](uid_t uid) { return uid == self || uid == 0 || uid == inputOwner; }, true, walked);
    if (found.isEmpty()) {
        return QString();
    }
    // Both values go into one arg call: %1 is filled in twice, and a percent sign in the folder's
    // name is not taken for a place marker.
    return QString("The data folder %1, found in the working folder, is not read: %2. Naming it (--data-dir %1) uses it.").arg(dir, found);
}

QString AppSettings::resolveDataPath(const QString &path) const {
    if (!path.startsWith("data:")) {
        return path;
    }
    // Drops the 5 characters of "data:", so data:hg/a.fa in /srv/data becomes /srv/data/hg/a.fa.
    return getDataDir() + "/" + path.mid(5);
}

QVariant AppSettings::getValue(const QString &key, const QVariant &def) const {
    QMutexLocker l(&mutex);
    return values.value(key, def);
}

void AppSettings::setValue(const QString &key, const QVariant &v) {
    QMutexLocker l(&mutex);
    values[key] = v;
}

// ---- counters ----

namespace {
// The mutex and both maps are static inside functions, so they exist from first use. A counter
// that is itself a static of another source file can thus register before main, whatever the order
// of initialization.
QMutex &counterMutex() {
    static QMutex m;
    return m;
}
QMap<QString, GReportableCounter *> &counters() {
    static QMap<QString, GReportableCounter *> c;
    return c;
}
QMap<QString, qint64> &timeCounters() {
    static QMap<QString, qint64> c;
    return c;
}
}  // namespace

GReportableCounter::GReportableCounter(const QString &name, const QString &, double) : name(name) {
    QMutexLocker l(&counterMutex());
    // The map holds a bare pointer and does not own the counter. A second counter of the same name
    // takes the place of the first in valueOf.
    counters()[name] = this;
}

qint64 GReportableCounter::valueOf(const QString &name) {
    QMutexLocker l(&counterMutex());
    GReportableCounter *c = counters().value(name);
    return c ? c->totalCount : 0;
}

// A new name starts at 0, so adding 300 and then 200 under it gives 500.
void GTimeCounter::add(const QString &name, qint64 usecs) {
    QMutexLocker l(&counterMutex());
    timeCounters()[name] += usecs;
}

qint64 GTimeCounter::valueOf(const QString &name) {
    QMutexLocker l(&counterMutex());
    return timeCounters().value(name);
}

// ---- plug-in loader ----

PluginLoader::~PluginLoader() { unloadAll(); }

// Returns null with errorText set on failure. The plug-in returned belongs to the loader, so the
// caller must not delete it.
Plugin *PluginLoader::load(const QString &libraryPath, QString &errorText) {
    auto *lib = new QLibrary(libraryPath);
    if (!lib->load()) {
        errorText = QString("Cannot load plugin library %1: %2").arg(libraryPath, lib->errorString());
        delete lib;
        return nullptr;
    }
    auto init = reinterpret_cast<PluginInitFunc>(lib->resolve("corvane_plugin_init"));
    if (init == nullptr) {
        errorText = QString("Plugin library %1 has no entry corvane_plugin_init").arg(libraryPath);
        lib->unload();
        delete lib;
        return nullptr;
    }
    Plugin *p = init();
    if (p == nullptr) {
        // The init function has already run and may have left pointers into the library behind, so
        // unlike the failures above this one keeps it loaded.
        errorText = QString("Plugin library %1 returned no plugin").arg(libraryPath);
        libraries << lib;
        return nullptr;
    }
    coreLog.details(QString("Plugin loaded: %1").arg(p->getName()));
    plugins << p;
    libraries << lib;
    // Comes after init, so that tools the plug-in registered there are covered as well.
    if (AppContext::getExternalToolRegistry() != nullptr) {
        AppContext::getExternalToolRegistry()->setMissingToolPaths();
    }
    return p;
}

// Deletes the plug-ins last first, so one that builds on an earlier one goes before it. Their code
// lies in the libraries, which is why those come second. Both lists end up empty, so the second
// call, from the loader's own destructor, does nothing.
void PluginLoader::unloadAll() {
    while (!plugins.isEmpty()) {
        delete plugins.takeLast();
    }
    // Libraries stay mapped: their statics may still be referenced by registries.
    qDeleteAll(libraries);
    libraries.clear();
}

// ---- workbench ----

Workbench::Workbench() { init(Options()); }

Workbench::Workbench(const Options &o) { init(o); }

// The settings are published before all else, so that whatever is built after them can ask
// AppContext for them.
void Workbench::init(const Options &o) {
    auto *settings = new AppSettings();
    AppContext::setAppSettings(settings);
    // Without an option, getDataDir falls back on ZQ_DATA_DIR and then on data in the working
    // folder. The second argument is true only for that last case.
    settings->setDataDir(o.dataDir.isEmpty() ? settings->getDataDir() : o.dataDir,
                         o.dataDir.isEmpty() && qEnvironmentVariable("ZQ_DATA_DIR").isEmpty());
    if (o.withDataPaths) {
        AppContext::setDataPathRegistry(new ZqDataPathRegistry());
    }
    if (o.withTools) {
        auto *tools = new ExternalToolRegistry();
        // Runs before the registry is published: code called from here does not yet find it
        // through AppContext.
        tools->registerWorkbenchTools();
        AppContext::setExternalToolRegistry(tools);
    }
    if (o.withScheduler) {
        auto *s = new TaskScheduler();
        s->setSynchronous(o.synchronousTasks);
        AppContext::setTaskScheduler(s);
    }
    AppContext::setTestFormatRegistry(new GTestFormatRegistry());
    Workflow::WorkflowEnv::init();
}

// The reverse of init in the main, and the order matters. Running tasks may use any of the
// services, so they are waited for first; plug-ins go while the registries they may have entered
// still exist. Services that the options left out are null, and deleting null does nothing.
Workbench::~Workbench() {
    if (AppContext::getTaskScheduler()) {
        AppContext::getTaskScheduler()->waitAll();
    }
    loader.unloadAll();
    Workflow::WorkflowEnv::shutdown();
    delete AppContext::getTaskScheduler();
    AppContext::setTaskScheduler(nullptr);
    delete AppContext::getTestFormatRegistry();
    AppContext::setTestFormatRegistry(nullptr);
    delete AppContext::getExternalToolRegistry();
    AppContext::setExternalToolRegistry(nullptr);
    delete AppContext::getDataPathRegistry();
    AppContext::setDataPathRegistry(nullptr);
    if (AppSettings *settings = AppContext::getAppSettings()) {
        // the folders tasks made for this process go with it
        settings->getUserAppsSettings()->removeCurrentProcessTemporaryDir();
    }
    delete AppContext::getAppSettings();
    AppContext::setAppSettings(nullptr);
}

}  // namespace Zq
