#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <memory>

#include "app/forms.h"
#include "platform/application.h"
#include "platform/fonts.h"
#include "platform/media/devices.h"

namespace {

// Shows the splash and paints it at once: no message loop runs yet.
void showSplashNow(TSplashForm* splash) {
    splash->Show();
    QElapsedTimer waited;
    waited.start();
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) &&
           waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    splash->repaint();
}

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
        showSplashNow(SplashForm);
    }
    application_->setTitle(texts::kAppTitle);

    platform::CreateForm(mainform, devices);
    application_->setMainForm(mainform);
    platform::CreateForm(Aboutfrm);
    platform::CreateForm(filelist);
    platform::CreateForm(Optionsdlg);
    if (options.showMainForm) {
        mainform->show();
    }
}

PlayerSession::~PlayerSession() {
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
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("orvids-media-player"));
    QApplication::setDesktopFileName(QStringLiteral("orvids-media-player"));
    const std::unique_ptr<MediaDeviceFactory> devices = platform::CreateSystemDevices();
    int status = 0;
    {
        PlayerSession session(*devices);
        status = QApplication::exec();
    }
    return status;
}
