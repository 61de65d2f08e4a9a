// A caller that floods an MPRIS player with calls, and another that asks it
// one call at a time meanwhile, timing each answer.
// Usage: busflood SERVICE CALLS [KIND]: KIND is "get" (Get Metadata, the
// default), "getall" (GetAll of the player), "position" (Get Position),
// "seek" (Seek by 0) or "playpause".
// Prints "flood N answered in MS ms" and "probe N calls, slowest MS ms,
// median MS ms"; exits 1 when the flood or a probe is not answered.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: busflood SERVICE CALLS [KIND]\n");
        return 2;
    }
    const QString service = QString::fromLocal8Bit(argv[1]);
    const int calls = std::atoi(argv[2]);
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    QDBusConnection flood =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood"));
    QDBusConnection probe =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
    if (!flood.isConnected() || !probe.isConnected()) {
        std::fprintf(stderr, "busflood: no session bus\n");
        return 2;
    }
    const QByteArray kind = argc == 4 ? QByteArray(argv[3]) : QByteArray("get");
    QDBusMessage get;
    if (kind == "getall") {
        get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("GetAll"));
        get << player;
    } else if (kind == "playpause") {
        get = QDBusMessage::createMethodCall(service, path, player, QStringLiteral("PlayPause"));
    } else if (kind == "seek") {
        get = QDBusMessage::createMethodCall(service, path, player, QStringLiteral("Seek"));
        get << qlonglong(0);
    } else {
        get = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
        get << player
            << (kind == "position" ? QStringLiteral("Position") : QStringLiteral("Metadata"));
    }
    QDBusMessage status =
        QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    status << player << QStringLiteral("PlaybackStatus");

    // The flood: every call sent at once.
    QElapsedTimer clock;
    clock.start();
    std::vector<QDBusPendingCall> pending;
    pending.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        pending.push_back(flood.asyncCall(get, 120000));
    }
    // The other caller, while the flood is answered.
    std::vector<double> probes;
    const auto floodDone = [&] {
        return std::all_of(pending.begin(), pending.end(),
                           [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    bool answered = true;
    // With no flood, a quiet bus: twenty calls for reference.
    while ((calls == 0 ? probes.size() < 20 : !floodDone()) && clock.elapsed() < 120000) {
        QElapsedTimer one;
        one.start();
        const QDBusMessage reply = probe.call(status, QDBus::Block, 30000);
        probes.push_back(double(one.nsecsElapsed()) / 1e6);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "busflood: probe not answered: %s\n",
                         qPrintable(reply.errorMessage()));
            answered = false;
            break;
        }
        QThread::msleep(20);
    }
    const qint64 floodMs = clock.elapsed();
    int failed = 0;
    for (const QDBusPendingCall& c : pending) {
        if (!c.isFinished() || c.isError()) {
            ++failed;
        }
    }
    std::printf("flood %d answered in %lld ms (%d not answered)\n", calls, floodMs, failed);
    if (!probes.empty()) {
        std::vector<double> sorted = probes;
        std::sort(sorted.begin(), sorted.end());
        std::printf("probe %zu calls, slowest %.2f ms, median %.2f ms\n", sorted.size(),
                    sorted.back(), sorted[sorted.size() / 2]);
    }
    return answered && failed == 0 ? 0 : 1;
}
