#include "startup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "app/commandline.h"
#include "app/filedrop.h"
#include "app/forms.h"
#include "app/instance.h"
#include "app/keyboard.h"
#include "app/mpris.h"
#include "cd/autorun.h"
#include "devices/devices.h"
#include "player/mainwindow.h"
#include "player/playerservice.h"
#include "state/globals.h"
#include "system/sessionbus.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/guard.h"
#include "x11/startupnotification.h"

namespace {

// Shows the splash: its map request goes out at once, so that the window
// manager maps it while the main window is made.
void showSplash(TSplashForm* splash) {
    splash->Show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Paints the splash as soon as it is exposed: no message loop runs yet.
void paintSplashNow(TSplashForm* splash) {
    QElapsedTimer waited;
    waited.start();
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) &&
           waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    splash->repaint();
}

// Prints what a command line that ends the program asks for.
int Report(const CommandLine& command) {
    std::fputs(command.output.toLocal8Bit().constData(), stdout);
    if (!command.error.isEmpty()) {
        std::fprintf(stderr, "orvids-media-player: %s\n", command.error.toLocal8Bit().constData());
    }
    return command.exitStatus;
}

// A quit of the application closes every window in no set order: the file
// list could go before the main window's close writes that it is shown.
// The quit is held back until the main window has closed (and written);
// a close that fails, with its box, cancels the quit as it cancels a close.
class OrderlyEnd : public QObject {
public:
    OrderlyEnd() { qApp->installEventFilter(this); }
    ~OrderlyEnd() override { qApp->removeEventFilter(this); }
    OrderlyEnd(const OrderlyEnd&) = delete;
    OrderlyEnd& operator=(const OrderlyEnd&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A close of the main window (by any road) quits from inside its
        // handler: that quit goes on. The mark lasts until the loop runs again.
        if (watched == mainform && event->type() == QEvent::Close) {
            if (!closing_) {
                closing_ = true;
                QTimer::singleShot(0, this, [this] { closing_ = false; });
            }
            return false;
        }
        if (watched != qApp || event->type() != QEvent::Quit || closing_ || !mainform ||
            !mainform->isVisible()) {
            return false;
        }
        mainform->close();
        return true;
    }

private:
    bool closing_ = false;
};

}  // namespace

PlayerSession::PlayerSession(MediaDeviceFactory& devices, Options options)
    : application_(platform::Application()) {
    if (!application_) {
        application_ = new platform::TApplication(qApp);
    }
    platform::InstallFontSubstitutions();

    platform::CreateForm(SplashForm);
    dispfrm = new Tdispfrm;
    if (options.showSplash) {
        showSplash(SplashForm);
    }
    application_->setTitle(texts::kAppTitle);

    platform::CreateForm(mainform, devices);
    if (options.showSplash) {
        paintSplashNow(SplashForm);
    }
    application_->setMainForm(mainform);
    platform::CreateForm(Aboutfrm);
    platform::CreateForm(filelist);
    platform::CreateForm(Optionsdlg);
    for (QWidget* window : std::initializer_list<QWidget*>{SplashForm, dispfrm, mainform, Aboutfrm,
                                                           filelist, Optionsdlg}) {
        AcceptFileDrops(window);
    }
    if (options.showMainForm) {
        mainform->show();
    }
    orderlyEnd_ = std::make_unique<OrderlyEnd>();
}

PlayerSession::~PlayerSession() {
    orderlyEnd_.reset();
    delete Optionsdlg;
    Optionsdlg = nullptr;
    delete filelist;
    filelist = nullptr;
    delete Aboutfrm;
    Aboutfrm = nullptr;
    application_->setMainForm(nullptr);
    delete mainform;
    mainform = nullptr;
    delete dispfrm;
    dispfrm = nullptr;
    delete SplashForm;
    SplashForm = nullptr;
}

int RunPlayer(int argc, char** argv) {
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-v" || arg == "--version") {
            QCoreApplication info(argc, argv);
            return Report(ParseCommandLine(QCoreApplication::arguments(), QDir::currentPath()));
        }
    }
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    platform::LoadFontConfigurationAhead();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("orvids-media-player"));
    QApplication::setApplicationVersion(QStringLiteral(OMP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("orvids-media-player"));

    const CommandLine command = ParseCommandLine(QApplication::arguments(), QDir::currentPath());
    if (command.exit) {
        return Report(command);
    }

    // One player per user and display: a later launch hands its file over
    // and ends, with status 0 only when the player played it.
    SingleInstance instance;
    switch (instance.Start(command.file)) {
        case SingleInstance::Role::HandedOver:
            platform::x11::CompleteStartupNotification(startupId);
            return 0;
        case SingleInstance::Role::Failed:
            if (instance.refusedByPlayer()) {
                platform::x11::CompleteStartupNotification(startupId);
                std::fprintf(stderr, "orvids-media-player: %s\n",
                             instance.errorText().toLocal8Bit().constData());
                return 1;
            }
            std::fprintf(stderr, "orvids-media-player: %s; running on its own\n",
                         instance.errorText().toLocal8Bit().constData());
            break;
        case SingleInstance::Role::Primary:
            break;
    }

    // The platform plugin has loaded (the loader's lock is free) and this
    // launch runs the player.
    LoadAutorunSwitchAhead();
    const std::unique_ptr<MediaDeviceFactory> devices = platform::CreateSystemDevices();
    // The file given starts opening now, while the windows are made; its
    // play, queued below, takes what is ready.
    if (!command.file.isEmpty() && command.file != QLatin1String(kAudioCdRequest)) {
        devices->prepare(command.file);
    }
    int status = 0;
    {
        PlayerSession session(*devices);
        platform::Application()->CloseOnEndRequests();
        const auto play = [](const QString& file) {
            platform::Guard([&] { PlayFileFromOutside(file); });
        };
        instance.SetRequestHandler([play](const QString& file, const QString& token) {
            // Wayland raises a window only with the launcher's token.
            if (!token.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland")) {
                qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
            }
            RaisePlayer();
            play(file);
            return WhyNotPlaying(file);
        });
        new TransportKeys(mainform);
        // The desktop's session bus if there is one; never one started for us.
        MprisService mpris(platform::SessionBusExists()
                               ? QDBusConnection::sessionBus()
                               : QDBusConnection(QStringLiteral("no bus")));
        mpris.OnRaise = RaisePlayer;
        mpris.OnOpenFile = play;
        mpris.Register();
        if (!command.file.isEmpty()) {
            QTimer::singleShot(0, qApp, [play, file = command.file] { play(file); });
        }
        status = QApplication::exec();
        instance.SetOnRequest(nullptr);
    }
    return status;
}
