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
    playing_ = true;
    shown_ = positionLocked();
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
    if (frame > frames_) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    standAt(frame);
    return true;
}

// Under the lock: stopped at frame, the output empty, the source to move there.
void SoundStream::standAt(uint64_t frame) {
    output_->setPaused(true);
    output_->flush();
    playing_ = false;
    paused_ = false;
    base_ = frame;
    shown_ = frame;
    if (frozen_) {
        frozen_ = frame;
    }
    seekTo_ = frame;
    sourceEnded_ = false;
    drainAsked_ = false;
    ++generation_;
    output_->wake();
    changed_.notify_all();
}

uint64_t SoundStream::position() {
    uint64_t at = 0;
    bool ended = false;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        readingPosition_ = true;
        at = positionLocked();
        readingPosition_ = false;
        ended = std::exchange(endToAnnounce_, false) && !quit_ && context_;
    }
    // The caller may stop or seek next, on what it read: the end comes first.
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
        return base_;
    }
    const uint64_t heard = std::min(frames_, base_ + output_->played());
    shown_ = std::max(shown_, heard);
    if (shown_ >= frames_ && playing_) {
        finishLocked();  // heard to the last frame: the end, whoever sees it first
    }
    return shown_;
}

// Under the lock: played to its end, stopped there, the end announced on
// the GUI thread: by position() when a read there saw it, else queued.
void SoundStream::finishLocked() {
    output_->setPaused(true);
    output_->flush();
    playing_ = false;
    paused_ = false;
    base_ = frames_;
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
    output_->setVolume(volume);
}

double SoundStream::volume() const {
    return output_->volume();
}

void SoundStream::setOnVolumeChanged(std::function<void(double)> handler) {
    onVolumeChanged_ = std::move(handler);
    // Told on the output's thread, under its lock: only posted from there.
    output_->setOnVolumeChanged([self = weak_from_this()](double volume) {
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
    });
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
    base_ = frame;
    shown_ = frame;
    seekTo_ = frame;
    sourceEnded_ = false;
    drainAsked_ = false;
    ++generation_;
    output_->setPaused(!playing_);
}

void SoundStream::run() {
    std::vector<float> pcm(kChunkFrames * size_t(channels_));
    std::unique_lock<std::mutex> hold(lock_);
    while (!quit_) {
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
            hold.unlock();
            const bool moved = source_->seek(to);
            hold.lock();
            if (generation == generation_ && !moved) {
                sourceEnded_ = true;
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
        hold.unlock();
        const size_t room = output_->writable(kWaitMs);
        size_t got = 0;
        bool ended = false;
        if (room > 0) {
            got = source_->read(pcm.data(), std::min(room, kChunkFrames));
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
            sourceEnded_ = true;
        } else if (got > 0) {
            output_->write(pcm.data(), got);
        }
    }
}

}  // namespace platform
