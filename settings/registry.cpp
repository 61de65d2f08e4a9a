#include "registry.h"

#include "system/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>

using regfile::RegDocument;
using regfile::RegParseError;
using regfile::RegValue;

namespace {

const QString kRootName = QStringLiteral("HKEY_CURRENT_USER");
constexpr int kLockWaitMs = 10000;

[[noreturn]] void raise(const QString& text, const QString& name, const QString& cause = {}) {
    throw ERegistryException(text.arg(name), cause);
}

// The file concerned and the system's reason, for the log.
QString fileCause(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

enum class ReadStatus { Ok, Missing, Failed, NotRegular };

// What stands at a path that is neither a file nor a folder, for the report.
QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    return QStringLiteral("not a file");
}

// Reads the store whole. Only a regular file is ever read: a FIFO, a
// device or a socket under its name (or a symlink to one) would block the
// open or the read for good, so it is looked at first and opened without
// blocking. Failed leaves the errno in *error; NotRegular its kind in *kind.
ReadStatus readWhole(const QString& path, QByteArray* out, int* error, QString* kind) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        *kind = kindOf(st.st_mode);
        return ReadStatus::NotRegular;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    }
    // Put there since the look above: look again at what was opened.
    if (::fstat(fd, &st) != 0) {
        *error = errno;
        ::close(fd);
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) {
            *error = EISDIR;
            return ReadStatus::Failed;
        }
        *kind = kindOf(st.st_mode);
        return ReadStatus::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = errno;
            ::close(fd);
            return ReadStatus::Failed;
        }
        if (n == 0) {
            break;
        }
        out->append(buffer, n);
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += n;
    }
    return true;
}

// The lock file beside the settings file, held while it lives.
class WriteLock : public platform::FileLock {
public:
    explicit WriteLock(const QString& settingsFile)
        : FileLock(settingsFile + QStringLiteral(".lock"), kLockWaitMs) {}
};

// Replaces path with data: a temporary file in the same folder, flushed to
// disk, renamed over it, then the folder flushed. 0, or the errno of the
// step that failed.
int replaceAtomically(const QString& path, const QByteArray& data) {
    QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (!writeAll(fd, data) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(tmp.constData());
        return error;
    }
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

// Temporary files left by a writer that died; only called under the lock.
void removeLeftovers(const QString& path) {
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    const QStringList names =
        dir.entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        dir.remove(name);
    }
}

QString asideName(const QString& path) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n) {
        aside = path + QStringLiteral(".corrupt-") + stamp + QStringLiteral("-%1").arg(n);
    }
    return aside;
}

enum class LoadStatus { Ok, Failed, SetAside };

// Renames what is at path aside; raises `inPlace` with the system's reason
// when it cannot be. Returns the new name.
QString setAside(const QString& path, const QString& inPlace) {
    QString aside = asideName(path);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        throw ERegistryException(inPlace, fileCause(path, errno));
    }
    return aside;
}

// Reads and parses the file. A damaged one, or one that is not a regular
// file, is renamed aside (SetAside, an empty store, `damage` the report);
// one that cannot be renamed raises. Failed leaves the errno in *error.
// Call with the lock held.
LoadStatus loadLocked(const QString& path, RegDocument* doc, QString* damage, int* error) {
    QByteArray bytes;
    QString kind;
    switch (readWhole(path, &bytes, error, &kind)) {
        case ReadStatus::Missing:
            *doc = RegDocument();
            return LoadStatus::Ok;
        case ReadStatus::Failed:
            return LoadStatus::Failed;
        case ReadStatus::NotRegular: {
            const QString aside =
                setAside(path, texts::kSettingsFileNotAFileInPlace.arg(path, kind));
            *doc = RegDocument();
            *damage = texts::kSettingsFileNotAFile.arg(path, kind, aside);
            return LoadStatus::SetAside;
        }
        case ReadStatus::Ok:
            break;
    }
    RegParseError parseError;
    if (auto parsed = RegDocument::Parse(bytes, &parseError)) {
        *doc = std::move(*parsed);
        return LoadStatus::Ok;
    }
    const QString aside = setAside(
        path,
        texts::kSettingsFileDamagedInPlace.arg(path).arg(parseError.line).arg(parseError.reason));
    *doc = RegDocument();
    *damage =
        texts::kSettingsFileDamaged.arg(path).arg(parseError.line).arg(parseError.reason, aside);
    return LoadStatus::SetAside;
}

}  // namespace

TRegistry::TRegistry(HKEY root) : TRegistry(root, DefaultFileName()) {}

TRegistry::TRegistry(HKEY, const QString& fileName) : fileName_(fileName) {}

QString TRegistry::DefaultFileName() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = qEnvironmentVariable("HOME", QDir::homePath()) + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/orvids-media-player/registry.reg");
}

QString TRegistry::fullPath(const QString& path) const {
    QString rel = path;
    while (rel.endsWith(u'\\')) {
        rel.chop(1);
    }
    if (rel.startsWith(u'\\')) {
        return kRootName + rel;
    }
    const QString base = current_.value_or(kRootName);
    return rel.isEmpty() ? base : base + u'\\' + rel;
}

std::optional<RegDocument> TRegistry::load(QString* cause) {
    QByteArray bytes;
    int error = 0;
    QString kind;
    switch (readWhole(fileName_, &bytes, &error, &kind)) {
        case ReadStatus::Missing:
            return RegDocument();
        case ReadStatus::Failed:
            *cause = fileCause(fileName_, error);
            return std::nullopt;
        case ReadStatus::NotRegular:
            break;
        case ReadStatus::Ok:
            if (auto parsed = RegDocument::Parse(bytes, nullptr)) {
                return parsed;
            }
            break;
    }
    // Damaged, or not a file: look again under the lock (a writer may have
    // just replaced it) before keeping it aside.
    const WriteLock lock(fileName_);
    if (!lock.locked()) {
        const QString lockCause = fileCause(fileName_ + QStringLiteral(".lock"), lock.error());
        if (!kind.isEmpty()) {
            throw ERegistryException(texts::kSettingsFileNotAFileInPlace.arg(fileName_, kind),
                                     lockCause);
        }
        RegParseError parseError;
        RegDocument::Parse(bytes, &parseError);
        throw ERegistryException(texts::kSettingsFileDamagedInPlace.arg(fileName_)
                                     .arg(parseError.line)
                                     .arg(parseError.reason),
                                 lockCause);
    }
    RegDocument doc;
    QString damage;
    switch (loadLocked(fileName_, &doc, &damage, &error)) {
        case LoadStatus::Failed:
            *cause = fileCause(fileName_, error);
            return std::nullopt;
        case LoadStatus::SetAside:
            throw ERegistryException(damage);
        case LoadStatus::Ok:
            break;
    }
    return doc;
}

bool TRegistry::KeyExists(const QString& path) {
    const QString full = fullPath(path);
    QString cause;
    const auto doc = load(&cause);
    if (!doc) {
        return false;
    }
    return full == kRootName || doc->KeyExists(full);
}

bool TRegistry::OpenKey(const QString& path, bool create) {
    const QString full = fullPath(path);
    if (create) {
        current_ = full;
        return true;
    }
    QString cause;
    const auto doc = load(&cause);
    if (!doc || (full != kRootName && !doc->KeyExists(full))) {
        return false;
    }
    current_ = full;
    return true;
}

void TRegistry::CloseKey() {
    current_.reset();
}

std::optional<RegValue> TRegistry::ReadValue(const QString& name) {
    if (!current_) {
        raise(texts::kFailedToGetData, name);
    }
    QString cause;
    const auto doc = load(&cause);
    if (!doc) {
        raise(texts::kFailedToGetData, name, cause);
    }
    return doc->Value(*current_, name);
}

RegValue TRegistry::require(const QString& name) {
    auto value = ReadValue(name);
    if (!value) {
        raise(texts::kFailedToGetData, name);
    }
    return *value;
}

int32_t TRegistry::ReadInteger(const QString& name) {
    const RegValue v = require(name);
    if (v.type != regfile::REG_DWORD) {
        raise(texts::kInvalidDataType, name);
    }
    if (v.data.size() != 4) {
        raise(texts::kFailedToGetData, name);
    }
    return qFromLittleEndian<int32_t>(v.data.constData());
}

bool TRegistry::ReadBool(const QString& name) {
    return ReadInteger(name) != 0;
}

QString TRegistry::ReadString(const QString& name) {
    const auto v = ReadValue(name);
    if (!v) {
        return {};
    }
    if (v->type != regfile::REG_SZ && v->type != regfile::REG_EXPAND_SZ) {
        raise(texts::kInvalidDataType, name);
    }
    return RegDocument::TextOfData(v->data);
}

void TRegistry::WriteValue(const RegValue& value) {
    write(value, nullptr);
}

bool TRegistry::WriteValueUnlessChanged(const RegValue& value, const RegValue& seen) {
    return write(value, &seen);
}

bool TRegistry::write(const RegValue& value, const RegValue* seen) {
    const QString& name = value.name;
    if (!current_) {
        raise(texts::kFailedToSetData, name);
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20) {  // no line could hold it
            raise(texts::kFailedToSetData, name);
        }
    }
    const QString folder = QFileInfo(fileName_).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        // Something that is not a folder under that name, or the system's reason.
        const int error = QFileInfo::exists(folder) ? ENOTDIR : (errno ? errno : EIO);
        raise(texts::kFailedToSetData, name, fileCause(folder, error));
    }
    const WriteLock lock(fileName_);
    if (!lock.locked()) {
        raise(texts::kFailedToSetData, name,
              fileCause(fileName_ + QStringLiteral(".lock"), lock.error()));
    }
    RegDocument doc;
    QString damage;
    int error = 0;
    switch (loadLocked(fileName_, &doc, &damage, &error)) {
        case LoadStatus::Failed:
            raise(texts::kFailedToSetData, name, fileCause(fileName_, error));
        case LoadStatus::SetAside:
            // The value goes into a fresh store; the damage is only logged,
            // so that the writes after this one are not lost to a box.
            std::fprintf(stderr, "orvids-media-player: %s\n", qPrintable(damage));
            break;
        case LoadStatus::Ok:
            break;
    }
    removeLeftovers(fileName_);
    if (seen) {
        if (const std::optional<RegValue> now = doc.Value(*current_, name);
            now && (now->type != seen->type || now->data != seen->data)) {
            return false;
        }
    }
    doc.SetValue(*current_, value);
    if (const int failed = replaceAtomically(fileName_, doc.Serialize()); failed != 0) {
        raise(texts::kFailedToSetData, name, fileCause(fileName_, failed));
    }
    return true;
}

void TRegistry::WriteInteger(const QString& name, int32_t value) {
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<int32_t>(value, data.data());
    WriteValue({name, regfile::REG_DWORD, data});
}

void TRegistry::WriteBool(const QString& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteString(const QString& name, const QString& text) {
    WriteValue({name, regfile::REG_SZ, RegDocument::Utf16Data(text)});
}
