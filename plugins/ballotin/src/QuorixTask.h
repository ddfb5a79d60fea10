// One quorix run on an ensemble file: the taxonomy preparation subtask, the
// program as a run subtask, then the move of its details file to the output
// file and the parse of that file into a read name -> taxon id map.
// Subtasks belong to the task once added; the result is a copy.
#pragma once
#include <zq/ExternalTool.h>
#include <zq/Workflow.h>

#include "TaxonomySupport.h"

namespace Zq {

class PrepareQuorixTaxonomyDataTask;

class QuorixTaskSettings {
public:
    int penalty = 2;
    int numberOfAgreedTools = 0;
    int scoreThreshold = 0;
    int numberOfThreads = 1;
    QString inputFileUrl;
    QString workingDir;
    QString outputFileUrl;
};

class QuorixTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    QuorixTask(const QuorixTaskSettings &settings, FileStorage::WorkflowProcess &process);

    // An output file that is already there fails the task before the
    // program runs.
    void prepare() override;
    QList<Task *> onSubTaskFinished(Task *subTask) override;
    void run() override;
    // A failed or stopped run leaves no output behind: neither the program's
    // file (nor the temporary one of a program that was killed) nor a moved
    // one that could not be read.
    void cleanup() override;

    QStringList getArguments();
    // Renames the program's file to the output file, which it never
    // replaces; a device or the user's own FIFO there gets a copy of it.
    void moveFile();
    // Reads the result from the output file (the program's file when the
    // output is a device or FIFO).
    void parseClassification();

    const QString &getClassificationUrl() const { return settings.outputFileUrl; }
    const LocalWorkflow::TaxonomyClassificationResult &getClassification() const { return classification; }
    // The file the program writes: the output prefix followed by SUFFIX.
    QString getProducedFileUrl() const { return outputPrefix + SUFFIX; }

    // The text of the first settings check that fails, in order; empty when
    // all pass. Without files, the numbers alone are checked (as the
    // workflow's check does before any element runs).
    static QString checkSettings(const QuorixTaskSettings &settings, bool files = true);
    // The error of an output file whose name something holds already (a
    // file, a folder, a link: another user's is named with its owner); empty
    // when the name is free, or holds a device or the user's own FIFO.
    static QString outputFileTaken(const QString &url);

    static inline const QString SUFFIX = "_QUORIX_Details.txt";

private:
    void removeProgramPartials() const;

    const QuorixTaskSettings settings;
    FileStorage::WorkflowProcess &process;
    PrepareQuorixTaxonomyDataTask *prepareTaxonomyTask = nullptr;
    const QString outputPrefix;
    LocalWorkflow::TaxonomyClassificationResult classification;
    bool programStarted = false;
    bool moved = false;
    bool copied = false;  // to a device or FIFO at the output name
};

}  // namespace Zq
