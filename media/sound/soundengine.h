#pragma once
// The sound engine: sound files decoded by the decoder their content
// calls for (decoders.h) and played through the audio output
// (audiooutput.h), without libmpv. Called by the system
// device factory (devices.h) on the GUI thread; the decoder's open (a full
// scan of an MP3) and the connection to the sound server run away from the
// windows, which keep painting. The device owns its sound stream (decoder,
// output, thread).
#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <memory>

#include "media/mediacontent.h"
#include "media/mediadevice.h"
#include "media/sound/audiooutput.h"

namespace platform {

// An open of a sound file started ahead, on a thread of its own: the
// decoder's open with its scan, the tags and the audio output (corked).
// Dropping the last reference drops what it made, or tells the thread to
// stop and drop it; the thread is never waited for, so one stuck in a file
// system that does not answer ends by itself.
class PreparedSoundOpen;

// What makes a file's source and reads its tags, as it blocks (any
// thread): the engine's decoders by default, or another source (the MIDI
// synthesizer). Null when it does not read the file; may raise.
using SoundSourceOpen =
    std::function<std::unique_ptr<PcmSource>(const QString& path, MediaTags& tags)>;

// Starts preparing fileName's open. With playWhenReady the output plays
// as soon as it is filled (the file given at launch, which is played):
// the open takes it playing, as far as it has been heard, and a
// preparation dropped stops it. Returns at once; any thread.
std::shared_ptr<PreparedSoundOpen> PrepareSoundEngineOpen(const QString& fileName,
                                                          SoundSourceOpen openSource = {},
                                                          bool playWhenReady = false);

// The engine's device for a sound file, or null when no decoder of the
// engine reads it (the caller then hands it to another device; the reason
// is said on standard error). content, when given, is set to what the
// file's first bytes say it holds, whatever the outcome. Raises
// EMCIDeviceError for a file that is not there, not a file or not
// readable, and when the open has not ended by the deadline. With a
// preparation of the same path, of a file unchanged since (device, inode,
// size and modification time), the open waits for it (within the deadline,
// the windows painting) and takes what it made; otherwise it opens afresh,
// with openSource when one is given.
std::unique_ptr<MediaDevice> OpenSoundEngineDevice(
    const QString& fileName, const QDeadlineTimer& deadline,
    std::shared_ptr<PreparedSoundOpen> prepared = nullptr, const SoundSourceOpen& openSource = {},
    MediaContent* content = nullptr);

// A device playing source through output, with the tags given, the output
// holding the source's first prefilled frames; a file queued to follow it
// (MediaDevice::queueNext) is opened with openSource, else the engine's
// decoders. playing: the output plays already, and the device plays from
// what it has heard. GUI thread.
std::unique_ptr<MediaDevice> MakeSoundDevice(std::unique_ptr<PcmSource> source,
                                             std::unique_ptr<AudioOutput> output, MediaTags tags,
                                             uint64_t prefilled = 0,
                                             SoundSourceOpen openSource = {}, bool playing = false);

// What the mixer shows for the file at path with these tags: "artist –
// title", the title alone, else the file's name. Any thread.
StreamLabel StreamLabelFor(const QString& path, const MediaTags& tags);

}  // namespace platform
