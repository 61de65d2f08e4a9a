// The CD audio device on generated disc images: the table of contents, TMSF
// positions and seeks, the other time formats, playing, and the errors.
#include <cdio/cdio.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>

#include "cd/cddevice.h"
#include "system/errors.h"
#include "tests/test_cd_image.h"

using namespace Qt::StringLiterals;

namespace {

// Three tracks: 3 s, 2 s 30 frames, 4 s.
const std::vector<int> kTracks = {225, 180, 300};

// Gives the message of the error, or a text that matches no expected message, so that an image
// which opens against expectation fails the comparison. A device that did open is dropped at once.
QString openError() {
    try {
        platform::OpenCDAudioDevice();
    } catch (const EMCIDeviceError& e) {
        return e.message();
    }
    return QStringLiteral("(opened)");
}

// The write end of a pipe that a child forked from this process writes a
// byte to as it starts (before it runs anything else).
int forkedChildren = -1;

void CountForkedChild() {
    const char byte = 'f';
    (void)!::write(forkedChildren, &byte, 1);
}

}  // namespace

class TestCdDevice : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // A member and not a local of errors_data(), because the rows carry only file names and the
    // files must still exist when errors() opens them.
    QTemporaryDir scratch;  // fixtures written by the data functions
    // Full name of the good image's cue sheet, written once and shared by the tests that call
    // openImage().
    QString cue;

    // The device finds its image through the environment variable, so that is set before opening,
    // and set anew each time because errors() and noDrive() change it. The caller owns the device,
    // which starts out counting in TMSF.
    std::unique_ptr<MediaDevice> openImage() {
        qputenv("ORVIDS_CD_DEVICE", cue.toLocal8Bit());
        auto device = platform::OpenCDAudioDevice();
        device->setTimeFormat(tfTMSF);
        return device;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        cue = WriteDiscImage(dir.path(), kTracks);
        // WriteDiscImage() answers with an empty name when it fails; failing here keeps the tests
        // from running without an image.
        QVERIFY(!cue.isEmpty());
    }

    void tableOfContents() {
        auto device = openImage();
        QCOMPARE(device->tracks(), 3u);
        for (uint32_t n = 1; n <= 3; ++n) {
            QCOMPARE(device->trackStart(n), MakeTMSF(n, 0, 0, 0));
        }
        // Tracks count from 1, so 0 and 4 are the nearest numbers outside the table and give no
        // value.
        QVERIFY(!device->trackStart(0));
        QVERIFY(!device->trackStart(4));
        // The end of the disc is the end of its last track.
        QCOMPARE(device->length(), MakeTMSF(3, 0, 4, 0));
        QCOMPARE(device->position(), MakeTMSF(1, 0, 0, 0));
        QCOMPARE(device->mode(), TMPModes::mpStopped);
        QVERIFY(!device->hasVideo());
        QVERIFY(!device->canEject());
        QVERIFY(!device->eject());
    }

    void seeks_data() {
        QTest::addColumn<uint32_t>("target");
        QTest::addColumn<bool>("accepted");
        // Each target is tried from the same starting place in seeks(). The rows sit on both sides
        // of the limits: the length of a track, the track numbers, and the range of seconds and
        // frames.
        QTest::newRow("within track 2") << MakeTMSF(2, 0, 1, 30) << true;
        // The 225 frames of track 1 are numbered 0 to 224, and 224 is 2 seconds of 75 frames plus
        // 74.
        QTest::newRow("last frame of track 1") << MakeTMSF(1, 0, 2, 74) << true;
        QTest::newRow("start of track 3") << MakeTMSF(3, 0, 0, 0) << true;
        // One past the last frame, so nothing is left to play there, yet it is a valid place to
        // stand.
        QTest::newRow("end of the disc") << MakeTMSF(3, 0, 4, 0) << true;
        QTest::newRow("track 0") << MakeTMSF(0, 0, 0, 0) << false;
        QTest::newRow("track 4") << MakeTMSF(4, 0, 0, 0) << false;
        // On the disc this is the same spot as the start of track 2, but a time has to lie inside
        // the track it names.
        QTest::newRow("past track 1") << MakeTMSF(1, 0, 3, 0) << false;
        QTest::newRow("past the disc") << MakeTMSF(3, 0, 4, 1) << false;
        QTest::newRow("second 60") << MakeTMSF(2, 0, 60, 0) << false;
        // Carried over, 75 frames would be second 1, well inside track 2. The refusal therefore
        // comes from the frame field itself, which ends at 74.
        QTest::newRow("frame 75") << MakeTMSF(2, 0, 0, 75) << false;
        QTest::newRow("minute 1") << MakeTMSF(3, 1, 0, 0) << false;
    }

    void seeks() {
        QFETCH(uint32_t, target);
        QFETCH(bool, accepted);
        auto device = openImage();
        // Starts from a place that is neither the beginning nor one of the targets, so a refused
        // seek can be seen to leave the position alone.
        QVERIFY(device->seek(MakeTMSF(2, 0, 0, 10)));
        QCOMPARE(device->seek(target), accepted);
        QCOMPARE(device->position(), accepted ? target : MakeTMSF(2, 0, 0, 10));
        QCOMPARE(device->mode(), TMPModes::mpStopped);
    }

    void otherTimeFormats() {
        auto device = openImage();
        QVERIFY(device->setTimeFormat(tfMilliseconds));
        // 705 frames at 75 a second are 9400 ms. Track 2 starts after 225 frames, at 3000 ms.
        QCOMPARE(device->length(), 9400u);
        QCOMPARE(device->trackStart(2), 3000u);
        QVERIFY(device->seek(5000));
        QCOMPARE(device->position(), 5000u);
        // 9400 is the end and still allowed; one millisecond more is past it.
        QVERIFY(!device->seek(9401));
        QVERIFY(device->setTimeFormat(tfMSF));
        // MSF addresses count the two-second lead-in: track 2 is at 0:05:00.
        QCOMPARE(device->trackStart(2), 0u | 5u << 8);
        // A length is a duration, so the lead-in isn't added: 705 frames are 9 seconds and 30
        // frames. The minute sits in the lowest byte, then the second, then the frame.
        QCOMPARE(device->length(), 0u | 9u << 8 | 30u << 16);
        QVERIFY(device->setTimeFormat(tfTMSF));
        // The place sought as 5000 ms outlives the changes of format: it is frame 375, which is
        // 150 frames or 2 seconds into track 2.
        QCOMPARE(device->position(), MakeTMSF(2, 0, 2, 0));
        // An unknown format is refused and the one in force stays.
        QVERIFY(!device->setTimeFormat(7));
        QCOMPARE(device->timeFormat(), int(tfTMSF));
    }

    void playsInTmsf() {
        auto device = openImage();
        QVERIFY(device->playFrom(MakeTMSF(2, 0, 0, 0)));
        QCOMPARE(device->mode(), TMPModes::mpPlaying);
        // The position may have no value at some moment. Zero then stands for second 0, so the
        // wait goes on instead of reading an empty value.
        QTRY_VERIFY_WITH_TIMEOUT(TMSFSecond(device->position().value_or(0)) >= 1, 20000);
        QCOMPARE(TMSFTrack(*device->position()), uint8_t(2));
        QVERIFY(device->pause());
        QCOMPARE(device->mode(), TMPModes::mpPaused);
        const uint32_t paused = *device->position();
        QVERIFY(device->resume());
        QCOMPARE(device->mode(), TMPModes::mpPlaying);
        // Track 2 runs into track 3, which counts from 0:00 again.
        QTRY_COMPARE_WITH_TIMEOUT(TMSFTrack(device->position().value_or(0)), uint8_t(3), 20000);
        QVERIFY(*device->position() != paused);
    }

    void seekAfterPlayingStandsExactly() {
        auto device = openImage();
        QVERIFY(device->play());
        QTRY_VERIFY_WITH_TIMEOUT(TMSFSecond(device->position().value_or(0)) >= 1, 20000);
        QVERIFY(device->pause());
        // The device has played in track 1 until now; the seek must replace that place exactly,
        // not to the nearest second.
        QVERIFY(device->seek(MakeTMSF(3, 0, 0, 10)));
        QCOMPARE(device->position(), MakeTMSF(3, 0, 0, 10));
        QVERIFY(device->play());
        // Playing on from there never reads the track before.
        QCOMPARE(TMSFTrack(*device->position()), uint8_t(3));
        // Checked again after a second of sound, because a position taken right after play() could
        // still be the one the seek set.
        QTRY_VERIFY_WITH_TIMEOUT(TMSFSecond(device->position().value_or(0)) >= 1, 20000);
        QCOMPARE(TMSFTrack(*device->position()), uint8_t(3));
    }

    void playsToTheEnd() {
        auto device = openImage();
        // Track 3 is 4 s long, so starting at second 3 leaves one second, 75 frames, until the
        // end.
        QVERIFY(device->playFrom(MakeTMSF(3, 0, 3, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(device->mode(), TMPModes::mpStopped, 20000);
        QCOMPARE(device->position(), device->length());
        // At the end play has nothing left; from the start it plays again.
        QVERIFY(!device->play());
        // play() goes on from the current position, so after the end it needs a seek back before
        // it can start again.
        QVERIFY(device->seekToStart());
        QCOMPARE(device->position(), MakeTMSF(1, 0, 0, 0));
        QVERIFY(device->play());
        QCOMPARE(device->mode(), TMPModes::mpPlaying);
    }

    // The end of the disc is announced by the device itself, with nobody
    // asking for its position meanwhile; a seek to the end is no such end.
    void endIsAnnounced() {
        auto device = openImage();
        int ended = 0;
        // Counts the calls instead of setting a flag, so the test can tell no announcement from
        // one.
        device->setOnEnd([&] { ++ended; });
        QVERIFY(device->seekToEnd());
        // qWait() runs the event loop, so an announcement wrongly queued by the seek would arrive
        // within this time.
        QTest::qWait(300);
        QCOMPARE(ended, 0);
        QVERIFY(device->playFrom(MakeTMSF(3, 0, 3, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 20000);
        // Position and mode are asked for only now, after the announcement, so asking can't have
        // brought it about.
        QCOMPARE(device->position(), device->length());
        QCOMPARE(device->mode(), TMPModes::mpStopped);
    }

    void seekToEnd() {
        auto device = openImage();
        QVERIFY(device->seekToEnd());
        QCOMPARE(device->position(), device->length());
        QVERIFY(device->seekToStart());
        QCOMPARE(device->position(), MakeTMSF(1, 0, 0, 0));
    }

    // The image is read in a process started afresh, never in a fork's
    // copy of this one: the copy would hold every lock another thread held
    // as it was made (the allocator's, under the address sanitizer, while
    // the threads of a disc player let go were ending), and wait on it
    // forever; the open with it. A fork's copy runs the fork handlers.
    void imageReadInAProcessStartedAfresh() {
        int ends[2];
        QCOMPARE(::pipe2(ends, O_NONBLOCK), 0);
        forkedChildren = ends[1];
        static const int registered = pthread_atfork(nullptr, nullptr, CountForkedChild);
        QCOMPARE(registered, 0);
        auto device = openImage();
        QCOMPARE(device->tracks(), 3u);
        char byte = 0;
        const ssize_t forked = ::read(ends[0], &byte, 1);
        forkedChildren = -1;
        ::close(ends[0]);
        ::close(ends[1]);
        QCOMPARE(forked, ssize_t(-1));
    }

    void errors_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("text");
        // The fixtures kept in the source tree are found through OMP_SOURCE_DIR, which must be set
        // when the test is run.
        const QString data = qEnvironmentVariable("OMP_SOURCE_DIR") + u"/tests/data/cd/"_s;
        QTest::newRow("no such drive")
            << u"/nonexistent/sr9"_s << u"There is no CD drive at /nonexistent/sr9"_s;
        QTest::newRow("not a cue sheet")
            << data + u"garbage.cue"_s
            << QStringLiteral("The disc image %1 cannot be read").arg(data + u"garbage.cue"_s);
        QTest::newRow("cue sheet without its bin")
            << data + u"missing-bin.cue"_s
            << QStringLiteral("The disc image %1 cannot be read").arg(data + u"missing-bin.cue"_s);
        // libcdio reads this table with track 2 ending a sector before it starts.
        const QString toc = scratch.filePath(QStringLiteral("backwards.toc"));
        // The QFile objects are locals, so they are flushed and closed when this function returns,
        // before errors() has the device read the files.
        QFile bin(scratch.filePath(QStringLiteral("backwards.bin")));
        QFile sheet(toc);
        if (bin.open(QIODevice::WriteOnly) && sheet.open(QIODevice::WriteOnly)) {
            // 100 times 1176 bytes are 117,600, the size of 50 raw sectors of 2352 bytes.
            bin.write(QByteArray(100 * 1176, '\0'));
            // arg() replaces both places marked %1 with the same full name of the bin file.
            sheet.write(QStringLiteral("CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"%1\" 00:00:20\n"
                                       "TRACK AUDIO\nSILENCE 00:00:10\n"
                                       "FILE \"%1\" 00:00:20 00:00:+20\n")
                            .arg(bin.fileName())
                            .toUtf8());
        }
        // Track numbers go from 1 to 99 on a disc; libcdio counts on past
        // 99 when a sheet starts late and goes back to 3.
        const QString numbers = scratch.filePath(QStringLiteral("numbers.cue"));
        QFile sheetFile(numbers);
        QFile numbersBin(scratch.filePath(QStringLiteral("numbers.bin")));
        if (sheetFile.open(QIODevice::WriteOnly) && numbersBin.open(QIODevice::WriteOnly)) {
            // The tracks start at frames 0, 2 and 4. With 20 sectors in the bin file, the first
            // two hold 2 sectors each and the last one the other 16.
            sheetFile.write(
                "FILE \"numbers.bin\" BINARY\n"
                "  TRACK 98 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 99 AUDIO\n    INDEX 01 00:00:02\n"
                "  TRACK 03 AUDIO\n    INDEX 01 00:00:04\n");
            numbersBin.write(QByteArray(20 * 2352, '\0'));
        }
        QTest::newRow("track numbers past 99")
            << numbers << QStringLiteral("The disc image %1 cannot be read").arg(numbers);
        // libcdio reports an error on this TOC file, and its own log handler
        // would end the process (the fuzz target's finding): the device says
        // it cannot be read, and the program goes on.
        const QString exits = scratch.filePath(QStringLiteral("exits.toc"));
        QFile exitsBin(scratch.filePath(QStringLiteral("exits.bin")));
        QFile exitsSheet(exits);
        if (exitsBin.open(QIODevice::WriteOnly) && exitsSheet.open(QIODevice::WriteOnly)) {
            exitsBin.write(QByteArray(100 * 1176, '\0'));
            QByteArray text(
                "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\" 00:00:20\n"
                "TRACK AUDIO\nSILENCE 00:00:10NO COPYdisc.bin\" 00\x1a");
            // The zero bytes are appended by length, since a QByteArray made from a plain literal
            // ends at the first one.
            text.append(QByteArray(7, '\0')).append("0:00:+20\n");
            // Only the name with quotes on both sides is replaced. The second disc.bin has no
            // opening quote, so that damaged line stays exactly as it is.
            exitsSheet.write(
                text.replace("\"disc.bin\"", '"' + QFile::encodeName(exitsBin.fileName()) + '"'));
        }
        QTest::newRow("a TOC file libcdio gives up on")
            << exits << QStringLiteral("The disc image %1 cannot be read").arg(exits);
        // libcdio's TOC reader divides by zero on this file (the fuzz
        // target's finding): the device says it cannot be read.
        const QString zero = scratch.filePath(QStringLiteral("zero.toc"));
        QFile zeroBin(scratch.filePath(QStringLiteral("zero.bin")));
        QFile zeroSheet(zero);
        if (zeroBin.open(QIODevice::WriteOnly) && zeroSheet.open(QIODevice::WriteOnly)) {
            zeroBin.write(QByteArray(100 * 1176, '\0'));
            QByteArray text("CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 \n}\nTRACK ");
            // As in the file above, the zero bytes go in by length. The order and number of bytes
            // are the point of this fixture, so an edit to the text may make it test something
            // else.
            text.append(QByteArray(37, '\0'));
            text.append("AUDIO\nCD_TEXT { LANGUAGE 0 { TITLE \"One\" } }\nFILE \"");
            text.append(QFile::encodeName(zeroBin.fileName())).append("\"");
            zeroSheet.write(text);
        }
        QTest::newRow("a TOC file libcdio divides by zero on")
            << zero << QStringLiteral("The disc image %1 cannot be read").arg(zero);
        QTest::newRow("track ending before it starts")
            << toc << QStringLiteral("The disc image %1 cannot be read").arg(toc);
    }

    void errors() {
        QFETCH(QString, named);
        QFETCH(QString, text);
        // Stays set after the test, which does no harm because openImage() sets its own value and
        // noDrive() removes it.
        qputenv("ORVIDS_CD_DEVICE", named.toLocal8Bit());
        QCOMPARE(openError(), text);
    }

    void noDrive() {
        // Without the variable the device looks for a real drive, so the outcome depends on the
        // machine.
        qunsetenv("ORVIDS_CD_DEVICE");
        char** drives = cdio_get_devices(DRIVER_DEVICE);
        // The list ends with a null entry and may itself be null. The answer is taken before the
        // list is freed, because its entries can't be read afterwards.
        const bool any = drives && drives[0];
        cdio_free_device_list(drives);
        if (any) {
            QSKIP("this machine has an optical drive");
        }
        // No drive was named, so the message carries no path, unlike the one for a named drive in
        // errors_data().
        QCOMPARE(openError(), QStringLiteral("There is no CD drive"));
    }
};

// Runs the slots in the order declared; a test with a matching _data slot runs once for each row.
QTEST_MAIN(TestCdDevice)
#include "test_cd_device.moc"
