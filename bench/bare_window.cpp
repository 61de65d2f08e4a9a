// The reference for start-up time: a bare Qt 6 window of the splash's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.resize(350, 191);
    window.show();
    return QApplication::exec();
}
