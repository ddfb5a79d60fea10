/*
 * Finds an installed database for an element's attribute and offers it as the starting value.
 * getDataPath walks the (data path, item) pairs in order and returns the first usable one, and
 * update writes that item's path into the registered prototype's attribute. The order of the pairs
 * is therefore the order of preference.
 */
#include "DatabaseDelegate.h"

#include <zq/Log.h>

namespace Zq {
namespace LocalWorkflow {

DatabaseDelegate::DatabaseDelegate(const QString &actorPrototypeId, const QString &attributeName,
                                   const QList<QPair<QString, QString>> &dataPathItems, const QString &localDomain, bool isFolder)
    : URLDelegate("", localDomain, false, isFolder, false, nullptr, "", false, false),
      actorPrototypeId(actorPrototypeId),
      attributeName(attributeName),
      dataPathItems(dataPathItems) {
    tags()->set(DelegateTags::PLACEHOLDER_TEXT, L10N::required());
}

DatabaseDelegate::DatabaseDelegate(const QString &actorPrototypeId, const QString &attributeName, const QString &dataPathId,
                                   const QString &dataPathItemId, const QString &localDomain, bool isFolder)
    : DatabaseDelegate(actorPrototypeId, attributeName, QList<QPair<QString, QString>>{qMakePair(dataPathId, dataPathItemId)},
                       localDomain, isFolder) {}

DatabaseDelegate::~DatabaseDelegate() = default;

ZqDataPath *DatabaseDelegate::getDataPath(QString &itemId) const {
    // Cleared first, so that itemId is empty whenever null is returned.
    itemId.clear();
    ZqDataPathRegistry *registry = AppContext::getDataPathRegistry();
    if (registry == nullptr) {
        coreLog.error(recoverMessage("ZqDataPathRegistry is NULL", "src/DatabaseDelegate", __LINE__));
        return nullptr;
    }
    // A data path that is registered but not valid, or has no path for the item, is passed over:
    // with pairs (A, x) and (B, y) and A not valid, B is returned and itemId is y.
    for (const auto &pair : dataPathItems) {
        ZqDataPath *dp = registry->getDataPathByName(pair.first);
        if (dp != nullptr && dp->isValid() && !dp->getPathByName(pair.second).isEmpty()) {
            itemId = pair.second;
            return dp;
        }
    }
    return nullptr;
}

void DatabaseDelegate::update() {
    QString itemId;
    ZqDataPath *dp = getDataPath(itemId);
    if (dp == nullptr || !dp->isValid() || itemId.isEmpty()) {
        return;
    }
    Workflow::ActorPrototypeRegistry *protos = Workflow::WorkflowEnv::getProtoRegistry();
    Workflow::ActorPrototype *proto = protos ? protos->getProto(actorPrototypeId) : nullptr;
    if (proto == nullptr) {
        return;
    }
    auto *editor = qobject_cast<DelegateEditor *>(proto->getEditor());
    if (editor == nullptr || editor->getDelegate(attributeName) == nullptr) {
        return;
    }
    Attribute *attr = proto->getAttribute(attributeName);
    if (attr == nullptr) {
        return;
    }
    // Only an empty value is filled, so a database already chosen stays. The change goes to the
    // prototype's attribute, not to that of a single actor.
    if (attr->getAttributePureValue().toString().isEmpty()) {
        attr->setAttributeValue(dp->getPathByName(itemId));
    }
}

}  // namespace LocalWorkflow
}  // namespace Zq
