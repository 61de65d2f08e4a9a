// The messages the program sends to the window manager and the launcher,
// read back on a connection of the test's own that listens on the root
// window: a launch's startup-notification "remove" in its 20-byte pieces,
// and the cancel of a window manager's move. Run on X11 (with and without a
// window manager) and on the offscreen platform, where nothing may be sent.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "x11/startupnotification.h"
#include "x11/systemmove.h"

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

// A second client on the X server that sees what is sent to the root window.
class RootListener {
public:
    RootListener() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_)) {
            qFatal("no X display");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        marker_ = Atom("OMP_TEST_MARKER");  // a round trip: the mask holds from here
    }
    ~RootListener() { xcb_disconnect(c_); }
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    xcb_atom_t Atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The next client message of one of `types` that reaches the root, or
    // none within ten seconds. Other events are passed over.
    std::optional<xcb_client_message_event_t> Next(const std::vector<xcb_atom_t>& types) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && !xcb_connection_has_error(c_)) {
            std::unique_ptr<xcb_generic_event_t, FreeReply> event(xcb_poll_for_event(c_));
            if (!event) {
                QTest::qWait(5);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (std::find(types.begin(), types.end(), message->type) != types.end()) {
                return *message;
            }
        }
        return std::nullopt;
    }

    // Sends a marker of the test's own to the root, then waits for the first
    // message of `types` or the marker: the marker comes first when the
    // program sent none of those before.
    std::optional<xcb_client_message_event_t> NextOrMarker(std::vector<xcb_atom_t> types) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root_;
        event.type = marker_;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
        types.push_back(marker_);
        return Next(types);
    }

    xcb_atom_t marker() const { return marker_; }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t marker_ = 0;
};

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

class TestX11Messages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RootListener> listener;
    xcb_atom_t begin = 0;
    xcb_atom_t more = 0;
    xcb_atom_t moveResize = 0;

    // The startup-notification message as the launcher reassembles it: the
    // pieces from one window, the first _NET_STARTUP_INFO_BEGIN, the rest
    // _NET_STARTUP_INFO, up to the NUL; `pieces` counts them.
    QByteArray StartupMessage(int& pieces) {
        QByteArray text;
        pieces = 0;
        xcb_window_t from = 0;
        while (true) {
            const auto piece = listener->Next({begin, more});
            if (!piece) {
                return "(no more pieces) " + text;
            }
            if (piece->type != (pieces == 0 ? begin : more) || piece->format != 8 ||
                (pieces > 0 && piece->window != from)) {
                return "(a stray piece) " + text;
            }
            from = piece->window;
            ++pieces;
            const auto* data = reinterpret_cast<const char*>(piece->data.data8);
            const size_t length = strnlen(data, 20);
            text.append(data, qsizetype(length));
            if (length < 20) {
                return text;
            }
        }
    }

private slots:
    void init() {
        listener = std::make_unique<RootListener>();
        begin = listener->Atom("_NET_STARTUP_INFO_BEGIN");
        more = listener->Atom("_NET_STARTUP_INFO");
        moveResize = listener->Atom("_NET_WM_MOVERESIZE");
    }
    void cleanup() { listener.reset(); }

    // Pieces of 20 bytes: the text "remove: ID=" and the id, then a NUL,
    // which may need a piece of its own.
    void startupRemove_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("pieces");
        QTest::newRow("one piece") << QByteArray("x") << 1;
        QTest::newRow("NUL ends the first piece") << QByteArray("12345678") << 1;
        QTest::newRow("NUL alone in the second") << QByteArray("123456789") << 2;
        QTest::newRow("launcher's id")
            << QByteArray("openbox/orvids-media-player/4711-0-host_TIME123456") << 4;
    }
    void startupRemove() {
        QFETCH(QByteArray, id);
        QFETCH(int, pieces);
        platform::x11::CompleteStartupNotification(id);
        if (!OnX11()) {
            const auto first = listener->NextOrMarker({begin, more});
            QVERIFY(first);
            QCOMPARE(first->type, listener->marker());
            return;
        }
        int received = 0;
        QCOMPARE(StartupMessage(received), "remove: ID=" + id);
        QCOMPARE(received, pieces);
    }

    // No id, no message: the first message seen is the next launch's.
    void startupWithoutIdSendsNothing() {
        platform::x11::CompleteStartupNotification({});
        platform::x11::CompleteStartupNotification("next");
        if (!OnX11()) {
            const auto first = listener->NextOrMarker({begin, more});
            QVERIFY(first);
            QCOMPARE(first->type, listener->marker());
            return;
        }
        int received = 0;
        QCOMPARE(StartupMessage(received), QByteArray("remove: ID=next"));
    }

    // _NET_WM_MOVERESIZE for the window: no position, the cancel action,
    // button 1, sent by an application. A null window sends nothing.
    void cancelMove() {
        QWindow window;
        window.resize(120, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        platform::x11::CancelSystemMove(nullptr);
        platform::x11::CancelSystemMove(&window);
        if (!OnX11()) {
            const auto first = listener->NextOrMarker({moveResize});
            QVERIFY(first);
            QCOMPARE(first->type, listener->marker());
            return;
        }
        const auto message = listener->Next({moveResize});
        QVERIFY(message);
        QCOMPARE(message->window, xcb_window_t(window.winId()));
        QCOMPARE(message->format, uint8_t(32));
        const std::vector<uint32_t> data(message->data.data32, message->data.data32 + 5);
        QCOMPARE(data, (std::vector<uint32_t>{0, 0, 11, 1, 1}));
    }
};

QTEST_MAIN(TestX11Messages)
#include "test_x11_messages.moc"
