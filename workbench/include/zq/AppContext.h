// Application context: the process-wide registries a plug-in reaches
// (data paths, external tools, scheduler, settings, test formats) and the
// plug-in object with its loader. Workbench owns all of them.
#pragma once
#include <sys/types.h>
#include <QHash>
#include <QLibrary>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Zq {

class ExternalToolRegistry;
class TaskScheduler;
class GTestFormatRegistry;
class Task;
class ZqOpStatus;

enum PluginState { PluginState_Loaded = 0, PluginState_FailedToLoad = 1 };

class Plugin : public QObject {
    Q_OBJECT
public:
    Plugin(const QString &name, const QString &description, bool isFree = true, PluginState state = PluginState_Loaded);
    ~Plugin() override;
    const QString &getName() const { return name; }
    const QString &getDescription() const { return description; }
    bool isFree() const { return free; }
    PluginState getState() const { return state; }

private:
    QString name;
    QString description;
    bool free;
    PluginState state;
};

using PluginInitFunc = Plugin *(*)();

// A data folder registered under an id. Options: DataPath_Option_ItemIsPath
// (the item id names the folder itself) and DataPath_Option_Folders.
class ZqDataPath {
public:
    enum Option { NoOption = 0, AddOnlyFolders = 1, ItemIsPath = 8 };
    ZqDataPath(const QString &name, const QString &path, const QString &description = QString(), int options = NoOption);
    const QString &getName() const { return name; }
    const QString &getPath() const { return path; }
    const QString &getDescription() const { return description; }
    int getOptions() const { return options; }
    bool isValid() const;
    // Full path of the item with that id, or empty when the folder does not hold it.
    QString getPathByName(const QString &itemId) const;
    QStringList getDataItemsNames() const;

private:
    QString name, path, description;
    int options;
};

class ZqDataPathRegistry {
public:
    ~ZqDataPathRegistry();
    // False (caller keeps ownership) when the id is taken or the object is null.
    bool registerEntry(ZqDataPath *dp);
    void unregisterEntry(const QString &id);
    ZqDataPath *getDataPathByName(const QString &id) const;
    QList<ZqDataPath *> getAllEntries() const;
    QStringList getIds() const { return order; }

private:
    QMap<QString, ZqDataPath *> entries;
    QStringList order;
};

class AppResourcePool {
public:
    int getIdealThreadCount() const;
    int getMaxThreadCount() const { return getIdealThreadCount(); }
    int getTotalPhysicalMemory() const;  // megabytes
    int getMaxMemorySizeInMB() const { return getTotalPhysicalMemory(); }
};

// Temporary folders. The user temporary folder is the one set, else
// ZQ_TMP_DIR, else the system's ($TMPDIR or /tmp); it is shared, so the
// process makes a private folder of its own in it (mkdtemp "zq_XXXXXX",
// mode 0700) on first use, and removes only that folder, following no link.
class UserAppsSettings {
public:
    QString getUserTemporaryDirPath() const;
    // The process's private folder (or subDir in it), made on first use;
    // empty when it cannot be made (getTemporaryDirError tells why).
    QString getCurrentProcessTemporaryDirPath(const QString &subDir = QString()) const;
    QString getTemporaryDirError() const;
    // A new folder "<prefix>_N" in the private folder; the error goes into os.
    QString createCurrentProcessTemporarySubDir(ZqOpStatus &os, const QString &prefix = QString()) const;
    // The folder set, else "file_storage" in the private folder (empty when that cannot be made).
    QString getFileStorageDir() const;
    // A private folder made already stays where it is.
    void setUserTemporaryDirPath(const QString &p) { tmpDir = p; }
    void setFileStorageDir(const QString &p) { storageDir = p; }
    // Removes the private folder, if this process made one.
    void removeCurrentProcessTemporaryDir();

private:
    QString tmpDir, storageDir;
    mutable QMutex tmpMutex;
    mutable QString processDir, tmpError;
};

class AppFileStorage {
public:
    // The file storage folder of the application settings; empty without them.
    QString getStorageDir() const;
};

class AppSettings {
public:
    AppResourcePool *getAppResourcePool() { return &pool; }
    UserAppsSettings *getUserAppsSettings() { return &user; }
    AppFileStorage *getAppFileStorage() { return &storage; }
    // Root of the "data:" search path (ZQ_DATA_DIR, else ./data).
    QString getDataDir() const;
    // foundByName: the folder was neither given nor set in ZQ_DATA_DIR but
    // found as ./data of the working folder.
    void setDataDir(const QString &d, bool foundByName = false);
    bool isDataDirFoundByName() const;
    // Why the data folder found by name may not be read, or empty (also when
    // it was given, or is missing): it, a link at its name, or anything in
    // it, belongs to a user other than this one, root and inputOwner.
    QString foundDataDirRefusal(uid_t inputOwner) const;
    // A path that starts with "data:" resolved under the data folder; others unchanged.
    QString resolveDataPath(const QString &path) const;
    QVariant getValue(const QString &key, const QVariant &def = QVariant()) const;
    void setValue(const QString &key, const QVariant &v);

private:
    AppResourcePool pool;
    UserAppsSettings user;
    AppFileStorage storage;
    QString dataDir;
    bool dataDirFoundByName = false;
    QHash<QString, QVariant> values;
    mutable QMutex mutex;
};

class MainWindow;

class AppContext {
public:
    static ZqDataPathRegistry *getDataPathRegistry() { return dataPaths; }
    static ExternalToolRegistry *getExternalToolRegistry() { return tools; }
    static TaskScheduler *getTaskScheduler() { return scheduler; }
    static AppSettings *getAppSettings() { return settings; }
    static AppFileStorage *getAppFileStorage() { return settings ? settings->getAppFileStorage() : nullptr; }
    static GTestFormatRegistry *getTestFormatRegistry() { return testFormats; }
    static MainWindow *getMainWindow() { return nullptr; }
    static bool isGUIMode() { return false; }

    static void setDataPathRegistry(ZqDataPathRegistry *r) { dataPaths = r; }
    static void setExternalToolRegistry(ExternalToolRegistry *r) { tools = r; }
    static void setTaskScheduler(TaskScheduler *s) { scheduler = s; }
    static void setAppSettings(AppSettings *s) { settings = s; }
    static void setTestFormatRegistry(GTestFormatRegistry *r) { testFormats = r; }

private:
    static ZqDataPathRegistry *dataPaths;
    static ExternalToolRegistry *tools;
    static TaskScheduler *scheduler;
    static AppSettings *settings;
    static GTestFormatRegistry *testFormats;
};

// Usage counter; one per name in the process.
class GReportableCounter {
public:
    GReportableCounter(const QString &name, const QString &description, double weight = 1);
    void increment() { ++totalCount; }
    qint64 totalCount = 0;
    const QString name;
    static qint64 valueOf(const QString &name);
};

// Accumulated time (microseconds) per name.
class GTimeCounter {
public:
    static void add(const QString &name, qint64 usecs);
    static qint64 valueOf(const QString &name);
};

// Shared user texts.
class L10N {
public:
    static QString errorOpeningFileRead(const QString &url) { return QString("Error opening file for reading: '%1'").arg(url); }
    static QString errorOpeningFileWrite(const QString &url) { return QString("Error opening file for writing: '%1'").arg(url); }
    static QString nullPointerError(const QString &name) { return QString("Internal error! The object unexpectedly does not exist: ") + name; }
    static QString required() { return QObject::tr("Required"); }
    static QString badArgument(const QString &name) { return QString("Internal error, bad argument: %1").arg(name); }
};

// Loads plug-in libraries through QLibrary and their exported corvane_plugin_init.
class PluginLoader {
public:
    ~PluginLoader();
    // Returns the plug-in or null with the error in errorText. After a plug-in
    // is made, tools without a path get one (ExternalToolRegistry::setMissingToolPaths).
    Plugin *load(const QString &libraryPath, QString &errorText);
    QList<Plugin *> getPlugins() const { return plugins; }
    // Deletes the plug-in objects, newest first.
    void unloadAll();

private:
    QList<Plugin *> plugins;
    QList<QLibrary *> libraries;
};

// The whole stand-in: builds every registry, sets them into AppContext and
// tears them down again (plug-ins first).
class Workbench {
public:
    struct Options {
        QString dataDir;
        bool synchronousTasks = false;
        bool withScheduler = true;
        bool withDataPaths = true;
        bool withTools = true;
    };
    explicit Workbench(const Options &o);
    Workbench();
    ~Workbench();
    PluginLoader &getPluginLoader() { return loader; }

private:
    void init(const Options &o);
    PluginLoader loader;
};

}  // namespace Zq
