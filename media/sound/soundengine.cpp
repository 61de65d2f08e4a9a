#include "soundengine.h"

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "media/mediafile.h"
#include "media/mediaformats.h"
#include "media/sound/decoders.h"
#include "media/sound/soundstream.h"
#include "media/tags/tagreader.h"
#include "system/errors.h"
#include "system/freedmemory.h"
#include "system/openwait.h"
#include "system/paths.h"

namespace platform {
namespace {

// What the open made away from the windows.
struct Opened {
    std::unique_ptr<PcmSource> source;
    std::unique_ptr<AudioOutput> output;
    MediaTags tags;
    MediaContent content = MediaContent::Unknown;
    uint64_t prefilled = 0;  // frames of the source in the output already
    bool playing = false;    // the output plays already (a launch's file, started when ready)
    QString failure;         // why the engine's decoders refused the file, when they did
    bool late = false;       // the deadline passed while a preparation was awaited
};

// The start of the medium into the corked stream, so that Play is heard at
// once: a quarter of a second, more than the server waits for before it
// starts a stream, as far as the output has room. The stream's thread
// reads on from where this stops.
uint64_t Prefill(PcmSource& source, AudioOutput& output) {
    const size_t wanted = size_t(source.rate()) / 4;
    std::vector<float> pcm;
    size_t done = 0;
    while (done < wanted) {
        const size_t room = std::min(output.writable(0), wanted - done);
        if (room == 0) {
            break;
        }
        pcm.resize(room * size_t(source.channels()));
        const size_t got = source.read(pcm.data(), room);
        if (got == 0) {
            break;
        }
        output.write(pcm.data(), got);
        done += got;
    }
    return done;
}

// The file's source and tags, through openSource or else the engine's
// decoders, which say what the file holds and why they refuse it.
void OpenSource(const QString& path, const SoundSourceOpen& openSource, Opened& made) {
    if (openSource) {
        made.source = openSource(path, made.tags);
        return;
    }
    DecoderChoice choice = OpenDecoder(path);
    made.source = std::move(choice.source);
    made.content = choice.content;
    made.failure = std::move(choice.failure);
    if (made.source) {
        made.tags = ReadFileTags(path);
    }
}

// The whole open, as it blocks. Any thread.
Opened OpenNow(const QString& path, const SoundSourceOpen& openSource) {
    Opened made;
    OpenSource(path, openSource, made);
    if (made.source) {
        made.output = OpenAudioOutput(made.source->rate(), made.source->channels(),
                                      StreamLabelFor(path, made.tags));
        made.prefilled = Prefill(*made.source, *made.output);
    }
    return made;
}

// A file as the file system has it now: the same path with another
// identity is another file, or one written to since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString CleanAbsolutePath(const QString& fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

}  // namespace

class PreparedSoundOpen {
public:
    // wantsOutput, when given, says whether the source needs an output of
    // its own (one that follows in another's output does not). With
    // playWhenReady the output plays as soon as it is filled, and is kept
    // fed until the open takes it.
    PreparedSoundOpen(QString path, SoundSourceOpen openSource,
                      std::function<bool(const PcmSource&)> wantsOutput = {},
                      bool playWhenReady = false)
        : path_(std::move(path)), state_(std::make_shared<State>()) {
        StartLeftThread([state = state_, path = path_, openSource = std::move(openSource),
                         wantsOutput = std::move(wantsOutput), playWhenReady] {
            Prepare(*state, path, openSource, wantsOutput, playWhenReady);
        });
    }

    ~PreparedSoundOpen() {
        std::optional<Opened> made;
        {
            const std::lock_guard<std::mutex> hold(state_->lock);
            state_->dropped = true;
            if (state_->feeding) {
                // The feeding thread drops it, and the sound stops.
                state_->made->output->wake();
            } else {
                made.swap(state_->made);
            }
        }
    }

    PreparedSoundOpen(const PreparedSoundOpen&) = delete;
    PreparedSoundOpen& operator=(const PreparedSoundOpen&) = delete;

    // What was made for path, once the preparation has ended, when the file
    // is still the one prepared; else nothing (late set when the deadline
    // passed first). Blocks: called away from the windows.
    std::optional<Opened> take(const QString& path, const QDeadlineTimer& deadline, bool* late) {
        if (CleanAbsolutePath(path) != path_) {
            return std::nullopt;
        }
        std::unique_lock<std::mutex> hold(state_->lock);
        while (!state_->done || state_->feeding) {
            if (state_->feeding && !state_->stopFeeding) {
                state_->stopFeeding = true;
                state_->made->output->wake();
            }
            if (deadline.hasExpired()) {
                *late = true;
                return std::nullopt;
            }
            const qint64 left = deadline.isForever() ? kTakeStepMs : deadline.remainingTime();
            state_->ended.wait_for(hold, std::chrono::milliseconds(std::min(left, kTakeStepMs)));
        }
        if (!state_->made) {
            return std::nullopt;
        }
        const std::optional<FileIdentity> prepared = state_->identity;
        hold.unlock();
        const std::optional<FileIdentity> now = IdentityOf(path_);
        hold.lock();
        if (!now || now != prepared) {
            return std::nullopt;
        }
        std::optional<Opened> made;
        made.swap(state_->made);
        return made;
    }

private:
    static constexpr qint64 kTakeStepMs = 100;
    // How long the feeding waits for room before it looks at its orders again.
    static constexpr int kFeedWaitMs = 100;

    struct State {
        std::mutex lock;
        std::condition_variable ended;  // done, or the feeding has stopped
        bool done = false;
        bool dropped = false;
        // The output plays what was made and is fed from its source by the
        // preparation's thread, until the open takes it (stopFeeding) or
        // it is dropped. Meanwhile made stays where it is.
        bool feeding = false;
        bool stopFeeding = false;
        std::optional<FileIdentity> identity;  // the file as it was when prepared
        std::optional<Opened> made;            // none when the preparation failed
    };

    static bool Dropped(State& state) {
        const std::lock_guard<std::mutex> hold(state.lock);
        return state.dropped;
    }

    // The open's steps, on the preparation's own thread; each is skipped
    // once the preparation is dropped. A file that changes while it is
    // opened is not prepared.
    static void Prepare(State& state, const QString& path, const SoundSourceOpen& openSource,
                        const std::function<bool(const PcmSource&)>& wantsOutput,
                        bool playWhenReady) {
        std::optional<Opened> made;
        std::optional<FileIdentity> identity;
        try {
            identity = IdentityOf(path);
            Opened opened;
            if (identity && !Dropped(state)) {
                OpenSource(path, openSource, opened);
            }
            const bool unchanged = identity && IdentityOf(path) == identity;
            if (unchanged && !opened.source) {
                made = std::move(opened);  // the refusal, with its reason, is what was prepared
            } else if (unchanged && !Dropped(state)) {
                if (!wantsOutput || wantsOutput(*opened.source)) {
                    opened.output =
                        OpenAudioOutput(opened.source->rate(), opened.source->channels(),
                                        StreamLabelFor(path, opened.tags));
                    opened.prefilled = Prefill(*opened.source, *opened.output);
                    if (playWhenReady) {
                        opened.output->setPaused(false);
                        opened.playing = true;
                    }
                }
                made = std::move(opened);
            }
        } catch (...) {
            made.reset();
        }
        bool feed = false;
        {
            const std::lock_guard<std::mutex> hold(state.lock);
            if (!state.dropped) {
                state.made.swap(made);
                state.identity = identity;
                feed = state.made && state.made->playing;
                state.feeding = feed;
            }
            state.done = true;
            state.ended.notify_all();
        }
        // What a dropped preparation made goes with made, on this thread.
        if (feed) {
            Feed(state);
        }
    }

    // Writes on from the source into the output that plays, as far as it
    // has room, until the open takes them or the preparation is dropped
    // (then they go, on this thread). Stops at the source's end and when
    // the server is lost: the sound stream goes on from there.
    static void Feed(State& state) {
        std::vector<float> pcm;
        std::unique_lock<std::mutex> hold(state.lock);
        while (!state.stopFeeding && !state.dropped) {
            PcmSource& source = *state.made->source;
            AudioOutput& output = *state.made->output;
            hold.unlock();
            const size_t room = std::min(output.writable(kFeedWaitMs), size_t(source.rate()) / 20);
            size_t got = 0;
            if (room > 0) {
                pcm.resize(room * size_t(source.channels()));
                got = source.read(pcm.data(), room);
                output.write(pcm.data(), got);
            }
            const bool lost = output.lost();
            hold.lock();
            state.made->prefilled += got;
            if ((room > 0 && got == 0) || lost) {
                break;
            }
        }
        std::optional<Opened> dropped;
        if (state.dropped) {
            dropped.swap(state.made);
        }
        state.feeding = false;
        state.ended.notify_all();
        hold.unlock();
    }

    const QString path_;
    const std::shared_ptr<State> state_;
};

// A file the stream's thread took to follow, not yet heard.
struct TakenFile {
    uint64_t id = 0;
    QString path;
    MediaTags tags;
    std::vector<LinkTags> links;
    int rate = 0;
    int channels = 0;
};

// The file that follows a sound device's medium, or the last file taken,
// shared by the device and its stream's thread: asked for (path) and
// opened ahead (prepared), then taken by the thread at the end of the
// reading before it; the device turns to what was taken once it is heard.
struct QueuedFile {
    std::mutex lock;
    QString path;
    std::shared_ptr<PreparedSoundOpen> prepared;
    std::deque<TakenFile> taken;  // in the order they follow
    uint64_t lastId = 0;
};

// How long the stream's thread waits at the end of reading for the open of
// what follows, which began long before: a second is held ahead.
constexpr qint64 kQueuedTakeMs = 500;

class SoundDevice : public FileMediaDevice {
public:
    SoundDevice(std::unique_ptr<PcmSource> source, std::unique_ptr<AudioOutput> output,
                MediaTags tags, uint64_t prefilled, bool playing, SoundSourceOpen openSource)
        : tags_(std::move(tags)),
          openSource_(std::move(openSource)),
          queue_(std::make_shared<QueuedFile>()) {
        setLinks(source->linkTags());
        stream_ = SoundStream::Start(std::move(source), std::move(output), [this] { notifyEnd(); });
        stream_->setPrefilled(prefilled);
        stream_->setOnVolumeChanged([this](double volume) { notifyVolumeChanged(volume); });
        stream_->setOnAdvance([this](uint64_t id) { advanced(id); });
        stream_->setOnTaken([this](uint64_t id) { taken(id); });
        measure();
        if (playing) {
            stream_->play();  // its output plays already
        }
    }

    ~SoundDevice() override {
        stream_->close();
        stream_.reset();
        ReturnFreedMemory();
    }

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    bool hasVideo() const override { return false; }

    bool play() override {
        stream_->play();
        return true;
    }
    bool playFrom(uint32_t position) override { return seek(position) && play(); }
    bool stop() override {
        stream_->stop();
        return true;
    }
    bool pause() override {
        stream_->pause();
        return true;
    }
    bool resume() override {
        if (!stream_->paused()) {
            return false;
        }
        stream_->resume();
        return true;
    }
    bool seek(int64_t position) override {
        if (position < 0 || position > int64_t(lengthMs_)) {
            return false;
        }
        if (position == int64_t(lengthMs_)) {
            return stream_->seek(stream_->frames());  // the length is the end
        }
        // The first frame at or after the millisecond, so that it reads back as given.
        return stream_->seek((uint64_t(position) * rate_ + 999) / 1000);
    }
    bool seekToStart() override { return seek(0); }
    bool seekToEnd() override { return seek(lengthMs_); }

    std::optional<uint32_t> position() override {
        const uint64_t at = stream_->position();  // turns to what followed first, when heard
        followLink(at);
        uint64_t ms = std::min<uint64_t>(at * 1000 / rate_, lengthMs_);
        // The length is read at the end alone, not within its last millisecond.
        if (ms == lengthMs_ && ms > 0 && at < stream_->frames()) {
            --ms;
        }
        return uint32_t(ms);
    }
    std::optional<uint32_t> length() override { return lengthMs_; }
    std::optional<TMPModes> mode() override {
        if (stream_->playing()) {
            return TMPModes::mpPlaying;
        }
        return stream_->paused() ? TMPModes::mpPaused : TMPModes::mpStopped;
    }

    void attachDisplay(QWidget*) override {}
    bool setDisplayRect(const QRect&) override { return false; }

    MediaTags tags() const override { return tags_; }

    bool setVolume(double volume) override {
        stream_->setVolume(std::clamp(volume, 0.0, 1.0));
        return true;
    }
    std::optional<double> volume() override { return stream_->volume(); }

    // A file the engine plays is opened ahead, now; when the medium (or the
    // last file taken) has been read to its end the stream takes it (see
    // SoundStream::setNext).
    bool queueNext(const QString& fileName) override {
        QString path;
        if (const MediaFormat* format = FindMediaFormat(LowerFileExt(fileName));
            format && format->device != FormatDevice::Mpv) {
            path = CleanAbsolutePath(fileName);
        }
        std::shared_ptr<PreparedSoundOpen> dropped;
        {
            const std::lock_guard<std::mutex> hold(queue_->lock);
            if (path == queue_->path && (!path.isEmpty() || queue_->taken.empty())) {
                return !path.isEmpty();
            }
            dropped = std::move(queue_->prepared);
            queue_->path = path;
            if (path.isEmpty()) {
                queue_->taken.clear();  // nothing follows this medium: the stream drops them
            } else {
                // It follows the last file taken, else the medium: in that one's output
                // when it has that one's format.
                const int rate =
                    queue_->taken.empty() ? stream_->rate() : queue_->taken.back().rate;
                const int channels =
                    queue_->taken.empty() ? stream_->channels() : queue_->taken.back().channels;
                queue_->prepared = std::make_shared<PreparedSoundOpen>(
                    path, openSource_, [rate, channels](const PcmSource& source) {
                        return source.rate() != rate || source.channels() != channels;
                    });
            }
        }
        stream_->setNext(path.isEmpty() ? nullptr : Provider(queue_));
        return !path.isEmpty();
    }

private:
    // What the stream's thread asks for at the end of reading: what was
    // prepared, taken once.
    static std::function<SoundStream::Next()> Provider(const std::shared_ptr<QueuedFile>& queue) {
        return [queue] {
            std::shared_ptr<PreparedSoundOpen> prepared;
            QString path;
            {
                const std::lock_guard<std::mutex> hold(queue->lock);
                prepared = queue->prepared;
                path = queue->path;
            }
            if (!prepared) {
                return SoundStream::Next{};
            }
            bool late = false;
            std::optional<Opened> made = prepared->take(path, QDeadlineTimer(kQueuedTakeMs), &late);
            if (!made || !made->source) {
                return SoundStream::Next{};
            }
            const std::lock_guard<std::mutex> hold(queue->lock);
            if (queue->path != path) {
                return SoundStream::Next{};  // another was asked for meanwhile
            }
            TakenFile taken;
            taken.id = ++queue->lastId;
            taken.path = path;
            taken.tags = made->tags;
            taken.links = made->source->linkTags();
            taken.rate = made->source->rate();
            taken.channels = made->source->channels();
            queue->taken.push_back(std::move(taken));
            queue->path.clear();
            queue->prepared.reset();
            return SoundStream::Next{std::move(made->source), std::move(made->output),
                                     made->prefilled, queue->lastId};
        };
    }

    // The tags of each link of a chained stream: the first link's are the
    // file's (with its cover), each later link's its own, under the
    // file's cover.
    void setLinks(std::vector<LinkTags> links) {
        links_ = std::move(links);
        link_ = 0;
        for (LinkTags& link : links_) {
            if (&link == &links_.front()) {
                link.tags = tags_;
            } else if (link.tags.cover.isEmpty()) {
                link.tags.cover = tags_.cover;
                link.tags.coverMimeType = tags_.coverMimeType;
            }
        }
    }

    // The tags turn to those of the link heard at frame.
    void followLink(uint64_t at) {
        if (links_.size() < 2) {
            return;
        }
        const auto after = std::upper_bound(
            links_.begin(), links_.end(), at,
            [](uint64_t frame, const LinkTags& link) { return frame < link.from; });
        const size_t link = after == links_.begin() ? 0 : size_t(after - links_.begin() - 1);
        if (link != link_) {
            link_ = link;
            tags_ = links_[link].tags;
            notifyTagsChanged();
        }
    }

    void measure() {
        rate_ = uint64_t(stream_->rate());
        lengthMs_ = uint32_t(std::min<uint64_t>(stream_->frames() * 1000 / rate_, UINT32_MAX));
    }

    // What followed is heard: it is the medium now. Those taken before it
    // that were dropped go with it.
    void advanced(uint64_t id) {
        TakenFile file;
        {
            const std::lock_guard<std::mutex> hold(queue_->lock);
            auto& taken = queue_->taken;
            while (!taken.empty() && taken.front().id != id) {
                taken.pop_front();
            }
            if (taken.empty()) {
                return;
            }
            file = std::move(taken.front());
            taken.pop_front();
        }
        tags_ = std::move(file.tags);
        setLinks(std::move(file.links));
        measure();
        notifyAdvance(file.path);
    }

    // The stream took a file to follow: what follows it may be queued now.
    void taken(uint64_t id) {
        QString path;
        {
            const std::lock_guard<std::mutex> hold(queue_->lock);
            for (const TakenFile& file : queue_->taken) {
                if (file.id == id) {
                    path = file.path;
                }
            }
        }
        if (!path.isEmpty()) {
            notifyTaken(path);
        }
    }

    std::shared_ptr<SoundStream> stream_;
    MediaTags tags_;
    const SoundSourceOpen openSource_;
    const std::shared_ptr<QueuedFile> queue_;
    uint64_t rate_ = 1;
    uint32_t lengthMs_ = 0;
    std::vector<LinkTags> links_;  // of a chained stream; empty for one set of tags
    size_t link_ = 0;              // the link whose tags tags_ are
};

std::shared_ptr<PreparedSoundOpen> PrepareSoundEngineOpen(const QString& fileName,
                                                          SoundSourceOpen openSource,
                                                          bool playWhenReady) {
    return std::make_shared<PreparedSoundOpen>(CleanAbsolutePath(fileName), std::move(openSource),
                                               nullptr, playWhenReady);
}

std::unique_ptr<MediaDevice> MakeSoundDevice(std::unique_ptr<PcmSource> source,
                                             std::unique_ptr<AudioOutput> output, MediaTags tags,
                                             uint64_t prefilled, SoundSourceOpen openSource,
                                             bool playing) {
    return std::make_unique<SoundDevice>(std::move(source), std::move(output), std::move(tags),
                                         prefilled, playing, std::move(openSource));
}

StreamLabel StreamLabelFor(const QString& path, const MediaTags& tags) {
    StreamLabel label;
    label.title = tags.title.trimmed().toStdString();
    label.artist = tags.artist.trimmed().toStdString();
    if (label.title.empty()) {
        label.name = QFileInfo(path).fileName().toStdString();
    } else if (label.artist.empty()) {
        label.name = label.title;
    } else {
        label.name = label.artist + " \u2013 " + label.title;
    }
    return label;
}

std::unique_ptr<MediaDevice> OpenSoundEngineDevice(const QString& fileName,
                                                   const QDeadlineTimer& deadline,
                                                   std::shared_ptr<PreparedSoundOpen> prepared,
                                                   const SoundSourceOpen& openSource,
                                                   MediaContent* content) {
    const QString path = CheckMediaFile(fileName, deadline);
    auto opened = AwayFromWindows<Opened>(
        deadline, [path, deadline, prepared = std::move(prepared), openSource] {
            if (prepared) {
                bool late = false;
                if (std::optional<Opened> made = prepared->take(path, deadline, &late)) {
                    return std::move(*made);
                }
                if (late) {
                    Opened none;
                    none.late = true;
                    return none;
                }
            }
            return OpenNow(path, openSource);
        });
    if (!opened || opened->late) {
        // Nothing of the open waits for more than a second but the file system.
        throw EMCIDeviceError(texts::kMediaOpenTimeout,
                              path + QStringLiteral(": the file system did not answer"));
    }
    if (content) {
        *content = opened->content;
    }
    if (!opened->source) {
        const QByteArray line = QStringLiteral(
                                    "orvids-media-player: the sound engine does not play %1 "
                                    "(%2): another device tries it\n")
                                    .arg(path, opened->failure)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        return nullptr;
    }
    return MakeSoundDevice(std::move(opened->source), std::move(opened->output),
                           std::move(opened->tags), opened->prefilled, openSource, opened->playing);
}

}  // namespace platform
