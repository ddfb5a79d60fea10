// Property editor of a database attribute: the URL chooser that, when the
// designer updates it, fills an empty value with the first installed
// database among a list of (data path, item) pairs.
#pragma once
#include <QList>
#include <QPair>

#include <zq/AppContext.h>
#include <zq/Designer.h>

namespace Zq {
namespace LocalWorkflow {

class DatabaseDelegate : public URLDelegate {
    Q_OBJECT
public:
    DatabaseDelegate(const QString &actorPrototypeId, const QString &attributeName,
                     const QList<QPair<QString, QString>> &dataPathItems, const QString &localDomain, bool isFolder);
    DatabaseDelegate(const QString &actorPrototypeId, const QString &attributeName, const QString &dataPathId,
                     const QString &dataPathItemId, const QString &localDomain, bool isFolder);
    ~DatabaseDelegate() override;
    void update() override;
    ZqDataPath *getDataPath(QString &itemId) const;

private:
    QString actorPrototypeId;
    QString attributeName;
    QList<QPair<QString, QString>> dataPathItems;
};

}  // namespace LocalWorkflow
}  // namespace Zq
