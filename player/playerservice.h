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
// mainwindow_transport.cpp. Made by the main window, which owns it; GUI
// thread only.
#include <QObject>
#include <QString>

class Tmainform;
class TMediaPlayer;

// The transport row, left to right.
enum class TransportButton { Play, Pause, Stop, Prev, Next, Back, Step, Eject };

class PlayerService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(PlayerService)

public:
    explicit PlayerService(Tmainform& form);
    ~PlayerService() override;

    // The main window's service; null while there is no main window.
    static PlayerService* Instance();

    // ---- Opening a file and playing it.

    // Open File: asks for a file in the open dialog, then opens and plays it.
    void OpenFromDialog();
    // The file list's choice: opens path and plays it (its change handler).
    void OpenFromFileList(const QString& path);
    // The creation sequence's last steps: fileName becomes the media
    // player's file and the open dialog's folder; with autostart, an
    // existing file is opened and played once more.
    void OpenAtStartUp(const QString& fileName, bool autostart);
    // A file from elsewhere (the remembered file, the command line, a second
    // launch, MPRIS, the update plugin): the file list goes to it, selects
    // it and so opens and plays it, as a click there would. Nothing without
    // a file list window.
    void OpenThroughFileList(const QString& path);

    // ---- The transport: each presses its button (see above).
    bool Play();      // plays; enables Pause, Stop, Back and Step
    bool Pause();     // pauses; enables Play and Stop
    bool Stop();      // stops at the start; enables Play alone
    bool Back();      // one hundredth of the medium back
    bool Step();      // one hundredth of the medium on
    bool Next();      // CD: the next track, from the last one the first
    bool Previous();  // CD: the start of the track, or the one before
    bool Eject();     // CD: opens the drive; leaves CD mode
    // CD Player Mode: closes the file and plays the audio disc.
    bool CdPlayerMode();
    // Moves the seek bar to positionMs and runs its change handler, inside
    // the guard, as a move of the bar by the user does.
    void SeekTo(qint64 positionMs);

    // ---- The state callers ask about.
    bool Enabled(TransportButton button) const;
    bool SeekBarEnabled() const;
    // The media player: device, mode, file, position and length.
    const TMediaPlayer& Player() const;
    // True when path is the file open now (not a CD).
    bool IsOpen(const QString& path) const;

    // ---- The main window itself.
    // Show File List's hint follows the file list window: "Hide File List"
    // while it is shown, else "Show File List".
    void SetFileListHint(bool fileListShown);
    // Brings the main window to the front, restoring the program if minimised.
    void Raise();
    // Closes the main window, which ends the program.
    void Close();

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Play, Pause, Stop, Prev, Next or the seek bar was enabled or disabled.
    void TransportChanged();
    // The position jumped: Back, Step, or the user's own move of the seek
    // bar (a drag, a click beside the thumb, a key), after the jump.
    void Jumped();

private:
    bool press(TransportButton button);

    Tmainform& form_;
};
