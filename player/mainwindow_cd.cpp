// CD mode: entry, Next, Prev, Eject, disc arrival and removal.
#include "cd/cdevents.h"
#include "player/mainwindow.h"
#include "player/seekbar.h"
#include "player/videowindow.h"
#include "state/globals.h"
#include "toolkit/guard.h"

#include <QTimer>

void Tmainform::SetupCDEvents() {
    CDEvents1 = new TCDEvents(this, QStringLiteral("CDEvents1"));
    // The desktop's autorun switch is written (a wait on its settings
    // service) once the window has been asked to show, not on its way.
    QTimer::singleShot(0, CDEvents1, [this] {
        platform::Guard([this] { CDEvents1->setOptions({.AutoRun = true, .AutoReset = true}); });
    });
    CDEvents1->AfterArrival = [this](QObject* sender, const QString& drive) {
        CDEvents1AfterArrival(sender, drive);
    };
    CDEvents1->AfterRemove = [this](QObject* sender, const QString& drive) {
        CDEvents1AfterRemove(sender, drive);
    };
}

// CD Player Mode: the file is closed and the audio disc plays.
void Tmainform::ToolbarButton9717Click(QObject* sender) {
    dispfrm->hide();
    MediaPlayer1->Close();
    MediaPlayer1->FileName.clear();
    MediaPlayer1->DeviceType = TMPDeviceTypes::dtCDAudio;
    CDMode = true;
    MediaPlayer1->Open();
    ToolbarButton975Click(sender);
    TrackBar1->setEnabled(false);
    ToolbarButton978->setEnabled(true);
    ToolbarButton979->setEnabled(true);
    ToolbarButton9712->setEnabled(true);
    Panel1->show();
}

// Next track; from the last track, the first, playing: the Play handler
// plays it, so that the buttons and the readout say so too.
void Tmainform::ToolbarButton979Click(QObject* sender) {
    MediaPlayer1->Next();
    if (int64_t(CDTrack) >= MediaPlayer1->Tracks()) {
        MediaPlayer1->Rewind();
        ToolbarButton975Click(sender);
    }
    // While the tick stands (paused, stopped) the readout shows the move;
    // CDTrack stays the last tick's, which the wrap above reads.
    ShowCdReadout(uint32_t(MediaPlayer1->Position()));
}

// Prev: the start of the track, or the track before.
void Tmainform::ToolbarButton978Click(QObject*) {
    MediaPlayer1->Previous();
    ShowCdReadout(uint32_t(MediaPlayer1->Position()));
}

// Eject: the disc comes out and CD mode ends.
void Tmainform::ToolbarButton9712Click(QObject*) {
    if (MediaPlayer1->DeviceType == TMPDeviceTypes::dtCDAudio) {
        MediaPlayer1->Eject();
    }
    ToolbarButton976->setEnabled(false);
    ToolbarButton977->setEnabled(false);
    ToolbarButton978->setEnabled(false);
    ToolbarButton979->setEnabled(false);
    ToolbarButton9712->setEnabled(false);
    CDMode = false;
}

// A disc went in: CD Player Mode.
void Tmainform::CDEvents1AfterArrival(QObject* sender, const QString&) {
    ToolbarButton9717Click(sender);
}

// The disc went out: in CD mode the transport is disabled and CD mode ends.
void Tmainform::CDEvents1AfterRemove(QObject*, const QString&) {
    if (!CDMode) {
        return;
    }
    for (TToolbarButton97* b : TransportButtons()) {
        b->setEnabled(false);
    }
    Panel1->hide();
    CDMode = false;
}
