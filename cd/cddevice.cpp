#include "cddevice.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cdplayback.h"
#include "discsheet.h"
#include "system/errors.h"

namespace platform {
namespace {

constexpr int kFramesPerSecond = 75;
constexpr int kFramesPerMinute = 60 * kFramesPerSecond;
// MSF addresses count the two-second pregap before LSN 0.
constexpr int kMsfOffset = 150;

struct Track {
    uint32_t number;
    lsn_t start;
    lsn_t end;  // the start of the next track, or the lead-out
    bool audio;
};

// The drive to open: the one named by ORVIDS_CD_DEVICE, else the first
// optical drive libcdio finds.
QString chooseDrive() {
    const QString named = qEnvironmentVariable("ORVIDS_CD_DEVICE");
    if (!named.isEmpty()) {
        return QFileInfo(named).absoluteFilePath();
    }
    QString drive;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
        if (list[0]) {
            drive = QString::fromLocal8Bit(list[0]);
        }
        cdio_free_device_list(list);
    }
    if (drive.isEmpty()) {
        throw EMCIDeviceError(texts::kNoCdDrive);
    }
    return drive;
}

driver_id_t imageDriver(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("cue") || suffix == QStringLiteral("bin")) {
        return DRIVER_BINCUE;
    }
    if (suffix == QStringLiteral("toc")) {
        return DRIVER_CDRDAO;
    }
    if (suffix == QStringLiteral("nrg")) {
        return DRIVER_NRG;
    }
    return DRIVER_UNKNOWN;
}

// The table of contents as libcdio reads it; empty when there is none or it
// is not a table a disc can have.
std::vector<Track> readTracks(CdIo_t* cdio) {
    std::vector<Track> tracks;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        return tracks;
    }
    // A damaged sheet can number tracks past the disc's 99.
    if (first < 1 || int(first) + int(count) - 1 > CDIO_CD_MAX_TRACKS) {
        return tracks;
    }
    for (int t = first; t < int(first) + int(count); ++t) {
        const lsn_t start = cdio_get_track_lsn(cdio, track_t(t));
        const lsn_t end = cdio_get_track_lsn(cdio, track_t(t + 1));
        // A damaged image can give a track that ends before it starts.
        if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end < start) {
            return {};
        }
        tracks.push_back({uint32_t(t), start, end,
                          cdio_get_track_format(cdio, track_t(t)) == TRACK_FORMAT_AUDIO});
    }
    return tracks;
}

// libcdio's own log handler ends the whole process (exit) on an error
// message, which its image readers give for some damaged images: messages
// are printed instead, and the failed open is the device's error.
void logCdio(cdio_log_level_t level, const char message[]) {
    if (level >= CDIO_LOG_WARN) {
        std::fprintf(stderr, "orvids-media-player: libcdio: %s\n", message);
    }
}

CdIo_t* openCdio(const char* path, driver_id_t driver) {
    static const cdio_log_handler_t previous = cdio_log_set_handler(logCdio);
    (void)previous;
    return cdio_open(path, driver);
}

// The most a CUE sheet or TOC file may hold.
constexpr qint64 kMaxSheetBytes = 1 << 20;

// A CUE or TOC image's sheet as this process reads it (discsheet.h); a
// sheet refused here never reaches libcdio. Its files are looked for
// beside it, then from the current folder. True for other images.
bool sheetReadable(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool cue = suffix == QStringLiteral("cue");
    if (!cue && suffix != QStringLiteral("toc")) {
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSheetBytes) {
        return false;
    }
    const QByteArray sheet = file.read(kMaxSheetBytes);
    const QDir folder = QFileInfo(path).absoluteDir();
    const SheetFileSize size = [&folder](const QByteArray& name) -> std::optional<int64_t> {
        const QString named = QFile::decodeName(name);
        for (const QString& candidate : {folder.filePath(named), QDir::current().filePath(named)}) {
            const QFileInfo info(candidate);
            if (info.isFile()) {
                return info.size();
            }
        }
        return std::nullopt;
    };
    return (cue ? ReadCueSheet(sheet, size) : ReadTocFile(sheet, size)).has_value();
}

// libcdio's image readers crash (a wild read in the CUE reader, a division
// by zero in the TOC reader) on some damaged images that the sheet readers
// let through: each image is read first in a process of its own, which may
// die of it. That process is this program's file started afresh (with
// kImageCheck in its environment), not a fork of this one: a fork's copy of
// a process with threads holds whatever lock another thread held at that
// moment (the allocator's among them), and the copy would wait on it forever.
constexpr char kImageCheck[] = "ORVIDS_CD_IMAGE_CHECK";

// In a process started to read an image, before main: reads the image its
// environment names ("driver:path") and ends, with 0 when a table was read.
[[maybe_unused]] const bool kImageCheckRun = [] {
    const char* request = std::getenv(kImageCheck);
    if (!request) {
        return false;
    }
    char* path = nullptr;
    const long driver = std::strtol(request, &path, 10);
    if (*path != ':') {
        ::_exit(1);
    }
    CdIo_t* cdio = openCdio(path + 1, driver_id_t(driver));
    ::_exit(cdio && !readTracks(cdio).empty() ? 0 : 1);
}();

// True when a process of its own read a table from the image.
bool imageReadable(const QByteArray& path, driver_id_t driver) {
    const QByteArray request =
        QByteArray(kImageCheck) + '=' + QByteArray::number(int(driver)) + ':' + path;
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        environment.push_back(*variable);
    }
    environment.push_back(const_cast<char*>(request.constData()));
    environment.push_back(nullptr);
    char name[] = "orvids-media-player";
    char* arguments[] = {name, nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()) !=
        0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CDAudioDevice : public MediaDevice {
public:
    explicit CDAudioDevice(const QString& drive);
    ~CDAudioDevice() override;

    bool canEject() const override { return canEject_; }
    bool hasVideo() const override { return false; }
    bool play() override;
    bool playFrom(uint32_t position) override;
    bool stop() override;
    bool pause() override;
    bool resume() override;
    bool seek(int64_t position) override;
    bool seekToStart() override;
    bool seekToEnd() override;
    std::optional<uint32_t> position() override;
    std::optional<uint32_t> length() override;
    std::optional<TMPModes> mode() override;
    std::optional<uint32_t> tracks() override { return uint32_t(tracks_.size()); }
    std::optional<uint32_t> trackStart(uint32_t track) override;
    std::optional<uint32_t> trackRemainingMs() override;
    int timeFormat() const override { return format_; }
    bool setTimeFormat(int format) override;
    bool eject() override;
    // mpv's volume; queued, never waiting on the sound server.
    bool setVolume(double volume) override { return playback_ && playback_->setVolume(volume); }
    std::optional<double> volume() override {
        return playback_ ? playback_->volume() : std::nullopt;
    }
    void attachDisplay(QWidget*) override {}
    bool setDisplayRect(const QRect&) override { return false; }

private:
    enum class State { Stopped, Playing, Paused };

    const Track* track(uint32_t number) const;
    lsn_t discStart() const { return tracks_.front().start; }
    lsn_t leadOut() const { return tracks_.back().end; }
    // The disc address the device stands at; the lead-out at the end.
    std::optional<lsn_t> currentLsn();
    uint32_t toUnits(lsn_t lsn) const;
    std::optional<lsn_t> fromUnits(int64_t units) const;
    bool standAt(lsn_t lsn);

    QString drive_;
    CdIo_t* cdio_ = nullptr;
    std::vector<Track> tracks_;
    lsn_t playbackBase_ = 0;  // the address mpv counts its time from
    bool canEject_ = false;
    bool ejected_ = false;
    lsn_t ejectedAt_ = 0;
    bool atEnd_ = false;  // parked at the lead-out by a seek
    // Where the last seek put the device: mpv reports a seek's target late
    // and a little short, so until playback passes it this is the position.
    std::optional<lsn_t> seekTarget_;
    State state_ = State::Stopped;
    int format_ = tfMilliseconds;
    std::unique_ptr<CdPlayback> playback_;
};

CDAudioDevice::CDAudioDevice(const QString& drive) : drive_(drive) {
    const QFileInfo info(drive);
    const bool image = info.isFile();
    const QByteArray path = drive.toLocal8Bit();
    if (image) {
        if (!sheetReadable(drive) || !imageReadable(path, imageDriver(drive))) {
            throw EMCIDeviceError(texts::kDiscImageUnreadable.arg(drive));
        }
        cdio_ = openCdio(path.constData(), imageDriver(drive));
        if (!cdio_) {
            throw EMCIDeviceError(texts::kDiscImageUnreadable.arg(drive));
        }
    } else {
        cdio_ = openCdio(path.constData(), DRIVER_DEVICE);
        if (!cdio_) {
            throw EMCIDeviceError(texts::kNoCdDriveAt.arg(drive));
        }
        cdio_drive_read_cap_t read = 0;
        cdio_drive_write_cap_t write = 0;
        cdio_drive_misc_cap_t misc = 0;
        cdio_get_drive_cap(cdio_, &read, &write, &misc);
        canEject_ = (misc & CDIO_DRIVE_CAP_MISC_EJECT) != 0;
    }

    tracks_ = readTracks(cdio_);
    if (tracks_.empty()) {
        cdio_destroy(cdio_);
        cdio_ = nullptr;
        throw EMCIDeviceError(image ? texts::kDiscImageUnreadable.arg(drive)
                                    : texts::kNoDiscInDrive);
    }
    bool anyAudio = false;
    for (const Track& t : tracks_) {
        if (t.audio) {
            playbackBase_ = t.start;
            anyAudio = true;
            break;
        }
    }

    // A disc without audio opens like any other; it only plays nothing.
    if (anyAudio) {
        try {
            playback_ = std::make_unique<CdPlayback>(drive);
        } catch (...) {
            cdio_destroy(cdio_);
            cdio_ = nullptr;
            throw;
        }
        playback_->OnEnd = [this] {
            if (state_ == State::Playing) {
                notifyEnd();
            }
        };
        if (!playback_->load()) {
            cdio_destroy(cdio_);
            cdio_ = nullptr;
            throw EMCIDeviceError(texts::kDiscUnplayable.arg(drive));
        }
    }
}

CDAudioDevice::~CDAudioDevice() {
    playback_.reset();
    if (cdio_) {
        cdio_destroy(cdio_);
    }
}

const Track* CDAudioDevice::track(uint32_t number) const {
    for (const Track& t : tracks_) {
        if (t.number == number) {
            return &t;
        }
    }
    return nullptr;
}

std::optional<lsn_t> CDAudioDevice::currentLsn() {
    if (ejected_) {
        return ejectedAt_;
    }
    if (!playback_) {
        return discStart();
    }
    if (atEnd_ || playback_->endReached()) {
        return leadOut();
    }
    const auto seconds = playback_->timeSeconds();
    if (!seconds) {
        return std::nullopt;
    }
    auto lsn = std::clamp(lsn_t(playbackBase_ + std::llround(*seconds * kFramesPerSecond)),
                          discStart(), leadOut());
    if (seekTarget_) {
        if (state_ != State::Playing || lsn < *seekTarget_) {
            return *seekTarget_;
        }
        seekTarget_.reset();
    }
    return lsn;
}

uint32_t CDAudioDevice::toUnits(lsn_t lsn) const {
    switch (format_) {
        case tfTMSF: {
            const Track* t = &tracks_.front();
            for (const Track& candidate : tracks_) {
                if (candidate.start <= lsn) {
                    t = &candidate;
                }
            }
            const auto within = uint32_t(std::min(lsn, t->end) - t->start);
            return MakeTMSF(t->number, within / kFramesPerMinute, within / kFramesPerSecond % 60,
                            within % kFramesPerSecond);
        }
        case tfMSF: {
            const auto address = uint32_t(lsn + kMsfOffset);
            return (address / kFramesPerMinute & 0xff) | (address / kFramesPerSecond % 60) << 8 |
                   (address % kFramesPerSecond) << 16;
        }
        default:
            return uint32_t(int64_t(lsn - playbackBase_) * 1000 / kFramesPerSecond);
    }
}

std::optional<lsn_t> CDAudioDevice::fromUnits(int64_t units) const {
    if (units < 0 || units > int64_t(UINT32_MAX)) {
        return std::nullopt;
    }
    const auto u = uint32_t(units);
    lsn_t lsn = 0;
    switch (format_) {
        case tfTMSF: {
            const Track* t = track(TMSFTrack(u));
            if (!t || TMSFSecond(u) >= 60 || TMSFFrame(u) >= kFramesPerSecond) {
                return std::nullopt;
            }
            lsn = t->start + TMSFMinute(u) * kFramesPerMinute + TMSFSecond(u) * kFramesPerSecond +
                  TMSFFrame(u);
            // Within the track; the last one also takes its own end.
            if (lsn > t->end || (lsn == t->end && t != &tracks_.back())) {
                return std::nullopt;
            }
            return lsn;
        }
        case tfMSF: {
            const uint32_t m = u & 0xff, s = (u >> 8) & 0xff, f = (u >> 16) & 0xff;
            if (s >= 60 || f >= kFramesPerSecond || (u >> 24) != 0) {
                return std::nullopt;
            }
            lsn = lsn_t(m * kFramesPerMinute + s * kFramesPerSecond + f) - kMsfOffset;
            break;
        }
        default:
            if (int64_t(u) * kFramesPerSecond > int64_t(leadOut() - playbackBase_) * 1000) {
                return std::nullopt;
            }
            lsn = playbackBase_ + lsn_t(int64_t(u) * kFramesPerSecond / 1000);
            break;
    }
    if (lsn < discStart() || lsn > leadOut()) {
        return std::nullopt;
    }
    return lsn;
}

bool CDAudioDevice::standAt(lsn_t lsn) {
    if (ejected_ || !playback_ || lsn < playbackBase_) {
        return false;
    }
    playback_->setPaused(true);
    state_ = State::Stopped;
    seekTarget_.reset();
    if (lsn >= leadOut()) {
        atEnd_ = true;
        return true;
    }
    atEnd_ = false;
    if (!playback_->seekSeconds(double(lsn - playbackBase_) / kFramesPerSecond)) {
        return false;
    }
    seekTarget_ = lsn;
    return true;
}

bool CDAudioDevice::play() {
    if (ejected_ || !playback_ || atEnd_ || playback_->endReached()) {
        return false;
    }
    if (!playback_->setPaused(false)) {
        return false;
    }
    state_ = State::Playing;
    return true;
}

bool CDAudioDevice::playFrom(uint32_t position) {
    return seek(position) && play();
}

bool CDAudioDevice::stop() {
    if (ejected_ || !playback_) {
        return false;
    }
    playback_->setPaused(true);
    state_ = State::Stopped;
    return true;
}

bool CDAudioDevice::pause() {
    if (state_ != State::Playing || !playback_) {
        return false;
    }
    playback_->setPaused(true);
    state_ = State::Paused;
    return true;
}

bool CDAudioDevice::resume() {
    if (state_ != State::Paused) {
        return false;
    }
    return play();
}

bool CDAudioDevice::seek(int64_t position) {
    const auto lsn = fromUnits(position);
    return lsn && standAt(*lsn);
}

bool CDAudioDevice::seekToStart() {
    return standAt(playbackBase_);
}

bool CDAudioDevice::seekToEnd() {
    return standAt(leadOut());
}

std::optional<uint32_t> CDAudioDevice::position() {
    const auto lsn = currentLsn();
    if (!lsn) {
        return std::nullopt;
    }
    return toUnits(*lsn);
}

std::optional<uint32_t> CDAudioDevice::length() {
    if (format_ == tfTMSF) {
        return toUnits(leadOut());
    }
    const auto frames = uint32_t(leadOut() - discStart());
    if (format_ == tfMSF) {
        return (frames / kFramesPerMinute & 0xff) | (frames / kFramesPerSecond % 60) << 8 |
               (frames % kFramesPerSecond) << 16;
    }
    return uint32_t(int64_t(leadOut() - playbackBase_) * 1000 / kFramesPerSecond);
}

std::optional<TMPModes> CDAudioDevice::mode() {
    if (ejected_) {
        return TMPModes::mpOpen;
    }
    if (state_ == State::Playing && (!playback_ || playback_->endReached())) {
        state_ = State::Stopped;
    }
    switch (state_) {
        case State::Playing:
            return TMPModes::mpPlaying;
        case State::Paused:
            return TMPModes::mpPaused;
        default:
            return TMPModes::mpStopped;
    }
}

std::optional<uint32_t> CDAudioDevice::trackStart(uint32_t number) {
    const Track* t = track(number);
    if (!t) {
        return std::nullopt;
    }
    return format_ == tfTMSF ? MakeTMSF(number, 0, 0, 0) : toUnits(t->start);
}

std::optional<uint32_t> CDAudioDevice::trackRemainingMs() {
    const auto lsn = currentLsn();
    if (!lsn) {
        return std::nullopt;
    }
    const Track* t = &tracks_.front();
    for (const Track& candidate : tracks_) {
        if (candidate.start <= *lsn) {
            t = &candidate;
        }
    }
    return uint32_t(int64_t(std::max(0, t->end - *lsn)) * 1000 / kFramesPerSecond);
}

bool CDAudioDevice::setTimeFormat(int format) {
    if (format != tfTMSF && format != tfMSF && format != tfMilliseconds) {
        return false;
    }
    format_ = format;
    return true;
}

bool CDAudioDevice::eject() {
    if (!canEject_ || ejected_ || !cdio_) {
        return false;
    }
    ejectedAt_ = currentLsn().value_or(discStart());
    seekTarget_.reset();
    if (playback_) {
        playback_->unload();
    }
    state_ = State::Stopped;
    // On success cdio_eject_media releases the handle.
    if (cdio_eject_media(&cdio_) == DRIVER_OP_SUCCESS) {
        ejected_ = true;
        return true;
    }
    // The door stayed shut: take up the disc where it was.
    if (playback_ && playback_->load()) {
        standAt(ejectedAt_);
    }
    return false;
}

}  // namespace

std::unique_ptr<MediaDevice> OpenCDAudioDevice() {
    return std::make_unique<CDAudioDevice>(chooseDrive());
}

std::optional<std::vector<DiscTrack>> ReadDiscImageTable(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    if (!sheetReadable(path) || !imageReadable(name, imageDriver(path))) {
        return std::nullopt;
    }
    CdIo_t* cdio = openCdio(name.constData(), imageDriver(path));
    if (!cdio) {
        return std::nullopt;
    }
    const std::vector<Track> tracks = readTracks(cdio);
    cdio_destroy(cdio);
    if (tracks.empty()) {
        return std::nullopt;
    }
    std::vector<DiscTrack> table;
    for (const Track& t : tracks) {
        table.push_back({t.number, t.start, t.end, t.audio});
    }
    return table;
}

}  // namespace platform
