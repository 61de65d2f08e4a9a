// Listing a folder of many files: the file list's reading against a plain
// QDir listing, and showing it in the file list widget against a plain
// QListView over a QStringListModel. One run of the bench, each figure the
// median of REPS repeats in milliseconds; bench-browser.sh interleaves runs.
// Usage: bench_browser FOLDER [REPS]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "browser/listboxes.h"

namespace {

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Lets the view lay out and paint what shows.
void settle(QWidget* view) {
    QCoreApplication::processEvents();
    view->repaint();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_browser FOLDER [REPS]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString empty = QDir::tempPath();

    int count = 0;
    const double qdir = medianMs(
        runs, [] {},
        [&] {
            count = int(QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase).size());
        });

    TFileListLogic logic;
    logic.setMask(QStringLiteral("*"));
    const double reading = medianMs(
        runs, [&] { logic.setDirectory(empty); }, [&] { logic.setDirectory(folder); });

    QListView reference;
    auto* model = new QStringListModel(&reference);
    reference.setModel(model);
    reference.setUniformItemSizes(true);
    reference.resize(185, 121);
    reference.show();
    const double plainView = medianMs(
        runs,
        [&] {
            model->setStringList({});
            settle(&reference);
        },
        [&] {
            model->setStringList(
                QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
            settle(&reference);
        });

    TFileListBox box(nullptr, QStringLiteral("FileListBox1"));
    box.setMask(QStringLiteral("*"));
    box.resize(185, 121);
    box.show();
    const double widget = medianMs(
        runs,
        [&] {
            box.Logic().setDirectory(empty);
            settle(&box);
        },
        [&] {
            box.Logic().setDirectory(folder);
            settle(&box);
        });
    // A move by key in the long list, as the user steps through it.
    box.Logic().selectQuietly(count / 2);
    const double step = medianMs(
        runs, [] {},
        [&] {
            box.Logic().selectQuietly(box.Logic().ItemIndex() + 1);
            settle(&box);
        });

    std::printf("%d %.2f %.2f %.2f %.2f %.3f\n", count, qdir, reading, plainView, widget, step);
    return 0;
}
