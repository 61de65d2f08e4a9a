#pragma once
// The hand-over socket's request, as a later launch sends it: an optional
// "\x01" + activation token + NUL, then the file's absolute path (or
// kAudioCdRequest, or nothing) + NUL. ReadHandOverRequest() takes the bytes
// received so far. QtCore only; raises nothing.
#include <QByteArray>
#include <QString>

// What stands for an audio disc where a file's path would be, on the
// command line and in a request.
inline constexpr const char* kAudioCdRequest = "cdda://";

struct HandOverRequest {
    enum class Status {
        Incomplete,  // more bytes to come
        TooLong,     // unfinished past the limit: the peer is dropped
        Refused,     // not a file-system absolute path
        Complete,
    };
    Status status = Status::Incomplete;
    QString file;   // Complete: empty, kAudioCdRequest or a clean absolute path
    QString token;  // the activation token, if any
};

inline constexpr char kHandOverTokenMark = '\x01';
inline constexpr qsizetype kHandOverMaxBytes = 64 * 1024;

HandOverRequest ReadHandOverRequest(const QByteArray& received);
