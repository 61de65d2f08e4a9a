#pragma once
// Writes an audio disc image for the CD tests: a BIN of raw 16-bit stereo
// 44.1 kHz PCM (a tone per track) and its CUE sheet.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <numbers>
#include <vector>

// Tracks are given as lengths in CD frames (75 a second, 588 samples each).
// Returns the path of the CUE sheet, or an empty text if writing failed.
inline QString WriteDiscImage(const QString& dir, const std::vector<int>& trackFrames,
                              const QString& name = QStringLiteral("disc")) {
    QFile bin(QDir(dir).filePath(name + QStringLiteral(".bin")));
    QFile cue(QDir(dir).filePath(name + QStringLiteral(".cue")));
    if (!bin.open(QIODevice::WriteOnly) || !cue.open(QIODevice::WriteOnly)) {
        return {};
    }
    QTextStream sheet(&cue);
    sheet << "FILE \"" << name << ".bin\" BINARY\n";
    int offset = 0;
    for (size_t t = 0; t < trackFrames.size(); ++t) {
        sheet << QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:%4\n")
                     .arg(t + 1, 2, 10, QLatin1Char('0'))
                     .arg(offset / 4500, 2, 10, QLatin1Char('0'))
                     .arg(offset / 75 % 60, 2, 10, QLatin1Char('0'))
                     .arg(offset % 75, 2, 10, QLatin1Char('0'));
        const double hz = 220.0 * double(t + 1);
        QByteArray pcm;
        const int samples = trackFrames[t] * 588;
        pcm.reserve(samples * 4);
        for (int i = 0; i < samples; ++i) {
            const auto v = int16_t(6000 * std::sin(2 * std::numbers::pi * hz * i / 44100.0));
            for (int channel = 0; channel < 2; ++channel) {
                pcm.append(char(v & 0xff));
                pcm.append(char((v >> 8) & 0xff));
            }
        }
        bin.write(pcm);
        offset += trackFrames[t];
    }
    return cue.fileName();
}
