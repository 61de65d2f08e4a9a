// The sound font cut down to the presets a song selects: FluidSynth plays a
// song from it sample for sample as it plays it from the whole font
// (program changes late in the song, running status, bank selects that fall
// back to bank 0, a drum kit the font lacks), the programs are read from
// the song as FluidSynth's player reads them, and a font whose structure is
// not regular is refused so that it is loaded whole.
#include <fluidsynth.h>

#include <QFile>
#include <QtTest>
#include <bitset>
#include <vector>

#include "media/midi/smf.h"
#include "media/midi/songsoundfont.h"
#include "media/midi/soundfontsubset.h"
#include "media/midi/voices.h"
#include "tests/bytes.h"

using testbytes::be;
using testbytes::vlq;

namespace {

// The rendering tests all load this installed font from disk, while the tests of refusal and
// renumbering build their preset data in memory with Hydra.
const char* const kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The delta counts ticks from the previous event of the same track. The bytes may leave out the
// status byte, and the event then runs under the status before it.
QByteArray Event(uint32_t delta, const QByteArray& bytes) {
    return vlq(delta) + bytes;
}

// Takes ints so that status bytes above 0x7f can be listed without a cast each. Every value is cut
// to one byte.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) {
        out += char(v);
    }
    return out;
}

// A format 1 file, so the tracks play side by side. A quarter note is 480 ticks and no tempo is
// set, so MIDI's default of 120 beats a minute holds: 480 ticks last half a second, 960 a second.
QByteArray Song(const QList<QByteArray>& tracks) {
    QByteArray out = "MThd" + be(6, 4) + be(1, 2) + be(uint32_t(tracks.size()), 2) + be(480, 2);
    for (const QByteArray& t : tracks) {
        // The end of track is added here, so callers leave it out. It has to be in the track
        // before the length is taken, as the chunk's length counts it.
        const QByteArray track = t + Event(0, Bytes({0xff, 0x2f, 0x00}));
        out += "MTrk" + be(uint32_t(track.size()), 4) + track;
    }
    return out;
}

// A melody on channel ch with the given program, notes every eighth.
QByteArray Melody(int ch, int program, int base) {
    // Three bytes: a delta of 0, the status, the program. A caller that wants no program change
    // cuts them off with mid(3), so nothing may be put before them.
    QByteArray t = Event(0, Bytes({0xc0 | ch, program}));
    for (int n = 0; n < 8; ++n) {
        // Keys run base to base + 4, then base to base + 2. Eight notes of 240 ticks take two
        // seconds, which leaves half a second of a 2.5 second rendering for the last release.
        t += Event(0, Bytes({0x90 | ch, base + n % 5, 0x60}));
        t += Event(240, Bytes({0x80 | ch, base + n % 5, 0x00}));
    }
    return t;
}

// A negative kit writes no program change, so the channel keeps the kit the synthesizer starts
// with. Channel index 9 is the percussion channel.
QByteArray Drums(int kit) {
    QByteArray t = kit >= 0 ? Event(0, Bytes({0xc9, kit})) : QByteArray();
    for (int n = 0; n < 8; ++n) {
        t += Event(0, Bytes({0x99, n % 2 ? 38 : 36, 0x70})) + Event(0, Bytes({0x99, 42, 0x50}));
        t += Event(240, Bytes({0x89, n % 2 ? 38 : 36, 0})) + Event(0, Bytes({0x89, 42, 0}));
    }
    return t;
}

// What one rendering gave. After a failed parse or font load pcm stays empty, so a test has to
// check for sound before it compares two of these. A needed of 0 means that the font was not cut
// or that the number could not be told.
struct Played {
    std::vector<float> pcm;
    bool cut = false;
    platform::sf2::Kept kept;
    size_t needed = 0;     // the voices the song needs, by the cut font
    int mostSounding = 0;  // the most voices that sounded at once
};

constexpr int kRate = 44100;

// The song rendered for seconds by FluidSynth as the MIDI device sets it
// up: from the font cut to the song's programs with the voices it needs,
// or from the whole font with FluidSynth's own 256.
Played Play(const QByteArray& smf, bool whole, double seconds) {
    Played played;
    const std::string_view data(smf.constData(), size_t(smf.size()));
    const std::optional<platform::smf::Song> song = platform::smf::Parse(data);
    const auto events = platform::smf::ChannelEvents(data, 1u << 20);
    if (!song || !events) {
        return played;
    }
    // Declared before the synth is made and so destroyed after delete_fluid_synth below: with
    // dynamic loading the synth may still read samples through the font while it plays.
    platform::SongSoundFont font;
    int polyphony = 256;
    if (!whole && font.cut(kFont, song->programs)) {
        const platform::smf::FontVoices voices{font.kept().voicesPerNote, font.kept().releaseMs};
        played.needed = platform::smf::VoicesNeeded(*song, *events, voices, kRate);
        // A need of 12 gives 32 voices, a need of 90 gives 90. A need of 0, or of 256 and more,
        // leaves FluidSynth's 256.
        if (played.needed > 0 && played.needed < 256) {
            polyphony = std::max(int(played.needed), 32);
        }
    }
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", double(kRate));
    fluid_settings_setnum(settings, "synth.gain", 0.2);
    // The player's clock then follows the samples rendered and not the system's timer. Without
    // this, events would fall on different frames from run to run and two renderings could not be
    // compared.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    // Set before the synth is created, since it takes its settings at creation.
    fluid_settings_setint(settings, "synth.polyphony", polyphony);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (font.load(synth, settings, kFont) != FLUID_FAILED) {
        played.cut = font.isCut();
        played.kept = font.kept();
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add_mem(player, smf.constData(), size_t(smf.size()));
        fluid_player_play(player);
        // For 2.5 seconds this is 110250 frames, which is 220500 floats, as left and right
        // alternate in one buffer.
        const auto frames = size_t(seconds * kRate);
        played.pcm.assign(frames * 2, 0.0f);
        // FluidSynth renders in blocks of 64 frames, so the voice count is read after each block.
        // The last step is shorter: 110250 frames are 1722 blocks and 42 frames.
        for (size_t at = 0; at < frames; at += 64) {
            const auto n = int(std::min<size_t>(64, frames - at));
            float* out = played.pcm.data() + at * 2;
            // Both channels go to the same buffer: left from index 0, right from index 1, each
            // moving on by 2.
            fluid_synth_write_float(synth, n, out, 0, 2, out, 1, 2);
            played.mostSounding =
                std::max(played.mostSounding, fluid_synth_get_active_voice_count(synth));
        }
        // The player uses the synth and the synth uses the settings, so they are deleted in that
        // order.
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return played;
}

// The mean of the absolute samples. An empty buffer gives 0 and not a division by zero, so a
// rendering that failed counts as silent.
double Loudness(const std::vector<float>& pcm) {
    double sum = 0;
    for (const float v : pcm) {
        sum += std::abs(double(v));
    }
    return sum / double(std::max<size_t>(1, pcm.size()));
}

// A minimal regular preset data: presets (number, bank) each with one zone
// naming instrument i % instruments; each instrument one zone naming
// sample i; samples as many as instruments.
struct Hydra {
    std::vector<std::pair<int, int>> presets;
    int instruments = 1;
    // May name an instrument that does not exist: build writes the number unchecked.
    int instrumentRef = -1;  // when >= 0, every preset zone names this instrument
    // When false, the first zones of presets 1 and 2 change places, so with three presets the
    // indices read 0, 2, 1, 3. It takes at least three presets to show this.
    bool monotonic = true;
    // build looks only at keyLo to decide whether to write a range, so keyHi must be set with it.
    int keyLo = -1, keyHi = -1;  // when set, every preset zone's key range

    // Writes the nine chunks in the order the SoundFont format fixes, without a LIST header around
    // them. Each table ends in a terminal record, whose index closes the last real entry: a reader
    // finds where entry i ends by looking at entry i + 1.
    QByteArray build() const {
        auto sub = [](const char* id, const QByteArray& body) {
            // No pad byte is needed after a body, since every record written here has an even
            // size.
            return QByteArray(id, 4) + testbytes::le32(uint32_t(body.size())) + body;
        };
        auto name = [](const QByteArray& n) { return n.leftJustified(20, '\0', true); };
        QByteArray phdr, pbag, pgen, inst, ibag, igen, shdr;
        for (size_t i = 0; i < presets.size(); ++i) {
            const int bag = (!monotonic && i == 1) ? 2 : (!monotonic && i == 2) ? 1 : int(i);
            phdr += name("p" + QByteArray::number(int(i))) + testbytes::le16(presets[i].first) +
                    testbytes::le16(presets[i].second) + testbytes::le16(uint16_t(bag)) +
                    QByteArray(12, '\0');
            // Taken before this zone's generators are added, so that it is the index of the first
            // of them; a generator is 4 bytes. With a key range each zone has two, and two presets
            // give the indices 0 and 2, then 4 in the terminal record.
            pbag += testbytes::le16(uint16_t(pgen.size() / 4)) + testbytes::le16(0);
            if (keyLo >= 0) {
                // Generator 43 is the key range, low key first. The format wants it at the head of
                // its zone.
                pgen += testbytes::le16(43) + char(keyLo) + char(keyHi);
            }
            const int ref = instrumentRef >= 0 ? instrumentRef : int(i) % instruments;
            // Generator 41 names the instrument and has to be the last of a preset zone.
            pgen += testbytes::le16(41) + testbytes::le16(uint16_t(ref));
        }
        phdr += name("EOP") + testbytes::le16(0) + testbytes::le16(0) +
                testbytes::le16(uint16_t(presets.size())) + QByteArray(12, '\0');
        pbag += testbytes::le16(uint16_t(pgen.size() / 4)) + testbytes::le16(0);
        pgen += QByteArray(4, '\0');
        for (int i = 0; i < instruments; ++i) {
            inst += name("i" + QByteArray::number(i)) + testbytes::le16(uint16_t(i));
            ibag += testbytes::le16(uint16_t(i)) + testbytes::le16(0);
            // Generator 53 names the sample and closes the instrument zone, as 41 does in a preset
            // zone.
            igen += testbytes::le16(53) + testbytes::le16(uint16_t(i));
            shdr += name("s" + QByteArray::number(i)) + QByteArray(26, '\0');
        }
        inst += name("EOI") + testbytes::le16(uint16_t(instruments));
        ibag += testbytes::le16(uint16_t(instruments)) + testbytes::le16(0);
        igen += QByteArray(4, '\0');
        shdr += name("EOS") + QByteArray(26, '\0');
        // Only the terminal record: there are no modulators, which is why every bag gives
        // modulator index 0.
        const QByteArray mod(10, '\0');
        return sub("phdr", phdr) + sub("pbag", pbag) + sub("pmod", mod) + sub("pgen", pgen) +
               sub("inst", inst) + sub("ibag", ibag) + sub("imod", mod) + sub("igen", igen) +
               sub("shdr", shdr);
    }
};

}  // namespace

// Two kinds of test share this class: those that render a song twice through Play, from the whole
// font and from the cut one, and those that hand Hydra's small preset data straight to the cutter.
class TestSoundFont : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this first and skips the tests if it fails, so a machine without the font gets
    // one clear failure.
    void initTestCase() { QVERIFY2(QFile::exists(QString::fromLatin1(kFont)), kFont); }

    // The programs of every channel's Program Changes, in running status
    // too, and across tracks.
    void programsOfTheSong() {
        // 41 and 42 have no status byte and run under 0xc3. The 8 in the second track is a bank
        // number and must not be taken for a program.
        const QByteArray smf =
            Song({Event(0, Bytes({0xc3, 40})) + Event(10, Bytes({41})) + Event(10, Bytes({42})),
                  Melody(1, 73, 60) + Event(0, Bytes({0xb1, 0x00, 0x08})),
                  Event(960, Bytes({0xc9, 25}))});
        const auto song = platform::smf::Parse(std::string_view(smf.constData(), smf.size()));
        QVERIFY(song);
        std::bitset<128> expected;
        for (const int p : {40, 41, 42, 73, 25}) {
            expected.set(p);
        }
        // The whole set is compared, so a program too many fails as well as one missed.
        QCOMPARE(song->programs, expected);
    }

    void soundsAsTheWholeFont_data() {
        QTest::addColumn<QByteArray>("smf");
        QTest::newRow("piano and drums, no program change")
            << Song({Melody(0, 0, 60).mid(3), Drums(-1)});
        QTest::newRow("programs on several channels, drums")
            << Song({Melody(0, 48, 55), Melody(1, 33, 40), Melody(2, 61, 67), Drums(0)});
        // Program 40 is taken at tick 1920, two seconds in, so a cut made from the opening
        // programs alone would lack it. The 56 runs under the 0xc1 before it.
        QTest::newRow("a program taken late, in running status")
            << Song({Melody(0, 0, 60) + Event(0, Bytes({0xc0, 0x28})) +
                     Event(0, Bytes({0x90, 69, 0x70})) + Event(480, Bytes({0x80, 69, 0})) +
                     Event(0, Bytes({0xc1, 19})) + Event(0, Bytes({56})) +
                     Event(0, Bytes({0x91, 50, 0x60})) + Event(480, Bytes({0x81, 50, 0}))});
        QTest::newRow("a bank the font lacks falls back to bank 0")
            << Song({Event(0, Bytes({0xb0, 0x00, 0x08})) + Melody(0, 4, 62),
                     Event(0, Bytes({0xb1, 0x00, 0x01, 0x20, 0x03})) + Melody(1, 25, 50)});
        QTest::newRow("a drum kit the font lacks falls back to the standard kit")
            << Song({Drums(16)});
    }

    void soundsAsTheWholeFont() {
        QFETCH(QByteArray, smf);
        const Played whole = Play(smf, true, 2.5);
        const Played cut = Play(smf, false, 2.5);
        // These two make sure that the comparison is between a whole and a cut font: a cut that
        // was refused would load the whole font and match trivially.
        QVERIFY(!whole.cut);
        QVERIFY(cut.cut);
        // Of 100 presets at most 24 may be kept.
        QVERIFY2(cut.kept.presets < cut.kept.fontPresets / 4,
                 qPrintable(QStringLiteral("%1 of %2 presets kept")
                                .arg(cut.kept.presets)
                                .arg(cut.kept.fontPresets)));
        QVERIFY2(cut.needed > 0 && cut.needed < 256, qPrintable(QString::number(cut.needed)));
        // Two silent renderings would be equal too, so there has to be sound first.
        QVERIFY(Loudness(whole.pcm) > 1e-4);
        // Also keeps the index into the cut's samples below within range.
        QCOMPARE(cut.pcm.size(), whole.pcm.size());
        for (size_t i = 0; i < whole.pcm.size(); ++i) {
            // Compared exactly, with no tolerance: a sample, a generator or a voice lost in the
            // cut shows as a difference.
            if (cut.pcm[i] != whole.pcm[i]) {
                QFAIL(qPrintable(QStringLiteral("frame %1 differs: %2 against %3")
                                     .arg(i / 2)
                                     .arg(double(cut.pcm[i]))
                                     .arg(double(whole.pcm[i]))));
            }
        }
    }

    // The voices a song is given cover the most that sound at once with
    // FluidSynth's own 256, whatever holds its notes.
    void givesTheVoicesThatSound_data() {
        QTest::addColumn<QByteArray>("smf");
        QTest::addColumn<double>("seconds");
        // Controller 64 is the sustain pedal. It goes down before the first note, so the note-offs
        // free nothing: after 24 steps 48 different keys, 40 to 87, are held until it comes up at
        // tick 1920.
        QByteArray pedal = Event(0, Bytes({0xb0, 64, 127}));
        for (int n = 0; n < 24; ++n) {
            pedal += Event(0, Bytes({0x90, 40 + n, 0x70})) + Event(0, Bytes({0x90, 64 + n, 0x60}));
            pedal += Event(60, Bytes({0x80, 40 + n, 0})) + Event(0, Bytes({0x80, 64 + n, 0}));
        }
        pedal += Event(480, Bytes({0xb0, 64, 0}));
        QTest::newRow("chords held by the sustain pedal") << Song({pedal}) << 4.0;
        // Controller 66 holds just the keys that are down when it is pressed, so key 50 has to be
        // struck first. Keys 60 to 75 come later and are released as usual.
        QByteArray sostenuto = Event(0, Bytes({0x91, 50, 0x60})) + Event(0, Bytes({0xb1, 66, 127}));
        for (int n = 0; n < 16; ++n) {
            sostenuto +=
                Event(30, Bytes({0x91, 60 + n, 0x60})) + Event(30, Bytes({0x81, 60 + n, 0}));
        }
        sostenuto += Event(0, Bytes({0x81, 50, 0})) + Event(960, Bytes({0xb1, 66, 0}));
        QTest::newRow("sostenuto") << Song({Event(0, Bytes({0xc1, 48})) + sostenuto}) << 3.0;
        QByteArray roll;
        for (int n = 0; n < 64; ++n) {
            // Keys 35 to 81, then from 35 again. Each is let go after 15 ticks, about 16 ms, so
            // what piles up is the tails of the drums.
            roll += Event(0, Bytes({0x99, 35 + n % 47, 0x70})) +
                    Event(15, Bytes({0x89, 35 + n % 47, 0}));
        }
        QTest::newRow("a drum roll") << Song({roll}) << 3.0;
        QByteArray retrigger = Event(0, Bytes({0xc0, 19}));
        for (int n = 0; n < 40; ++n) {
            // No note-off between the strikes, which come about 21 ms apart: the voices of earlier
            // strikes are still fading when the next one starts.
            retrigger += Event(20, Bytes({0x90, 60, 0x70}));
        }
        retrigger += Event(480, Bytes({0x80, 60, 0}));
        QTest::newRow("one key struck again and again") << Song({retrigger}) << 3.0;
        QByteArray unended = Event(0, Bytes({0xc2, 52}));
        for (int n = 0; n < 20; ++n) {
            unended += Event(40, Bytes({0x92, 50 + n, 0x50}));
        }
        QTest::newRow("notes never released") << Song({unended}) << 3.0;
    }

    void givesTheVoicesThatSound() {
        QFETCH(QByteArray, smf);
        QFETCH(double, seconds);
        const Played whole = Play(smf, true, seconds);
        const Played cut = Play(smf, false, seconds);
        // A row in which few voices overlap would prove nothing about the count.
        QVERIFY(whole.mostSounding > 4);
        // The need is reckoned from the cut font, and the most that sounded is measured with the
        // whole font and 256 voices, so the low limit of the cut rendering cannot hide a
        // shortfall.
        QVERIFY2(cut.needed >= size_t(whole.mostSounding),
                 qPrintable(QStringLiteral("%1 voices given, %2 sounded")
                                .arg(cut.needed)
                                .arg(whole.mostSounding)));
        // With too few voices FluidSynth would end some early to make room, and the samples would
        // differ.
        QVERIFY(cut.pcm == whole.pcm);
    }

    // An NRPN can lengthen a release beyond what the font says: such a
    // song is given FluidSynth's own number.
    void cannotTellThroughNrpn() {
        // Controllers 99 and 98 choose the parameter, here SoundFont generator 38, the release of
        // the volume envelope. Controller 6 then sets it, so it has to come last.
        const QByteArray smf =
            Song({Event(0, Bytes({0xb0, 99, 120})) + Event(0, Bytes({0xb0, 98, 38})) +
                  Event(0, Bytes({0xb0, 6, 100})) + Melody(0, 0, 60)});
        QCOMPARE(Play(smf, false, 0.5).needed, size_t(0));
    }

    // Presets of the programs wanted and of program 0 are kept in every
    // bank, with what they name renumbered.
    void keepsThePresetsOfTheProgramsWanted() {
        Hydra hydra;
        // With program 5 wanted, presets 0, 1, 3 and 4 of this list stay, and programs 7 and 9 go.
        // Each preset has an instrument of its own, so instruments 0, 1, 3 and 4 become 0 to 3.
        hydra.presets = {{0, 0}, {5, 0}, {7, 0}, {5, 8}, {0, 128}, {9, 128}};
        hydra.instruments = 6;
        std::bitset<128> programs;
        programs.set(5);
        const QByteArray pdta = hydra.build();
        platform::sf2::Kept kept;
        const auto cut = platform::sf2::SubsetPresetData(
            std::string_view(pdta.constData(), pdta.size()), programs, &kept);
        QVERIFY(cut);
        QCOMPARE(kept.presets, size_t(4));
        QCOMPARE(kept.fontPresets, size_t(6));
        QCOMPARE(kept.voicesPerNote, size_t(1));
        // The cut is itself regular and keeps what it kept.
        const auto again = platform::sf2::SubsetPresetData(*cut, programs, &kept);
        QVERIFY(again);
        // Nothing is left to drop the second time, so the bytes must come out the same, while the
        // presets counted in the font are now the four of the first cut.
        QCOMPARE(*again, *cut);
        QCOMPARE(kept.fontPresets, size_t(4));
        // Each kept preset names its own instrument, which names its own
        // sample: four of each, renumbered 0 to 3.
        QVERIFY(cut->find(std::string("\x29\x00\x03\x00", 4)) != std::string::npos);
        QVERIFY(cut->find(std::string("\x29\x00\x04\x00", 4)) == std::string::npos);
        QVERIFY(cut->find(std::string("\x35\x00\x03\x00", 4)) != std::string::npos);
        QVERIFY(cut->find(std::string("\x35\x00\x04\x00", 4)) == std::string::npos);
    }

    // A key range past the last key counts the keys there are.
    void aKeyRangePastTheLastKey() {
        Hydra hydra;
        // Program 0 in two banks, both naming instrument 0. A note sounds through one preset at a
        // time, so the voices of the two are not added up.
        hydra.presets = {{0, 0}, {0, 8}};
        hydra.instrumentRef = 0;
        hydra.keyLo = 120;
        // Keys end at 127, so a count kept for each key must stop there and not run on to 255.
        hydra.keyHi = 255;
        const QByteArray pdta = hydra.build();
        platform::sf2::Kept kept;
        QVERIFY(platform::sf2::SubsetPresetData(std::string_view(pdta.constData(), pdta.size()),
                                                std::bitset<128>(), &kept));
        QCOMPARE(kept.voicesPerNote, size_t(1));
    }

    void refusesWhatIsNotRegular_data() {
        QTest::addColumn<QByteArray>("pdta");
        Hydra good;
        // The test asks for no programs, which leaves program 0 as the one kept. The rows built to
        // be broken include it, so that they are refused for their own fault and not for want of a
        // preset.
        good.presets = {{0, 0}, {1, 0}};
        good.instruments = 2;
        const QByteArray regular = good.build();
        Hydra badOrder;
        badOrder.presets = {{0, 0}, {1, 0}, {2, 0}};
        badOrder.instruments = 3;
        badOrder.monotonic = false;
        Hydra badRef = good;
        // The instruments are 0 and 1, so 2 is the index of the terminal record, the nearest wrong
        // value.
        badRef.instrumentRef = 2;
        Hydra noProgram;
        noProgram.presets = {{3, 0}};
        QTest::newRow("bags not in order") << badOrder.build();
        QTest::newRow("an instrument that is not there") << badRef.build();
        QTest::newRow("no preset of a wanted program") << noProgram.build();
        // The last chunk's header now promises three bytes more than there are.
        QTest::newRow("a chunk cut short") << regular.left(regular.size() - 3);
        // Drops the 8 byte header and three records of 38 bytes, two presets and the terminal one,
        // which is the whole first chunk. What follows is intact.
        QTest::newRow("a chunk missing") << regular.mid(8 + 3 * 38);
        QTest::newRow("nothing") << QByteArray();
    }

    void refusesWhatIsNotRegular() {
        QFETCH(QByteArray, pdta);
        QVERIFY(!platform::sf2::SubsetPresetData(std::string_view(pdta.constData(), pdta.size()),
                                                 std::bitset<128>()));
    }
};

QTEST_GUILESS_MAIN(TestSoundFont)
#include "test_soundfont.moc"
