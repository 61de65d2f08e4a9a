#include "playerservice.h"

#include <QEvent>
#include <QTimer>

#include "app/globals.h"
#include "browser/filelistwindow.h"
#include "browser/listboxes.h"
#include "platform/guard.h"
#include "player/mainwindow.h"
#include "player/seekbar.h"

namespace {

PlayerService* instance = nullptr;

}  // namespace

PlayerService::PlayerService(Tmainform& form) : QObject(&form), form_(form) {
    instance = this;
    for (TransportButton t : {TransportButton::Play, TransportButton::Pause, TransportButton::Stop, TransportButton::Prev,
                        TransportButton::Next}) {
        form_.ButtonFor(t)->installEventFilter(this);
    }
    form_.TrackBar1->installEventFilter(this);
    connect(form_.ToolbarButton9710, &QAbstractButton::clicked, this, &PlayerService::Jumped);
    connect(form_.ToolbarButton9711, &QAbstractButton::clicked, this, &PlayerService::Jumped);
    connect(form_.TrackBar1, &QAbstractSlider::sliderReleased, this, &PlayerService::Jumped);
    // A click beside the thumb or a key: the bar moves after the action.
    connect(form_.TrackBar1, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) {
            QTimer::singleShot(0, this, &PlayerService::Jumped);
        }
    });
}

PlayerService::~PlayerService() {
    if (instance == this) {
        instance = nullptr;
    }
}

PlayerService* PlayerService::Instance() {
    return instance;
}

void PlayerService::OpenFromDialog() {
    form_.ToolbarButton9714Click(&form_);
}

void PlayerService::OpenFromFileList(const QString& path) {
    form_.OpenAndPlay(path, Tmainform::kOpenFromFileList);
}

void PlayerService::OpenAtStartUp(const QString& fileName, bool autostart) {
    form_.OpenAtStartUp(fileName, autostart);
}

void PlayerService::OpenThroughFileList(const QString& path) {
    if (filelist) {
        filelist->FileListBox1->ApplyFilePath(path);
    }
}

bool PlayerService::press(TransportButton button) {
    platform::TToolbarButton97* b = form_.ButtonFor(button);
    if (!b->isEnabled()) {
        return false;
    }
    b->click();
    return true;
}

bool PlayerService::Play() {
    return press(TransportButton::Play);
}
bool PlayerService::Pause() {
    return press(TransportButton::Pause);
}
bool PlayerService::Stop() {
    return press(TransportButton::Stop);
}
bool PlayerService::Back() {
    return press(TransportButton::Back);
}
bool PlayerService::Step() {
    return press(TransportButton::Step);
}
bool PlayerService::Next() {
    return press(TransportButton::Next);
}
bool PlayerService::Previous() {
    return press(TransportButton::Prev);
}
bool PlayerService::Eject() {
    return press(TransportButton::Eject);
}

bool PlayerService::CdPlayerMode() {
    if (!form_.ToolbarButton9717->isEnabled()) {
        return false;
    }
    form_.ToolbarButton9717->click();
    return true;
}

void PlayerService::SeekTo(qint64 positionMs) {
    TTrackbar2* bar = form_.TrackBar1;
    bar->setPosition(int(positionMs / 5));
    platform::Guard([this, bar] { form_.TrackBar1Change(bar); });
}

bool PlayerService::Enabled(TransportButton button) const {
    return form_.ButtonFor(button)->isEnabled();
}

bool PlayerService::SeekBarEnabled() const {
    return form_.TrackBar1->isEnabled();
}

const TMediaPlayer& PlayerService::Player() const {
    return *form_.MediaPlayer1;
}

bool PlayerService::IsOpen(const QString& path) const {
    const TMediaPlayer& player = *form_.MediaPlayer1;
    return player.DeviceOpen() && player.DeviceType == TMPDeviceTypes::dtAutoSelect &&
           player.FileName == path;
}

void PlayerService::SetFileListHint(bool fileListShown) {
    form_.ToolbarButton9719->setHint(fileListShown ? QStringLiteral("Hide File List")
                                                   : QStringLiteral("Show File List"));
}

void PlayerService::Raise() {
    if (form_.isMinimized()) {
        form_.showNormal();
    } else {
        form_.show();
    }
    form_.raise();
    form_.activateWindow();
}

void PlayerService::Close() {
    form_.close();
}

bool PlayerService::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        Q_EMIT TransportChanged();
    }
    return QObject::eventFilter(watched, event);
}
