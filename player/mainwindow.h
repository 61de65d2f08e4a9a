#pragma once
// Tmainform: the main window. A fixed strip with the caption strip and its
// three window buttons, the tool buttons, the launch row, the transport
// panel with eight transport buttons and the seek bar, the hidden CD
// readout and the status line. Controls are named fields whose objectName
// is their designer name; handlers are named after control and event.
//
// The handlers are spread over files by concern: mainwindow.cpp (layout, creation,
// window commands), mainwindow_transport.cpp (open, play, pause, stop, the
// position timer, the seek bar, back and step), mainwindow_cd.cpp (CD mode),
// mainwindow_plugins.cpp (add-ons), mainwindow_close.cpp (shutdown writes). Each handler
// may raise; the connections enter them through the guard. GUI thread only.
#include <QMenu>
#include <QPoint>
#include <QTimer>

#include "platform/form.h"
#include "platform/label.h"
#include "platform/opendialog.h"
#include "platform/panel.h"
#include "platform/timer.h"
#include "platform/toolbarbutton97.h"
#include "player/mediaplayer.h"

class TKZTransImage;
class TKZMovePanel;
class TTrackbar2;
class TCDEvents;

class Tmainform : public platform::TForm {
    Q_OBJECT
    Q_DISABLE_COPY(Tmainform)

public:
    using TToolbarButton97 = platform::TToolbarButton97;
    using TPanel = platform::TPanel;
    using TLabel = platform::TLabel;

    explicit Tmainform(MediaDeviceFactory& devices, QWidget* parent = nullptr);
    ~Tmainform() override;

    // Directly on the window.
    TKZTransImage* KZTransImage1;
    TLabel* Statusbar1;
    TToolbarButton97* ToolbarButton9714;  // Open File
    TToolbarButton97* ToolbarButton9719;  // Show File List
    TToolbarButton97* ToolbarButton9717;  // CD Player Mode
    TToolbarButton97* ToolbarButton9713;  // Options
    TKZMovePanel* KZMovePanel1;
    TPanel* Panel2;  // launch row
    TPanel* Panel3;  // transport row and seek bar
    TPanel* Panel1;  // CD readout

    // On the caption strip.
    TToolbarButton97* ToolbarButton971;  // System Menu
    TToolbarButton97* ToolbarButton972;  // Minimize
    TToolbarButton97* ToolbarButton973;  // Close

    // The launch row.
    TPanel* Panel4;
    TPanel* Panel5;
    TPanel* Panel6;
    TPanel* Panel7;
    TToolbarButton97* ToolbarButton9715;  // Start Pimbrel
    TToolbarButton97* ToolbarButton9716;  // Start Lenzor
    TToolbarButton97* ToolbarButton9718;  // Start Orvid's JPEG Viewer
    TToolbarButton97* ToolbarButton974;   // About

    // The transport row.
    TToolbarButton97* ToolbarButton975;   // Play
    TToolbarButton97* ToolbarButton976;   // Pause
    TToolbarButton97* ToolbarButton977;   // Stop
    TToolbarButton97* ToolbarButton978;   // Prev
    TToolbarButton97* ToolbarButton979;   // Next
    TToolbarButton97* ToolbarButton9710;  // Back
    TToolbarButton97* ToolbarButton9711;  // Step
    TToolbarButton97* ToolbarButton9712;  // Eject
    TTrackbar2* TrackBar1;

    // The CD readout.
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;

    // Components without a window.
    TMediaPlayer* MediaPlayer1;
    QMenu* PopupMenu1;
    QAction* Minimize1;
    QAction* Close1;
    platform::TOpenDialog* OpenDialog1;
    platform::TTimer* Timer1;
    TCDEvents* CDEvents1 = nullptr;

    // Creation and shutdown.
    void FormCreate(QObject* sender) override;
    void FormClose(QObject* sender, platform::TCloseAction& action) override;

    // Published methods.
    void Showhint(QObject* sender);
    void Disablebuttons();

    // Window commands and the buttons that open other windows.
    void ToolbarButton971Click(QObject* sender);
    void ToolbarButton972Click(QObject* sender);
    void ToolbarButton973Click(QObject* sender);
    void ToolbarButton974Click(QObject* sender);
    void ToolbarButton9713Click(QObject* sender);
    void ToolbarButton9719Click(QObject* sender);
    // Where the system menu pops up, in screen coordinates.
    QPoint SystemMenuPoint() const;

    // File-mode transport.
    void ToolbarButton9714Click(QObject* sender);
    void ToolbarButton975Click(QObject* sender);
    void ToolbarButton976Click(QObject* sender);
    void ToolbarButton977Click(QObject* sender);
    void MediaPlayer1Notify(QObject* sender);

    // Position timer, seek bar, back and step.
    void Timer1Timer(QObject* sender);
    void TrackBar1Change(QObject* sender);
    void TrackBar1Mousedown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int x, int y);
    void TrackBar1mouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          int x, int y);
    void ToolbarButton9710Click(QObject* sender);
    void ToolbarButton9711Click(QObject* sender);

    // CD mode.
    void ToolbarButton9717Click(QObject* sender);
    void ToolbarButton979Click(QObject* sender);
    void ToolbarButton978Click(QObject* sender);
    void ToolbarButton9712Click(QObject* sender);
    void CDEvents1AfterArrival(QObject* sender, const QString& FirstDriveLetter);
    void CDEvents1AfterRemove(QObject* sender, const QString& FirstDriveLetter);

    // Add-ons.
    void DetectAddOns();
    void ToolbarButton9715Click(QObject* sender);
    void ToolbarButton9716Click(QObject* sender);
    void ToolbarButton9718Click(QObject* sender);
    // Lays the launch row's shown panels side by side from its left edge.
    void LayOutLaunchRow();

    // Open File's part in the file list (mainwindow_filelist.cpp): called after
    // CurrentFileName is set, with the player's file name before the open
    // and the file chosen in the dialog.
    void PointFileListAt(const QString& previousFileName, const QString& chosen);

    // The mouse wheel over the caption strip turns the volume by this much a
    // notch (mainwindow_volume.cpp); the status line shows the new value for
    // kVolumeShownMs.
    static constexpr double kVolumeStep = 0.05;
    static constexpr int kVolumeShownMs = 1500;
    void ChangeVolumeBy(int steps);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void wireControls();
    void SetupCDEvents();  // mainwindow_cd.cpp
    // Back (-1) and Step (+1): one hundredth of the medium.
    void JumpBy(int direction);
    // The position tick's timing (mainwindow_transport.cpp): each tick is
    // due when it can next show something.
    void WirePositionTick();
    void SchedulePositionTick();

    MediaDeviceFactory& devices_;
    QTimer* volumeShown_ = nullptr;
    int wheelAngle_ = 0;  // what the wheel turned short of a notch
};
