#include "mpvdevice.h"

#include <fcntl.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "media/mediafile.h"
#include "media/mediaformats.h"
#include "media/mpv/mpvclient.h"
#include "media/mpv/mpvvideo.h"
#include "media/tags/tagreader.h"
#include "system/errors.h"

namespace platform {
namespace {

// What mpv may read of a file before its first frame is decoded: a header
// that declares a huge tag or index is refused rather than read through.
constexpr int64_t kProbeBudgetBytes = int64_t(128) << 20;
enum Observed : uint64_t { kEofReached = 2, kDisplayWidth = 4, kDisplayHeight = 5 };
// The hook run once the file's tracks are known and before its decoders exist.
constexpr uint64_t kPreloadedHook = 3;
// Video up to this size decodes on one thread: frame threads only add
// hand-offs to so small a picture. Larger video keeps its threads.
constexpr int64_t kOneThreadPixels = int64_t(720) * 576;
// Replies to seek commands carry this plus the seek's number.
constexpr uint64_t kSeekReply = uint64_t(1) << 32;
// A seek whose restart never comes stops holding the position after this.
constexpr qint64 kSeekSettleMs = 5000;
// How often a playing device sets its clock right from mpv's time-pos, so
// that the position follows what is heard (a sound server that stalls
// stalls mpv too). Each asks mpv's core without waiting for it.
constexpr qint64 kTimePosEveryMs = 1000;
// How long asking mpv a number may take; a core that takes longer is held
// up (a sound server that has stopped), and the clock stands in for it.
constexpr int kAskMs = 300;
// How long an open's question may wait before mpv's core is taken to be
// held up: longer than a busy machine's first frame takes.
constexpr int kOpenHeldUpMs = 600;

// Whether video is best drawn with OpenGL here: only where the GL is a
// graphics card's. A software rasteriser (llvmpipe, softpipe, swrast) costs
// several times what mpv's own conversion into an image does, and without
// any GL a window that cannot compose a GL widget would not survive its
// next paint. Without a GPU's device node no GL is even probed: probing
// loads the rasteriser, tens of MiB, for nothing.
bool HardwareOpenGL() {
    static const bool hardware = [] {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return false;
        }
        bool device = false;
        for (const char* node : {"/dev/dri/renderD128", "/dev/dri/card0", "/dev/nvidia0"}) {
            device = device || ::access(node, R_OK | W_OK) == 0;
        }
        if (!device) {
            return false;
        }
        QOpenGLContext probe;
        QOffscreenSurface surface;
        surface.create();
        if (!probe.create() || !probe.isValid() || !probe.makeCurrent(&surface)) {
            return false;
        }
        const auto* name =
            reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER));
        const QByteArray renderer = QByteArray(name ? name : "").toLower();
        probe.doneCurrent();
        for (const char* software : {"llvmpipe", "softpipe", "swrast", "software"}) {
            if (renderer.contains(software)) {
                return false;
            }
        }
        return !renderer.isEmpty();
    }();
    return hardware;
}

// The file as mpv reads it: through these callbacks rather than mpv's own
// file protocol, so that what the opening reads can be bounded.
struct FileSource {
    QByteArray path;
    // Until the open is done, mpv may read only budget bytes more.
    std::atomic<bool> bounded{true};
    std::atomic<int64_t> budget{kProbeBudgetBytes};
    std::atomic<bool> overRead{false};

    static constexpr const char* kProtocol = "omp-file";

    struct Stream {
        FileSource* source;
        int fd;
    };

    static int Open(void* self, char* uri, mpv_stream_cb_info* info) {
        auto* source = static_cast<FileSource*>(self);
        // Only the one file this device was made for.
        const QByteArray expected = QByteArray(kProtocol) + "://" + source->path;
        if (expected != uri) {
            return MPV_ERROR_LOADING_FAILED;
        }
        const int fd = ::open(source->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return MPV_ERROR_LOADING_FAILED;
        }
        info->cookie = new Stream{source, fd};
        info->read_fn = &Read;
        info->seek_fn = &Seek;
        info->size_fn = &Size;
        info->close_fn = &Close;
        return 0;
    }

    static int64_t Read(void* cookie, char* buf, uint64_t bytes) {
        auto* stream = static_cast<Stream*>(cookie);
        FileSource* source = stream->source;
        const bool bounded = source->bounded;
        if (bounded) {
            const int64_t budget = source->budget.load();
            if (budget <= 0) {
                source->overRead = true;
                return -1;
            }
            bytes = std::min<uint64_t>(bytes, uint64_t(budget));
        }
        ssize_t got = 0;
        do {
            got = ::read(stream->fd, buf, bytes);
        } while (got < 0 && errno == EINTR);
        if (got > 0 && bounded) {
            source->budget.fetch_sub(got);
        }
        return got < 0 ? -1 : int64_t(got);
    }

    static int64_t Seek(void* cookie, int64_t offset) {
        const off_t at = ::lseek(static_cast<Stream*>(cookie)->fd, off_t(offset), SEEK_SET);
        return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
    }

    static int64_t Size(void* cookie) {
        struct stat st {};
        return ::fstat(static_cast<Stream*>(cookie)->fd, &st) == 0 ? int64_t(st.st_size)
                                                                   : int64_t(MPV_ERROR_UNSUPPORTED);
    }

    static void Close(void* cookie) {
        auto* stream = static_cast<Stream*>(cookie);
        ::close(stream->fd);
        delete stream;
    }
};

// The file devices' own options, beside those every mpv device shares.
std::vector<MpvClient::Option> FileOptions() {
    return {
        {"hr-seek-demuxer-offset", "0.5"},
        {"sid", "no"},
        {"sub-auto", "no"},
        {"cover-art-auto", "no"},
        {"sub-font-provider", "none"},
        {"embeddedfonts", "no"},
        {"audio-display", "no"},
        {"keepaspect", "no"},
        {"hwdec", "no"},
        {"gpu-hwdec-interop", "no"},
        // Local files: no cache, a read-ahead of a second or so.
        {"cache", "no"},
        {"demuxer-max-bytes", "16MiB"},
        {"demuxer-max-back-bytes", "0"},
        {"vd-lavc-threads", "4"},
        // Frames are scaled to the display panel's size at most: slices on
        // other threads only add hand-offs to so small a picture.
        {"zimg-threads", "1"},
        {"vo", "null"},  // until a render context exists
    };
}

// Whether a file holds sound only by its format: a sound type whose opening
// never shows the video window (MP3, WAV, M4A, WMA, ...; not Ogg, which may
// hold Theora). A picture such a file
// holds as a video stream (ASF stores its cover as a one-frame stream at
// 1000 fps) is its cover: it is not decoded, so it neither paces nor ends
// the sound, and the file has no video.
bool SoundOnly(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        return false;
    }
    const QStringView extension = QStringView(name).mid(dot);
    for (const OpenedFrom from : {OpenedFrom::Dialog, OpenedFrom::FileList, OpenedFrom::StartUp}) {
        if (VideoWindowFor(extension, from) != VideoShown::Never) {
            return false;
        }
    }
    const MediaFormat* format = FindMediaFormat(extension);
    return format && format->dialog == DialogGroup::Sound;
}

QString MpvReason(int error, const QString& path) {
    return QStringLiteral("%1: %2").arg(path, QString::fromUtf8(mpv_error_string(error)));
}

QByteArray Seconds(int64_t ms) {
    return QByteArray::number(double(ms) / 1000.0, 'f', 3);
}

class MpvDevice : public FileMediaDevice {
public:
    MpvDevice() = default;
    MpvDevice(const MpvDevice&) = delete;
    MpvDevice& operator=(const MpvDevice&) = delete;

    ~MpvDevice() override {
        if (client_) {
            // Nothing reaches this device from here on.
            client_->OnEvent = nullptr;
            client_->OnAnswer = nullptr;
            // The render context must go before the player, and freeing it
            // waits on mpv's core. A core held up by the sound server would
            // hold the close as long: the context is then freed where the
            // handle is destroyed, on a thread left to end by itself.
            if (video_ && !client_->answering("time-pos", kAskMs)) {
                client_->abandon();
                handOverRender();
            }
        }
        delete video_.data();
        delete panelWatch_;
    }

    // Creates the player and loads the file by the open's deadline; raises
    // on failure.
    void load(const QString& path, const QDeadlineTimer& deadline) {
        std::vector<MpvClient::Option> options = FileOptions();
        soundOnly_ = SoundOnly(path);
        // Video streams that are one-frame pictures (an MKV's cover as
        // ffmpeg writes it) are covers too: not decoded, and no video.
        coversOnly_ = !soundOnly_ && VideoIsCoversOnly(path);
        if (soundOnly_ || coversOnly_) {
            options.emplace_back("vid", "no");
        }
        client_ = std::make_unique<MpvClient>(path, options);
        mpv_ = client_->handle();
        // mpv's stream callbacks use the source until the handle is gone,
        // which may be after this device.
        client_->keepWhileAlive(source_);
        source_->path = QFile::encodeName(path);
        if (const int error =
                mpv_stream_cb_add_ro(mpv_, FileSource::kProtocol, source_.get(), &FileSource::Open);
            error < 0) {
            throw EMCIDeviceError(texts::kMediaDriverFailed, MpvReason(error, path));
        }

        mpv_hook_add(mpv_, kPreloadedHook, "on_preloaded", 0);

        // Only the file itself: never an option, never another protocol.
        const QByteArray url = QByteArray(FileSource::kProtocol) + "://" + source_->path;
        const char* command[] = {"loadfile", url.constData(), "replace", nullptr};
        mpv_node result{};
        if (const int error = mpv_command_ret(mpv_, command, &result); error < 0) {
            throw EMCIDeviceError(texts::kMediaFileInvalid, MpvReason(error, path));
        }
        const QVariant entry =
            MpvClient::ToVariant(result).toMap().value(QStringLiteral("playlist_entry_id"));
        mpv_free_node_contents(&result);
        entry_ = entry.isValid() ? entry.toLongLong() : -1;

        // Loaded, then primed: the first frame decoded (or none at all). The
        // file's tracks, length and tags are read before its decoders and
        // outputs are made; past that, a core held up (by a sound server
        // that has stopped answering, as the audio output opens) is not
        // waited for: the file plays once the server answers.
        bool loaded = false;
        const bool heldUp = awaitOpening(deadline, path, [&](const mpv_event& e) {
            if (e.event_id == MPV_EVENT_FILE_LOADED) {
                loaded = true;
                return false;
            }
            return loaded && e.event_id == MPV_EVENT_PLAYBACK_RESTART;
        });
        readTags(path);
        if (!hasAudio_ && !hasVideo_) {
            throw EMCIDeviceError(texts::kMediaNoStreams, path);
        }
        // Primed, an output has been set up for the first frame decoded; a
        // file whose streams hold not one frame has none.
        if (source_->overRead ||
            (!heldUp && !(hasOutput("audio-out-params") || hasOutput("video-out-params")))) {
            throw EMCIDeviceError(texts::kMediaFileInvalid,
                                  source_->overRead
                                      ? QStringLiteral("%1: no frame in the first %2 MiB")
                                            .arg(path)
                                            .arg(kProbeBudgetBytes >> 20)
                                      : QStringLiteral("%1: no frame to play").arg(path));
        }
        source_->bounded = false;
        // Only the end and the picture's size are observed: mpv would report every change of
        // time-pos, waking the player hundreds of times a second. Positions come from a clock while
        // playing, set right from mpv's time-pos now and then.
        client_->observeFlag(kEofReached, "eof-reached");
        mpv_observe_property(mpv_, kDisplayWidth, "dwidth", MPV_FORMAT_INT64);
        mpv_observe_property(mpv_, kDisplayHeight, "dheight", MPV_FORMAT_INT64);
        client_->OnEvent = [this](const mpv_event& e) { take(e); };
        client_->OnAnswer = [this](uint64_t question, std::optional<double> seconds) {
            heard(question, seconds);
        };
        client_->start();
    }

    bool hasVideo() const override { return hasVideo_; }

    bool play() override {
        drain();
        if (ended_) {
            return false;
        }
        if (eof_) {
            mode_ = TMPModes::mpStopped;
            return true;  // at the end there is nothing left to play
        }
        if (!setPause(false)) {
            return false;
        }
        mode_ = TMPModes::mpPlaying;
        restartClock();
        return true;
    }

    bool playFrom(uint32_t position) override { return seek(position) && play(); }

    bool stop() override { return halt(TMPModes::mpStopped); }
    bool pause() override { return halt(TMPModes::mpPaused); }

    bool resume() override {
        drain();
        if (mode_ != TMPModes::mpPaused || ended_ || !setPause(false)) {
            return false;
        }
        mode_ = TMPModes::mpPlaying;
        restartClock();
        return true;
    }

    bool seek(int64_t position) override {
        drain();
        if (ended_ || position < 0 || position > int64_t(lengthMs_)) {
            return false;
        }
        setPause(true);
        const QByteArray to = Seconds(position);
        const char* command[] = {"seek", to.constData(), "absolute+exact", nullptr};
        // Asynchronous, so that its reply marks where in mpv's events the
        // seek begins: a restart before the reply belongs to an older seek.
        ++seekNumber_;
        if (mpv_command_async(mpv_, kSeekReply + seekNumber_, command) < 0) {
            return false;
        }
        posMs_ = uint32_t(position);
        shownMs_ = 0;
        // What mpv answers from before the seek is not where it stands.
        currentQuestion_ = client_->nextQuestion();
        eof_ = position >= int64_t(lengthMs_);
        seeking_ = true;
        seekReplied_ = false;
        seekClock_.start();
        mode_ = TMPModes::mpStopped;
        return true;
    }
    bool seekToStart() override { return seek(0); }
    bool seekToEnd() override { return seek(lengthMs_); }

    std::optional<uint32_t> position() override {
        drain();
        if (!eof_ && mode_ == TMPModes::mpPlaying && !seeking_) {
            followClock();
            if (!eof_) {
                // Playing on, the position never runs back: where mpv is a
                // little behind the clock, it waits for mpv to catch up.
                shownMs_ = std::max(shownMs_, posMs_);
                return std::min(shownMs_, lengthMs_);
            }
        }
        return eof_ ? lengthMs_ : std::min(posMs_, lengthMs_);
    }
    std::optional<uint32_t> length() override { return lengthMs_; }
    std::optional<TMPModes> mode() override {
        drain();
        return mode_;
    }

    void attachDisplay(QWidget* panel) override {
        if (video_ && video_->parentWidget() == panel) {
            return;
        }
        detachDisplay();
        if (!panel || !hasVideo_) {
            return;  // the video plays on, unseen
        }
        panel_ = panel;
        // Queued: a core held up never holds up the window.
        auto renderReady = [this](bool ready) {
            char value[] = "libmpv";
            char none[] = "null";
            char* vo = ready ? value : none;
            mpv_set_property_async(mpv_, 0, "vo", MPV_FORMAT_STRING, &vo);
            if (ready) {
                sendBackToWhereItStands();
            }
        };
        if (HardwareOpenGL()) {
            auto* video = new MpvVideoWidget(mpv_, panel);
            video->OnRenderReady = renderReady;
            video_ = video;
        } else {
            auto* video = new MpvSoftwareVideo(mpv_, panel);
            video->OnRenderReady = renderReady;
            video->start();
            video_ = video;
        }
        panelWatch_ = new PanelWatch(this);
        panel->installEventFilter(panelWatch_);
        ownSize_ = false;
        placeVideo();
        video_->show();
    }

    bool setDisplayRect(const QRect& rect) override {
        if (!video_) {
            return false;
        }
        ownSize_ = rect.width() <= 0 && rect.height() <= 0;
        rect_ = rect;
        placeVideo();
        return true;
    }

private:
    // Keeps the picture centred when the panel resizes at the video's own size.
    class PanelWatch : public QObject {
    public:
        explicit PanelWatch(MpvDevice* device) : device_(device) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                device_->placeVideo();
            }
            return false;
        }

    private:
        MpvDevice* device_;
    };

    // Takes mpv's events until done(event) says so, raising when the file is
    // dropped or the deadline passes; the windows repaint meanwhile. Past the
    // deadline mpv is taken to be stuck in a read: it is abandoned, not
    // waited for, so the open ends at its deadline. Once the file's tracks
    // are read, a core that stops answering is held up: true then, and the
    // rest is not waited for.
    template <class Done>
    bool awaitOpening(const QDeadlineTimer& deadline, const QString& path, Done done) {
        bool preloaded = false;
        const auto step = [&](const mpv_event& e) {
            if (e.event_id == MPV_EVENT_START_FILE && entry_ < 0) {
                entry_ = static_cast<const mpv_event_start_file*>(e.data)->playlist_entry_id;
            }
            if (e.event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<const mpv_event_end_file*>(e.data);
                if (end->playlist_entry_id == entry_) {
                    throw EMCIDeviceError(texts::kMediaFileInvalid,
                                          source_->overRead
                                              ? QStringLiteral("%1: no frame in the first %2 MiB")
                                                    .arg(path)
                                                    .arg(kProbeBudgetBytes >> 20)
                                              : MpvReason(end->error, path));
                }
            }
            if (e.event_id == MPV_EVENT_SHUTDOWN) {
                throw EMCIDeviceError(texts::kMediaDriverFailed,
                                      QStringLiteral("%1: mpv shut down").arg(path));
            }
            if (e.event_id == MPV_EVENT_HOOK) {
                const auto* hook = static_cast<const mpv_event_hook*>(e.data);
                if (e.reply_userdata == kPreloadedHook) {
                    chooseDecoderThreads();
                    readFile();
                    preloaded = true;
                }
                mpv_hook_continue(mpv_, hook->id);
                return false;
            }
            return done(e);
        };
        MpvClient::Awaited awaited = MpvClient::Awaited::HeldUp;
        // Held up before its tracks are read, mpv waits on a read: waited for.
        while (awaited == MpvClient::Awaited::HeldUp && !preloaded) {
            awaited = client_->awaitAnswering(deadline, kOpenHeldUpMs, "time-pos", step);
        }
        if (awaited == MpvClient::Awaited::HeldUp) {
            return true;
        }
        if (awaited == MpvClient::Awaited::Deadline) {
            client_->abandon();
            throw EMCIDeviceError(texts::kMediaOpenTimeout, path);
        }
        return false;
    }

    // What the file holds, read while its tracks are known and its decoders
    // are not made yet (the on_preloaded hook), so that no output waits.
    void readFile() {
        readTracks();
        metadata_ = client_->property("metadata").toMap();
        double duration = 0;
        if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 &&
            std::isfinite(duration) && duration > 0) {
            lengthMs_ = uint32_t(std::min<int64_t>(std::llround(duration * 1000.0), UINT32_MAX));
        }
    }

    // The render context, handed to the player's teardown: freed there
    // (the software one), or left with the player (an OpenGL one, which
    // cannot be freed away from its widget's GL context).
    void handOverRender() {
        if (auto* software = qobject_cast<MpvSoftwareVideo*>(video_.data())) {
            software->OnRenderReady = nullptr;
            if (mpv_render_context* render = software->releaseRender()) {
                client_->beforeDestroy([render] { mpv_render_context_free(render); });
            }
        } else if (auto* gl = qobject_cast<MpvVideoWidget*>(video_.data())) {
            gl->OnRenderReady = nullptr;
            if (gl->abandonRender()) {
                client_->leak();
            }
        }
    }

    // A new video output starts mpv's video over from the next frame, and
    // mpv cuts the sound it had ready to meet it: the first quarter second
    // of a video was never heard. Standing (not playing), both are sent
    // back to where the device stands, to start there together.
    void sendBackToWhereItStands() {
        if (mode_ == TMPModes::mpPlaying || ended_ || eof_) {
            return;
        }
        const TMPModes mode = mode_;
        if (seek(posMs_)) {
            mode_ = mode;
        }
    }

    void detachDisplay() {
        delete video_.data();
        video_ = nullptr;
        delete panelWatch_;
        panelWatch_ = nullptr;
        panel_ = nullptr;
    }

    void placeVideo() {
        if (!video_ || !panel_) {
            return;
        }
        if (!ownSize_) {
            video_->setGeometry(rect_.isValid() ? rect_ : panel_->rect());
            return;
        }
        int64_t w = displayWidth_;
        int64_t h = displayHeight_;
        if (w <= 0 || h <= 0) {
            w = panel_->width();
            h = panel_->height();
        }
        const QSize size{int(w), int(h)};
        const QPoint at((panel_->width() - size.width()) / 2,
                        (panel_->height() - size.height()) / 2);
        video_->setGeometry(QRect(at, size));
    }

    MediaTags tags() const override { return tags_; }

    // Queued, and kept: mpv's core may be held up by the sound server.
    bool setVolume(double volume) override {
        const double level = std::clamp(volume, 0.0, 1.0);
        if (!client_->setNumber("volume", level * 100.0)) {
            return false;
        }
        volume_ = level;
        return true;
    }

    std::optional<double> volume() override {
        if (!volume_) {
            if (const auto percent = client_->askNumber("volume", kAskMs)) {
                volume_ = *percent / 100.0;
            }
        }
        return volume_;
    }

    // The tags and cover as TagLib reads them; for the containers TagLib
    // does not read (Matroska, WebM, AVI, MPEG, ...), the tags as mpv does,
    // with the cover the tag reader finds (a Matroska attachment).
    void readTags(const QString& path) {
        for (auto it = metadata_.cbegin(); it != metadata_.cend(); ++it) {
            if (it.value().typeId() != QMetaType::QString) {
                continue;
            }
            const QString key = it.key().toLower();
            const QString value = it.value().toString().trimmed();
            if (key == u"title") {
                tags_.title = value;
            } else if (key == u"artist") {
                tags_.artist = value;
            } else if (key == u"album") {
                tags_.album = value;
            } else if (key == u"album_artist" || key == u"albumartist") {
                tags_.albumArtist = value;
            } else if (key == u"genre") {
                tags_.genre = value;
            } else if (key == u"track" || key == u"tracknumber") {
                tags_.trackNumber = std::max(0, value.section(u'/', 0, 0).toInt());
            }
        }
        MediaTags read = ReadFileTags(path);
        MediaTags text = read;
        text.cover.clear();
        text.coverMimeType.clear();
        if (text != MediaTags{}) {
            tags_ = std::move(read);
        } else if (!read.cover.isEmpty()) {
            // A cover read where the tags were not (Matroska's attachments).
            tags_.cover = std::move(read.cover);
            tags_.coverMimeType = std::move(read.coverMimeType);
        }
    }

    void readTracks() {
        const QVariantList tracks = client_->property("track-list").toList();
        for (const QVariant& track : tracks) {
            const QVariantMap t = track.toMap();
            const QString type = t.value(QStringLiteral("type")).toString();
            // A cover (an attached picture, or a still image beside the
            // sound) is no video; the sound file's own rule is SoundOnly().
            const bool picture = t.value(QStringLiteral("albumart")).toBool() ||
                                 t.value(QStringLiteral("image")).toBool() || coversOnly_;
            hasAudio_ = hasAudio_ || type == u"audio";
            hasVideo_ = hasVideo_ || (type == u"video" && !picture && !soundOnly_);
        }
    }

    // Before the decoders exist: one decoder thread when every video track
    // is small. Set later, the option would not reach the decoder.
    void chooseDecoderThreads() {
        int64_t count = 0;
        if (mpv_get_property(mpv_, "track-list/count", MPV_FORMAT_INT64, &count) < 0) {
            return;
        }
        int64_t largest = 0;
        for (int64_t i = 0; i < count; ++i) {
            const QByteArray track = "track-list/" + QByteArray::number(i) + '/';
            char* type = nullptr;
            if (mpv_get_property(mpv_, (track + "type").constData(), MPV_FORMAT_STRING, &type) <
                0) {
                continue;
            }
            const bool video = std::strcmp(type, "video") == 0;
            mpv_free(type);
            int64_t w = 0, h = 0;
            if (!video ||
                mpv_get_property(mpv_, (track + "demux-w").constData(), MPV_FORMAT_INT64, &w) < 0 ||
                mpv_get_property(mpv_, (track + "demux-h").constData(), MPV_FORMAT_INT64, &h) < 0) {
                if (video) {
                    return;  // a video of unknown size keeps its threads
                }
                continue;
            }
            largest = std::max(largest, w * h);
        }
        if (largest > 0 && largest <= kOneThreadPixels) {
            mpv_set_property_string(mpv_, "vd-lavc-threads", "1");
        }
    }

    bool hasOutput(const char* params) { return client_->property(params).isValid(); }

    // Queued: a core held up by the sound server never holds up the caller.
    bool setPause(bool paused) { return client_->setFlag("pause", paused); }

    bool halt(TMPModes mode) {
        drain();
        if (ended_) {
            return false;
        }
        setPause(true);
        if (!seeking_ && !eof_ && mode_ == TMPModes::mpPlaying) {
            if (const auto reported = timePos()) {
                posMs_ = *reported;
            } else {
                followClock();
            }
        }
        if (mode_ == TMPModes::mpPlaying || mode == TMPModes::mpStopped) {
            mode_ = mode;
        }
        return true;
    }

    // Takes in what mpv has said since the last look; never waits.
    void drain() {
        if (seeking_ && seekClock_.isValid() && seekClock_.elapsed() > kSeekSettleMs) {
            seeking_ = false;
            restartClock();
        }
        client_->drain();
    }

    // One event mpv has queued (MpvClient::OnEvent).
    void take(const mpv_event& e) {
        switch (e.event_id) {
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* p = static_cast<const mpv_event_property*>(e.data);
                if (e.reply_userdata == kEofReached && p->format == MPV_FORMAT_FLAG) {
                    if (!seeking_ && *static_cast<int*>(p->data)) {
                        reachedEnd();
                    }
                } else if (e.reply_userdata == kDisplayWidth ||
                           e.reply_userdata == kDisplayHeight) {
                    const int64_t size =
                        p->format == MPV_FORMAT_INT64 ? *static_cast<int64_t*>(p->data) : 0;
                    (e.reply_userdata == kDisplayWidth ? displayWidth_ : displayHeight_) = size;
                    placeVideo();
                }
                break;
            }
            case MPV_EVENT_COMMAND_REPLY:
                if (e.reply_userdata == kSeekReply + seekNumber_) {
                    seekReplied_ = true;
                }
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (seekReplied_ && seeking_) {
                    seeking_ = false;
                    restartClock();
                }
                break;
            case MPV_EVENT_VIDEO_RECONFIG:
                placeVideo();
                break;
            case MPV_EVENT_END_FILE:
                if (static_cast<const mpv_event_end_file*>(e.data)->playlist_entry_id == entry_) {
                    ended_ = true;
                    reachedEnd();
                }
                break;
            case MPV_EVENT_SHUTDOWN:
                ended_ = true;
                reachedEnd();
                break;
            default:
                break;
        }
    }

    // Playing: the position runs on from where the clock was last set.
    void restartClock() {
        clockBaseMs_ = posMs_;
        clock_.start();
        sinceTimePos_.start();
    }

    static std::optional<uint32_t> Ms(std::optional<double> seconds) {
        if (!seconds || !(*seconds >= 0)) {
            return std::nullopt;
        }
        return uint32_t(std::min<int64_t>(std::llround(*seconds * 1000.0), UINT32_MAX));
    }

    // The time-pos mpv reports, in ms; nullopt when it has none, or when its
    // core is held up (by a sound server that has stopped answering): the
    // answer then comes to heard().
    std::optional<uint32_t> timePos() { return Ms(client_->askNumber("time-pos", kAskMs)); }

    // Playing on: the position runs on the clock, which mpv's answers set
    // right (heard()).
    void followClock() {
        if (!clock_.isValid()) {
            restartClock();
        }
        const int64_t estimate = int64_t(clockBaseMs_) + clock_.elapsed();
        const bool nearEnd = estimate >= int64_t(lengthMs_);
        if ((nearEnd || sinceTimePos_.elapsed() >= kTimePosEveryMs) && client_->ask("time-pos")) {
            sinceTimePos_.start();
        }
        posMs_ = uint32_t(std::clamp<int64_t>(estimate, 0, lengthMs_ > 0 ? lengthMs_ - 1 : 0));
    }

    // mpv's answer to a question of its time-pos.
    void heard(uint64_t question, std::optional<double> seconds) {
        const std::optional<uint32_t> at = Ms(seconds);
        if (question < currentQuestion_ || !at || seeking_ || eof_) {
            return;
        }
        posMs_ = *at;
        if (mode_ != TMPModes::mpPlaying) {
            return;
        }
        restartClock();
        if (posMs_ >= lengthMs_) {
            // The medium ends at its length, even where the stream runs a
            // little longer.
            setPause(true);
            reachedEnd();
        }
    }

    void reachedEnd() {
        const bool wasPlaying = mode_ == TMPModes::mpPlaying;
        eof_ = true;
        posMs_ = lengthMs_;
        mode_ = TMPModes::mpStopped;
        if (wasPlaying) {
            notifyEnd();
        }
    }

    std::shared_ptr<FileSource> source_ = std::make_shared<FileSource>();
    std::unique_ptr<MpvClient> client_;
    mpv_handle* mpv_ = nullptr;  // client_'s
    int64_t entry_ = -1;
    bool hasAudio_ = false;
    bool hasVideo_ = false;
    bool soundOnly_ = false;   // by its format (SoundOnly())
    bool coversOnly_ = false;  // its video streams are all covers (VideoIsCoversOnly())
    uint32_t lengthMs_ = 0;
    MediaTags tags_;
    QVariantMap metadata_;      // as mpv reads the file's tags
    int64_t displayWidth_ = 0;  // the picture's size as shown, once known
    int64_t displayHeight_ = 0;
    uint32_t posMs_ = 0;
    uint32_t shownMs_ = 0;  // the last position read while playing on
    TMPModes mode_ = TMPModes::mpStopped;
    bool eof_ = false;      // standing at the end
    bool ended_ = false;    // mpv dropped the file
    bool seeking_ = false;  // a seek mpv has not finished
    uint64_t seekNumber_ = 0;
    bool seekReplied_ = false;
    QElapsedTimer seekClock_;
    QElapsedTimer clock_;         // since the position was last set while playing
    QElapsedTimer sinceTimePos_;  // since time-pos was last asked
    uint32_t clockBaseMs_ = 0;
    uint64_t currentQuestion_ = 0;  // answers to earlier questions are stale
    std::optional<double> volume_;  // 0..1, as last set or read

    QPointer<QWidget> panel_;
    QPointer<QWidget> video_;  // MpvVideoWidget or MpvSoftwareVideo
    PanelWatch* panelWatch_ = nullptr;
    bool ownSize_ = false;
    QRect rect_;
};

}  // namespace

std::unique_ptr<MediaDevice> OpenMpvDevice(const QString& fileName) {
    return OpenMpvDevice(fileName, QDeadlineTimer(kMediaOpenTimeoutMs));
}

std::unique_ptr<MediaDevice> OpenMpvDevice(const QString& fileName,
                                           const QDeadlineTimer& deadline) {
    const QString path = CheckMediaFile(fileName, deadline);
    auto device = std::make_unique<MpvDevice>();
    device->load(path, deadline);
    return device;
}

}  // namespace platform
