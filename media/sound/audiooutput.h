#pragma once
// The sound engine's two ends: a source of PCM (a decoder, the MIDI
// synthesizer) and an output that plays it (PulseAudio, or silence that
// keeps real time). SoundStream (soundstream.h) joins them: its thread
// reads the source and writes the output; the GUI thread corks, flushes and
// reads positions. ORVIDS_AUDIO_OUTPUT=null selects the silent output;
// otherwise the sound server, with a fall-back to silence when there is
// none, said once on standard error. Raises nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/mediadevice.h"

namespace platform {

// The tags that hold from a frame of a medium on: a link of a chained Ogg
// stream (an internet radio recording names each song in its own link).
struct LinkTags {
    uint64_t from = 0;
    MediaTags tags;
};

// Interleaved 32-bit float PCM. Read from one thread at a time (the sound
// stream's); owns its file or synthesizer.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual int rate() const = 0;
    virtual int channels() const = 0;
    virtual uint64_t frames() const = 0;  // the medium's length
    // Up to count frames into out (count * channels() floats); 0 at the end
    // or on an error, which ends the medium.
    virtual size_t read(float* out, size_t count) = 0;
    virtual bool seek(uint64_t frame) = 0;
    // Where the tags change within the medium, in order from frame 0;
    // empty when one set of tags (the file's) holds throughout.
    virtual std::vector<LinkTags> linkTags() const { return {}; }
};

// What the sound server's mixer shows for a stream: its name (artist –
// title, else the file's name) and the tags it comes from. UTF-8.
struct StreamLabel {
    std::string name;
    std::string title;
    std::string artist;
};

// A playing stream of one rate and channel count. Thread-safe: the sound
// stream's thread writes, the GUI thread corks, flushes and asks; no call
// waits for the sound server except writable(), for at most waitMs.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Frames that can be written now, waiting up to waitMs for room.
    virtual size_t writable(int waitMs) = 0;
    virtual void write(const float* pcm, size_t frames) = 0;
    virtual void setPaused(bool paused) = 0;  // corks and uncorks
    // Drops what is queued; played() counts from 0 again.
    virtual void flush() = 0;
    // Plays out what is queued, though less than the output waits for.
    virtual void drain() = 0;
    // Frames heard since the last flush, at most those written.
    virtual uint64_t played() = 0;
    // True when every frame written has been heard.
    virtual bool drained() = 0;
    // The sound server went away (or the stream failed); frames written
    // are lost and played() stands.
    virtual bool lost() = 0;
    // After a loss: a new stream, corked and empty. False when the server
    // is not back within waitMs.
    virtual bool reconnect(int waitMs) = 0;
    // For silence played in place of a server that was not there at open:
    // true once the server's stream, made meanwhile, has taken the
    // silence's place, corked and empty (played() from 0). Asked by the
    // writer while the medium plays; never waits. Other outputs: false.
    virtual bool serverTakesOver() { return false; }
    // 0 to 1; a stream muted in the mixer is unmuted.
    virtual void setVolume(double volume) = 0;
    // As the server holds it; 0 while the stream is muted.
    virtual double volume() const = 0;
    // handler(volume) when the volume or the mute is changed from outside
    // (the desktop's mixer), on a thread of the output's own, which must not
    // call back into it. Set once, before the stream plays.
    // By value: an output with a mixer keeps it. The silent output has none.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual void setOnVolumeChanged(std::function<void(double)> /*handler*/) {}
    // Ends a writable() wait at once.
    virtual void wake() = 0;
};

// The real-time silent output.
std::unique_ptr<AudioOutput> OpenNullOutput(int rate, int channels);

// The sound server's output, or the silent one when it is requested. When
// the server does not answer or is not there (said once on standard
// error), silence in real time that looks for the server while it plays
// and hands over to it once found (serverTakesOver).
std::unique_ptr<AudioOutput> OpenAudioOutput(int rate, int channels, const StreamLabel& label = {});

}  // namespace platform
