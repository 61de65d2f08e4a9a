#pragma once
// Files dropped from a file manager (text/uri-list) on any of the player's
// windows: the first local file is played as a file from outside is
// (PlayFileFromOutside); a folder moves the file list there. Other URIs
// are not taken; a name that is not UTF-8 text is refused with a box that
// says so (see NameIsText). GUI thread only; raises nothing.
#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

// What a drop of urls asks for: the first local file or folder, or empty
// when none of them is local.
QString DroppedPath(const QList<QUrl>& urls);

// Makes window take drops of local files.
void AcceptFileDrops(QWidget* window);
