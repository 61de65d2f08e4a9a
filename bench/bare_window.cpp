// The references for start-up time: a bare Qt 6 window of the splash's
// size, and with --text the same window showing one line of text (the
// first text a Qt program draws loads its font database).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.resize(350, 191);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel(QStringLiteral("Loading Please Wait...."), &window);
        label->setGeometry(2, 90, 347, 13);
    }
    window.show();
    return QApplication::exec();
}
