// bench_gapless [--reopen] FIRST SECOND...: plays the files one after the
// other through the player's devices and exits when the last has ended. By
// default each file is queued to follow the one before as soon as the
// player can take it (what Playlist does); with --reopen each is opened
// once the one before has ended, as a player without a queue would.
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "devices/devices.h"
#include "player/mediaplayer.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool reopen = args.removeAll(QStringLiteral("--reopen")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_gapless [--reopen] FIRST SECOND...\n");
        return 2;
    }
    auto devices = platform::CreateSystemDevices();
    TMediaPlayer player(*devices, nullptr);
    player.FileName = args[0];
    player.Open();
    qsizetype playing = 0;  // of the file heard now
    qsizetype queued = 0;   // of the last file queued or opened
    const auto queueNext = [&] {
        if (!reopen && queued + 1 < args.size()) {
            player.QueueNext(args[++queued]);
        }
    };
    queueNext();
    QObject::connect(&player, &TMediaPlayer::TakenAhead, &app, queueNext);
    QObject::connect(&player, &TMediaPlayer::Advanced, &app, [&] { ++playing; });
    QObject::connect(&player, &TMediaPlayer::Ended, &app, [&] {
        if (reopen && playing + 1 < args.size()) {
            player.FileName = args[++playing];
            player.Open();
            player.Play();
        } else {
            QTimer::singleShot(300, &app, &QCoreApplication::quit);
        }
    });
    player.Play();
    // The player's position tick, which sees the end of a medium.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] { player.Position(); });
    tick.start(10);
    return app.exec();
}
