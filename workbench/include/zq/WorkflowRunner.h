// Headless workflow runner: builds a workflow from the small text format of
// workbench/README.md, validates it, runs every worker to its end and keeps
// the monitor's output files and notifications.
#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

#include "zq/Workflow.h"

namespace Zq {

class WorkflowRunner {
public:
    explicit WorkflowRunner(const QString &workingDir);
    ~WorkflowRunner();
    // Parses a workflow text; false with the error message on bad input.
    bool load(const QString &text, QString &error);
    bool loadFile(const QString &path, QString &error);
    // Makes the working folder and the parents it lacks; false with the
    // message when it cannot. run() makes it when this was not called.
    bool makeWorkingDir(QString &error);
    // Validates and runs; false when validation or a task fails. A run that
    // fails or is stopped removes the files and folders it made
    // (RunOutputs), and the working folder when it made it and it is empty.
    bool run();
    Workflow::WorkflowMonitor *getMonitor() { return context->getMonitor(); }
    Workflow::WorkflowContext *getContext() { return context.get(); }
    Workflow::Actor *getActor(const QString &id) const;
    QStringList getErrors() const { return errors; }
    // Text printed by the runner program: output files, then notifications.
    QString summary() const;

private:
    bool link(const QString &from, const QString &to, const QMap<QString, QString> &slots, QString &error);
    QString findLoop() const;
    QString findUnlinked() const;
    // The check of the files the elements will write (PlannedOutput): each
    // given one can be written there, and no two elements write one file.
    bool checkPlannedOutputs(NotificationsList &notes) const;
    bool runWorkers();
    std::unique_ptr<Workflow::WorkflowContext> context;
    QList<Workflow::Actor *> actors;
    QList<QPair<QString, QString>> links;  // "actor.port" pairs
    QList<QMap<QString, QString>> linkSlots;
    QStringList errors;
    QStringList removedOutputs;  // by a run that failed
    bool workingDirReady = false;
};

// Elements of the workbench itself used to feed workflows: "read-urls"
// (reads file URLs, single or paired) and "classification-table" (a
// tab-separated read-to-taxon table, standing in for a classifier).
void registerStandardElements();

// The note that zqrun --list prints about an attribute, or empty: an
// attribute that is accepted and changes nothing says so.
QString attributeNote(const QString &elementId, const QString &attributeId);

}  // namespace Zq
