#pragma once
// How many voices a song can sound at once in FluidSynth, from its notes
// and pedals and from what the sound font gives a note: each Note On
// starts at most voicesPerNote voices, which sound until its Note Off (held
// on while the channel's sustain or sostenuto pedal is down) and for the
// longest release after. Each bound is taken on the safe side (a pedal
// down with a Note Off at the same tick holds it; a retriggered note is
// taken to sound until its own Note Off; reset and all-notes-off messages
// are not counted on), so a synthesizer with this many voices never has to
// take one from a note that sounds, and its event queue, which FluidSynth
// sizes by its voices, holds what the busiest block of the song sends.
// Pure C++, any thread.
#include <cstddef>
#include <vector>

#include "media/midi/smf.h"

namespace platform::smf {

struct FontVoices {
    size_t voicesPerNote = 0;  // the most zones a key and velocity fall in
    double releaseMs = 0;      // the longest release of any of them
};

// The voices the song needs at the rate given; 0 when it cannot tell (the
// song sets the synthesizer's parameters through NRPN).
size_t VoicesNeeded(const Song& song, const std::vector<ChannelEvent>& events,
                    const FontVoices& font, int rate);

}  // namespace platform::smf
