// bench_after_video [--video CLIP] [--midi SONG] SOUND: plays CLIP (and SONG)
// for two seconds each and closes them, then plays SOUND for four and prints
// "rss_kib files libmpv" of the process then (its resident memory, how many
// files it has mapped, and whether libmpv is one); with OMP_BENCH_SMAPS=FILE
// its smaps are copied there: what a player that played a video holds
// afterwards, against the same without --video.
#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "devices/devices.h"
#include "player/mediaplayer.h"
#include "system/freedmemory.h"

namespace {

long RssKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

// How many files are mapped, and whether libmpv is among them.
std::pair<int, bool> MappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {0, false};
    }
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0) {
            files.insert(line.mid(slash));
        }
    }
    bool mpv = false;
    for (const QByteArray& file : files) {
        mpv = mpv || file.contains("libmpv");
    }
    return {int(files.size()), mpv};
}

void PlayFor(TMediaPlayer& player, const QString& file, int ms) {
    player.FileName = file;
    player.Open();
    player.Play();
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // As the player sets the heap up before its first thread.
    platform::FewerMallocArenas();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QWidget panel;
    panel.resize(245, 184);
    panel.show();
    auto devices = platform::CreateSystemDevices();
    TMediaPlayer player(*devices, nullptr);
    player.setDisplay(&panel);
    while (args.size() > 2 && args.front().startsWith(QLatin1String("--"))) {
        const QString what = args.takeFirst();
        PlayFor(player, args.takeFirst(), 2000);
        player.Close();
        (void)what;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_after_video [--video CLIP] [--midi SONG] SOUND\n");
        return 2;
    }
    PlayFor(player, args.front(), 4000);
    if (const QString copy = qEnvironmentVariable("OMP_BENCH_SMAPS"); !copy.isEmpty()) {
        QFile smaps(QStringLiteral("/proc/self/smaps"));
        QFile out(copy);
        if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            out.write(smaps.readAll());
        }
    }
    const auto [files, mpv] = MappedFiles();
    std::printf("%ld %d %s\n", RssKib(), files, mpv ? "libmpv" : "-");
    return 0;
}
