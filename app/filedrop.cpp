/*
 * Lets a window take local files through an event filter that the window owns. Hovering and
 * dropping judge the same data through DroppedPath, so a drag is accepted only if it yields a
 * path. The drop itself just takes that path; playing waits until no open is under way.
 */
#include "filedrop.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "app/commandline.h"
#include "system/openwait.h"
#include "toolkit/guard.h"

namespace {

QString DroppedPathOf(const QMimeData* data) {
    return data && data->hasUrls() ? DroppedPath(data->urls()) : QString();
}

class FileDropFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
                auto* e = static_cast<QDragMoveEvent*>(event);
                if (DroppedPathOf(e->mimeData()).isEmpty()) {
                    e->ignore();
                } else {
                    // Always a copy: after a move, the source might remove its file.
                    e->setDropAction(Qt::CopyAction);
                    e->accept();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                // Held as a string and captured by value, since the event and its data may be gone
                // when the callback runs.
                const QString path = DroppedPathOf(e->mimeData());
                if (path.isEmpty()) {
                    e->ignore();
                    return true;
                }
                e->setDropAction(Qt::CopyAction);
                e->accept();
                // After an open under way, whose box may be up.
                platform::WhenNotOpening([path] {
                    platform::Guard([&] {
                        if (!NameIsText(path)) {
                            throw EInvalidFileName(NotTextName(path));
                        }
                        PlayFileFromOutside(path);
                    });
                });
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace

QString DroppedPath(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        const QString path = LocalPathOf(url);
        if (path.isEmpty()) {
            continue;
        }
        // Cleaned like a command-line argument, so /music/ and /music are the same string; later
        // URLs are ignored.
        return QDir::cleanPath(path);
    }
    return {};
}

void AcceptFileDrops(QWidget* window) {
    if (!window) {
        return;
    }
    window->setAcceptDrops(true);
    window->installEventFilter(new FileDropFilter(window));
}
