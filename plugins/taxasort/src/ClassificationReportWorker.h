// Element "classification-report": for each classification result a
// tab-separated report of taxa with ranks, lineage, direct and clade counts.
#pragma once
#include <QHash>
#include <QMap>

#include <zq/Designer.h>
#include <zq/Task.h>
#include <zq/Workflow.h>

#include "ClassifierWorker.h"

#include "TaxonomySupport.h"

namespace Zq {
namespace LocalWorkflow {

// Plain record for one row of the report. The numbers start at zero and the names empty, so a rank
// that is left unset stays at tax ID 0 with an empty name.
class ClassificationReportLine {
public:
    QByteArray toString() const;

    TaxID tax_id = 0;
    QString tax_name;
    QString rank;
    QString lineage;
    TaxID superkingdom_tax_id = 0;
    QString superkingdom_name;
    TaxID phylum_tax_id = 0;
    QString phylum_name;
    TaxID class_tax_id = 0;
    QString class_name;
    TaxID order_tax_id = 0;
    QString order_name;
    TaxID family_tax_id = 0;
    QString family_name;
    TaxID genus_tax_id = 0;
    QString genus_name;
    TaxID species_tax_id = 0;
    QString species_name;
    quint32 directly_num = 0;
    double directly_proportion_all = 0.0;
    double directly_proportion_classified = 0.0;
    quint32 clade_num = 0;
    double clade_proportion_all = 0.0;
    double clade_proportion_classified = 0.0;
};

class ClassificationReportTask : public Task {
    Q_OBJECT
public:
    enum SortBy { NUMBER_OF_READS = 0, TAX_ID = 1 };
    // nameGiven: reportUrl is the user's (another user's link there is refused).
    ClassificationReportTask(const QMap<TaxID, uint> &data, uint totalCount, const QString &reportUrl, bool allTaxa,
                             SortBy sortBy, bool nameGiven = false);
    void run() override;
    // Returns a reference to the member, so copy the string if it has to outlive the task.
    const QString &getUrl() const { return url; }

private:
    // A map of the task's own rather than a reference, so run() does not depend on how long the
    // caller's map lives.
    QMap<TaxID, uint> data;
    uint totalCount;
    QString url;
    bool allTaxa;
    SortBy sortBy;
    bool nameGiven;
};

class ClassificationReportWorker : public BaseWorker {
    Q_OBJECT
public:
    explicit ClassificationReportWorker(Workflow::Actor *a);
    void init() override;
    Task *tick() override;
    void cleanup() override {}
    QString getProducerClassifyToolName() const;
private slots:
    void sl_taskFinished(Task *task);

private:
    // Starts as null, so a missing bus can be told apart from one that is set.
    Workflow::IntegralBus *input = nullptr;
    QString producerClassifyToolName;
};

class ClassificationReportWorkerFactory : public ElementFactory<ClassificationReportWorkerFactory, ClassificationReportWorker> {
public:
    // An inline variable, so this header can be included in several sources without a separate
    // definition. It is built during static initialization, so initializers of statics in other
    // sources must not rely on it.
    static inline const QString ACTOR_ID = "classification-report";
    static void init();
};

}  // namespace LocalWorkflow
}  // namespace Zq
