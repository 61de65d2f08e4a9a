/*
 * Finds a named object anywhere below an owner; the first match wins, and the owner itself is not
 * searched.
 */
#include "components.h"

namespace platform {

QObject* FindComponent(const QObject* owner, const QString& name) {
    if (!owner || name.isEmpty()) {
        return nullptr;
    }
    const auto children = owner->findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace platform
