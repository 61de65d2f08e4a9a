// The dialogs on a real Wayland compositor (a headless weston): the options
// dialog and the about box open as children of the main window, as the
// client library's own protocol log (WAYLAND_DEBUG=client) shows them sent:
// xdg_toplevel.set_parent with the main window's toplevel, every time they
// are shown, so the compositor can place them over the player.
#include <unistd.h>

#include <QApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

#include "app/forms.h"
#include "player/mainwindow.h"
#include "state/globals.h"
#include "tests/testsupport.h"

namespace {

// What the process writes to its standard error, passed on to where it went
// before and kept for the test to read. Made before the application, so the
// Wayland client library's log (which it writes there) is all caught.
class StderrTap {
public:
    StderrTap() {
        int ends[2];
        if (::pipe(ends) != 0) {
            std::abort();
        }
        original_ = ::dup(STDERR_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        reader_ = std::thread([this, in = ends[0]] {
            char buffer[4096];
            QByteArray line;
            for (;;) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                const QMutexLocker lock(&mutex_);
                text_.append(buffer, qsizetype(n));
                // The protocol log's lines ("[time] -> object@id.request(...)")
                // are kept, not passed on: there are thousands.
                line.append(buffer, qsizetype(n));
                for (qsizetype end = line.indexOf('\n'); end >= 0; end = line.indexOf('\n')) {
                    if (!line.startsWith('[')) {
                        (void)!::write(original_, line.constData(), size_t(end + 1));
                    }
                    line.remove(0, end + 1);
                }
            }
            ::close(in);
        });
        reader_.detach();
    }
    // Everything written so far: a mark is written after it, and what is
    // in the pipe read up to the mark.
    QByteArray text() {
        const QByteArray mark = "[mark " + QByteArray::number(++marks_) + "]\n";
        (void)!::write(STDERR_FILENO, mark.constData(), size_t(mark.size()));
        for (int waited = 0; waited < 10000; waited += 10) {
            {
                const QMutexLocker lock(&mutex_);
                if (text_.contains(mark)) {
                    return text_;
                }
            }
            QTest::qWait(10);
        }
        return {};
    }

private:
    int original_ = -1;
    int marks_ = 0;
    std::thread reader_;
    QMutex mutex_;
    QByteArray text_;
};

StderrTap* tap = nullptr;

// One toplevel as the protocol log tells of it: made, titled, given a
// parent (another toplevel, by its index here), destroyed.
struct Toplevel {
    QString title;
    int parent = -1;
};

// Every toplevel the log tells of, in order. Object ids are reused once an
// object is destroyed, so each id names the toplevel last made with it.
std::vector<Toplevel> ToplevelsOf(const QByteArray& log) {
    static const QRegularExpression made(
        QStringLiteral(R"re(-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\))re"));
    static const QRegularExpression titled(
        QStringLiteral(R"re(-> xdg_toplevel@(\d+)\.set_title\("(.*)"\))re"));
    static const QRegularExpression parented(
        QStringLiteral(R"re(-> xdg_toplevel@(\d+)\.set_parent\((?:xdg_toplevel@(\d+)|nil)\))re"));
    static const QRegularExpression destroyed(
        QStringLiteral(R"re(-> xdg_toplevel@(\d+)\.destroy\(\))re"));
    std::vector<Toplevel> toplevels;
    std::map<int, int> alive;  // object id -> index
    for (const QByteArray& raw : log.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (const auto m = made.match(line); m.hasMatch()) {
            alive[m.captured(1).toInt()] = int(toplevels.size());
            toplevels.push_back({});
        } else if (const auto t = titled.match(line); t.hasMatch()) {
            if (const auto it = alive.find(t.captured(1).toInt()); it != alive.end()) {
                toplevels[size_t(it->second)].title = t.captured(2);
            }
        } else if (const auto p = parented.match(line); p.hasMatch()) {
            const auto child = alive.find(p.captured(1).toInt());
            const auto parent =
                p.captured(2).isEmpty() ? alive.end() : alive.find(p.captured(2).toInt());
            if (child != alive.end()) {
                toplevels[size_t(child->second)].parent =
                    parent == alive.end() ? -1 : parent->second;
            }
        } else if (const auto d = destroyed.match(line); d.hasMatch()) {
            alive.erase(d.captured(1).toInt());
        }
    }
    return toplevels;
}

}  // namespace

class TestWindowsWayland : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSession> session;

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void init() {
        session = std::make_unique<FakeSession>(PlayerSession::Options{false, true});
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
    }
    void cleanup() { session.reset(); }

    // Shown, hidden and shown again (a new toplevel each time), each of the
    // two dialogs is made a child of the main window's toplevel.
    void dialogsAreChildrenOfTheMainWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("options dialog") << "Optionsdlg";
        QTest::newRow("about box") << "Aboutfrm";
    }
    void dialogsAreChildrenOfTheMainWindow() {
        QFETCH(QString, window);
        platform::TForm* form = window == QStringLiteral("Aboutfrm")
                                    ? static_cast<platform::TForm*>(Aboutfrm)
                                    : static_cast<platform::TForm*>(Optionsdlg);
        QVERIFY(form->windowTitle() != mainform->windowTitle());
        for (int shown = 0; shown < 2; ++shown) {
            form->Show();
            QVERIFY(QTest::qWaitForWindowExposed(form));
            form->Close();
            QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
        }
        const std::vector<Toplevel> toplevels = ToplevelsOf(tap->text());
        int children = 0;
        QStringList seen;
        for (const Toplevel& t : toplevels) {
            const QString parent =
                t.parent < 0 ? QStringLiteral("none") : toplevels[size_t(t.parent)].title;
            seen << QStringLiteral("%1 (parent %2)").arg(t.title, parent);
            if (t.title == form->windowTitle()) {
                QCOMPARE(parent, mainform->windowTitle());
                ++children;
            }
        }
        QVERIFY2(children >= 2, qPrintable(seen.join(QStringLiteral(", "))));
    }
};

int main(int argc, char** argv) {
    ::setenv("WAYLAND_DEBUG", "client", 1);
    // Never freed: its thread reads on until the process ends.
    tap = new StderrTap;
    QApplication app(argc, argv);
    TestWindowsWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windows_wayland.moc"
