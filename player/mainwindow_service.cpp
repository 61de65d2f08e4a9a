// The player service of the main window: each operation is the handler of
// its control, with the control's rules (see player/playerservice.h).
#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "browser/filelistwindow.h"
#include "browser/listboxes.h"
#include "player/mainwindow.h"
#include "player/playerservice.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "system/openwait.h"
#include "system/paths.h"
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
        // What follows a file without a gap: decided once for each medium,
        // and again when the loop mode changes; the player turns to it by itself.
        connect(form_.MediaPlayer1, &TMediaPlayer::Changed, this,
                [this] { platform::Guard([this] { queueFollowing(false); }); });
        connect(form_.MediaPlayer1, &TMediaPlayer::Advanced, this,
                [this] { platform::Guard([this] { advanced(); }); });
        // The file queued was taken ahead: what follows it is decided now,
        // before its sound, so that a short one is followed without a gap too.
        connect(form_.MediaPlayer1, &TMediaPlayer::TakenAhead, this,
                [this] { platform::Guard([this] { queueFollowing(false); }); });
        // A click beside the thumb or a key: the bar moves after the action.
        connect(form_.TrackBar1, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderMove) {
                QTimer::singleShot(0, this, &PlayerService::Jumped);
            }
        });
    }

    void OpenFromFileList(const QString& path) override {
        starts("OpenFromFileList");
        const platform::OpenWaitScope sequence;
        endedFile_.clear();
        form_.OpenAndPlay(path, Tmainform::kOpenFromFileList);
    }
    void OpenAtStartUp(const QString& fileName, bool autostart) override {
        starts("OpenAtStartUp");
        const platform::OpenWaitScope sequence;
        form_.OpenAtStartUp(fileName, autostart);
    }
    void OpenThroughFileList(const QString& path) override {
        starts("OpenThroughFileList");
        if (!filelist) {
            return;
        }
        // Applying the selected file opens nothing: one whose open failed,
        // or that changed on disk since it opened, is opened afresh.
        if (!path.isEmpty() && filelist->FileListBox1->FileName() == path && !IsOpen(path)) {
            OpenFromFileList(path);
            return;
        }
        filelist->FileListBox1->ApplyFilePath(path);
    }
    void ShowVideoAgain() override {
        starts("ShowVideoAgain");
        form_.ShowVideoAgain();
    }

    bool Play() override {
        starts("Play");
        return press(TransportButton::Play);
    }
    bool Pause() override {
        starts("Pause");
        return press(TransportButton::Pause);
    }
    bool Stop() override {
        starts("Stop");
        return press(TransportButton::Stop);
    }
    bool Back() override {
        starts("Back");
        return press(TransportButton::Back);
    }
    bool Step() override {
        starts("Step");
        return press(TransportButton::Step);
    }
    bool Next() override {
        starts("Next");
        return press(TransportButton::Next);
    }
    bool Previous() override {
        starts("Previous");
        return press(TransportButton::Prev);
    }
    bool Eject() override {
        starts("Eject");
        return press(TransportButton::Eject);
    }
    bool CdPlayerMode() override {
        starts("CdPlayerMode");
        return press(form_.ToolbarButton9717);
    }

    void SeekTo(qint64 positionMs) override {
        starts("SeekTo");
        TTrackbar2* bar = form_.TrackBar1;
        bar->setPosition(int(positionMs / kSeekBarStepMs));
        platform::Guard([this, bar] { form_.TrackBar1Change(bar); });
    }

    void SetVolume(double volume) override {
        starts("SetVolume");
        form_.MediaPlayer1->setVolume(volume);
    }

    LoopMode Loop() const override { return loop_; }
    void SetLoop(LoopMode mode) override {
        starts("SetLoop");
        if (mode != loop_) {
            loop_ = mode;
            queueFollowing(true);
            Q_EMIT LoopChanged();
        }
    }

    bool Shuffle() const override { return shuffle_; }
    void SetShuffle(bool shuffle) override {
        starts("SetShuffle");
        if (shuffle != shuffle_) {
            shuffle_ = shuffle;
            queueFollowing(true);
            Q_EMIT LoopChanged();
        }
    }

    bool PlayNextInFileList() override {
        starts("PlayNextInFileList");
        if (!filelist) {
            return false;
        }
        TFileListLogic& list = filelist->FileListBox1->Logic();
        const int next = NextInFileList(list, list.ItemIndex());
        if (next < 0) {
            return false;
        }
        if (next == list.ItemIndex()) {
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

    bool CanGoNext() const override {
        watchFileList();
        if (onDisc()) {
            return Enabled(TransportButton::Next);
        }
        return nextFile().has_value();
    }
    bool CanGoPrevious() const override {
        watchFileList();
        if (onDisc()) {
            return Enabled(TransportButton::Prev);
        }
        return previousFile().has_value();
    }

    bool GoNext() override {
        starts("GoNext");
        if (onDisc()) {
            return press(TransportButton::Next);
        }
        const std::optional<int> next = nextFile();
        return next && select(*next);
    }

    bool GoPrevious() override {
        starts("GoPrevious");
        if (onDisc()) {
            return press(TransportButton::Prev);
        }
        if (!openFile()) {
            return false;
        }
        const std::optional<int> previous = previousFile();
        if (previous && form_.MediaPlayer1->Position() < kRestartWithinMs) {
            return select(*previous);
        }
        SeekTo(0);
        return true;
    }

    bool SeekBy(qint64 offsetMs) override {
        starts("SeekBy");
        const TMediaPlayer& player = *form_.MediaPlayer1;
        if (!openFile() || !SeekBarEnabled() || !Enabled(TransportButton::Step)) {
            return false;
        }
        const qint64 lengthMs = player.Length();
        const qint64 targetMs = std::max<qint64>(0, player.Position() + offsetMs);
        if (targetMs < lengthMs) {
            SeekTo(targetMs);
            return true;
        }
        // At or past the end: what the end does, the loop mode included.
        endedFile_ = player.FileName;
        if (!press(TransportButton::Stop)) {
            endedFile_.clear();
        }
        return true;
    }

    PlayState Playback() const override {
        if (!form_.MediaPlayer1->DeviceOpen()) {
            return PlayState::Stopped;
        }
        if (Enabled(TransportButton::Pause)) {
            return PlayState::Playing;
        }
        if (Enabled(TransportButton::Play) && Enabled(TransportButton::Stop)) {
            return PlayState::Paused;
        }
        return PlayState::Stopped;
    }

    bool Enabled(TransportButton button) const override {
        return form_.ButtonFor(button)->isEnabled();
    }
    bool SeekBarEnabled() const override { return form_.TrackBar1->isEnabled(); }
    const TMediaPlayer& Player() const override { return *form_.MediaPlayer1; }
    bool IsOpen(const QString& path) const override {
        return holds(path) && !form_.MediaPlayer1->FileChangedSinceOpen();
    }

    void SetFileListHint(bool fileListShown) override {
        form_.ToolbarButton9719->setHint(fileListShown ? QStringLiteral("Hide File List")
                                                       : QStringLiteral("Show File List"));
    }
    void Raise() override {
        starts("Raise");
        if (form_.isMinimized()) {
            form_.showNormal();
        } else {
            form_.show();
        }
        form_.raise();
        form_.activateWindow();
    }
    void Close() override {
        starts("Close");
        form_.close();
    }
    void FitDisplay(const QRect& rect) override {
        starts("FitDisplay");
        form_.MediaPlayer1->setDisplayRect(rect);
    }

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
    // Each operation's first step: none starts inside an open's painting
    // wait (system/openwait.h).
    static void starts(const char* operation) { platform::CheckNotInsidePaintingWait(operation); }

    // The file list's next file after the one at from, the selected one
    // by default (after the last the first; shuffled, any other by chance;
    // names that cannot be opened passed over); the one at from when it is
    // the only one; -1 for none.
    int NextInFileList(const TFileListLogic& list, int from) const {
        const int count = int(list.Items().size());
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
            if (!list.ItemUnreadable(next)) {
                return next;
            }
        }
        return -1;
    }

    // What the loop mode has follow the file open, or the last file the
    // player took ahead after it (its tail), queued with the player so that
    // its device may play it with no gap: the tail again for Track, the
    // file list's next after the tail for Playlist (while the list has the
    // file open selected), nothing for None. Once for each tail unless again.
    void queueFollowing(bool again) {
        TMediaPlayer& player = *form_.MediaPlayer1;
        if (!player.DeviceOpen() || player.DeviceType != TMPDeviceTypes::dtAutoSelect) {
            return;
        }
        if (!again && player.TailId() == queuedFor_) {
            return;
        }
        queuedFor_ = player.TailId();
        const QString tail = player.QueueTail();
        QString next;
        if (loop_ == LoopMode::Track) {
            next = tail;
        } else if (loop_ == LoopMode::Playlist && filelist) {
            const TFileListLogic& list = filelist->FileListBox1->Logic();
            if (list.FileName() == player.FileName) {
                const int from =
                    tail == player.FileName
                        ? list.ItemIndex()
                        : (platform::ExtractFilePath(tail) == WithTrailingSlash(list.Directory())
                               ? list.IndexOf(platform::ExtractFileName(tail))
                               : -1);
                const int index = from < 0 ? -1 : NextInFileList(list, from);
                if (index >= 0) {
                    next = WithTrailingSlash(list.Directory()) + list.Items()[index];
                }
            }
        }
        if (next.isEmpty() && !again) {
            return;  // nothing follows a new tail: nothing was queued after it
        }
        player.QueueNext(next);
    }

    // The player turned to the file that followed: the rest of the player
    // follows it as an open from the file list would, without an open.
    void advanced() {
        TMediaPlayer& player = *form_.MediaPlayer1;
        CurrentFileName = player.FileName;
        form_.OpenDialog1->InitialDir = platform::ExtractFilePath(player.FileName);
        if (filelist) {
            TFileListLogic& list = filelist->FileListBox1->Logic();
            if (WithTrailingSlash(list.Directory()) == platform::ExtractFilePath(player.FileName)) {
                const int index = list.IndexOf(platform::ExtractFileName(player.FileName));
                if (index >= 0) {
                    list.selectQuietly(index);
                }
            }
        }
        form_.TrackBar1->setMax(int(player.Length() / kSeekBarStepMs));
        form_.TrackBar1->setPosition(int(player.Position() / kSeekBarStepMs));
        queueFollowing(false);  // decided when it was taken, unless it is the tail
    }

    bool onDisc() const {
        return form_.MediaPlayer1->DeviceOpen() &&
               form_.MediaPlayer1->DeviceType == TMPDeviceTypes::dtCDAudio;
    }

    // FilesChanged follows the file list's names from the first question of
    // where Next and Previous go (the file list comes after the main window).
    void watchFileList() const {
        if (watchedList_ || !filelist) {
            return;
        }
        watchedList_ = filelist->FileListBox1;
        connect(watchedList_->model(), &QAbstractItemModel::modelReset, this,
                &PlayerService::FilesChanged);
    }

    // The file list's index of the file open, when the list shows it.
    std::optional<int> openFile() const {
        const TMediaPlayer& player = *form_.MediaPlayer1;
        if (!filelist || !player.DeviceOpen() ||
            player.DeviceType != TMPDeviceTypes::dtAutoSelect) {
            return std::nullopt;
        }
        const TFileListLogic& list = filelist->FileListBox1->Logic();
        if (platform::ExtractFilePath(player.FileName) != WithTrailingSlash(list.Directory())) {
            return std::nullopt;
        }
        const int at = int(list.Items().indexOf(platform::ExtractFileName(player.FileName)));
        return at < 0 ? std::nullopt : std::optional<int>(at);
    }

    // The file `direction` steps from the open one reaches: the first that
    // can be opened, round the list's end with Playlist.
    std::optional<int> stepFrom(int direction) const {
        const std::optional<int> from = openFile();
        if (!from) {
            return std::nullopt;
        }
        const TFileListLogic& list = filelist->FileListBox1->Logic();
        const int count = int(list.Items().size());
        for (int step = 1; step < count; ++step) {
            int at = *from + direction * step;
            if (at < 0 || at >= count) {
                if (loop_ != LoopMode::Playlist) {
                    break;
                }
                at = (at + count) % count;
            }
            if (!list.ItemUnreadable(at)) {
                return at;
            }
        }
        return std::nullopt;
    }

    std::optional<int> nextFile() const {
        if (!shuffle_) {
            return stepFrom(+1);
        }
        const std::optional<int> from = openFile();
        if (!from) {
            return std::nullopt;
        }
        // Any other file that can be opened, by chance.
        const TFileListLogic& list = filelist->FileListBox1->Logic();
        std::vector<int> others;
        for (int i = 0; i < int(list.Items().size()); ++i) {
            if (i != *from && !list.ItemUnreadable(i)) {
                others.push_back(i);
            }
        }
        if (others.empty()) {
            return std::nullopt;
        }
        return others[size_t(QRandomGenerator::global()->bounded(int(others.size())))];
    }

    std::optional<int> previousFile() const { return stepFrom(-1); }

    // Selects the file list's item at, as a click there does: it opens and
    // plays.
    bool select(int at) {
        TFileListLogic& list = filelist->FileListBox1->Logic();
        if (list.ItemIndex() == at) {
            // Selecting it again would change nothing.
            OpenFromFileList(list.FileName());
        } else {
            list.setItemIndex(at);
        }
        return true;
    }

    // The device open is path's, whatever the disk holds now.
    bool holds(const QString& path) const {
        const TMediaPlayer& player = *form_.MediaPlayer1;
        return player.DeviceOpen() && player.DeviceType == TMPDeviceTypes::dtAutoSelect &&
               player.FileName == path;
    }

    // What the loop mode makes of file's end, unless something else has
    // been opened or played since.
    void goOn(const QString& file) {
        if (!holds(file) || form_.MediaPlayer1->Mode() != TMPModes::mpStopped) {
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
    mutable QPointer<QAbstractItemView> watchedList_;
    uint64_t queuedFor_ = 0;  // the medium what follows was decided for
};

}  // namespace

PlayerService* CreatePlayerService(Tmainform& form) {
    return new MainWindowService(form);
}
