// CD mode over the fake CD: the control states after entry, Eject and
// removal, disc arrival and removal through the notifier, a failed entry,
// the readout, and Next on the last track while paused.
#include <QtTest>

#include "app/forms.h"
#include "cd/cdevents.h"
#include "player/seekbar.h"
#include "state/globals.h"
#include "tests/fakes/fake_disc_events.h"
#include "tests/testsupport.h"

namespace {

// The controls CD mode touches, in the order of the state strings below:
// Play, Pause, Stop, Back, Step, Prev, Next, Eject, seek bar enabled,
// readout shown, timer running, device open, CDMode. '1' on, '0' off,
// '=' as it was before.
QString snapshot() {
    auto bit = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    QString s;
    // The list order fixes the characters' positions, and the state strings in the tests depend on
    // it. Play lands at index 0 and Eject at index 7; the five single states below fill 8 to 12,
    // so a snapshot is 13 characters long.
    for (auto* b :
         {mainform->ToolbarButton975, mainform->ToolbarButton976, mainform->ToolbarButton977,
          mainform->ToolbarButton9710, mainform->ToolbarButton9711, mainform->ToolbarButton978,
          mainform->ToolbarButton979, mainform->ToolbarButton9712}) {
        s += bit(b->isEnabled());
    }
    s += bit(mainform->TrackBar1->isEnabled());
    // isHidden() reads the panel's own flag. isVisible() would also be false whenever the window
    // around it is not shown.
    s += bit(!mainform->Panel1->isHidden());
    s += bit(mainform->Timer1->Enabled());
    s += bit(mainform->MediaPlayer1->DeviceOpen());
    s += bit(CDMode);
    return s;
}

// Fills each '=' in the expected string from the same index of the earlier snapshot: "=0=" over
// "111" gives "101". before must be at least as long as expected, since it is indexed without a
// check.
QString resolve(const QString& expected, const QString& before) {
    QString s = expected;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('=')) {
            s[i] = before[i];
        }
    }
    return s;
}

// Qt ignores click() on a disabled button, so a wrong control state would otherwise pass as a
// click without effect. QVERIFY2 returns from this helper only: the failure is recorded, but the
// calling test goes on.
void click(QAbstractButton* b) {
    QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    b->click();
}

}  // namespace

// Each test row gets a session of its own: init() builds it and puts a fake source behind the
// form's notifier, cleanup() takes it down. Tests then act through the buttons or through discs,
// and read the outcome from the form's controls, the fake devices' log and the recorded message
// boxes.
class TestCdMode : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSession> session;
    // Not owned: init() moves the source into the notifier and keeps only this pointer for sending
    // events.
    FakeDiscEventSource* discs = nullptr;

    // Usable only between init() and cleanup(), while session is set.
    FakeDeviceFactory& devices() { return session->devices; }

    // Brings the form into file mode with the named medium playing. The medium is registered
    // before Open(), and the device type is set back to dtAutoSelect because CD entry leaves
    // dtCDAudio there. The Play handler is called directly, so the button's state does not matter.
    void playFile(const QString& name, bool video) {
        devices().media[name] = FakeMedium{5000, video, false, {}};
        mainform->MediaPlayer1->DeviceType = TMPDeviceTypes::dtAutoSelect;
        mainform->MediaPlayer1->FileName = name;
        mainform->MediaPlayer1->Open();
        mainform->ToolbarButton975Click(mainform);
        // Shown so that the tests can see CD entry hide it again.
        if (video) {
            dispfrm->show();
        }
    }

private slots:
    void init() {
        session = std::make_unique<FakeSession>();
        auto source = std::make_unique<FakeDiscEventSource>();
        // Taken before the move, which leaves source null.
        discs = source.get();
        mainform->CDEvents1->setSource(std::move(source));
        // Three tracks of 120, 95 and 200 seconds, which makes track 3 the last one.
        devices().cd = FakeMedium{0, false, true, {120, 95, 200}};
    }
    void cleanup() {
        session.reset();
        // The session takes the form down, and the pointer must not outlive the source behind it.
        discs = nullptr;
    }

    void notifierSettings() {
        QCOMPARE(mainform->CDEvents1->parent(), mainform);
        // Set once the window has been asked to show.
        QTRY_VERIFY(mainform->CDEvents1->Options().AutoRun);
        QVERIFY(mainform->CDEvents1->Options().AutoReset);
        QVERIFY(mainform->CDEvents1->AfterArrival);
        QVERIFY(mainform->CDEvents1->AfterRemove);
    }

    void controlStates_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("transition");
        QTest::addColumn<QString>("expected");
        // Read in snapshot() order: Play off, Pause to Eject on, seek bar off, then readout,
        // timer, device and CDMode on. The same result is expected from every starting state.
        const QString entry = QStringLiteral("0111111101111");
        // Pause, Stop, Prev, Next and Eject go off and CDMode ends, but the device stays open.
        // Play, Back, Step, the seek bar, the readout and the timer keep their state.
        const QString eject = QStringLiteral("=00==000===10");
        // Unlike Eject, a removal also turns off Play, Back and Step and hides the readout. The
        // device stays open here too.
        const QString removal = QStringLiteral("00000000=0=10");
        QTest::newRow("entry from start-up") << "start-up"
                                             << "entry" << entry;
        QTest::newRow("entry while a file plays") << "file"
                                                  << "entry" << entry;
        QTest::newRow("entry in CD mode") << "cd"
                                          << "entry" << entry;
        QTest::newRow("entry by arrival") << "file"
                                          << "arrival" << entry;
        QTest::newRow("Eject while playing") << "cd"
                                             << "eject" << eject;
        QTest::newRow("Eject while paused") << "cd paused"
                                            << "eject" << eject;
        QTest::newRow("removal while playing") << "cd"
                                               << "removal" << removal;
        QTest::newRow("removal while paused") << "cd paused"
                                              << "removal" << removal;
        QTest::newRow("removal in file mode") << "file"
                                              << "removal"
                                              << "=============";
        // Eject has already ended CDMode, so the removal that follows changes nothing more;
        // without that, Play, Back, Step and the readout would go off as in the rows above.
        QTest::newRow("removal after Eject") << "cd ejected"
                                             << "removal"
                                             << "=============";
    }

    void controlStates() {
        QFETCH(QString, before);
        QFETCH(QString, transition);
        QFETCH(QString, expected);
        // "start-up" matches neither branch and leaves the session as init() made it. The "cd"
        // rows all enter CD mode first, and the end of the name picks one more click.
        if (before == QStringLiteral("file")) {
            playFile(QStringLiteral("song.mp3"), false);
        } else if (before.startsWith(QStringLiteral("cd"))) {
            click(mainform->ToolbarButton9717);
            if (before.endsWith(QStringLiteral("paused"))) {
                click(mainform->ToolbarButton976);
            } else if (before.endsWith(QStringLiteral("ejected"))) {
                click(mainform->ToolbarButton9712);
            }
        }
        // Taken after the setup and before the transition, so '=' means unchanged by the
        // transition alone.
        const QString was = snapshot();
        if (transition == QStringLiteral("entry")) {
            click(mainform->ToolbarButton9717);
        } else if (transition == QStringLiteral("arrival")) {
            discs->insert();
        } else if (transition == QStringLiteral("eject")) {
            click(mainform->ToolbarButton9712);
        } else {
            discs->remove();
        }
        QCOMPARE(snapshot(), resolve(expected, was));
        QVERIFY(session->boxes.boxes.empty());
    }

    void entryOpensAndPlaysTheDisc() {
        playFile(QStringLiteral("film.avi"), true);
        QVERIFY(dispfrm->isVisible());
        // Drops the calls made for the film, so that the comparison covers the entry alone.
        devices().log.clear();
        discs->insert(QStringLiteral("/dev/sr1"));
        // The order counts: the film's device is closed before the disc is opened.
        QCOMPARE(devices().log, QStringList({"close", "open cd", "play"}));
        QVERIFY(!dispfrm->isVisible());
        QVERIFY(mainform->MediaPlayer1->FileName.isEmpty());
        QCOMPARE(mainform->MediaPlayer1->DeviceType, TMPDeviceTypes::dtCDAudio);
        QCOMPARE(mainform->MediaPlayer1->TimeFormat(), int(tfTMSF));
        QCOMPARE(devices().current->mode(), TMPModes::mpPlaying);

        // A second arrival reopens the disc and plays again.
        devices().log.clear();
        discs->insert();
        QCOMPARE(devices().log, QStringList({"close", "open cd", "play"}));
        // The film, the first arrival and the second one.
        QCOMPARE(devices().opened, 3);
    }

    void ejectOpensTheDoorOnlyWhereItCan_data() {
        QTest::addColumn<bool>("canEject");
        QTest::newRow("drive") << true;
        QTest::newRow("image") << false;
    }

    void ejectOpensTheDoorOnlyWhereItCan() {
        QFETCH(bool, canEject);
        // Set before the click that opens the disc.
        devices().cd.canEject = canEject;
        click(mainform->ToolbarButton9717);
        devices().log.clear();
        click(mainform->ToolbarButton9712);
        QCOMPARE(devices().log.contains(QStringLiteral("eject")), canEject);
        // Without a door to open the disc simply plays on, though CD mode ends in both cases.
        QCOMPARE(devices().current->mode(), canEject ? TMPModes::mpOpen : TMPModes::mpPlaying);
        QVERIFY(!CDMode);
        QVERIFY(mainform->MediaPlayer1->DeviceOpen());
    }

    void notifierEvents_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("isCdrom");
        QTest::addColumn<bool>("hasMedia");
        QTest::addColumn<QString>("expected");
        // Only a "change" on a CD drive counts, and hasMedia then decides between arrival and
        // removal. An empty expected text means that neither handler ran.
        QTest::newRow("disc inserted") << "change" << true << true << "arrival /dev/sr3";
        QTest::newRow("disc taken out") << "change" << true << false << "removal /dev/sr3";
        QTest::newRow("another disk changes") << "change" << false << true << "";
        QTest::newRow("drive added") << "add" << true << true << "";
        QTest::newRow("drive removed") << "remove" << true << false << "";
    }

    void notifierEvents() {
        QFETCH(QString, action);
        QFETCH(bool, isCdrom);
        QFETCH(bool, hasMedia);
        QFETCH(QString, expected);
        TCDEvents events(nullptr, QStringLiteral("events"));
        auto source = std::make_unique<FakeDiscEventSource>();
        FakeDiscEventSource* s = source.get();
        events.setSource(std::move(source));
        QStringList seen;
        events.AfterArrival = [&](QObject* sender, const QString& drive) {
            // On a mismatch this returns from the lambda before the append, so the final
            // comparison fails as well.
            QCOMPARE(sender, &events);
            seen << "arrival " + drive;
        };
        events.AfterRemove = [&](QObject*, const QString& drive) { seen << "removal " + drive; };
        s->send(action, QStringLiteral("/dev/sr3"), isCdrom, hasMedia);
        // Joined with commas so that an event announced twice would show up as two entries.
        QCOMPARE(seen.join(QLatin1Char(',')), expected);
    }

    void notifierHandlerErrorGoesToTheErrorBox() {
        TCDEvents events(nullptr);
        auto source = std::make_unique<FakeDiscEventSource>();
        FakeDiscEventSource* s = source.get();
        events.setSource(std::move(source));
        events.AfterRemove = [](QObject*, const QString&) {
            throw EMCIDeviceError(QStringLiteral("No MCI device open"));
        };
        // The handler's exception must not come out of this call; the notifier turns it into a
        // message box, where the text gains a full stop.
        s->remove();
        QCOMPARE(session->boxes.boxes.size(), size_t(1));
        QCOMPARE(session->boxes.boxes[0].caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(session->boxes.boxes[0].text, QStringLiteral("No MCI device open."));
    }

    void failedEntry_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button, file playing") << "button";
        QTest::newRow("arrival, file playing") << "arrival";
    }

    void failedEntry() {
        QFETCH(QString, how);
        playFile(QStringLiteral("film.avi"), true);
        const QString was = snapshot();
        // Withdrawn only after the film is playing, so the entry fails at opening the disc, with
        // the file already closed.
        devices().cdPresent = false;
        if (how == QStringLiteral("button")) {
            click(mainform->ToolbarButton9717);
        } else {
            discs->insert();
        }
        QCOMPARE(session->boxes.boxes.size(), size_t(1));
        QCOMPARE(session->boxes.boxes[0].caption, QStringLiteral("Orvid's Media Player"));
        QCOMPARE(session->boxes.boxes[0].text, QStringLiteral("There is no disc in the drive."));
        QVERIFY(CDMode);
        QVERIFY(!mainform->MediaPlayer1->DeviceOpen());
        QVERIFY(mainform->MediaPlayer1->FileName.isEmpty());
        QCOMPARE(mainform->MediaPlayer1->DeviceType, TMPDeviceTypes::dtCDAudio);
        QVERIFY(!dispfrm->isVisible());
        // Buttons, seek bar, readout and timer as they were; only the device
        // and CDMode changed.
        QCOMPARE(snapshot(), resolve(QStringLiteral("===========01"), was));
        // The running timer finds no device and stops, without an error.
        QVERIFY(mainform->Timer1->Enabled());
        // Waiting here runs the event loop, which lets the timer tick.
        QTRY_VERIFY_WITH_TIMEOUT(!mainform->Timer1->Enabled(), 10000);
        QCOMPARE(session->boxes.boxes.size(), size_t(1));
    }

    void noDeviceAfterAFailedEntry_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Next") << "ToolbarButton979";
        QTest::newRow("Prev") << "ToolbarButton978";
        QTest::newRow("Eject") << "ToolbarButton9712";
    }

    void noDeviceAfterAFailedEntry() {
        QFETCH(QString, button);
        // The successful entry enables Next, Prev and Eject. The arrival without a disc then
        // closes the device but leaves the buttons on, so they can still be clicked.
        click(mainform->ToolbarButton9717);
        devices().cdPresent = false;
        discs->insert();
        // Removes the failed entry's own box, so the count below covers the click alone.
        session->boxes.clear();
        const QString was = snapshot();
        // The data rows give object names, which must match those of the form's buttons.
        click(mainform->findChild<QAbstractButton*>(button));
        QCOMPARE(session->boxes.boxes.size(), size_t(1));
        QCOMPARE(session->boxes.boxes[0].text, QStringLiteral("No MCI device open."));
        QCOMPARE(snapshot(), was);
    }

    void readout_data() {
        QTest::addColumn<uint32_t>("position");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("seconds");
        // Track and minutes are shown without padding, seconds with two digits. Frames are
        // dropped, not rounded: 2:59 with frame 74 stays 2:59.
        QTest::newRow("12 3:05") << MakeTMSF(12, 3, 5, 40) << "12"
                                 << "3"
                                 << "05";
        QTest::newRow("1 0:05") << MakeTMSF(1, 0, 5, 0) << "1"
                                << "0"
                                << "05";
        QTest::newRow("7 2:59") << MakeTMSF(7, 2, 59, 74) << "7"
                                << "2"
                                << "59";
    }

    void readout() {
        QFETCH(uint32_t, position);
        QFETCH(QString, track);
        QFETCH(QString, minutes);
        QFETCH(QString, seconds);
        // Twelve tracks of 240 seconds, so that track 12 exists and 3:05, which is 185 seconds,
        // lies within it.
        devices().cd.trackSeconds.assign(12, 240);
        QCOMPARE(mainform->Label4->text(), QStringLiteral("00"));
        click(mainform->ToolbarButton9717);
        click(mainform->ToolbarButton976);
        mainform->MediaPlayer1->setPosition(position);
        // Called directly instead of waiting for a tick; it fills both the labels and the CDTrack,
        // CDMinute and CDSecond globals.
        mainform->Timer1Timer(mainform->Timer1);
        QCOMPARE(mainform->Label4->text(), track);
        QCOMPARE(mainform->Label3->text(), minutes);
        QCOMPARE(mainform->Label2->text(), seconds);
        QCOMPARE(int(CDTrack), track.toInt());
        QCOMPARE(int(CDMinute), minutes.toInt());
        QCOMPARE(int(CDSecond), seconds.toInt());
    }

    void nextOnTheLastTrackWhilePausedPlaysFromTrackOne() {
        click(mainform->ToolbarButton9717);
        mainform->MediaPlayer1->setPosition(MakeTMSF(3, 1, 0, 0));
        // CD entry leaves Play disabled, so click() would report a failure here.
        mainform->ToolbarButton975Click(mainform);
        // Brings CDTrack up to 3, the last track, before Next is pressed.
        mainform->Timer1Timer(mainform->Timer1);
        QCOMPARE(int(CDTrack), 3);
        click(mainform->ToolbarButton976);
        QCOMPARE(devices().current->mode(), TMPModes::mpPaused);
        click(mainform->ToolbarButton979);
        // Next wraps round to the start of track 1, and the pause does not carry over.
        QCOMPARE(mainform->MediaPlayer1->Position(), int64_t(MakeTMSF(1, 0, 0, 0)));
        QCOMPARE(devices().current->mode(), TMPModes::mpPlaying);
    }
};

QTEST_MAIN(TestCdMode)
#include "test_cd_mode.moc"
