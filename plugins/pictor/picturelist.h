#pragma once
// The pictures of one folder in the viewer's order (names compared without
// regard to case) and the one shown. JPEG, PNG and BMP by extension, any
// letter case. Owned by the viewer window; GUI thread; raises nothing.
#include <QString>
#include <QStringList>

class PictureList {
public:
    // True for a name the viewer opens (.jpg, .jpeg, .png, .bmp).
    static bool IsPicture(const QString& fileName);

    // Lists the folder of file and makes file the current one (it need not
    // be a picture by name: it is then listed too). False without the file.
    bool OpenFile(const QString& file);
    // Lists folder and makes its first picture current. False without one.
    bool OpenFirstIn(const QString& folder);

    int Count() const { return static_cast<int>(names_.size()); }
    int Index() const { return index_; }  // -1 when empty
    QString CurrentPath() const;
    QString CurrentName() const;

    // Moves by delta, stopping at the first and last; true when it moved.
    bool Step(int delta);
    bool First();
    bool Last();

private:
    bool moveTo(int index);
    void list(const QString& folder);

    QString folder_;
    QStringList names_;
    int index_ = -1;
};
