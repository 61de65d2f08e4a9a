#include "soundstream.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

// The most written at once: a twentieth of a second at 48 kHz.
constexpr size_t kChunkFrames = 2400;
// How long a wait for room lasts before the thread looks at its orders
// again. Stop, a seek and close end the wait at once (AudioOutput::wake);
// a lost server ends it too.
constexpr int kWaitMs = 500;
// How long one attempt to find the server again may wait, and the pause between attempts.
constexpr int kReconnectWaitMs = 500;
constexpr auto kReconnectEvery = std::chrono::milliseconds(500);
// How much the output still holds when the thread stops waiting for the
// owner to name what follows a medium taken, and plays out instead.
constexpr int64_t kAnswerHeldMs = 250;

}  // namespace

SoundStream::SoundStream(std::unique_ptr<PcmSource> source, std::unique_ptr<AudioOutput> output,
                         std::function<void()> onEnd)
    : source_(std::move(source)),
      output_(std::move(output)),
      onEnd_(std::move(onEnd)),
      frames_(source_->frames()),
      rate_(source_->rate()),
      channels_(source_->channels()),
      context_(std::make_unique<QObject>()) {}

std::shared_ptr<SoundStream> SoundStream::Start(std::unique_ptr<PcmSource> source,
                                                std::unique_ptr<AudioOutput> output,
                                                std::function<void()> onEnd) {
    auto stream =
        std::make_shared<SoundStream>(std::move(source), std::move(output), std::move(onEnd));
    // The thread holds the stream: abandoned, it frees it when it ends.
    stream->thread_ = Thread([self = stream] {
        self->run();
        const std::lock_guard<std::mutex> hold(self->lock_);
        self->exited_ = true;
        self->changed_.notify_all();
    });
    return stream;
}

void SoundStream::close() {
    std::unique_lock<std::mutex> hold(lock_);
    quit_ = true;
    changed_.notify_all();
    hold.unlock();
    output_->wake();
    hold.lock();
    const bool ended = changed_.wait_for(hold, std::chrono::seconds(1), [this] { return exited_; });
    context_.reset();  // no end is announced after this
    hold.unlock();
    if (thread_.joinable()) {
        if (ended) {
            thread_.join();
        } else {
            std::fprintf(stderr,
                         "orvids-media-player: the sound file does not answer; its reader is "
                         "left to end by itself\n");
            thread_.leave();
        }
    }
}

SoundStream::~SoundStream() {
    // Only when close() was never called is thread_ still joinable: the
    // stream is then freed on its own thread, which thread_ leaves.
    // The output goes before the source: nothing plays what the source held.
    output_.reset();
}

void SoundStream::play() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (playing_) {
        return;
    }
    if (positionLocked() >= frames_) {
        return;
    }
    paused_ = false;
    shown_ = positionLocked();
    if (std::exchange(flushOnPlay_, false)) {
        output_->setPaused(true);
        output_->flush();
    }
    playing_ = true;
    output_->setPaused(false);
    changed_.notify_all();
}

void SoundStream::pause() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!playing_) {
        return;
    }
    output_->setPaused(true);
    playing_ = false;
    paused_ = true;
    changed_.notify_all();  // a play-out that polls for its end stops polling
}

void SoundStream::resume() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!paused_) {
            return;
        }
    }
    play();
}

void SoundStream::stop() {
    const std::lock_guard<std::mutex> hold(lock_);
    standAt(positionLocked());
}

bool SoundStream::seek(uint64_t frame) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (frame > frames_) {
        return false;
    }
    standAt(frame);
    return true;
}

uint64_t SoundStream::frames() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return frames_;
}

int SoundStream::rate() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return rate_;
}

int SoundStream::channels() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return channels_;
}

void SoundStream::setNext(std::function<Next()> provider) {
    const std::lock_guard<std::mutex> hold(lock_);
    provider_ = std::move(provider);
    providerAsked_ = false;
    answerAwaited_ = false;
    if (!provider_) {
        if (readingOnLocked()) {
            // The first's frames are in the output: it stops there; the rest go.
            stopAtCut_ = true;
            while (followers_.size() > 1) {
                Follower& last = followers_.back();
                retiredSources_.push_back(std::move(last.next.source));
                if (last.next.output) {
                    retiredOutputs_.push_back(std::move(last.next.output));
                }
                followers_.pop_back();
            }
        } else {
            dropQueuedLocked();
        }
    }
    changed_.notify_all();
}

void SoundStream::setOnAdvance(std::function<void(uint64_t)> handler) {
    onAdvance_ = std::move(handler);
}

void SoundStream::setOnTaken(std::function<void(uint64_t)> handler) {
    onTaken_ = std::move(handler);
}

void SoundStream::setPrefilled(uint64_t frames) {
    const std::lock_guard<std::mutex> hold(lock_);
    readAt_ = frames;
    written_ = int64_t(frames);
}

// Under the lock: the first follower is read on into the output.
bool SoundStream::readingOnLocked() const {
    return !followers_.empty() && followers_.front().readOn;
}

// Under the lock: the source the thread reads, the last of those read on
// into the output or else the medium's own.
PcmSource* SoundStream::readSourceLocked() const {
    for (auto it = followers_.rbegin(); it != followers_.rend(); ++it) {
        if (it->readOn) {
            return it->next.source.get();
        }
    }
    return source_.get();
}

// Under the lock: the thread reads the medium's own source again; what
// followed is read from its start when it comes again, unless it was not
// to be played.
void SoundStream::backToSourceLocked() {
    if (stopAtCut_) {
        dropQueuedLocked();
        return;
    }
    for (Follower& follower : followers_) {
        if (follower.readOn) {
            follower.readOn = false;
            follower.moved = true;
        }
    }
}

// Under the lock: what followed goes, freed by the thread.
void SoundStream::dropQueuedLocked() {
    for (Follower& follower : followers_) {
        retiredSources_.push_back(std::move(follower.next.source));
        if (follower.next.output) {
            retiredOutputs_.push_back(std::move(follower.next.output));
        }
    }
    followers_.clear();
    stopAtCut_ = false;
}

// Under the lock, the output having played to the first follower's cut:
// the medium read on into it is heard, and is the medium now.
void SoundStream::handOverLocked() {
    Follower first = std::move(followers_.front());
    followers_.pop_front();
    retiredSources_.push_back(std::move(source_));
    source_ = std::move(first.next.source);
    frames_ = source_->frames();
    base_ = -first.cutAt;
    shown_ = 0;
    announceLocked(onAdvance_, first.next.id);
}

// Under the lock, this medium heard to its end: the one that followed in
// an output of its own plays there, from what was filled ahead.
void SoundStream::swapOutputLocked() {
    const double volume = output_->volume();
    Follower first = std::move(followers_.front());
    followers_.pop_front();
    retiredOutputs_.push_back(std::move(output_));
    retiredSources_.push_back(std::move(source_));
    output_ = std::move(first.next.output);
    source_ = std::move(first.next.source);
    flushOnPlay_ = false;
    readAt_ = first.next.prefilled;
    written_ = int64_t(first.next.prefilled);
    frames_ = source_->frames();
    rate_ = source_->rate();
    channels_ = source_->channels();
    if (volumePoster_) {
        output_->setOnVolumeChanged(volumePoster_);
    }
    output_->setVolume(volume);
    base_ = 0;
    shown_ = 0;
    sourceEnded_ = false;
    drainAsked_ = false;
    ++generation_;
    output_->setPaused(false);
    changed_.notify_all();
    announceLocked(onAdvance_, first.next.id);
}

// Under the lock: handler(id) on the GUI thread; an advance by position()
// when a read there saw it, else queued.
void SoundStream::announceLocked(const std::function<void(uint64_t)>& handler, uint64_t id) {
    if (quit_ || !context_) {
        return;
    }
    if (&handler == &onAdvance_ && readingPosition_ &&
        context_->thread() == QThread::currentThread()) {
        advancesToAnnounce_.push_back(id);
        return;
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [&handler, id] {
            if (handler) {
                handler(id);
            }
        },
        Qt::QueuedConnection);
}

// Under the lock, stopping: the output is corked and emptied. One that has
// played out all it was given is left alone until the next play, so that
// the last of it, which the server still plays, is heard whole: a cork or a
// flush would cut it.
void SoundStream::quietLocked() {
    written_ = 0;
    if (output_->drained()) {
        flushOnPlay_ = true;
        return;
    }
    flushOnPlay_ = false;
    output_->setPaused(true);
    output_->flush();
}

// Under the lock: stopped at frame, the output empty, the source to move there.
void SoundStream::standAt(uint64_t frame) {
    quietLocked();
    playing_ = false;
    paused_ = false;
    base_ = int64_t(frame);
    shown_ = frame;
    if (frozen_) {
        frozen_ = frame;
    }
    seekTo_ = frame;
    backToSourceLocked();
    sourceEnded_ = false;
    drainAsked_ = false;
    written_ = 0;
    ++generation_;
    output_->wake();
    changed_.notify_all();
}

uint64_t SoundStream::position() {
    uint64_t at = 0;
    bool ended = false;
    std::vector<uint64_t> advanced;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        readingPosition_ = true;
        at = positionLocked();
        readingPosition_ = false;
        ended = std::exchange(endToAnnounce_, false) && !quit_ && context_;
        advanced = std::exchange(advancesToAnnounce_, {});
        if (quit_ || !context_) {
            advanced.clear();
        }
    }
    // The caller may stop or seek next, on what it read: the turns to what
    // followed and the end come first.
    for (const uint64_t id : advanced) {
        if (onAdvance_) {
            onAdvance_(id);
        }
    }
    if (ended && onEnd_) {
        onEnd_();
    }
    return at;
}

uint64_t SoundStream::positionLocked() {
    if (frozen_) {
        return *frozen_;
    }
    if (!playing_ && !paused_) {
        return uint64_t(std::max<int64_t>(base_, 0));
    }
    const auto played = int64_t(output_->played());
    while (readingOnLocked() && played >= followers_.front().cutAt) {
        if (stopAtCut_) {
            finishLocked();  // nothing follows after all: the end, where it began
            return shown_;
        }
        handOverLocked();
    }
    const uint64_t heard = std::min(frames_, uint64_t(std::max<int64_t>(base_ + played, 0)));
    shown_ = std::max(shown_, heard);
    // Read on into what follows, the end is where it is heard (above).
    if (shown_ >= frames_ && playing_ && !readingOnLocked()) {
        finishLocked();  // heard to the last frame: the end, whoever sees it first
    }
    return shown_;
}

// Under the lock: played to its end, stopped there, the end announced on
// the GUI thread: by position() when a read there saw it, else queued.
void SoundStream::finishLocked() {
    while (readingOnLocked() && !stopAtCut_) {
        // What followed was read to its end and played out with it: it was
        // heard, and this is its end.
        handOverLocked();
    }
    if (!followers_.empty() && followers_.front().next.output && !stopAtCut_ && playing_) {
        swapOutputLocked();
        return;
    }
    dropQueuedLocked();
    quietLocked();
    playing_ = false;
    paused_ = false;
    base_ = int64_t(frames_);
    shown_ = frames_;
    drainAsked_ = false;
    const uint64_t generation = ++generation_;
    changed_.notify_all();
    if (quit_ || !context_) {
        return;
    }
    if (readingPosition_ && context_->thread() == QThread::currentThread()) {
        endToAnnounce_ = true;  // position() announces it once the lock is free
        return;
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [this, generation] {
            bool current = false;
            {
                const std::lock_guard<std::mutex> again(lock_);
                current = generation == generation_;
            }
            if (current && onEnd_) {
                onEnd_();
            }
        },
        Qt::QueuedConnection);
}

bool SoundStream::playing() {
    const std::lock_guard<std::mutex> hold(lock_);
    return playing_;
}

bool SoundStream::paused() {
    const std::lock_guard<std::mutex> hold(lock_);
    return paused_;
}

void SoundStream::setVolume(double volume) {
    const std::lock_guard<std::mutex> hold(lock_);
    output_->setVolume(volume);
    for (Follower& follower : followers_) {
        if (follower.next.output) {
            follower.next.output->setVolume(volume);
        }
    }
}

double SoundStream::volume() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return output_->volume();
}

void SoundStream::setOnVolumeChanged(std::function<void(double)> handler) {
    onVolumeChanged_ = std::move(handler);
    const std::lock_guard<std::mutex> hold(lock_);
    // Told on the output's thread, under its lock: only posted from there.
    volumePoster_ = [self = weak_from_this()](double volume) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [self, volume] {
                const std::shared_ptr<SoundStream> stream = self.lock();
                if (stream && stream->context_ && stream->onVolumeChanged_) {
                    stream->onVolumeChanged_(volume);
                }
            },
            Qt::QueuedConnection);
    };
    output_->setOnVolumeChanged(volumePoster_);
}

// The server has gone: the position stands where it was heard, and while
// the medium plays the thread looks for the server again.
void SoundStream::reconnect(std::unique_lock<std::mutex>& hold) {
    if (!frozen_) {
        frozen_ = positionLocked();
    }
    if (!told_) {
        told_ = true;
        std::fprintf(stderr,
                     "orvids-media-player: the sound server has gone; playing goes on when it is "
                     "back\n");
    }
    if (!playing_) {
        changed_.wait(hold, [this] { return quit_ || playing_; });
        return;
    }
    hold.unlock();
    const bool back = output_->reconnect(kReconnectWaitMs);
    hold.lock();
    if (!back) {
        changed_.wait_for(hold, kReconnectEvery, [this] { return quit_; });
        return;
    }
    const uint64_t at = *frozen_;
    frozen_.reset();
    goOnAt(at);
    std::fprintf(stderr, "orvids-media-player: the sound server is back\n");
    told_ = false;
}

// Under the lock, with a new stream, empty and corked: the source goes
// back to frame, what was heard, and plays on from there if it plays.
void SoundStream::goOnAt(uint64_t frame) {
    backToSourceLocked();
    written_ = 0;
    flushOnPlay_ = false;
    base_ = int64_t(frame);
    shown_ = frame;
    seekTo_ = frame;
    sourceEnded_ = false;
    drainAsked_ = false;
    ++generation_;
    output_->setPaused(!playing_);
}

// Under the lock, the source the thread reads read to its end: what
// follows is asked for, then read on into the output when it has the
// medium's format; else the medium plays out (sourceEnded_), and what
// follows in an output of its own takes over when it is heard. When the
// owner was told of one taken and has not yet named what follows it, the
// thread waits for that while the output holds enough.
void SoundStream::endOfReading(std::unique_lock<std::mutex>& hold) {
    size_t pending = 0;
    while (pending < followers_.size() && followers_[pending].readOn) {
        ++pending;
    }
    if (pending == followers_.size() && !stopAtCut_) {
        if (provider_ && !providerAsked_) {
            providerAsked_ = true;
            const std::function<Next()> provider = provider_;
            hold.unlock();
            Next next = provider();
            hold.lock();
            if (next.source && provider_ && !stopAtCut_) {
                const uint64_t id = next.id;
                followers_.push_back(Follower{std::move(next)});
                answerAwaited_ = true;
                announceLocked(onTaken_, id);
            } else {
                if (next.source) {
                    retiredSources_.push_back(std::move(next.source));
                }
                if (next.output) {
                    retiredOutputs_.push_back(std::move(next.output));
                }
            }
            return;  // read again: the end comes again, now with what follows
        }
        if (answerAwaited_ && (playing_ || paused_)) {
            const int64_t heldMs = (written_ - int64_t(output_->played())) * 1000 / rate_;
            if (heldMs > kAnswerHeldMs) {
                int64_t waitMs = heldMs - kAnswerHeldMs;
                if (readingOnLocked()) {
                    // Awake when what follows is heard, to turn to it then.
                    const int64_t left = followers_.front().cutAt - int64_t(output_->played());
                    waitMs = std::clamp<int64_t>(left * 1000 / rate_ + 1, 1, waitMs);
                }
                changed_.wait_for(hold, std::chrono::milliseconds(waitMs), [this] {
                    return quit_ || !answerAwaited_ || seekTo_.has_value() ||
                           (!playing_ && !paused_);
                });
                return;  // read again
            }
        }
        sourceEnded_ = true;
        return;
    }
    if (pending == followers_.size() || stopAtCut_) {
        sourceEnded_ = true;
        return;
    }
    Follower& next = followers_[pending];
    if (next.next.output) {
        sourceEnded_ = true;  // plays out; the next takes over in its own output
        return;
    }
    if (next.next.source->rate() != rate_ || next.next.source->channels() != channels_) {
        // Another format without an output of its own: nothing follows from here.
        while (followers_.size() > pending) {
            retiredSources_.push_back(std::move(followers_.back().next.source));
            followers_.pop_back();
        }
        sourceEnded_ = true;
        return;
    }
    if (next.moved) {
        PcmSource* source = next.next.source.get();
        const uint64_t generation = generation_;
        hold.unlock();
        const bool moved = source->seek(0);
        hold.lock();
        if (generation != generation_ || pending >= followers_.size() ||
            followers_[pending].next.source.get() != source) {
            return;
        }
        if (!moved) {
            while (followers_.size() > pending) {
                retiredSources_.push_back(std::move(followers_.back().next.source));
                if (followers_.back().next.output) {
                    retiredOutputs_.push_back(std::move(followers_.back().next.output));
                }
                followers_.pop_back();
            }
            sourceEnded_ = true;
            return;
        }
        followers_[pending].moved = false;
    }
    followers_[pending].readOn = true;
    followers_[pending].cutAt = written_;
    readAt_ = 0;
}

void SoundStream::run() {
    std::vector<float> pcm;
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
        if (!retiredSources_.empty() || !retiredOutputs_.empty()) {
            // Freed here, where nothing is inside them.
            auto sources = std::move(retiredSources_);
            auto outputs = std::move(retiredOutputs_);
            retiredSources_.clear();
            retiredOutputs_.clear();
            hold.unlock();
            outputs.clear();
            sources.clear();
            hold.lock();
            continue;
        }
        if (output_->lost()) {
            reconnect(hold);
            continue;
        }
        if (playing_) {
            // Silence in place of a server that was not there: once the
            // server's stream takes over, what plays is heard from here.
            const uint64_t at = positionLocked();
            if (playing_ && output_->serverTakesOver()) {
                goOnAt(at);
                continue;
            }
        }
        if (seekTo_) {
            const uint64_t to = *seekTo_;
            seekTo_.reset();
            const uint64_t generation = generation_;
            PcmSource* source = source_.get();
            hold.unlock();
            const bool moved = source->seek(to);
            hold.lock();
            if (generation == generation_) {
                if (moved) {
                    readAt_ = to;
                } else {
                    sourceEnded_ = true;
                }
            }
            continue;
        }
        if (sourceEnded_) {
            if (!playing_) {
                changed_.wait(hold, [this] {
                    return quit_ || playing_ || seekTo_.has_value() || !sourceEnded_;
                });
                continue;
            }
            if (!drainAsked_) {
                drainAsked_ = true;
                output_->drain();
            }
            const bool heard = output_->drained() || positionLocked() >= frames_;
            if (!playing_) {
                continue;  // the position came to the end and ended it
            }
            if (!heard) {
                // The output says nothing when the last frame is heard: ask again soon.
                changed_.wait_for(hold, std::chrono::milliseconds(10),
                                  [this] { return quit_ || !playing_ || seekTo_.has_value(); });
                continue;
            }
            finishLocked();
            continue;
        }
        if (!playing_ && !paused_) {
            changed_.wait(hold,
                          [this] { return quit_ || playing_ || paused_ || seekTo_.has_value(); });
            continue;
        }
        const uint64_t generation = generation_;
        AudioOutput* output = output_.get();
        PcmSource* reading = readSourceLocked();
        pcm.resize(kChunkFrames * size_t(channels_));
        int waitMs = kWaitMs;
        if (readingOnLocked()) {
            // Awake when what follows is heard, to turn to it then.
            const int64_t left = followers_.front().cutAt - int64_t(output_->played());
            waitMs = int(std::clamp<int64_t>(left * 1000 / rate_ + 1, 1, kWaitMs));
        }
        hold.unlock();
        const size_t room = output->writable(waitMs);
        size_t got = 0;
        bool ended = false;
        if (room > 0) {
            got = reading->read(pcm.data(), std::min(room, kChunkFrames));
            ended = got == 0;
        }
        hold.lock();
        if (generation != generation_) {
            continue;  // stopped or moved meanwhile: what was read is not wanted
        }
        if (room == 0 && paused_ && !playing_) {
            // Full and corked: nothing to do until it plays, stops or moves.
            changed_.wait(hold,
                          [this] { return quit_ || playing_ || !paused_ || seekTo_.has_value(); });
            continue;
        }
        if (ended) {
            endOfReading(hold);
        } else if (got > 0) {
            output_->write(pcm.data(), got);
            readAt_ += got;
            written_ += int64_t(got);
        }
    }
}

}  // namespace platform
