// Lenzor: a magnifying lens for the player. Startplugin opens a small
// window that stays on top and shows the screen around the mouse pointer
// three times enlarged, pixel for pixel, with a cross at the pointer; a
// second call brings it back. Escape or closing the window hides it.
//
// It draws with the player's own Qt (already loaded in the process), so it
// needs no event loop of its own: Startplugin returns at once and the lens
// lives on in the player's event loop. Build it against the same Qt 6.
#include <orvids/plugin.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kZoom = 3;
constexpr int kLensPx = 240;
constexpr int kRefreshMs = 50;

class Lens : public QWidget {
public:
    Lens() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
        setObjectName(QStringLiteral("Lenzor"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(kLensPx, kLensPx);
        setWindowTitle(QStringLiteral("Lenzor (player %1)").arg(QString::fromUtf8(GetVersion())));
        timer_.setInterval(kRefreshMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { grab(); });
    }

protected:
    void showEvent(QShowEvent*) override {
        grab();
        timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            hide();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawPixmap(rect(), view_);
        painter.setPen(QColor(255, 0, 0, 160));
        const QPoint c = rect().center();
        painter.drawLine(c.x() - 8, c.y(), c.x() + 8, c.y());
        painter.drawLine(c.x(), c.y() - 8, c.x(), c.y() + 8);
    }

private:
    void grab() {
        const QPoint at = QCursor::pos();
        QScreen* screen = QGuiApplication::screenAt(at);
        if (!screen) {
            return;
        }
        const int side = kLensPx / kZoom;
        const QPoint local = at - screen->geometry().topLeft();
        view_ = screen->grabWindow(0, local.x() - side / 2, local.y() - side / 2, side, side);
        update();
    }

    QTimer timer_;
    QPixmap view_;
};

QPointer<Lens> lens;

}  // namespace

extern "C" ORVIDS_PLUGIN_EXPORT void Startplugin(void) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;  // not inside a widgets program
    }
    if (!lens) {
        lens = new Lens;  // lives until the player ends, as the plugin does
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, lens, &QObject::deleteLater);
    }
    lens->show();
    lens->raise();
    lens->activateWindow();
}
