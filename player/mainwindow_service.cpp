// The player service of the main window: each operation is the handler of
// its control, with the control's rules (see player/playerservice.h).
#include <QEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "browser/filelistwindow.h"
#include "browser/listboxes.h"
#include "player/mainwindow.h"
#include "player/playerservice.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "system/openwait.h"
#include "toolkit/guard.h"

namespace {

class MainWindowService final : public PlayerService {
public:
    explicit MainWindowService(Tmainform& form) : PlayerService(&form), form_(form) {
        for (TransportButton t :
             {TransportButton::Play, TransportButton::Pause, TransportButton::Stop,
              TransportButton::Prev, TransportButton::Next}) {
            form_.ButtonFor(t)->installEventFilter(this);
        }
        form_.TrackBar1->installEventFilter(this);
        connect(form_.ToolbarButton9710, &QAbstractButton::clicked, this, &PlayerService::Jumped);
        connect(form_.ToolbarButton9711, &QAbstractButton::clicked, this, &PlayerService::Jumped);
        connect(form_.TrackBar1, &QAbstractSlider::sliderReleased, this, &PlayerService::Jumped);
        // A file's end: the position tick stops it next, and the loop mode
        // says what follows once it has (see eventFilter).
        connect(form_.MediaPlayer1, &TMediaPlayer::Ended, this, [this] {
            const TMediaPlayer& player = *form_.MediaPlayer1;
            if (player.DeviceOpen() && player.DeviceType == TMPDeviceTypes::dtAutoSelect) {
                endedFile_ = player.FileName;
            }
        });
        // A click beside the thumb or a key: the bar moves after the action.
        connect(form_.TrackBar1, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderMove) {
                QTimer::singleShot(0, this, &PlayerService::Jumped);
            }
        });
    }

    void OpenFromFileList(const QString& path) override {
        const platform::OpenWaitScope sequence;
        endedFile_.clear();
        form_.OpenAndPlay(path, Tmainform::kOpenFromFileList);
    }
    void OpenAtStartUp(const QString& fileName, bool autostart) override {
        const platform::OpenWaitScope sequence;
        form_.OpenAtStartUp(fileName, autostart);
    }
    void OpenThroughFileList(const QString& path) override {
        if (filelist) {
            filelist->FileListBox1->ApplyFilePath(path);
        }
    }
    void ShowVideoAgain() override { form_.ShowVideoAgain(); }

    bool Play() override { return press(TransportButton::Play); }
    bool Pause() override { return press(TransportButton::Pause); }
    bool Stop() override { return press(TransportButton::Stop); }
    bool Back() override { return press(TransportButton::Back); }
    bool Step() override { return press(TransportButton::Step); }
    bool Next() override { return press(TransportButton::Next); }
    bool Previous() override { return press(TransportButton::Prev); }
    bool Eject() override { return press(TransportButton::Eject); }
    bool CdPlayerMode() override { return press(form_.ToolbarButton9717); }

    void SeekTo(qint64 positionMs) override {
        TTrackbar2* bar = form_.TrackBar1;
        bar->setPosition(int(positionMs / kSeekBarStepMs));
        platform::Guard([this, bar] { form_.TrackBar1Change(bar); });
    }

    void SetVolume(double volume) override { form_.MediaPlayer1->setVolume(volume); }

    LoopMode Loop() const override { return loop_; }
    void SetLoop(LoopMode mode) override {
        if (mode != loop_) {
            loop_ = mode;
            Q_EMIT LoopChanged();
        }
    }

    bool Shuffle() const override { return shuffle_; }
    void SetShuffle(bool shuffle) override {
        if (shuffle != shuffle_) {
            shuffle_ = shuffle;
            Q_EMIT LoopChanged();
        }
    }

    bool PlayNextInFileList() override {
        if (!filelist) {
            return false;
        }
        TFileListLogic& list = filelist->FileListBox1->Logic();
        const int count = int(list.Items().size());
        const int from = list.ItemIndex();
        // The walk: the files after the selected one, it last. Shuffled,
        // the others start at a chance place.
        std::vector<int> walk;
        for (int step = 1; step <= count; ++step) {
            walk.push_back((from + step) % count);  // from -1: the first
        }
        const int others = from < 0 ? count : count - 1;
        if (shuffle_ && others > 1) {
            std::rotate(walk.begin(), walk.begin() + QRandomGenerator::global()->bounded(others),
                        walk.begin() + others);
        }
        for (const int next : walk) {
            if (list.ItemUnreadable(next)) {
                continue;
            }
            if (next == from) {
                // Selecting it again would change nothing.
                const QString path = list.FileName();
                if (IsOpen(path)) {
                    press(TransportButton::Play);
                } else {
                    OpenFromFileList(path);
                }
            } else {
                list.setItemIndex(next);
            }
            return true;
        }
        return false;
    }

    bool Enabled(TransportButton button) const override {
        return form_.ButtonFor(button)->isEnabled();
    }
    bool SeekBarEnabled() const override { return form_.TrackBar1->isEnabled(); }
    const TMediaPlayer& Player() const override { return *form_.MediaPlayer1; }
    bool IsOpen(const QString& path) const override {
        const TMediaPlayer& player = *form_.MediaPlayer1;
        return player.DeviceOpen() && player.DeviceType == TMPDeviceTypes::dtAutoSelect &&
               player.FileName == path;
    }

    void SetFileListHint(bool fileListShown) override {
        form_.ToolbarButton9719->setHint(fileListShown ? QStringLiteral("Hide File List")
                                                       : QStringLiteral("Show File List"));
    }
    void Raise() override {
        if (form_.isMinimized()) {
            form_.showNormal();
        } else {
            form_.show();
        }
        form_.raise();
        form_.activateWindow();
    }
    void Close() override { form_.close(); }
    void FitDisplay(const QRect& rect) override { form_.MediaPlayer1->setDisplayRect(rect); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            if (watched == form_.ToolbarButton977 && !form_.ToolbarButton977->isEnabled() &&
                !endedFile_.isEmpty()) {
                // Stop went off after the file's end: the tick has stopped it.
                QTimer::singleShot(0, this, [this, file = std::exchange(endedFile_, {})] {
                    platform::Guard([&] { goOn(file); });
                });
            }
            Q_EMIT TransportChanged();
        }
        return PlayerService::eventFilter(watched, event);
    }

private:
    // What the loop mode makes of file's end, unless something else has
    // been opened or played since.
    void goOn(const QString& file) {
        if (!IsOpen(file) || form_.MediaPlayer1->Mode() != TMPModes::mpStopped) {
            return;
        }
        switch (loop_) {
            case LoopMode::None:
                break;
            case LoopMode::Track:
                press(TransportButton::Play);  // Stop has gone back to the start
                break;
            case LoopMode::Playlist:
                PlayNextInFileList();
                break;
        }
    }

    bool press(TransportButton button) { return press(form_.ButtonFor(button)); }
    // A click: the handler runs, inside the guard, when the button is enabled.
    static bool press(platform::TToolbarButton97* button) {
        if (!button->isEnabled()) {
            return false;
        }
        button->click();
        return true;
    }

    Tmainform& form_;
    LoopMode loop_ = LoopMode::None;
    bool shuffle_ = false;
    // The file that reached its end and waits for the tick to stop it.
    QString endedFile_;
};

}  // namespace

PlayerService* CreatePlayerService(Tmainform& form) {
    return new MainWindowService(form);
}
