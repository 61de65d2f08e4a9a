#pragma once
// Runs a tool the tests make their media with (ffmpeg, ...) and waits for
// it: true when it ended with status 0 within a minute.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

inline bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitCode() == 0;
    if (out) {
        *out = p.readAllStandardOutput();
    }
    return ok;
}
