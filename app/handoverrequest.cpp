/*
 * Splits the bytes of a hand-over request into token and file. It keeps no state: the caller
 * passes everything received so far each time, until the status is no longer Incomplete.
 */
#include "handoverrequest.h"

#include <QDir>

HandOverRequest ReadHandOverRequest(const QByteArray& received) {
    HandOverRequest r;
    const bool withToken = received.startsWith(kHandOverTokenMark);
    const qsizetype tokenEnd = withToken ? received.indexOf('\0') : -1;
    const qsizetype pathStart = withToken ? tokenEnd + 1 : 0;
    // For "\x01tok", NUL, "/a.mp3", NUL: tokenEnd is 4, pathStart 5 and end 11, so the token is 3
    // bytes and the path 6.
    const qsizetype end = (withToken && tokenEnd < 0) ? -1 : received.indexOf('\0', pathStart);
    // A terminator beyond the limit counts as TooLong too, since the buffer is then longer than
    // the limit.
    if (end < 0 || end > kHandOverMaxBytes) {
        r.status = received.size() > kHandOverMaxBytes ? HandOverRequest::Status::TooLong
                                                       : HandOverRequest::Status::Incomplete;
        return r;
    }
    const QString file = QString::fromUtf8(received.mid(pathStart, end - pathStart));
    if (withToken) {
        r.token = QString::fromUtf8(received.mid(1, tokenEnd - 1));
    }
    if (file.isEmpty() || file == QLatin1String(kAudioCdRequest)) {
        r.file = file;
    } else if (file.startsWith(QLatin1Char('/'))) {
        // A file-system path only: Qt also counts ":/..." (its resources) as absolute.
        r.file = QDir::cleanPath(file);
    } else {
        r.status = HandOverRequest::Status::Refused;
        return r;
    }
    r.status = HandOverRequest::Status::Complete;
    return r;
}
