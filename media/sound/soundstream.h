#pragma once
// One medium playing: a PCM source (a decoder, the MIDI synthesizer) read
// on a thread of the stream's own and written to an audio output. The
// devices of the sound engine and of MIDI (soundengine.h, mididevice.h)
// drive it from the GUI thread; it owns the source, the output and its
// thread, which it ends and joins when destroyed. Positions are frames of
// the source: they follow what the output has played and stand while the
// sound server is gone or stalls. A lost server is looked for again while
// the medium plays; once found, playing goes on from where it was heard.
// A medium opened while there was no server plays silently in real time
// until the server is found, and is heard from where it then stands.
// The end is announced through onEnd, on the GUI thread. What follows the
// medium (setNext) is read on into the same output when it has the same
// rate and channels, so that its first frame follows the last one of this
// with no gap, or plays in an output of its own, opened and filled ahead,
// once this one has been heard to its end; either way it becomes the
// medium when its first frame is heard, announced through onAdvance. Once
// one is taken (onTaken), setNext names what follows it in turn, so that a
// run of media shorter than what is read ahead follows on without a gap
// too. The owner calls
// close() on the GUI thread: a thread stuck in a read of a file system that
// does not answer is left to end by itself, keeping what it uses, rather
// than waited for. Raises nothing.
//
// Locks, always taken in this order, never the other way:
//   1. the stream's lock_ (this class);
//   2. the output's lock: PulseAudio's main loop lock (pulseoutput.cpp), or
//      the silent output's mutex, under which its writable() waits;
//   3. PulseAudio's wake lock, under which its writable() and its connect
//      wait; the main loop's thread takes it under the loop's lock to say
//      the server called back. Nothing is locked under it.
// The stream calls into the output with lock_ held (cork, flush, write,
// drain, played, drained, lost, wake, serverTakesOver, which asks the
// server's output how its connection goes without waiting) but never holds it across a call that
// waits: writable(), reconnect(), or the source's read() and seek(), which
// may be stuck in a file system. The output never calls back into the
// stream; onEnd runs with no lock held.
//
// The waits on changed_, under lock_, each with what it waits for:
//   - close(), up to a second:            exited_ (the thread has ended);
//   - the thread, stopped:                quit_ || playing_ || paused_ || seekTo_;
//   - the thread, full and corked:        quit_ || playing_ || !paused_ || seekTo_;
//   - the thread, the source at its end
//     and not playing:                    quit_ || playing_ || seekTo_ || !sourceEnded_;
//   - the thread, the source at its end
//     and playing out, up to 10 ms:       quit_ || !playing_ || seekTo_ (the output
//                                         says nothing when all is heard: it is
//                                         asked again);
//   - the thread, read to the end of what
//     was taken, its follower asked for
//     of the owner, while the output holds
//     more than kAnswerHeldMs:            quit_ || !answerAwaited_ || seekTo_ ||
//                                         neither playing_ nor paused_;
//   - the thread, the server gone and
//     not playing:                        quit_ || playing_;
//   - the thread, the server gone and
//     not back, kReconnectEvery:          quit_ (then it looks again).
// Whatever changes one of these from another thread notifies changed_ under
// lock_: play, pause, stop, seek, setNext, the end seen by a position read,
// close, and the thread's own end (exited_). Stop, seek and close also wake() the
// output, which ends a writable() wait.
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/sound/audiooutput.h"
#include "system/threads.h"

namespace platform {

class SoundStream : public std::enable_shared_from_this<SoundStream> {
public:
    // Made on the GUI thread; onEnd runs there when the medium has played to its end.
    static std::shared_ptr<SoundStream> Start(std::unique_ptr<PcmSource> source,
                                              std::unique_ptr<AudioOutput> output,
                                              std::function<void()> onEnd);
    SoundStream(std::unique_ptr<PcmSource> source, std::unique_ptr<AudioOutput> output,
                std::function<void()> onEnd);
    ~SoundStream();
    // Ends the thread: joined when it ends within a second, else left to end.
    void close();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Of the medium heard now.
    uint64_t frames() const;
    int rate() const;
    int channels() const;

    // What follows the medium, told on the stream's thread once the source
    // has been read to its end (its preparation may wait there a little):
    // the source, and an output of its own, filled with its first prefilled
    // frames, when its rate or channels are not this medium's.
    struct Next {
        std::unique_ptr<PcmSource> source;
        std::unique_ptr<AudioOutput> output;
        uint64_t prefilled = 0;
        uint64_t id = 0;  // the provider's name for it, given back by onTaken and onAdvance
    };
    // provider() is asked once, when the last medium the stream holds (this
    // one, or the last one taken) has been read to its end, until it is set
    // again; what it gives is taken (onTaken runs on the GUI thread), and
    // becomes the medium when its first frame is heard (onAdvance). Null:
    // nothing follows this medium; what was taken is dropped, and what of
    // it was read on already stops where it begins. GUI thread.
    void setNext(std::function<Next()> provider);
    // Set before play(), GUI thread: handler(id) runs there when the medium
    // that followed is heard (possibly from inside position(), before it
    // returns).
    void setOnAdvance(std::function<void(uint64_t)> handler);
    // Set before play(), GUI thread: handler(id) runs there when the
    // provider's medium is taken; the stream then waits for setNext, as long
    // as the output holds enough, before it plays out.
    void setOnTaken(std::function<void(uint64_t)> handler);
    // The output holds the first frames of the source already (an open
    // fills it ahead). Before play(), GUI thread.
    void setPrefilled(uint64_t frames);

    // From the position; at the end, nothing (the caller rewinds).
    void play();
    void pause();   // corks; resume() goes on
    void resume();  // false unless paused
    void stop();    // stands where it was heard
    // Stops and stands at frame; refused beyond the end.
    bool seek(uint64_t frame);

    uint64_t position();
    bool playing();
    bool paused();

    void setVolume(double volume);
    double volume() const;
    // handler(volume) on the GUI thread when the mixer changes the
    // output's volume or mute, until close(). GUI thread.
    void setOnVolumeChanged(std::function<void(double)> handler);

private:
    void run();
    uint64_t positionLocked();
    void standAt(uint64_t frame);
    void quietLocked();
    void finishLocked();
    void reconnect(std::unique_lock<std::mutex>& hold);
    void goOnAt(uint64_t frame);
    void backToSourceLocked();
    void handOverLocked();
    void swapOutputLocked();
    void dropQueuedLocked();
    void announceLocked(const std::function<void(uint64_t)>& handler, uint64_t id);
    bool readingOnLocked() const;
    PcmSource* readSourceLocked() const;
    void endOfReading(std::unique_lock<std::mutex>& hold);

    std::unique_ptr<PcmSource> source_;
    std::unique_ptr<AudioOutput> output_;
    std::function<void()> onEnd_;
    std::function<void(double)> onVolumeChanged_;  // GUI thread
    std::function<void(uint64_t)> onAdvance_;      // GUI thread
    std::function<void(uint64_t)> onTaken_;        // GUI thread
    std::function<void(double)> volumePoster_;     // what each output is told to call
    // Of the medium heard now, under lock_.
    uint64_t frames_;
    int rate_;
    int channels_;
    std::unique_ptr<QObject> context_;  // the GUI thread's end of the announcement

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool quit_ = false;
    bool playing_ = false;  // uncorked, or wanting to be
    bool paused_ = false;
    // The source frame the output's played() counts from; below 0 once a
    // medium that followed in the same output is heard.
    int64_t base_ = 0;
    uint64_t readAt_ = 0;             // the next frame the thread reads of the source it reads
    uint64_t shown_ = 0;              // the last position given while playing: it never runs back
    std::optional<uint64_t> seekTo_;  // for the thread to move the source to
    std::optional<uint64_t> frozen_;  // the position while the server is away
    uint64_t generation_ = 0;         // a stop or a seek: data decoded before it is dropped
    bool sourceEnded_ = false;
    bool drainAsked_ = false;
    bool told_ = false;  // the loss of the server has been said
    bool exited_ = false;
    // Inside position(): an end seen there is announced by position()
    // itself, before its caller can act on what it read.
    bool readingPosition_ = false;
    bool endToAnnounce_ = false;
    std::vector<uint64_t> advancesToAnnounce_;

    // What follows, in order: taken from the provider, not yet heard. Under lock_.
    struct Follower {
        Next next;
        // Read on into output_, its first frame at the output's frame
        // cutAt (as played() counts). Those read on come first.
        bool readOn = false;
        int64_t cutAt = 0;
        bool moved = false;  // read from, then dropped back: to its start before it is read again
    };
    std::function<Next()> provider_;
    bool providerAsked_ = false;  // for this end: asked once until set again
    std::deque<Follower> followers_;
    bool answerAwaited_ = false;  // the owner was told of one taken, and names what follows it
    int64_t written_ = 0;         // frames written to output_ since its flush
    bool stopAtCut_ = false;      // the provider went while the first was read on: it is not played
    // The output played out what it was given and was left to finish it:
    // corked and emptied at the next play.
    bool flushOnPlay_ = false;
    // What the thread frees when it is not inside any of them.
    std::vector<std::unique_ptr<PcmSource>> retiredSources_;
    std::vector<std::unique_ptr<AudioOutput>> retiredOutputs_;
    Thread thread_;
};

}  // namespace platform
