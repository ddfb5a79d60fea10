// zqrun: loads plug-in libraries, lists what they registered or runs a
// workflow file headless and prints the monitor's files and notifications.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Log.h"
#include "zq/Workflow.h"
#include "zq/WorkflowRunner.h"

using namespace Zq;

static void usage() {
    fprintf(stderr,
            "usage: zqrun [--plugin LIB]... [--data-dir DIR] [--work-dir DIR] [--log-level LEVEL] (--list | WORKFLOW)\n"
            "Without --plugin, every plug-in of the suite found in the plug-in folder is loaded.\n");
}

static QDir pluginFolder() { return QDir(QCoreApplication::applicationDirPath() + "/" + ZQ_PLUGIN_DIR_FROM_BIN); }

// A plug-in given by name rather than path ("taxasort", "libtaxasort.so") is
// looked up in the plug-in folder beside the program's own folder, which is
// the library folder of the build and of an install alike.
static QString findPlugin(const QString &plugin) {
    if (plugin.contains('/')) {
        return plugin;
    }
    const QDir folder = pluginFolder();
    for (const QString &name : {plugin, "lib" + plugin + ".so"}) {
        const QFileInfo candidate(folder, name);
        if (candidate.isFile()) {
            return candidate.absoluteFilePath();
        }
    }
    return plugin;
}

// The suite's plug-ins found in the plug-in folder, the core plug-in first
// (the others use the types it registers). Other libraries of that folder
// (with an install prefix such as /usr/local, every library there) are
// never loaded.
static QStringList allPlugins() {
    QStringList found;
    for (const QString &name : QString(ZQ_SUITE_PLUGINS).split(',', Qt::SkipEmptyParts)) {
        const QFileInfo library(pluginFolder(), "lib" + name + ".so");
        if (library.isFile()) {
            found << library.absoluteFilePath();
        }
    }
    return found;
}

// Without --data-dir (or ZQ_DATA_DIR) the data folder is ./data of the working
// folder: read only when all of it is this user's, root's or the workflow
// file owner's; the log names it. Before the plug-ins, which read it when
// loaded.
static bool dataFolderFoundByNameMayBeRead(const QString &workflow) {
    AppSettings *settings = AppContext::getAppSettings();
    struct stat st;
    const uid_t owner = !workflow.isEmpty() && stat(QFile::encodeName(workflow).constData(), &st) == 0 ? st.st_uid : geteuid();
    const QString refusal = settings->foundDataDirRefusal(owner);
    if (!refusal.isEmpty()) {
        fprintf(stderr, "%s\n", refusal.toUtf8().constData());
        return false;
    }
    if (settings->isDataDirFoundByName() && QFileInfo(settings->getDataDir()).isDir()) {
        coreLog.info(QString("Reading the data folder found in the working folder: %1").arg(settings->getDataDir()));
    }
    return true;
}

// The default value of an attribute as text: a list of datasets as its URLs joined by ';'.
static QString defaultText(const Attribute *a) {
    const QVariant &v = a->getDefaultPureValue();
    if (v.userType() == qMetaTypeId<QList<Dataset>>()) {
        QStringList urls;
        for (const Dataset &d : v.value<QList<Dataset>>()) {
            urls << d.getUrls();
        }
        return urls.join(';');
    }
    return v.toString();
}

// --list: plug-ins, data paths, tools, then every element with its ports
// (slots and their types) and attributes (type and default).
static void printListing(QTextStream &out, const PluginLoader &loader) {
    for (Plugin *p : loader.getPlugins()) {
        out << "plugin\t" << p->getName() << "\n";
    }
    for (ZqDataPath *dp : AppContext::getDataPathRegistry()->getAllEntries()) {
        out << "data-path\t" << dp->getName() << "\t" << dp->getPath() << "\t" << (dp->isValid() ? "valid" : "missing") << "\n";
    }
    for (ExternalTool *t : AppContext::getExternalToolRegistry()->getAllEntries()) {
        out << "tool\t" << t->getId() << "\t" << t->getName() << "\t" << t->getPath() << "\n";
    }
    const auto &groups = Workflow::WorkflowEnv::getProtoRegistry()->getProtos();
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        for (Workflow::ActorPrototype *p : it.value()) {
            out << "element\t" << it.key().getId() << "\t" << p->getId() << "\t" << p->getDisplayName() << "\n";
            for (const Workflow::PortDescriptor *port : p->getPortDesciptors()) {
                QStringList slotList;
                for (const Descriptor &slot : port->getType()->getAllDescriptors()) {
                    const DataTypePtr type = port->getType()->getDatatypeByDescriptor(slot);
                    slotList << slot.getId() + ":" + (type ? type->getId() : QString());
                }
                out << "port\t" << p->getId() << "\t" << port->getId() << "\t" << (port->isInput() ? "input" : "output") << "\t"
                    << slotList.join(',') << "\n";
            }
            for (const Attribute *a : p->getAttributes()) {
                out << "attribute\t" << p->getId() << "\t" << a->getId() << "\t" << a->getAttributeType()->getId() << "\t"
                    << defaultText(a) << "\n";
                const QString note = attributeNote(p->getId(), a->getId());
                if (!note.isEmpty()) {
                    out << "note\t" << p->getId() << "\t" << a->getId() << "\t" << note << "\n";
                }
            }
        }
    }
}

// The first SIGINT, SIGTERM or SIGHUP (a closed terminal or ssh session)
// stops the workflow: running tasks are cancelled, their programs ended and
// partial outputs removed, and zqrun then ends by that signal. The handler
// is reset, so a second signal ends zqrun at once.
static volatile sig_atomic_t stopSignal = 0;

static void onStopSignal(int sig) {
    stopSignal = sig;
    TaskScheduler::requestStop();
}

static void catchStopSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started zqrun stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

// Standard output is the run's result: a failed write of it fails the run.
static bool flushOutput(QTextStream &out) {
    out.flush();
    if (out.status() != QTextStream::Ok || fflush(stdout) != 0 || ferror(stdout)) {
        fputs("Error writing standard output\n", stderr);
        return false;
    }
    return true;
}

// Descriptors 0-2 that zqrun was started without are opened on /dev/null
// before anything else is opened, so that no file, pipe or socket of its own
// takes their number (its output and log lines would go there). Output and
// error are opened for reading only: a write to them fails, as on a closed
// one. False when /dev/null cannot be opened.
static bool holdStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int held = open("/dev/null", O_RDONLY);
        if (held != fd) {
            if (held >= 0) {
                close(held);
            }
            return false;
        }
    }
    return true;
}

// A name from the command line as Qt holds it; a name whose bytes do not
// come back the same from the locale's encoding would be used as another
// name, and is refused (false, with the message in error).
static bool commandLineName(const char *given, const QString &what, QString &name, QString &error) {
    const QByteArray bytes(given);
    name = QFile::decodeName(bytes);
    if (bytes.isEmpty()) {
        error = QString("zqrun: %1 is empty; give a name").arg(what);
        return false;
    }
    if (QFile::encodeName(name) != bytes) {
        QString shown;
        for (const char c : bytes) {
            const uchar u = uchar(c);
            shown += u >= 0x20 && u < 0x7f ? QString(QChar(c)) : QString("\\x%1").arg(u, 2, 16, QChar('0'));
        }
        error = QString("zqrun: %1 \"%2\" holds bytes that are not valid in the locale's encoding (%3); give a name that is")
                    .arg(what, shown, QString::fromLatin1(QTextCodec::codecForLocale()->name()));
        return false;
    }
    return true;
}

int main(int argc, char **argv) {
    if (!holdStandardDescriptors()) {
        return 1;
    }
    // Before any thread: the tools' process groups are ended, and the
    // private temporary folder removed, with zqrun, however it ends.
    ToolGroupWatcher::start();
    // A write past a file-size limit fails and is reported instead of ending zqrun.
    FileSizeSignal::ignore();
    catchStopSignals();
    QCoreApplication app(argc, argv);
    QStringList plugins;
    QString dataDir, workDir, workflow, error;
    bool list = false, named = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // the name after an option, or the workflow file's
        auto name = [&](const QString &what, QString &v) {
            if (what.startsWith("--") && ++i >= argc) {
                return false;
            }
            if (!commandLineName(argv[i], what, v, error)) {
                fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
                exit(2);
            }
            return true;
        };
        QString v;
        if (a == "--plugin" && name(a, v)) {
            plugins << findPlugin(v);
        } else if (a == "--data-dir" && name(a, dataDir)) {
        } else if (a == "--work-dir" && name(a, workDir)) {
        } else if (a == "--log-level" && i + 1 < argc &&
                   QStringList({"trace", "details", "info", "warning", "error"}).contains(QString(argv[i + 1]).toLower())) {
            qputenv("ZQ_LOG_LEVEL", argv[++i]);
        } else if (a == "--list") {
            list = true;
        } else if (!a.startsWith("--") && !named && name("the workflow file name", workflow)) {
            named = true;
        } else {
            usage();
            return 2;
        }
    }
    if (!list && !named) {
        usage();
        return 2;
    }
    // Without --work-dir, the current folder (which may have been removed).
    if (!list && workDir.isEmpty()) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) {
            fprintf(stderr, "zqrun: Cannot use the current folder as the working folder: %s; give --work-dir\n", strerror(errno));
            return 2;
        }
        if (!commandLineName(here, "the current folder", workDir, error)) {
            fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 2;
        }
    }
    if (plugins.isEmpty()) {
        plugins = allPlugins();
    }
    int listener = LogServer::addListener([](const LogMessage &m) {
        if (m.level >= LogServer::minLevel()) {
            fprintf(stderr, "[%s] [%s] %s\n", logLevelName(m.level), m.category.toUtf8().constData(), m.text.toUtf8().constData());
        }
    });
    int rc = 0;
    {
        Workbench::Options o;
        o.dataDir = dataDir;
        Workbench wb(o);
        registerStandardElements();
        if (!dataFolderFoundByNameMayBeRead(workflow)) {
            rc = 1;
        }
        for (const QString &p : rc == 0 ? plugins : QStringList()) {
            QString err;
            if (wb.getPluginLoader().load(p, err) == nullptr) {
                fprintf(stderr, "%s\n", err.toUtf8().constData());
                rc = 1;
            }
        }
        AppContext::getTaskScheduler()->waitAll();
        QTextStream out(stdout);
        if (rc == 0 && list) {
            printListing(out, wb.getPluginLoader());
        } else if (rc == 0) {
            WorkflowRunner runner(workDir);
            QString err;
            // made before the run, so that no task finds it missing
            UserAppsSettings *tmp = AppContext::getAppSettings()->getUserAppsSettings();
            if (!runner.loadFile(workflow, err)) {
                fprintf(stderr, "%s\n", err.toUtf8().constData());
                rc = 2;
            } else if (tmp->getCurrentProcessTemporaryDirPath().isEmpty()) {
                rc = 1;  // the log has the reason
            } else if (!runner.makeWorkingDir(err)) {
                fprintf(stderr, "%s\n", err.toUtf8().constData());
                rc = 2;
            } else {
                bool ok = runner.run();
                out << runner.summary();
                out.flush();
                if (!ok) {
                    for (const QString &e : runner.getErrors()) {
                        fprintf(stderr, "workflow failed: %s\n", e.toUtf8().constData());
                    }
                    rc = 1;
                }
            }
        }
        if (!flushOutput(out)) {
            rc = 1;
        }
    }
    LogServer::removeListener(listener);
    if (stopSignal != 0) {
        const int sig = stopSignal;
        fprintf(stderr, "zqrun: stopped by signal %d (%s)\n", sig, strsignal(sig));
        fflush(stderr);
        signal(sig, SIG_DFL);
        raise(sig);
    }
    return rc;
}
