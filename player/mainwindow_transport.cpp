// File-mode transport: Open File, Play, Pause, Stop, the position timer,
// the seek bar, Back and Step.
#include <algorithm>
#include <climits>

#include "browser/filelistlogic.h"
#include "media/mediaformats.h"
#include "player/mainwindow.h"
#include "player/seekbar.h"
#include "player/videowindow.h"
#include "state/globals.h"
#include "system/paths.h"

namespace {

// The device's mode as the seek bar and Back/Step note it before a jump.
TMPModes noteMode(const TMediaPlayer& player) {
    const TMPModes mode = player.Mode();
    switch (mode) {
        case TMPModes::mpPlaying:
        case TMPModes::mpStopped:
        case TMPModes::mpPaused:
            return mode;
        default:
            return TMPModes::mpNotReady;
    }
}

void restoreMode(TMediaPlayer& player, TMPModes noted) {
    switch (noted) {
        case TMPModes::mpPlaying:
            player.Play();
            break;
        case TMPModes::mpStopped:
            player.Stop();
            break;
        case TMPModes::mpPaused:
            player.Pause();
            break;
        default:
            break;
    }
}

}  // namespace

// Opening a file and playing it: the three sequences, side by side.
//
// Open File (the dialog), a choice in the file list and the creation
// sequence's autostart each open a file and play it. They share the open
// itself (a device error shows "Error opening file" and ends the sequence),
// the seek bar's range, the video window, the display rectangle and Play.
// They differ in these steps:
//
//                        dialog            file list        start-up
//   remembers the file   yes               yes              (read already)
//   dialog's folder      unchanged         the file's       the file's, with
//                                                           or without autostart
//   file list            selects it        (chose it)       (was applied)
//   reset first          yes               yes              no
//   display panel        (set at creation) set again        (set at creation)
//   video window         by the formats table's rule for each (VideoWindowFor)
//   file-mode controls   yes, timer on     yes              no
//   order of the reset   window, timer,    transport,       -
//                        transport         window, timer
//   seek bar's range     after the video   before the       before the
//                        window and the    video window     video window
//                        rectangle
//
// "Reset first": the video window hidden, the timer stopped, the transport
// disabled and the device type back to automatic. "File-mode controls":
// Play and the seek bar enabled, Prev, Next and Eject disabled, the CD
// readout hidden and CD mode left. The start-up runs after the remembered
// file has been applied to the file list, which has opened it already.
const Tmainform::OpenSequence Tmainform::kOpenFromDialog{
    .remember = true,
    .pointDialog = false,
    .pointFileList = true,
    .resetFirst = true,
    .disableFirst = false,
    .setDisplay = false,
    .video = platform::OpenedFrom::Dialog,
    .rangeLast = true,
    .fileMode = true,
    .timerOn = true,
};
const Tmainform::OpenSequence Tmainform::kOpenFromFileList{
    .remember = true,
    .pointDialog = true,
    .pointFileList = false,
    .resetFirst = true,
    .disableFirst = true,
    .setDisplay = true,
    .video = platform::OpenedFrom::FileList,
    .rangeLast = false,
    .fileMode = true,
    .timerOn = false,
};
const Tmainform::OpenSequence Tmainform::kOpenAtStartUp{
    .remember = false,
    .pointDialog = false,  // OpenAtStartUp has, before it knows whether to open
    .pointFileList = false,
    .resetFirst = false,
    .disableFirst = false,
    .setDisplay = false,
    .video = platform::OpenedFrom::StartUp,
    .rangeLast = false,
    .fileMode = false,
    .timerOn = false,
};

bool Tmainform::ShowsVideoWindow(platform::OpenedFrom from) const {
    switch (platform::VideoWindowFor(platform::LowerFileExt(MediaPlayer1->FileName), from)) {
        case platform::VideoShown::Never:
            return false;
        case platform::VideoShown::Always:
            return true;
        case platform::VideoShown::WhenDeviceOpen:
            return MediaPlayer1->Mode() == TMPModes::mpOpen;
        case platform::VideoShown::WhenPicture:
            return MediaPlayer1->Device() && MediaPlayer1->Device()->hasVideo();
    }
    return false;
}

void Tmainform::OpenAndPlay(const QString& path, const OpenSequence& how) {
    if (how.remember) {
        CurrentFileName = path;
    }
    if (how.pointDialog) {
        OpenDialog1->InitialDir = platform::ExtractFilePath(path);
    }
    if (how.pointFileList) {
        PointFileListAt(path);
    }
    if (how.resetFirst) {
        if (how.disableFirst) {
            Disablebuttons();
        }
        dispfrm->hide();
        Timer1->setEnabled(false);
        if (!how.disableFirst) {
            Disablebuttons();
        }
        MediaPlayer1->DeviceType = TMPDeviceTypes::dtAutoSelect;
    }
    MediaPlayer1->FileName = path;
    try {
        MediaPlayer1->Open();
    } catch (const EMCIDeviceError& e) {
        // No device is open now: the seek bar shows no position of it.
        TrackBar1->setPosition(0);
        platform::MessageDlgError(texts::kErrorOpeningFile,
                                  QStringLiteral("%1: %2").arg(path, platform::Describe(e)));
        return;
    }
    if (how.setDisplay) {
        MediaPlayer1->setDisplay(dispfrm->Panel1);
    }
    if (!how.rangeLast) {
        TrackBar1->setMax(int(MediaPlayer1->Length() / kSeekBarStepMs));
    }
    if (ShowsVideoWindow(how.video)) {
        dispfrm->show();
    }
    MediaPlayer1->setDisplayRect(QRect(0, 0, dispfrm->Panel1->width(), dispfrm->Panel1->height()));
    if (how.rangeLast) {
        TrackBar1->setMax(int(MediaPlayer1->Length() / kSeekBarStepMs));
    }
    if (how.timerOn) {
        Timer1->setEnabled(true);
    }
    if (how.fileMode) {
        ToolbarButton975->setEnabled(true);
        TrackBar1->setEnabled(true);
        ToolbarButton978->setEnabled(false);
        ToolbarButton979->setEnabled(false);
        ToolbarButton9712->setEnabled(false);
        Panel1->hide();
        CDMode = false;
    }
    ToolbarButton975Click(this);
}

void Tmainform::OpenAtStartUp(const QString& fileName, bool autostart) {
    MediaPlayer1->FileName = fileName;
    OpenDialog1->InitialDir = platform::ExtractFilePath(fileName);
    // Asked away from the windows: the remembered file may be on a disk
    // that no longer answers.
    if (autostart && FileExistsAway(fileName)) {
        OpenAndPlay(fileName, kOpenAtStartUp);
    }
}

void Tmainform::ShowVideoAgain() {
    if (MediaPlayer1->DeviceOpen() && !CDMode && ShowsVideoWindow(platform::OpenedFrom::FileList)) {
        dispfrm->show();
    }
}

// Open File.
void Tmainform::ToolbarButton9714Click(QObject*) {
    if (OpenDialog1->Execute()) {
        OpenAndPlay(OpenDialog1->FileName, kOpenFromDialog);
    }
}

// Play.
void Tmainform::ToolbarButton975Click(QObject*) {
    MediaPlayer1->Play();
    Timer1->setEnabled(true);
    ToolbarButton975->setEnabled(false);
    ToolbarButton976->setEnabled(true);
    ToolbarButton977->setEnabled(true);
    ToolbarButton9710->setEnabled(true);
    ToolbarButton9711->setEnabled(true);
}

// Pause. The seek bar or the readout then shows where the pause stands:
// the tick, which stops here, last showed where playback was running.
void Tmainform::ToolbarButton976Click(QObject*) {
    MediaPlayer1->Pause();
    Timer1->setEnabled(false);
    if (MediaPlayer1->DeviceOpen()) {
        if (!CDMode) {
            TrackBar1->setPosition(int(MediaPlayer1->Position() / kSeekBarStepMs));
        } else {
            ShowCdReadout(uint32_t(MediaPlayer1->Position()));
        }
    }
    ToolbarButton975->setEnabled(true);
    ToolbarButton976->setEnabled(false);
    ToolbarButton977->setEnabled(true);
}

// Stop: back to the start.
void Tmainform::ToolbarButton977Click(QObject*) {
    MediaPlayer1->Stop();
    MediaPlayer1->setPosition(0);
    TrackBar1->setPosition(0);
    Timer1->setEnabled(false);
    ToolbarButton975->setEnabled(true);
    ToolbarButton976->setEnabled(false);
    ToolbarButton977->setEnabled(false);
    ToolbarButton9710->setEnabled(false);
    ToolbarButton9711->setEnabled(false);
}

// The whole transport row disabled; the seek bar stays as it is.
void Tmainform::Disablebuttons() {
    for (TToolbarButton97* b : TransportButtons()) {
        b->setEnabled(false);
    }
}

// The position tick: the seek bar, or the CD readout, follows the device.
void Tmainform::Timer1Timer(QObject*) {
    // With no device open there is nothing to follow: the timer stops
    // rather than failing on every tick.
    if (!MediaPlayer1->DeviceOpen()) {
        Timer1->setEnabled(false);
        return;
    }
    if (MediaPlayer1->Position() == MediaPlayer1->Length()) {
        ToolbarButton977Click(this);
    }
    if (!CDMode) {
        TrackBar1->setPosition(int(MediaPlayer1->Position() / kSeekBarStepMs));
    } else {
        const auto position = uint32_t(MediaPlayer1->Position());
        CDTrack = TMSFTrack(position);
        CDMinute = TMSFMinute(position);
        CDSecond = TMSFSecond(position);
        ShowCdReadout(position);
    }
    SchedulePositionTick();
}

// The CD readout: the track, then the time within it.
void Tmainform::ShowCdReadout(uint32_t position) {
    Label4->setText(QString::number(TMSFTrack(position)));
    Label2->setText(QStringLiteral("%1").arg(TMSFSecond(position), 2, 10, QLatin1Char('0')));
    Label3->setText(QString::number(TMSFMinute(position)));
}

// The tick only shows something when the thumb reaches another pixel, the
// CD readout another second, or the medium its end: it is due at the first
// of those, and not at all while the device stands still. The device's own
// end and every operation on the player bring it forward.
void Tmainform::WirePositionTick() {
    auto soon = [this] { Timer1->tickIn(0); };
    connect(MediaPlayer1, &TMediaPlayer::Ended, this, soon);
    connect(MediaPlayer1, &TMediaPlayer::Changed, this, soon);
    connect(TrackBar1, &TTrackbar2::Rescaled, this, soon);
    // Whatever the user does with the bar starts from where playback is.
    TrackBar1->OnFollow = [this] {
        if (MediaPlayer1->DeviceOpen() && !CDMode) {
            TrackBar1->setPosition(int(MediaPlayer1->Position() / kSeekBarStepMs));
        }
    };
}

void Tmainform::SchedulePositionTick() {
    if (!Timer1->Enabled() || !MediaPlayer1->DeviceOpen()) {
        return;
    }
    if (MediaPlayer1->Mode() != TMPModes::mpPlaying) {
        Timer1->tickIn(-1);
        return;
    }
    const int64_t position = MediaPlayer1->Position();
    int64_t dueMs = 0;
    const int format = MediaPlayer1->TimeFormat();
    if (!CDMode && format == tfMilliseconds) {
        dueMs = std::max<int64_t>(0, MediaPlayer1->Length() - position);
        if (const auto next = TrackBar1->NextPixelPosition(int(position / kSeekBarStepMs))) {
            dueMs = std::min(dueMs, int64_t(*next) * kSeekBarStepMs - position);
        }
    } else if (CDMode && format == tfTMSF) {
        // The readout shows seconds; the end comes with the device's notice.
        constexpr int kFramesPerSecond = 75;
        const int framesLeft = kFramesPerSecond - TMSFFrame(uint32_t(position));
        dueMs = (int64_t(framesLeft) * 1000 + kFramesPerSecond - 1) / kFramesPerSecond;
        // A track may end within a second: the readout then turns to the next.
        if (const auto trackLeft = MediaPlayer1->TrackRemainingMs(); trackLeft && *trackLeft > 0) {
            dueMs = std::min(dueMs, *trackLeft);
        }
    } else {
        return;  // any other reading changes all the time: every interval
    }
    // A millisecond over, so that the clock has surely passed the moment.
    Timer1->tickIn(int(std::min<int64_t>(dueMs + 1, INT_MAX)));
}

// The user moved the seek bar: the device seeks there, in the mode it was in.
void Tmainform::TrackBar1Change(QObject*) {
    // Moving the bar with no device open seeks nowhere; it goes back to 0.
    if (!MediaPlayer1->DeviceOpen()) {
        TrackBar1->setPosition(0);
        return;
    }
    const TMPModes noted = noteMode(*MediaPlayer1);
    MediaPlayer1->Pause();
    MediaPlayer1->setPosition(int64_t(TrackBar1->Position()) * kSeekBarStepMs);
    restoreMode(*MediaPlayer1, noted);
}

// The seek bar is held: the tick stops moving it.
void Tmainform::TrackBar1Mousedown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Timer1->setEnabled(false);
}

// ... and let go: the tick runs again.
void Tmainform::TrackBar1mouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Timer1->setEnabled(true);
}

// Back and Step move by one part in kJumpsPerMedium of the length.
constexpr int64_t kJumpsPerMedium = 100;

void Tmainform::JumpBy(int direction) {
    const TMPModes noted = noteMode(*MediaPlayer1);
    MediaPlayer1->setPosition(MediaPlayer1->Position() +
                              direction * (MediaPlayer1->Length() / kJumpsPerMedium));
    TrackBar1->setPosition(int(MediaPlayer1->Position() / kSeekBarStepMs));
    restoreMode(*MediaPlayer1, noted);
}

// Back.
void Tmainform::ToolbarButton9710Click(QObject*) {
    JumpBy(-1);
}

// Step.
void Tmainform::ToolbarButton9711Click(QObject*) {
    JumpBy(+1);
}
