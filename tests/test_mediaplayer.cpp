// The media player's rules over fake devices, with no windows and no
// decoder: what needs a device, Open, Play at the end, Pause, seeking,
// Next and Previous in a file and in TMSF on a disc, Eject, the end of a
// medium and the volume. Each row arranges the player, clears the device
// log, acts once and compares the error, the requests the device got and
// where it then stands.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "player/mediaplayer.h"
#include "system/errors.h"
#include "tests/fakes/fake_device.h"

namespace {

// A fake whose queries can be refused (they read nullopt) and whose resume
// can fail, as some devices' do.
class RefusingDevice : public FakeDevice {
public:
    // The base class gets the medium and the factory's log, and log_ refers to that same list, so
    // requests logged here and in FakeDevice stay in one order. The device keeps references to the
    // factory and must not outlive it.
    RefusingDevice(FakeDeviceFactory& owner, const FakeMedium& medium, bool queries, bool resumes)
        : FakeDevice(medium, owner.log),
          owner_(owner),
          log_(owner.log),
          queries_(queries),
          resumes_(resumes) {}
    // Takes back the factory's pointer so that Fixture::device() finds null rather than a dead
    // device. If another device has become current in the meantime, its pointer is left alone.
    ~RefusingDevice() override {
        if (owner_.current == this) {
            owner_.current = nullptr;
        }
    }

    // A refused query is answered with nullopt and leaves no entry in the log. The other queries
    // below follow the same switch.
    std::optional<uint32_t> position() override {
        return queries_ ? FakeDevice::position() : std::nullopt;
    }
    std::optional<uint32_t> length() override {
        return queries_ ? FakeDevice::length() : std::nullopt;
    }
    std::optional<TMPModes> mode() override { return queries_ ? FakeDevice::mode() : std::nullopt; }
    std::optional<uint32_t> tracks() override {
        return queries_ ? FakeDevice::tracks() : std::nullopt;
    }
    std::optional<uint32_t> trackStart(uint32_t track) override {
        return queries_ ? FakeDevice::trackStart(track) : std::nullopt;
    }
    // Unlike a refused query, a refused resume is logged, so that a row can show it was tried
    // before the player fell back to play.
    bool resume() override {
        if (resumes_) {
            return FakeDevice::resume();
        }
        log_ << QStringLiteral("resume refused");
        return false;
    }

private:
    FakeDeviceFactory& owner_;
    QStringList& log_;
    bool queries_;
    bool resumes_;
};

// Hands out RefusingDevice objects with the same two switches for every file it opens. The media
// table, the log and the current pointer are those of the base class, so Fixture can hold either
// factory by one pointer type.
class RefusingFactory : public FakeDeviceFactory {
public:
    RefusingFactory(bool queries, bool resumes) : queries_(queries), resumes_(resumes) {}

    std::unique_ptr<MediaDevice> open(TMPDeviceTypes type, const QString& fileName) override {
        // Logged before anything is checked, so a failed open leaves its request in the log too.
        log << QStringLiteral("open %1").arg(fileName);
        const auto it = media.find(fileName);
        // This factory has no disc: CD audio is refused like a file that is not in the table, and
        // with the same error text. Rows about the disc therefore need Devices::Plain.
        if (type == TMPDeviceTypes::dtCDAudio || it == media.end()) {
            throw EMCIDeviceError(openError);
        }
        auto device = std::make_unique<RefusingDevice>(*this, it->second, queries_, resumes_);
        // A plain pointer for the tests to look at; ownership goes to the caller with the return,
        // and the device's destructor clears the pointer again.
        current = device.get();
        ++opened;
        return device;
    }

private:
    bool queries_;
    bool resumes_;
};

// Which factory a row runs over. A new value needs its own case in the Fixture constructor, or
// devices stays null and the lines after the switch dereference it.
enum class Devices { Plain, RefusingQueries, RefusingResume };

// A medium for the fakes' table, described by its properties alone: no file of that name has to
// exist. What is not set here keeps the default of FakeMedium.
FakeMedium File(uint32_t lengthMs, bool video = false, bool canEject = false) {
    FakeMedium medium;
    medium.lengthMs = lengthMs;
    medium.video = video;
    medium.canEject = canEject;
    return medium;
}

// The player over one factory, with the media every row may open.
struct Fixture {
    explicit Fixture(Devices kind) {
        switch (kind) {
            case Devices::Plain:
                devices = std::make_unique<FakeDeviceFactory>();
                break;
            case Devices::RefusingQueries:
                // The first argument lets queries through, the second lets resume succeed, so each
                // of these two kinds refuses one thing and not the other.
                devices = std::make_unique<RefusingFactory>(false, true);
                break;
            case Devices::RefusingResume:
                devices = std::make_unique<RefusingFactory>(true, false);
                break;
        }
        devices->media[QStringLiteral("a.mp3")] = File(10000);
        devices->media[QStringLiteral("b.mp3")] = File(5000);
        devices->media[QStringLiteral("tray.mpg")] = File(8000, true, true);
        // Three tracks of 60, 90 and 30 seconds. Counted in milliseconds, track 2 starts at 60000,
        // so five seconds into it is 65000, as the last row of the table expects.
        devices->cd.trackSeconds = {60, 90, 30};
        // Built last, over a factory that already has its media.
        player = std::make_unique<TMediaPlayer>(*devices, nullptr);
    }

    FakeDevice& device() const {
        if (!devices->current) {
            // Deliberately not an EMCIDeviceError: rules() catches that type and compares its
            // text, so a mistake in a row's set-up cannot pass for an error of the player.
            throw std::logic_error("no fake device is open");
        }
        return *devices->current;
    }

    // Declared before the player and so destroyed after it. A device that is still open when the
    // fixture ends can then reach the factory from its destructor.
    std::unique_ptr<FakeDeviceFactory> devices;
    std::unique_ptr<TMediaPlayer> player;
};

using Step = std::function<void(Fixture&)>;

Step OpenFile(const QString& name) {
    // The name is captured by value, as the step runs after this function has returned. Type and
    // name are both set each time, so the step also works after a disc was open in the same
    // player.
    return [name](Fixture& f) {
        f.player->DeviceType = TMPDeviceTypes::dtAutoSelect;
        f.player->FileName = name;
        f.player->Open();
    };
}

Step OpenCd() {
    return [](Fixture& f) {
        f.player->DeviceType = TMPDeviceTypes::dtCDAudio;
        // Cleared so that no name is left over from a file opened earlier.
        f.player->FileName.clear();
        f.player->Open();
    };
}

// Opens a file, or the disc, and stands at units (ms, or TMSF on the disc)
// in the given mode.
Step StandAt(const QString& name, int64_t units, TMPModes mode = TMPModes::mpStopped) {
    return [=](Fixture& f) {
        // An empty name stands for the disc. Each branch first makes a step and then runs it on
        // this fixture.
        name.isEmpty() ? OpenCd()(f) : OpenFile(name)(f);
        // The seek goes to the device itself, past the player, and comes before the mode: a seek
        // leaves a medium stopped, as "a seek inside the medium stops there" shows, and would undo
        // a playing mode set earlier. A position outside the medium throws, so a row cannot run
        // from the wrong place.
        if (!f.device().seek(units)) {
            throw std::logic_error("the fake refused the row's starting position");
        }
        f.device().setMode(mode);
    };
}

// Joins two steps into one, for a row whose arranging needs more than one of the steps above. Both
// are copied into the result, so temporaries may be passed.
Step Then(Step first, Step second) {
    return [=](Fixture& f) {
        first(f);
        second(f);
    };
}

// Packs a position on the disc into the signed type that setPosition() takes. Minutes and seconds
// count from the start of the track, so Tmsf(3, 0, 0) is the start of track 3, wherever that lies
// on the disc.
constexpr int64_t Tmsf(uint32_t track, uint32_t minutes, uint32_t seconds, uint32_t frames = 0) {
    return int64_t(MakeTMSF(track, minutes, seconds, frames));
}

// Builds the text of a log entry, which must match what the fake writes letter for letter. The
// position is in the units of the open medium, printed as one plain number even for TMSF.
QString Seek(int64_t to) {
    return QStringLiteral("seek %1").arg(to);
}

QString PlayFrom(int64_t from) {
    return QStringLiteral("playFrom %1").arg(from);
}

const QString kPlay = QStringLiteral("play");
const QString kNoDevice = texts::kNoMciDeviceOpen;

// One rule, filled in by position: a row that gives verify must also give all the fields before
// it, and a new field belongs at the end. error and sent are compared in every row, so an empty
// sent claims that the device was asked nothing. A position, mode or changed left at nullopt is
// not checked.
struct Row {
    const char* name;
    Step arrange;
    Step act;
    QString error;     // the text raised, empty for none
    QStringList sent;  // what the device was asked after arranging
    std::optional<int64_t> position = std::nullopt;
    std::optional<TMPModes> mode = std::nullopt;
    std::optional<int> changed = std::nullopt;  // Changed signals the act sent
    Devices devices = Devices::Plain;
    // Runs last, after the other comparisons, and may act on the player itself.
    std::function<void(Fixture&)> verify = {};  // what else the row shows
};

const Step kNothing = [](Fixture&) {};

// Makes the whole table anew on each call. The steps hold no state of their own, so every call
// gives equal rows in equal order, and an index taken from one call fits the next.
std::vector<Row> Rows() {
    const QString file = QStringLiteral("a.mp3");
    // Left empty on purpose: StandAt takes an empty name for the disc.
    const QString disc;  // StandAt on the CD
    // Turns a member function without arguments into a step, so rows can name the operation
    // directly.
    auto act = [](void (TMediaPlayer::*op)()) {
        return [op](Fixture& f) { (f.player.get()->*op)(); };
    };
    auto seekTo = [](int64_t position) {
        return [position](Fixture& f) { f.player->setPosition(position); };
    };
    const auto playing = TMPModes::mpPlaying;
    const auto paused = TMPModes::mpPaused;
    const auto stopped = TMPModes::mpStopped;

    // A row is read as: stand here, do this, then expect an error text, the requests, the
    // position, the mode and the number of Changed signals. In "Play at the end rewinds first" the
    // file of 10000 ms stands at 10000, so Play sends seekToStart and then play, and ends at 0,
    // playing, with one signal. The sent list is exact in order and number, so an extra request
    // fails a row as surely as a missing one.
    std::vector<Row> rows = {
        // What needs a device raises without one, and sends nothing.
        {"Play needs a device", kNothing, act(&TMediaPlayer::Play), kNoDevice, {}},
        {"Stop needs a device", kNothing, act(&TMediaPlayer::Stop), kNoDevice, {}},
        {"Pause needs a device", kNothing, act(&TMediaPlayer::Pause), kNoDevice, {}},
        {"Next needs a device", kNothing, act(&TMediaPlayer::Next), kNoDevice, {}},
        {"Previous needs a device", kNothing, act(&TMediaPlayer::Previous), kNoDevice, {}},
        {"Rewind needs a device", kNothing, act(&TMediaPlayer::Rewind), kNoDevice, {}},
        {"Eject needs a device", kNothing, act(&TMediaPlayer::Eject), kNoDevice, {}},
        {"a seek needs a device", kNothing, seekTo(0), kNoDevice, {}},
        {"Length needs a device",
         kNothing,
         [](Fixture& f) { (void)f.player->Length(); },
         kNoDevice,
         {}},
        {"Tracks needs a device",
         kNothing,
         [](Fixture& f) { (void)f.player->Tracks(); },
         kNoDevice,
         {}},
        {"after Close a device is needed again",
         OpenFile(file),
         act(&TMediaPlayer::Close),
         QString(),
         {QStringLiteral("close")},
         0,
         TMPModes::mpNotReady,
         1,
         Devices::Plain,
         [](Fixture& f) {
             QVERIFY(!f.player->DeviceOpen());
             // The signals and the log have been compared by now, so this Play cannot disturb
             // them. It shows that the error comes back after Close, not just before a first Open.
             QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, f.player->Play());
         }},

        // Open closes first, and raises the device's own text.
        {"Open closes the open device first",
         OpenFile(file),
         OpenFile(QStringLiteral("b.mp3")),
         QString(),
         {QStringLiteral("close"), QStringLiteral("open b.mp3")},
         0,
         stopped,
         2,
         Devices::Plain,
         [](Fixture& f) { QCOMPARE(f.player->Length(), 5000); }},
        {"a failed Open raises the device's text and leaves none open",
         OpenFile(file),
         OpenFile(QStringLiteral("missing.mp3")),
         QStringLiteral("The file is not a valid media file"),
         {QStringLiteral("close"), QStringLiteral("open missing.mp3")},
         0,
         TMPModes::mpNotReady,
         1,
         Devices::Plain,
         [](Fixture& f) { QVERIFY(!f.player->DeviceOpen()); }},
        {"a disc that is not there raises the drive's text",
         [](Fixture& f) { f.devices->cdPresent = false; },
         OpenCd(),
         QStringLiteral("There is no disc in the drive"),
         {QStringLiteral("open cd")},
         0,
         TMPModes::mpNotReady,
         0},
        {"the disc opens in TMSF at its first track",
         kNothing,
         OpenCd(),
         QString(),
         {QStringLiteral("open cd")},
         Tmsf(1, 0, 0),
         stopped,
         1,
         Devices::Plain,
         [](Fixture& f) {
             QCOMPARE(f.player->TimeFormat(), int(tfTMSF));
             QCOMPARE(f.player->Tracks(), 3);
             // In TMSF a track's start has its own number with zero minutes and seconds. The 150
             // seconds of the two tracks before it do not show.
             QCOMPARE(f.player->TrackPosition(3), Tmsf(3, 0, 0));
         }},
        {"a file opens in milliseconds",
         kNothing,
         OpenFile(file),
         QString(),
         {QStringLiteral("open a.mp3")},
         0,
         stopped,
         1,
         Devices::Plain,
         [](Fixture& f) {
             QCOMPARE(f.player->TimeFormat(), int(tfMilliseconds));
             // The length given to a.mp3 in Fixture, passed on unscaled.
             QCOMPARE(f.player->Length(), 10000);
         }},

        // Refused status queries read 0.
        {"refused queries read 0",
         kNothing,
         OpenFile(file),
         QString(),
         {QStringLiteral("open a.mp3")},
         0,
         TMPModes::mpNotReady,
         1,
         Devices::RefusingQueries,
         [](Fixture& f) {
             // The device is open here, so Length and Tracks do not raise as they do without one;
             // the nullopt from the device becomes 0. The mode of the same row reads mpNotReady
             // for the same reason.
             QCOMPARE(f.player->Length(), 0);
             QCOMPARE(f.player->Tracks(), 0);
             QCOMPARE(f.player->TrackPosition(1), 0);
         }},

        // Play at the end rewinds first (AutoRewind); elsewhere it plays on.
        {"Play at the end rewinds first",
         StandAt(file, 10000),
         act(&TMediaPlayer::Play),
         QString(),
         {QStringLiteral("seekToStart"), kPlay},
         0,
         playing,
         1},
        {"Play at the end without AutoRewind does not rewind",
         Then(StandAt(file, 10000), [](Fixture& f) { f.player->AutoRewind = false; }),
         act(&TMediaPlayer::Play),
         QString(),
         {kPlay},
         10000,
         playing,
         1},
        {"Play before the end plays from where it stands",
         StandAt(file, 4000),
         act(&TMediaPlayer::Play),
         QString(),
         {kPlay},
         4000,
         playing,
         1},

        // Pause toggles; in any other mode it does nothing.
        {"Pause pauses a playing medium",
         StandAt(file, 4000, playing),
         act(&TMediaPlayer::Pause),
         QString(),
         {QStringLiteral("pause")},
         4000,
         paused,
         1},
        {"Pause resumes a paused medium",
         StandAt(file, 4000, paused),
         act(&TMediaPlayer::Pause),
         QString(),
         {QStringLiteral("resume")},
         4000,
         playing,
         1},
        {"Pause of a stopped medium does nothing",
         StandAt(file, 4000),
         act(&TMediaPlayer::Pause),
         QString(),
         {},
         4000,
         stopped,
         0},
        {"Pause plays a paused medium whose resume is refused",
         StandAt(file, 4000, paused),
         act(&TMediaPlayer::Pause),
         QString(),
         {QStringLiteral("resume refused"), kPlay},
         4000,
         playing,
         2,
         Devices::RefusingResume},

        // A seek outside the medium is refused and the position kept.
        {"a seek inside the medium stops there",
         StandAt(file, 3000, playing),
         seekTo(7000),
         QString(),
         {Seek(7000)},
         7000,
         stopped,
         1},
        {"a seek past the end is refused",
         StandAt(file, 3000, playing),
         seekTo(10001),
         QString(),
         {Seek(10001)},
         3000,
         playing,
         1},
        {"a seek before the start is refused",
         StandAt(file, 3000, playing),
         seekTo(-1),
         QString(),
         {Seek(-1)},
         3000,
         playing,
         1},
        {"a seek to a track the disc lacks is refused",
         StandAt(disc, Tmsf(2, 0, 5)),
         seekTo(Tmsf(4, 0, 0)),
         QString(),
         {Seek(Tmsf(4, 0, 0))},
         Tmsf(2, 0, 5),
         stopped,
         1},
        {"Stop keeps the position",
         StandAt(file, 3000, playing),
         act(&TMediaPlayer::Stop),
         QString(),
         {QStringLiteral("stop")},
         3000,
         stopped,
         1},
        {"Rewind goes to the start",
         StandAt(file, 3000, playing),
         act(&TMediaPlayer::Rewind),
         QString(),
         {QStringLiteral("seekToStart")},
         0,
         stopped,
         1},

        // Next and Previous: a file's end and start; on a disc, the tracks.
        {"Next in a file goes to its end",
         StandAt(file, 3000),
         act(&TMediaPlayer::Next),
         QString(),
         {QStringLiteral("seekToEnd")},
         10000,
         stopped,
         1},
        {"Previous in a file goes to its start",
         StandAt(file, 3000),
         act(&TMediaPlayer::Previous),
         QString(),
         {QStringLiteral("seekToStart")},
         0,
         stopped,
         1},
        {"Next on a stopped disc stands at the next track",
         StandAt(disc, Tmsf(1, 0, 20)),
         act(&TMediaPlayer::Next),
         QString(),
         {Seek(Tmsf(2, 0, 0))},
         Tmsf(2, 0, 0),
         stopped,
         1},
        {"Next on a playing disc plays the next track",
         StandAt(disc, Tmsf(1, 0, 20), playing),
         act(&TMediaPlayer::Next),
         QString(),
         {PlayFrom(Tmsf(2, 0, 0))},
         Tmsf(2, 0, 0),
         playing,
         1},
        {"Next on the last track goes to its start",
         StandAt(disc, Tmsf(3, 0, 10)),
         act(&TMediaPlayer::Next),
         QString(),
         {Seek(Tmsf(3, 0, 0))},
         Tmsf(3, 0, 0),
         stopped,
         1},
        {"Previous inside a track goes to its start",
         StandAt(disc, Tmsf(2, 1, 5)),
         act(&TMediaPlayer::Previous),
         QString(),
         {Seek(Tmsf(2, 0, 0))},
         Tmsf(2, 0, 0),
         stopped,
         1},
        {"Previous in a track's first second goes to the track before",
         StandAt(disc, Tmsf(2, 0, 0, 40)),
         act(&TMediaPlayer::Previous),
         QString(),
         {Seek(Tmsf(1, 0, 0))},
         Tmsf(1, 0, 0),
         stopped,
         1},
        {"Previous at the first track's start stays there",
         StandAt(disc, Tmsf(1, 0, 0)),
         act(&TMediaPlayer::Previous),
         QString(),
         {Seek(Tmsf(1, 0, 0))},
         Tmsf(1, 0, 0),
         stopped,
         1},
        {"Previous on a playing disc plays from the track's start",
         StandAt(disc, Tmsf(3, 0, 12), playing),
         act(&TMediaPlayer::Previous),
         QString(),
         {PlayFrom(Tmsf(3, 0, 0))},
         Tmsf(3, 0, 0),
         playing,
         1},

        // Eject only where the device can.
        {"Eject of a device without a door does nothing",
         StandAt(file, 0),
         act(&TMediaPlayer::Eject),
         QString(),
         {},
         0,
         stopped,
         0},
        {"Eject opens the door",
         StandAt(QStringLiteral("tray.mpg"), 0),
         act(&TMediaPlayer::Eject),
         QString(),
         {QStringLiteral("eject")},
         0,
         TMPModes::mpOpen,
         1},

        // The time format follows the request only with a device open.
        {"setTimeFormat without a device is ignored",
         kNothing,
         [](Fixture& f) { f.player->setTimeFormat(tfTMSF); },
         QString(),
         {},
         0,
         TMPModes::mpNotReady,
         0,
         Devices::Plain,
         [](Fixture& f) { QCOMPARE(f.player->TimeFormat(), int(tfMilliseconds)); }},
        {"the disc in milliseconds reads positions in milliseconds",
         StandAt(disc, Tmsf(2, 0, 5)),
         [](Fixture& f) { f.player->setTimeFormat(tfMilliseconds); },
         QString(),
         {},
         65000,
         stopped,
         1},
    };
    return rows;
}

}  // namespace

// Runs the table of single acts through rules() and tests apart what takes several acts in a row
// or a real file on disk: the end of a medium, the time left of a track, a changed file and the
// volume. Each case builds its own Fixture, so no player, device or log is shared.
class TestMediaPlayer : public QObject {
    Q_OBJECT

private slots:
    void rules_data() {
        // The column holds the index alone. A Row contains std::function members, and rules() can
        // fetch its row from a fresh table instead.
        QTest::addColumn<int>("row");
        const auto rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            QTest::newRow(rows[i].name) << int(i);
        }
    }

    void rules() {
        QFETCH(int, row);
        // at() throws on an index outside the table rather than reading past it.
        const Row r = Rows().at(size_t(row));
        Fixture f(r.devices);
        r.arrange(f);
        // Drops what arranging sent, such as the open, so that sent lists the requests of the act
        // alone.
        f.devices->log.clear();
        // Attached after arranging for the same reason: the signals of the row's own Open are not
        // counted. It must stand before the act, as a spy records just what is sent while it
        // exists.
        QSignalSpy changed(f.player.get(), &TMediaPlayer::Changed);

        QString error;
        // An expected error is caught and compared as text, and the state after it is checked as
        // well: the failed Open must also leave the mode at mpNotReady. Exceptions of other types
        // are not caught here.
        try {
            r.act(f);
        } catch (const EMCIDeviceError& e) {
            error = e.message();
        }
        // Compared in every row, so an error where none was expected fails as well, and its text
        // appears in the message.
        QCOMPARE(error, r.error);
        QCOMPARE(f.devices->log, r.sent);
        if (r.position) {
            QCOMPARE(f.player->Position(), *r.position);
        }
        if (r.mode) {
            QCOMPARE(f.player->Mode(), *r.mode);
        }
        if (r.changed) {
            // Taken before verify runs, so that anything verify does to the player cannot add to
            // the count.
            QCOMPARE(changed.count(), *r.changed);
        }
        if (r.verify) {
            r.verify(f);
        }
    }

    // What does not need a device answers without one.
    void queriesWithoutADevice() {
        Fixture f(Devices::Plain);
        // Position, Mode and TrackPosition answer with plain values here, unlike Length and
        // Tracks, which raise in the same state according to the table.
        QCOMPARE(f.player->Position(), 0);
        QCOMPARE(f.player->Mode(), TMPModes::mpNotReady);
        QCOMPARE(f.player->TrackPosition(1), 0);
        QCOMPARE(f.player->TimeFormat(), int(tfMilliseconds));
        QVERIFY(!f.player->TrackRemainingMs());
        QVERIFY(!f.player->DeviceOpen());
        QVERIFY(!f.player->Display());
        // Answering all of the above sent no request and opened nothing.
        QVERIFY(f.devices->log.isEmpty());
    }

    // A medium that reaches its end by itself says so once; one stopped
    // before it does not.
    void endOfMedium() {
        Fixture f(Devices::Plain);
        QSignalSpy ended(f.player.get(), &TMediaPlayer::Ended);
        // OpenFile returns a step; the second pair of brackets runs it on this fixture.
        OpenFile(QStringLiteral("b.mp3"))(f);
        f.player->Play();
        // The fake's clock is moved by hand, so no real time passes. The medium is 5000 long: 4000
        // stays short of the end.
        f.device().advance(4000);
        QCOMPARE(ended.count(), 0);
        // 6000 in total would be past the end. The position stops at the length, 5000, and Ended
        // comes once.
        f.device().advance(2000);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(f.player->Position(), f.player->Length());
        // More time after the end must not tell it again.
        f.device().advance(2000);
        QCOMPARE(ended.count(), 1);
        // Playing again from the end rewinds, and the next end is told too.
        f.player->Play();
        QCOMPARE(f.player->Position(), 0);
        // From 0 again, exactly the length: reaching the end counts, without having to pass it.
        f.device().advance(5000);
        QCOMPARE(ended.count(), 2);
    }

    // On the disc, what is left of the current track.
    void trackRemaining() {
        Fixture f(Devices::Plain);
        StandAt(QString(), Tmsf(2, 1, 0))(f);
        // Track 2 lasts 90 seconds and the position is one minute into it, which leaves 30
        // seconds.
        QCOMPARE(f.player->TrackRemainingMs(), std::optional<int64_t>(30000));
        OpenFile(QStringLiteral("a.mp3"))(f);
        // A file has no tracks, so there is no value at all, which is not the same as 0 left.
        QVERIFY(!f.player->TrackRemainingMs());
    }

    // The device open stands for the file as it was when it opened: any
    // change of the file by its identity (device, inode, size, modification
    // time) shows, the same bytes put back under the name included; a disc
    // and an unchanged file do not.
    void fileChangedSinceOpen_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("read") << "read" << false;
        QTest::newRow("truncated to zero") << "truncate" << true;
        // Size, content and inode are the same again in this row, so the modification time must
        // give it away.
        QTest::newRow("truncated and the same bytes written back") << "restore" << true;
        QTest::newRow("replaced by a copy") << "replace" << true;
        QTest::newRow("touched") << "touch" << true;
        QTest::newRow("removed") << "remove" << true;
        QTest::newRow("a disc") << "cd" << false;
    }
    void fileChangedSinceOpen() {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        const QByteArray bytes(4096, 'x');
        // Opening with Truncate rewrites the file in place and keeps its inode, unlike the
        // replacement further down. A check that fails inside the lambda leaves the lambda alone;
        // the failure is recorded, but the test goes on.
        const auto write = [](const QString& to, const QByteArray& data) {
            QFile file(to);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(data), data.size());
        };
        // Changes the time through an open handle and touches no data. Reading access is enough
        // for the handle.
        const auto setModified = [](const QString& of, const QDateTime& when) {
            QFile file(of);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        write(path, bytes);
        // Put a minute back before the player opens the file, so that a write during the test gets
        // a clearly different time even where the file system keeps coarse ones.
        setModified(path, QDateTime::currentDateTime().addSecs(-60));
        Fixture f(Devices::Plain);
        // With nothing open there is nothing to have changed, so the answer is false.
        QVERIFY(!f.player->FileChangedSinceOpen());
        // The fake finds media by name, so the real path is entered in its table. The bytes of the
        // file are not decoded; the file is there for its identity.
        f.devices->media[path] = File(10000);
        if (change == QLatin1String("cd")) {
            OpenCd()(f);
        } else {
            OpenFile(path)(f);
        }
        if (change == QLatin1String("read")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Reading can move the access time at most, and that is not part of the identity.
            QCOMPARE(file.readAll(), bytes);
        } else if (change == QLatin1String("truncate")) {
            write(path, {});
        } else if (change == QLatin1String("restore")) {
            write(path, {});
            write(path, bytes);
        } else if (change == QLatin1String("replace")) {
            const QString copy = dir.filePath(QStringLiteral("copy"));
            // Both files exist at once, so the copy has an inode of its own.
            QVERIFY(QFile::copy(path, copy));
            // The copy gets the old modification time, and its size is equal already, so the inode
            // is what is left to tell the two apart.
            setModified(copy, QFileInfo(path).lastModified());
            // The C function replaces an existing target in one step, which QFile::rename refuses
            // to do. Both names lie in one directory and so on one file system, as rename needs.
            QVERIFY(::rename(QFile::encodeName(copy).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else if (change == QLatin1String("touch")) {
            // Now, against a minute ago at opening; bytes and inode stay as they were.
            setModified(path, QDateTime::currentDateTime());
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(f.player->FileChangedSinceOpen(), changed);
        // Opened again, the player stands for the file as it is now.
        if (changed && QFileInfo::exists(path)) {
            // Opening again takes a new identity to compare with. A removed file is left out, as
            // there is none to take it from.
            OpenFile(path)(f);
            QVERIFY(!f.player->FileChangedSinceOpen());
        }
    }

    // The volume is kept for the session, clamped to 0..1, handed to each
    // device opened and told when it changes.
    void volume_data() {
        QTest::addColumn<double>("set");
        QTest::addColumn<double>("kept");
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("silent") << 0.0 << 0.0;
        QTest::newRow("above full") << 2.0 << 1.0;
        QTest::newRow("below silent") << -0.5 << 0.0;
        // Comparisons with a NaN are false, so a plain clamp to 0..1 would let it through; it has
        // to end as silence.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void volume() {
        QFETCH(double, set);
        QFETCH(double, kept);
        Fixture f(Devices::Plain);
        QSignalSpy told(f.player.get(), &TMediaPlayer::VolumeChanged);
        f.player->setVolume(set);
        QCOMPARE(f.player->Volume(), kept);
        // The volume starts at 1.0, so 2.0, clamped to 1.0, changes nothing and is not told. The
        // comparison is with the value kept, not the one asked for. The other rows each give one
        // signal.
        QCOMPARE(told.count(), kept == 1.0 ? 0 : 1);
        OpenFile(QStringLiteral("a.mp3"))(f);
        // Set before any device was open, the volume must still reach the device at its opening.
        QCOMPARE(f.device().volume(), std::optional<double>(kept));
        // The same value again is no change.
        f.player->setVolume(kept);
        QCOMPARE(told.count(), kept == 1.0 ? 0 : 1);
        // A change with a device open reaches it at once.
        f.player->setVolume(0.25);
        // 0.25 is not the kept value of any row, so this is a real change in all of them, and the
        // open device has it without being opened again.
        QCOMPARE(f.device().volume(), std::optional<double>(0.25));
        OpenFile(QStringLiteral("b.mp3"))(f);
        // The second device gets the last value set, not the one the first was opened with.
        QCOMPARE(f.device().volume(), std::optional<double>(0.25));
    }
};

// A QCoreApplication is enough, since the player is built here without any window, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "test_mediaplayer.moc"
