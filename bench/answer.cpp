// How long the player's GUI thread takes to answer while it plays: a bus Get
// of PlaybackStatus on its MPRIS name, timed from here, many times over the
// play. Waits for the name and for "Playing" first, then asks every 10-30 ms
// (spread so the asks fall on every phase of a frame) for SECONDS, and prints
//   median_ms p90_ms max_ms asks not_playing position_advance_s
// where not_playing counts answers other than "Playing" and errors, and the
// position advance is Position's change over the asks (the file plays).
// Usage: bench_answer SECONDS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const QString kName = QStringLiteral("org.mpris.MediaPlayer2.orvids_media_player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kCallTimeoutMs = 10000;

std::optional<QVariant> Get(const QString& property) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kPlayer << property;
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool Playing() {
    const auto status = Get(QStringLiteral("PlaybackStatus"));
    return status && status->toString() == QStringLiteral("Playing");
}

qint64 PositionUs() {
    const auto position = Get(QStringLiteral("Position"));
    return position ? position->toLongLong() : -1;
}

// Polls test every 50 ms for at most seconds.
template <typename Test>
bool WaitFor(double seconds, Test test) {
    QElapsedTimer t;
    t.start();
    while (!test()) {
        if (double(t.elapsed()) > seconds * 1000) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 || std::atof(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: bench_answer SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "answer: no session bus\n");
        return 1;
    }
    if (!WaitFor(30, [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(kName).value();
        })) {
        std::fprintf(stderr, "answer: the player did not take its bus name\n");
        return 1;
    }
    if (!WaitFor(30, Playing)) {
        std::fprintf(stderr, "answer: the player did not start playing\n");
        return 1;
    }
    const qint64 firstPosition = PositionUs();
    std::vector<double> ms;
    int notPlaying = 0;
    QElapsedTimer span;
    span.start();
    while (double(span.elapsed()) < seconds * 1000) {
        QElapsedTimer t;
        t.start();
        const auto status = Get(QStringLiteral("PlaybackStatus"));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!status || status->toString() != QStringLiteral("Playing")) {
            ++notPlaying;
        }
        QThread::msleep(10 + QRandomGenerator::global()->bounded(21));
    }
    const qint64 lastPosition = PositionUs();
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    const double p90 = ms[size_t(std::ceil(0.9 * double(n))) - 1];
    const double advance =
        firstPosition < 0 || lastPosition < 0 ? 0.0 : double(lastPosition - firstPosition) / 1e6;
    std::printf("%.3f %.3f %.3f %zu %d %.2f\n", median, p90, ms.back(), n, notPlaying, advance);
    return 0;
}
