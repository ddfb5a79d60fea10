// zqrun: loads plug-in libraries, lists what they registered or runs a
// workflow file headless and prints the monitor's files and notifications.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "zq/AppContext.h"
#include "zq/ExternalTool.h"
#include "zq/Log.h"
#include "zq/Workflow.h"
#include "zq/WorkflowRunner.h"

using namespace Zq;

static void usage() {
    fprintf(stderr,
            "usage: zqrun [--plugin LIB]... [--data-dir DIR] [--work-dir DIR] [--log-level LEVEL] (--list | WORKFLOW)\n");
}

// The first SIGINT or SIGTERM stops the workflow: running tasks are cancelled,
// their programs ended and partial outputs removed, and zqrun then ends by
// that signal. The handler is reset, so a second signal ends zqrun at once.
static volatile sig_atomic_t stopSignal = 0;

static void onStopSignal(int sig) {
    stopSignal = sig;
    TaskScheduler::requestStop();
}

static void catchStopSignals() {
    for (int sig : {SIGINT, SIGTERM}) {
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

int main(int argc, char **argv) {
    catchStopSignals();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList plugins;
    QString dataDir, workDir = QDir::currentPath(), workflow;
    bool list = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString &v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        QString v;
        if (a == "--plugin" && next(v)) {
            plugins << v;
        } else if (a == "--data-dir" && next(dataDir)) {
        } else if (a == "--work-dir" && next(workDir)) {
        } else if (a == "--log-level" && next(v) && QStringList({"trace", "details", "info", "error"}).contains(v.toLower())) {
            qputenv("ZQ_LOG_LEVEL", v.toLatin1());
        } else if (a == "--list") {
            list = true;
        } else if (!a.startsWith("--") && workflow.isEmpty()) {
            workflow = a;
        } else {
            usage();
            return 2;
        }
    }
    if (!list && workflow.isEmpty()) {
        usage();
        return 2;
    }
    int listener = LogServer::addListener([](const LogMessage &m) {
        if (m.level >= LogServer::minLevel()) {
            static const char *names[] = {"TRACE", "DETAILS", "INFO", "ERROR"};
            fprintf(stderr, "[%s] [%s] %s\n", names[m.level], m.category.toUtf8().constData(), m.text.toUtf8().constData());
        }
    });
    int rc = 0;
    {
        Workbench::Options o;
        o.dataDir = dataDir;
        Workbench wb(o);
        registerStandardElements();
        for (const QString &p : plugins) {
            QString err;
            if (wb.getPluginLoader().load(p, err) == nullptr) {
                fprintf(stderr, "%s\n", err.toUtf8().constData());
                rc = 1;
            }
        }
        AppContext::getTaskScheduler()->waitAll();
        QTextStream out(stdout);
        if (rc == 0 && list) {
            for (Plugin *p : wb.getPluginLoader().getPlugins()) {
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
                }
            }
        } else if (rc == 0) {
            WorkflowRunner runner(workDir);
            QString err;
            if (!QFileInfo(workDir).isDir()) {
                fprintf(stderr, "Cannot create working folder %s\n", workDir.toUtf8().constData());
                rc = 2;
            } else if (!runner.loadFile(workflow, err)) {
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
        out.flush();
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
