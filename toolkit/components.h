#pragma once
// Lookup of a form's components by name (objectName), without
// regard to case, as the handlers name them ("Toolbarbutton97" + N).
#include <QObject>
#include <QString>

namespace platform {

QObject* FindComponent(const QObject* owner, const QString& name);

template <class T>
T* FindComponentAs(const QObject* owner, const QString& name) {
    return qobject_cast<T*>(FindComponent(owner, name));
}

}  // namespace platform
