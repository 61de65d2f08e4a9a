#pragma once
// The player as everything outside the main window reaches it: MPRIS, the
// command line and a second launch's hand-over, the transport keys, the
// plugin exports, the file list window and the options dialog call these
// named operations, never the main window's buttons or fields.
//
// Each operation is a thin wrapper of the main window's handler and keeps
// its rules. The transport operations press their button: the handler runs,
// inside the guard, only while the button is enabled, and observers of the
// click hear it as they would a user's; they answer false when the button
// is disabled. The open operations and OpenThroughFileList raise what their
// handlers raise; the three open sequences are described side by side in
// mainwindow_transport.cpp.
//
// This is the interface alone: callers see no window. The main window makes
// the one implementation (mainwindow_service.cpp) and owns it. GUI thread
// only.
#include <QObject>
#include <QRect>
#include <QString>

class TMediaPlayer;

// The transport row, left to right.
enum class TransportButton { Play, Pause, Stop, Prev, Next, Back, Step, Eject };

// What the transport buttons show: Playing while Pause is enabled, Paused
// while Play and Stop are, else Stopped.
enum class PlayState { Stopped, Playing, Paused };

// What follows when a file plays to its end: None stops it there (the
// player's own rule); Track plays it again from its start; Playlist plays
// the file list's next file, after the last one the first.
enum class LoopMode { None, Track, Playlist };

class PlayerService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(PlayerService)

public:
    ~PlayerService() override;

    // The main window's service; null while there is no main window.
    static PlayerService* Instance();

    // ---- Opening a file and playing it (Open File's own sequence, from
    // the dialog, is the main window's and has no caller outside it).

    // These two are open sequences: until one has ended, its boxes
    // included, requests from outside the player wait (system/openwait.h).

    // The file list's choice: opens path and plays it (its change handler).
    virtual void OpenFromFileList(const QString& path) = 0;
    // The creation sequence's last steps: fileName becomes the media
    // player's file and the open dialog's folder; with autostart, an
    // existing file is opened and played once more.
    virtual void OpenAtStartUp(const QString& fileName, bool autostart) = 0;
    // A file from elsewhere (the remembered file, the command line, a second
    // launch, MPRIS, the update plugin): the file list goes to it, selects
    // it and so opens and plays it, as a click there would. Nothing without
    // a file list window.
    virtual void OpenThroughFileList(const QString& path) = 0;
    // The file open now asked for again: the video window, hidden by the
    // user's window manager since, comes back for a file that shows it.
    virtual void ShowVideoAgain() = 0;

    // ---- The transport: each presses its button (see above).
    virtual bool Play() = 0;      // plays; enables Pause, Stop, Back and Step
    virtual bool Pause() = 0;     // pauses; enables Play and Stop
    virtual bool Stop() = 0;      // stops at the start; enables Play alone
    virtual bool Back() = 0;      // one hundredth of the medium back
    virtual bool Step() = 0;      // one hundredth of the medium on
    virtual bool Next() = 0;      // CD: the next track, from the last one the first
    virtual bool Previous() = 0;  // CD: the start of the track, or the one before
    virtual bool Eject() = 0;     // CD: opens the drive; leaves CD mode
    // CD Player Mode: closes the file and plays the audio disc.
    virtual bool CdPlayerMode() = 0;
    // Moves the seek bar to positionMs and runs its change handler, inside
    // the guard, as a move of the bar by the user does.
    virtual void SeekTo(qint64 positionMs) = 0;
    // The output volume, 0 to 1, kept for the session (the player's
    // VolumeChanged announces it).
    virtual void SetVolume(double volume) = 0;

    // ---- Play that goes on, kept for the session (LoopChanged announces it).
    // Only files loop; a disc stops at its end.
    virtual LoopMode Loop() const = 0;
    virtual void SetLoop(LoopMode mode) = 0;
    // Shuffled, Playlist's next file is any other of the list, by chance.
    virtual bool Shuffle() const = 0;
    virtual void SetShuffle(bool shuffle) = 0;
    // Selects the file list's next file after the selected one (after the
    // last, the first; shuffled, any other; names that cannot be opened are
    // passed over), which opens and plays it as a click there would; the
    // selected file itself plays again when it is the only one. False when
    // the list has none. Raises what the file list's change handler raises.
    virtual bool PlayNextInFileList() = 0;

    // ---- Stepping as a desktop steps (MPRIS, the media keys, the arrow keys).
    // On a disc, Next and Previous press Next and Prev. For a file they
    // step through the file list's files in its order from the file open
    // (names that cannot be opened are passed over), selecting it as a
    // click there would, which opens and plays it; with Playlist the list
    // wraps, shuffled Next goes to any other file by chance. Previous from
    // the first kRestartWithinMs of a file goes to the one before; later,
    // and where there is none, it starts the file again. False when nothing
    // happened. The Can... say whether Next and Previous have a file or
    // track to go to. Raise what the file list's change handler raises.
    static constexpr qint64 kRestartWithinMs = 3000;
    virtual bool CanGoNext() const = 0;
    virtual bool CanGoPrevious() const = 0;
    virtual bool GoNext() = 0;
    virtual bool GoPrevious() = 0;
    // Moves the file open by offsetMs from where it stands, while Back and
    // Step are enabled (the file plays or is paused): through the seek bar
    // as SeekTo, before the start to the start, at or past the end what the
    // end does, a Stop. False when it does not apply (no file, a disc).
    virtual bool SeekBy(qint64 offsetMs) = 0;

    // ---- The state callers ask about.
    virtual PlayState Playback() const = 0;
    virtual bool Enabled(TransportButton button) const = 0;
    virtual bool SeekBarEnabled() const = 0;
    // The media player: device, mode, file, position and length.
    virtual const TMediaPlayer& Player() const = 0;
    // True when path is the file open now (not a CD), and the disk still
    // holds what was opened.
    virtual bool IsOpen(const QString& path) const = 0;

    // ---- The main window itself.
    // Show File List's hint follows the file list window: "Hide File List"
    // while it is shown, else "Show File List".
    virtual void SetFileListHint(bool fileListShown) = 0;
    // Brings the main window to the front, restoring the program if minimised.
    virtual void Raise() = 0;
    // Closes the main window, which ends the program.
    virtual void Close() = 0;
    // The video window was resized: the picture fills its panel, rect.
    virtual void FitDisplay(const QRect& rect) = 0;

Q_SIGNALS:
    // Play, Pause, Stop, Prev, Next or the seek bar was enabled or disabled.
    void TransportChanged();
    // The position jumped: Back, Step, or the user's own move of the seek
    // bar (a drag, a click beside the thumb, a key), after the jump.
    void Jumped();
    // SetLoop or SetShuffle changed what follows a file's end.
    void LoopChanged();
    // The file list's names were read anew (another folder, or the disk
    // changed): where Next and Previous go may have changed. Heard once a
    // caller has asked CanGoNext or CanGoPrevious.
    void FilesChanged();

protected:
    // The one service; Instance() answers it until it is destroyed.
    explicit PlayerService(QObject* owner);
};
