// Orvid's JPEG Viewer: pictor.exe [picture or folder]
// Without an argument it shows the first picture of the current folder, or
// asks for one.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTextStream>

#include "plugins/pictor/pictorview.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvid's JPEG Viewer"));

    const QStringList args = QApplication::arguments().mid(1);
    PictureList pictures;
    bool found = false;
    if (!args.isEmpty()) {
        const QString& arg = args.first();
        // A file argument opens its whole folder positioned at that file, whereas a folder
        // argument starts at its first picture.
        found = QFileInfo(arg).isDir() ? pictures.OpenFirstIn(arg) : pictures.OpenFile(arg);
        // A bad argument ends the program with status 1; the dialog is offered only when no
        // argument was given.
        if (!found) {
            QTextStream(stderr) << "pictor: no picture at " << arg << '\n';
            return 1;
        }
    } else {
        found = pictures.OpenFirstIn(QDir::currentPath());
    }
    if (!found) {
        const QString file = QFileDialog::getOpenFileName(
            nullptr, QStringLiteral("Open Picture"), QDir::currentPath(),
            QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.JPG *.JPEG *.PNG *.BMP);;"
                           "All files (*)"));
        // Cancelling the dialog is a normal exit with status 0.
        if (file.isEmpty() || !pictures.OpenFile(file)) {
            return 0;
        }
    }
    // From here the list holds at least one name, so the view has a current picture to load.
    PictorView view(std::move(pictures));
    view.show();
    return QApplication::exec();
}
