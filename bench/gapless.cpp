// bench_gapless [--reopen] FIRST SECOND: plays FIRST, then SECOND, through
// the player's devices and exits when SECOND has ended. By default SECOND
// is queued to follow FIRST (what Playlist does); with --reopen it is
// opened once FIRST has ended, as a player without a queue would.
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
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_gapless [--reopen] FIRST SECOND\n");
        return 2;
    }
    auto devices = platform::CreateSystemDevices();
    TMediaPlayer player(*devices, nullptr);
    player.FileName = args[0];
    player.Open();
    if (!reopen) {
        player.QueueNext(args[1]);
    }
    QObject::connect(&player, &TMediaPlayer::Ended, &app, [&] {
        if (player.FileName == args[0]) {
            player.FileName = args[1];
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
