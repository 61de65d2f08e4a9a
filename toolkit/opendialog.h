#pragma once
// The file open dialog: a VCL-style Filter ("Text|*.a;*.b|..."),
// InitialDir and FileName, and Execute(). The type list shows each filter's
// text alone; Qt's own (widget) dialog matches the patterns without regard
// to case. GUI thread only.
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

class TOpenDialog : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(TOpenDialog)

public:
    explicit TOpenDialog(QObject* owner, const QString& name = {});

    QString Filter;
    int FilterIndex = 1;  // 1-based: the first filter is 1
    QString InitialDir;
    QString FileName;

    // Runs the dialog modally; true when the user chose a file.
    bool Execute();

    // The Qt name filters for a VCL filter, e.g. "Sound Files (*.mp3 *.wav)".
    static QStringList QtNameFilters(const QString& vclFilter);
};

}  // namespace platform
