// One MetaPhlAn2 run (metaphlan2.py through the workbench's python 2 tool) on
// a reads file or a pair against a database folder, writing the Bowtie2
// output and the profile named in the settings. With a normalised marker
// abundance table the reads are counted first. Both subtasks belong to the
// task once added; the run task owns its log parser.
#pragma once
#include <zq/ExternalTool.h>

namespace Zq {

class CalculateSequencesNumberTask;

class Metaphlan2TaskSettings {
public:
    bool pairedReads = false;
    QString databaseUrl;
    int threadsNumber = 1;
    QString analysisType;
    QString taxLevel;
    bool normalizeBySize = false;
    int presenceThreshold = 1;
    QString bowtie2OutputUrl;
    QString outputUrl;
    QString bowtie2ToolFolder;
    QString pythonToolFolder;
    QString tmpDir;
    QString readsUrl;
    QString pairedReadsUrl;
};

class Metaphlan2ClassifyTask : public ExternalToolSupportTask {
    Q_OBJECT
public:
    explicit Metaphlan2ClassifyTask(const Metaphlan2TaskSettings &settings);

    void prepare() override;
    QList<Task *> onSubTaskFinished(Task *subtask) override;
    // A failed or cancelled run leaves no profile file, whole or partial
    // (the name was taken for it before MetaPhlAn2 ran).
    void cleanup() override;

    const QString &getBowtie2OutputUrl() const { return settings.bowtie2OutputUrl; }
    const QString &getOutputUrl() const { return settings.outputUrl; }

    // The script's arguments, one path per element; empty when an error was set.
    QStringList getArguments();
    QString detectInputFormats();
    QString detectFormat(const QString &url);

private:
    void checkSettings();
    // Makes runTask unless the arguments set an error.
    void prepareClassifyTask();

    const Metaphlan2TaskSettings settings;
    const bool needsReadsCount;
    qint64 readsCount = 0;
    CalculateSequencesNumberTask *countTask = nullptr;
    ExternalToolRunTask *runTask = nullptr;
};

}  // namespace Zq
