/*
 * Holds the sorted picture names of one folder and an index to the current one. The open methods
 * fill the names through list and choose the start; later moves all pass through moveTo, which
 * reports whether the index changed. After list, the index is -1 exactly when there are no names.
 */
#include "picturelist.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

bool PictureList::IsPicture(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == u"jpg" || ext == u"jpeg" || ext == u"png" || ext == u"bmp";
}

void PictureList::list(const QString& folder) {
    folder_ = QDir(folder).absolutePath();
    names_.clear();
    const QFileInfoList entries =
        QDir(folder_).entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (IsPicture(entry.fileName())) {
            names_ << entry.fileName();
        }
    }
    std::stable_sort(names_.begin(), names_.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    index_ = names_.isEmpty() ? -1 : 0;
}

bool PictureList::OpenFile(const QString& file) {
    const QFileInfo info(file);
    // A failed open returns before list runs, so the previous folder and position survive.
    if (!info.isFile()) {
        return false;
    }
    list(info.absolutePath());
    qsizetype at = names_.indexOf(info.fileName());
    // A file with another extension is not in the list, so it is put in front, outside the sort
    // order.
    if (at < 0) {
        names_.prepend(info.fileName());
        at = 0;
    }
    index_ = static_cast<int>(at);
    return true;
}

bool PictureList::OpenFirstIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    list(folder);
    return index_ >= 0;
}

QString PictureList::CurrentPath() const {
    return index_ < 0 ? QString() : QDir(folder_).filePath(names_[index_]);
}

QString PictureList::CurrentName() const {
    return index_ < 0 ? QString() : names_[index_];
}

bool PictureList::moveTo(int index) {
    // An empty list must leave here, since the clamp below would get an upper bound of -1.
    if (names_.isEmpty()) {
        return false;
    }
    // With five pictures, Step(1) from index 4 asks for 5, is clamped to 4 and returns false.
    index = std::clamp(index, 0, Count() - 1);
    if (index == index_) {
        return false;
    }
    index_ = index;
    return true;
}

bool PictureList::Step(int delta) {
    return moveTo(index_ + delta);
}

bool PictureList::First() {
    return moveTo(0);
}

bool PictureList::Last() {
    return moveTo(Count() - 1);
}
