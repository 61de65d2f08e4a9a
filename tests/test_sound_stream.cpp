// The sound stream alone, over a fake source and a fake output whose clock
// the test moves: play, pause, resume, seek, stop, the end, the server lost
// and found, close while a read is stuck. Each row is a script of what the
// GUI thread does and what it then sees: the position, the mode, whether
// the output is corked, where the source was read from (each sample is its
// frame's number), and how many ends were announced.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "media/sound/soundstream.h"
#include "system/threads.h"
#include "tests/fakes/fake_sound.h"

namespace {

constexpr int kRate = 1000;
constexpr uint64_t kFrames = 1000;  // the medium: a second

enum class Do {
    Play,
    Pause,
    Resume,
    Stop,
    Seek,           // to n; refused beyond the end (ok false)
    Hear,           // n frames of what the thread writes are heard
    ServerGone,     // the server goes away and is not found again
    ServerBack,     // and comes back
    HoldReads,      // the next read blocks, as on a file system that does not answer
    AwaitReadHeld,  // until the thread is inside that read
    ReleaseReads,
    Close,            // the owner closes and drops the stream
    Position,         // position() reads n
    Mode,             // playing, paused or neither: n is 0 stopped, 1 playing, 2 paused
    Corked,           // the output is corked (n 1) or not (n 0)
    WrittenFrom,      // what the output holds since its last flush starts at frame n
    AwaitStopped,     // until the stream's thread has stopped it, no events processed
    Ends,             // n ends have been announced (events processed once first)
    EndsAfterEvents,  // n ends, waiting for the stream's thread to announce them
    SourceFreed,      // the source has been destroyed (n 1) or not yet (n 0)
};

struct Step {
    Do what;
    uint64_t n = 0;
    bool ok = true;
};
using Script = std::vector<Step>;

enum : uint64_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

}  // namespace

Q_DECLARE_METATYPE(Script)

class TestSoundStream : public QObject {
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void closeWhileReadIsStuck();

private:
    struct Rig {
        std::shared_ptr<fakes::SourceState> source = std::make_shared<fakes::SourceState>();
        std::shared_ptr<fakes::OutputState> output = std::make_shared<fakes::OutputState>();
        std::shared_ptr<platform::SoundStream> stream;
        int ends = 0;
    };
    static void start(Rig& rig);
    static void run(Rig& rig, const Step& step, int index);
    static void hear(Rig& rig, uint64_t frames);
};

void TestSoundStream::start(Rig& rig) {
    rig.stream = platform::SoundStream::Start(
        std::make_unique<fakes::FakeSource>(rig.source, kRate, kFrames),
        std::make_unique<fakes::FakeOutput>(rig.output), [&rig] { ++rig.ends; });
}

// The clock runs on by frames, in steps the output can hold: each step
// waits for the thread to have written what is to be heard, or the medium
// to its last frame, unless the server would not play it.
void TestSoundStream::hear(Rig& rig, uint64_t frames) {
    while (frames > 0) {
        const uint64_t step = std::min<uint64_t>(frames, rig.output->capacity / 2);
        std::unique_lock<std::mutex> hold(rig.output->lock);
        fakes::OutputState& out = *rig.output;
        if (out.corked || out.lost) {
            return;
        }
        QVERIFY2(out.await(hold,
                           [&out, step] {
                               return out.held() >= step || out.lost ||
                                      (!out.written.empty() && out.written.back() + 1 >= kFrames);
                           }),
                 "the stream's thread wrote nothing");
        out.hear(step);
        frames -= step;
    }
}

void TestSoundStream::run(Rig& rig, const Step& step, int index) {
    const QByteArray where = "step " + QByteArray::number(index);
    const auto say = [&where](const char* what) { return where + what; };
    // Null once a step has closed it; only the steps on a stream use it.
    platform::SoundStream* const stream = rig.stream.get();
    switch (step.what) {
        case Do::Play:
            stream->play();
            break;
        case Do::Pause:
            stream->pause();
            break;
        case Do::Resume:
            stream->resume();
            break;
        case Do::Stop:
            stream->stop();
            break;
        case Do::Seek:
            QVERIFY2(stream->seek(step.n) == step.ok, where.constData());
            break;
        case Do::Hear:
            hear(rig, step.n);
            break;
        case Do::ServerGone: {
            const std::lock_guard<std::mutex> hold(rig.output->lock);
            rig.output->lost = true;
            rig.output->serverUp = false;
            rig.output->changed.notify_all();
            break;
        }
        case Do::ServerBack: {
            std::unique_lock<std::mutex> hold(rig.output->lock);
            const int before = rig.output->reconnects;
            rig.output->serverUp = true;
            rig.output->changed.notify_all();
            QVERIFY2(
                rig.output->await(hold, [&rig, before] { return rig.output->reconnects > before; }),
                say(": the server was not looked for again").constData());
            break;
        }
        case Do::HoldReads: {
            const std::lock_guard<std::mutex> hold(rig.source->lock);
            rig.source->holdReads = true;
            break;
        }
        case Do::AwaitReadHeld: {
            std::unique_lock<std::mutex> hold(rig.source->lock);
            QVERIFY2(rig.source->await(hold, [&rig] { return rig.source->readHeld; }),
                     say(": no read was held").constData());
            break;
        }
        case Do::ReleaseReads: {
            const std::lock_guard<std::mutex> hold(rig.source->lock);
            rig.source->holdReads = false;
            rig.source->changed.notify_all();
            break;
        }
        case Do::Close:
            stream->close();
            rig.stream.reset();
            break;
        case Do::Position:
            QCOMPARE(stream->position(), step.n);
            break;
        case Do::Mode: {
            const uint64_t mode = stream->playing()  ? kPlaying
                                  : stream->paused() ? kPaused
                                                     : kStopped;
            QCOMPARE(mode, step.n);
            break;
        }
        case Do::Corked: {
            const std::lock_guard<std::mutex> hold(rig.output->lock);
            QCOMPARE(uint64_t(rig.output->corked), step.n);
            break;
        }
        case Do::WrittenFrom: {
            std::unique_lock<std::mutex> hold(rig.output->lock);
            fakes::OutputState& out = *rig.output;
            QVERIFY2(out.await(hold, [&out] { return !out.written.empty(); }),
                     say(": nothing was written").constData());
            QCOMPARE(uint64_t(out.written.front()), step.n);
            break;
        }
        case Do::AwaitStopped: {
            QElapsedTimer waited;
            waited.start();
            while (stream->playing() && waited.elapsed() < 5000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            QVERIFY2(!stream->playing(), say(": still playing").constData());
            break;
        }
        case Do::Ends:
            // An end the thread saw is queued to this thread before a position
            // read can return it; one seen by the read is announced within it.
            QCoreApplication::processEvents();
            QCOMPARE(rig.ends, int(step.n));
            break;
        case Do::EndsAfterEvents:
            QTRY_COMPARE_WITH_TIMEOUT(rig.ends, int(step.n), 5000);
            break;
        case Do::SourceFreed: {
            std::unique_lock<std::mutex> hold(rig.source->lock);
            if (step.n != 0) {
                QVERIFY2(rig.source->await(hold, [&rig] { return rig.source->freed; }),
                         say(": the source was not freed").constData());
            } else {
                QVERIFY2(!rig.source->freed, say(": the source was freed").constData());
            }
            break;
        }
    }
}

void TestSoundStream::script_data() {
    QTest::addColumn<Script>("script");
    using D = Do;
    // An open leaves the stream stopped at 0, corked; Play is heard from there.
    QTest::newRow("play") << Script{{D::Mode, kStopped}, {D::Corked, 1},    {D::Position, 0},
                                    {D::Play},           {D::Corked, 0},    {D::Mode, kPlaying},
                                    {D::WrittenFrom, 0}, {D::Hear, 300},    {D::Position, 300},
                                    {D::Play},           {D::Position, 300}};
    // Pause corks and stands; resume goes on from there without a flush.
    QTest::newRow("pause, resume")
        << Script{{D::Play},          {D::Hear, 250},      {D::Pause},          {D::Corked, 1},
                  {D::Mode, kPaused}, {D::Hear, 100},      {D::Position, 250},  {D::Resume},
                  {D::Corked, 0},     {D::Mode, kPlaying}, {D::WrittenFrom, 0}, {D::Hear, 100},
                  {D::Position, 350}};
    // Resume does nothing unless paused.
    QTest::newRow("resume while stopped")
        << Script{{D::Resume}, {D::Mode, kStopped}, {D::Play},         {D::Hear, 100},
                  {D::Resume}, {D::Mode, kPlaying}, {D::Position, 100}};
    // Stop stands where it was heard; Play goes on from there, the source
    // moved back to it (what was decoded ahead is dropped).
    QTest::newRow("stop, play") << Script{
        {D::Play},      {D::Hear, 300},        {D::Stop},      {D::Mode, kStopped},
        {D::Corked, 1}, {D::Position, 300},    {D::Hear, 100}, {D::Position, 300},
        {D::Play},      {D::WrittenFrom, 300}, {D::Hear, 50},  {D::Position, 350}};
    // A seek stops at its frame; one beyond the end is refused and changes nothing.
    QTest::newRow("seek") << Script{
        {D::Play},           {D::Hear, 100},     {D::Seek, 700},
        {D::Mode, kStopped}, {D::Position, 700}, {D::Seek, kFrames + 1, false},
        {D::Position, 700},  {D::Play},          {D::WrittenFrom, 700},
        {D::Hear, 200},      {D::Position, 900}};
    QTest::newRow("seek while paused")
        << Script{{D::Play},           {D::Hear, 100},     {D::Pause}, {D::Seek, 400},
                  {D::Mode, kStopped}, {D::Position, 400}, {D::Play},  {D::WrittenFrom, 400},
                  {D::Hear, 10},       {D::Position, 410}};
    // What a read held across a seek brought back is not written: the
    // output gets the medium from the seek's frame.
    QTest::newRow("seek while a read is held")
        << Script{{D::HoldReads},        {D::Play},         {D::AwaitReadHeld},
                  {D::Seek, 600},        {D::ReleaseReads}, {D::Play},
                  {D::WrittenFrom, 600}, {D::Hear, 100},    {D::Position, 700}};
    // Played to the end: announced once, stopped there; Play then does
    // nothing until a seek moves it back.
    QTest::newRow("the end, seen by a position read") << Script{{D::Play},
                                                                {D::Hear, kFrames},
                                                                {D::Position, kFrames},
                                                                {D::Ends, 1},
                                                                {D::Mode, kStopped},
                                                                {D::Play},
                                                                {D::Mode, kStopped},
                                                                {D::Position, kFrames},
                                                                {D::Ends, 1},
                                                                {D::Seek, 0},
                                                                {D::Play},
                                                                {D::WrittenFrom, 0},
                                                                {D::Hear, 100},
                                                                {D::Position, 100},
                                                                {D::Ends, 1}};
    // The end leaves the output alone, for the server to play out the last
    // of it: neither the end nor a stop or a seek after it corks or empties
    // it; the next play does, and plays from the seek's frame.
    QTest::newRow("the end, played out whole")
        << Script{{D::Play},        {D::Hear, kFrames}, {D::Position, kFrames},
                  {D::Ends, 1},     {D::Corked, 0},     {D::Stop},
                  {D::Corked, 0},   {D::Seek, 0},       {D::Corked, 0},
                  {D::Position, 0}, {D::Play},          {D::WrittenFrom, 0},
                  {D::Hear, 100},   {D::Position, 100}, {D::Ends, 1}};
    QTest::newRow("the end, seen by the stream's thread")
        << Script{{D::Play},           {D::Hear, kFrames},     {D::EndsAfterEvents, 1},
                  {D::Mode, kStopped}, {D::Position, kFrames}, {D::Ends, 1}};
    // An end the thread saw, queued, then overtaken by a seek: not announced.
    QTest::newRow("the end, overtaken by a seek")
        << Script{{D::Play},    {D::Hear, kFrames}, {D::AwaitStopped},
                  {D::Seek, 0}, {D::Ends, 0},       {D::Position, 0}};
    // A seek to the end: stopped there, no end announced, Play refused.
    QTest::newRow("seek to the end") << Script{
        {D::Seek, kFrames}, {D::Play}, {D::Mode, kStopped}, {D::Position, kFrames}, {D::Ends, 0}};
    // A stop before the last frame is heard: no end comes from the play-out.
    QTest::newRow("stop during the play-out")
        << Script{{D::Play},          {D::Hear, kFrames - 100},
                  {D::Hear, 50},      {D::Stop},
                  {D::Position, 950}, {D::Ends, 0},
                  {D::Play},          {D::WrittenFrom, 950},
                  {D::Hear, 50},      {D::Position, kFrames},
                  {D::Ends, 1}};
    // The server goes while playing: the position stands; once it is back
    // the stream plays on from where it was heard.
    QTest::newRow("server lost and found while playing")
        << Script{{D::Play},          {D::Hear, 300},     {D::ServerGone},
                  {D::Hear, 100},     {D::Position, 300}, {D::Mode, kPlaying},
                  {D::Position, 300}, {D::ServerBack},    {D::WrittenFrom, 300},
                  {D::Corked, 0},     {D::Hear, 100},     {D::Position, 400}};
    // Gone while paused: it stands, and is looked for again when the medium plays.
    QTest::newRow("server lost while paused")
        << Script{{D::Play},          {D::Hear, 200},     {D::Pause},
                  {D::ServerGone},    {D::Position, 200}, {D::Resume},
                  {D::Position, 200}, {D::ServerBack},    {D::WrittenFrom, 200},
                  {D::Hear, 100},     {D::Position, 300}};
    // Gone while stopped: a seek still moves the position; Play finds the
    // server again and plays from the seek's frame.
    QTest::newRow("server lost while stopped, then a seek")
        << Script{{D::Play},       {D::Hear, 200},        {D::Stop},      {D::ServerGone},
                  {D::Seek, 500},  {D::Position, 500},    {D::Play},      {D::Position, 500},
                  {D::ServerBack}, {D::WrittenFrom, 500}, {D::Hear, 100}, {D::Position, 600}};
    // A seek while the server is away: where it stands, and where it plays from.
    QTest::newRow("seek while the server is away") << Script{
        {D::Play},          {D::Hear, 200}, {D::ServerGone}, {D::Position, 200},    {D::Seek, 800},
        {D::Position, 800}, {D::Play},      {D::ServerBack}, {D::WrittenFrom, 800}, {D::Hear, 100},
        {D::Position, 900}};
    // The server goes during the play-out: the end comes once it is back
    // and the rest is heard, not before.
    QTest::newRow("server lost during the play-out") << Script{{D::Play},
                                                               {D::Hear, kFrames - 100},
                                                               {D::ServerGone},
                                                               {D::Position, 900},
                                                               {D::Ends, 0},
                                                               {D::ServerBack},
                                                               {D::WrittenFrom, 900},
                                                               {D::Hear, 100},
                                                               {D::Position, kFrames},
                                                               {D::Ends, 1}};
    // Closed while it plays: the thread ends at once and the source goes
    // with the stream; no end is announced after.
    QTest::newRow("close while playing")
        << Script{{D::Play}, {D::Hear, 900}, {D::Close}, {D::SourceFreed, 1}, {D::Ends, 0}};
    QTest::newRow("close while the server is away")
        << Script{{D::Play}, {D::Hear, 100}, {D::ServerGone}, {D::Close}, {D::SourceFreed, 1}};
}

void TestSoundStream::script() {
    QFETCH(Script, script);
    Rig rig;
    start(rig);
    for (size_t i = 0; i < script.size(); ++i) {
        run(rig, script[i], int(i));
        if (QTest::currentTestFailed()) {
            break;
        }
    }
    if (rig.stream) {
        rig.stream->close();
        rig.stream.reset();
    }
    std::unique_lock<std::mutex> hold(rig.source->lock);
    QVERIFY2(rig.source->await(hold, [&rig] { return rig.source->freed; }),
             "the stream's thread did not end");
}

// A read that does not return: close gives up on the thread after its
// wait, the thread keeps what it uses, and frees it once the read returns;
// no end is announced to an owner that is gone.
void TestSoundStream::closeWhileReadIsStuck() {
    Rig rig;
    start(rig);
    for (const Step& step : Script{
             {Do::Play}, {Do::Hear, 200}, {Do::HoldReads}, {Do::Hear, 200}, {Do::AwaitReadHeld}}) {
        run(rig, step, 0);
    }
    QElapsedTimer timer;
    timer.start();
    run(rig, {Do::Close}, 0);
    QVERIFY2(timer.elapsed() < 3000, "close waited for a read that does not return");
    run(rig, {Do::SourceFreed, 0}, 0);
    run(rig, {Do::ReleaseReads}, 0);
    run(rig, {Do::SourceFreed, 1}, 0);
    run(rig, {Do::Ends, 0}, 0);
    QVERIFY2(platform::AwaitLeftThreads(std::chrono::seconds(5)),
             "the thread left behind did not end once its read returned");
}

QTEST_GUILESS_MAIN(TestSoundStream)
#include "test_sound_stream.moc"
