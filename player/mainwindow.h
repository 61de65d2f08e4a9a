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
//
// Everything outside the main window reaches it through Service, its named
// operations (player/playerservice.h).
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <array>

#include "media/mediaformats.h"
#include "player/mediaplayer.h"
#include "toolkit/form.h"
#include "toolkit/label.h"
#include "toolkit/opendialog.h"
#include "toolkit/panel.h"
#include "toolkit/timer.h"
#include "toolkit/toolbarbutton97.h"

class TKZTransImage;
class TKZMovePanel;
class TTrackbar2;
class TCDEvents;
class PlayerService;
enum class TransportButton;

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

    // The CD readout: "Track:" 1, 0:00.
    TLabel* Label1;  // "Track:"
    TLabel* Label2;  // seconds
    TLabel* Label3;  // minutes
    TLabel* Label4;  // track number
    TLabel* Label5;  // ":"

    // Components without a window.
    TMediaPlayer* MediaPlayer1;
    QMenu* PopupMenu1;
    QAction* Minimize1;
    QAction* Close1;
    platform::TOpenDialog* OpenDialog1;
    platform::TTimer* Timer1;
    TCDEvents* CDEvents1 = nullptr;

    // The named operations for everything outside the main window.
    PlayerService* Service;

    // The transport row, left to right: Play to Eject.
    std::array<TToolbarButton97*, 8> TransportButtons() const;
    TToolbarButton97* ButtonFor(TransportButton button) const;

    // Creation and shutdown.
    void FormCreate(QObject* sender) override;
    void FormClose(QObject* sender, platform::TCloseAction& action) override;

    // Published methods.
    void Showhint(QObject* sender);  // the status line shows the current hint
    void Disablebuttons();           // the whole transport row disabled

    // Window commands and the buttons that open other windows.
    void ToolbarButton971Click(QObject* sender);   // System Menu
    void ToolbarButton972Click(QObject* sender);   // Minimize
    void ToolbarButton973Click(QObject* sender);   // Close
    void ToolbarButton974Click(QObject* sender);   // About
    void ToolbarButton9713Click(QObject* sender);  // Options
    void ToolbarButton9719Click(QObject* sender);  // Show File List / Hide File List
    // Where the system menu pops up, in screen coordinates.
    QPoint SystemMenuPoint() const;

    // File-mode transport.
    void ToolbarButton9714Click(QObject* sender);  // Open File
    void ToolbarButton975Click(QObject* sender);   // Play
    void ToolbarButton976Click(QObject* sender);   // Pause
    void ToolbarButton977Click(QObject* sender);   // Stop

    // Position timer, seek bar, back and step.
    void Timer1Timer(QObject* sender);      // the position tick
    void TrackBar1Change(QObject* sender);  // the user moved the seek bar: seek there
    void TrackBar1Mousedown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int x, int y);  // the tick stops while the bar is held
    void TrackBar1mouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          int x, int y);           // ... and starts again
    void ToolbarButton9710Click(QObject* sender);  // Back
    void ToolbarButton9711Click(QObject* sender);  // Step

    // CD mode.
    void ToolbarButton9717Click(QObject* sender);                                  // CD Player Mode
    void ToolbarButton979Click(QObject* sender);                                   // Next
    void ToolbarButton978Click(QObject* sender);                                   // Prev
    void ToolbarButton9712Click(QObject* sender);                                  // Eject
    void CDEvents1AfterArrival(QObject* sender, const QString& FirstDriveLetter);  // disc in
    void CDEvents1AfterRemove(QObject* sender, const QString& FirstDriveLetter);   // disc out

    // Add-ons.
    void DetectAddOns();
    void ToolbarButton9715Click(QObject* sender);  // Start Pimbrel
    void ToolbarButton9716Click(QObject* sender);  // Start Lenzor
    void ToolbarButton9718Click(QObject* sender);  // Start Orvid's JPEG Viewer
    // Lays the launch row's shown panels side by side from its left edge.
    void LayOutLaunchRow();

    // Open File's part in the file list (mainwindow_filelist.cpp): the list
    // shows the file chosen in the dialog, selected, without opening it.
    void PointFileListAt(const QString& chosen);

    // The three open sequences (mainwindow_transport.cpp, where they are
    // described side by side): what each does besides the open itself.
    struct OpenSequence {
        bool remember;               // CurrentFileName becomes the file
        bool pointDialog;            // the open dialog starts in the file's folder
        bool pointFileList;          // the file list selects the file, quietly
        bool resetFirst;             // video window, timer and transport reset before the open
        bool disableFirst;           // ... the transport disabled before the video window and timer
        bool setDisplay;             // the display window's panel is made the display again
        platform::OpenedFrom video;  // whose video rule of the formats table applies
        bool rangeLast;  // the seek bar's range set after the video window and rectangle
        bool fileMode;   // the file-mode controls set after the open
        bool timerOn;    // the timer started before Play
    };
    static const OpenSequence kOpenFromDialog;
    static const OpenSequence kOpenFromFileList;
    static const OpenSequence kOpenAtStartUp;
    // Opens path and plays it the way how says; a device error shows "Error
    // opening file" and ends it.
    void OpenAndPlay(const QString& path, const OpenSequence& how);
    // The creation sequence's end: the player's file and the dialog's
    // folder; with autostart an existing file is opened and played.
    void OpenAtStartUp(const QString& fileName, bool autostart);
    // The video window shown again for the open file, when the file list's
    // open would show it for that file.
    void ShowVideoAgain();

    // The mouse wheel over the caption strip turns the volume by this much a
    // notch (mainwindow_volume.cpp); the status line shows the new value for
    // kVolumeShownMs.
    static constexpr double kVolumeStep = 0.05;
    static constexpr int kVolumeShownMs = 1500;
    void ChangeVolumeBy(int steps);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ShowsVideoWindow(platform::OpenedFrom from) const;
    void createControls();
    void wireControls();
    void SetupCDEvents();  // mainwindow_cd.cpp
    // The CD readout shows position: track, minutes, seconds.
    void ShowCdReadout(uint32_t position);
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

// The main window's player service, owned by form (mainwindow_service.cpp).
PlayerService* CreatePlayerService(Tmainform& form);
