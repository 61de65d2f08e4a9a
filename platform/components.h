#pragma once
// Lookup of a form's components by designer name (objectName), without
// regard to case, as the design's handlers do ("Toolbarbutton97" + N).
#include <QObject>
#include <QString>

namespace platform {

QObject* FindComponent(const QObject* owner, const QString& name);

template <class T>
T* FindComponentAs(const QObject* owner, const QString& name) {
    return qobject_cast<T*>(FindComponent(owner, name));
}

}  // namespace platform
