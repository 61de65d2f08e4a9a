#pragma once
// TRegistry: the registry accessor over the per-user settings file
// $XDG_CONFIG_HOME/orvids-media-player/registry.reg (default ~/.config), a
// registry export text file (regfile.h).
//
// Called on the GUI thread by the options dialog and the main window's
// close; SettingsRegistry (state/globals.h) is the one instance of the
// program. Every operation reads the file afresh; nothing is cached between
// calls. Reading takes no lock: writes replace the file by rename, so a
// reader sees the old file or the new one whole. A write takes the lock file
// beside it (flock, released by the kernel if the process dies), reads the
// file again, applies only its own value and replaces the file atomically
// (temporary file in the same folder, fsync, rename, fsync of the folder),
// so two running players keep each other's values.
//
// Raises ERegistryException: reads "Failed to get data for '%s'" or
// "Invalid data type for '%s'", writes "Failed to set data for '%s'". A file
// that cannot be parsed is renamed aside (registry.reg.corrupt-<UTC time>)
// by the operation that meets it; it is never overwritten. A read or key
// lookup then raises texts::kSettingsFileDamaged naming the file, the line
// and the kept copy; a write writes its value into a fresh file and only
// logs that text on standard error. A damaged file that cannot be renamed
// raises kSettingsFileDamagedInPlace and is written to by no one. A FIFO,
// a device or a socket (or a symlink to one) under the file's name is
// never opened blocking nor read: it is set aside in the same way, reported
// with kSettingsFileNotAFile. The errors of reads and writes carry the file
// and errno's text as their cause.
#include <QString>
#include <cstdint>
#include <optional>

#include "settings/regfile.h"
#include "system/errors.h"

enum class HKEY { CurrentUser };
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;

class TRegistry {
public:
    // The root key is always HKEY_CURRENT_USER, the only one there is; the
    // constructors take it so that callers name it.
    //
    // The store of the current user at DefaultFileName().
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER);
    // A store at another file (tests, tools).
    TRegistry(HKEY root, const QString& fileName);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // $XDG_CONFIG_HOME (when absolute, else $HOME/.config) +
    // "/orvids-media-player/registry.reg", as the environment is now.
    static QString DefaultFileName();

    QString FileName() const { return fileName_; }
    // The open key's full path ("HKEY_CURRENT_USER\..."); empty when none.
    QString CurrentPath() const { return current_.value_or(QString()); }

    // A path starting with "\" is anchored at the root key; any other is
    // relative to the open key (or the root key when none is open).
    //
    // True when the key (or a key below it) is in the store; false too when
    // the store cannot be read. Leaves nothing open.
    bool KeyExists(const QString& path);
    // Makes the key the open key. With create false the key must exist;
    // with create true a missing key is made by the first write into it.
    bool OpenKey(const QString& path, bool create);
    void CloseKey();

    int32_t ReadInteger(const QString& name);
    bool ReadBool(const QString& name);
    // REG_SZ or REG_EXPAND_SZ as stored, up to the first zero character;
    // empty when absent.
    QString ReadString(const QString& name);

    void WriteInteger(const QString& name, int32_t value);
    void WriteBool(const QString& name, bool value);
    // REG_SZ without a terminating zero.
    void WriteString(const QString& name, const QString& text);

    // Any typed value (tests and tools); raises like the writes above.
    void WriteValue(const regfile::RegValue& value);
    // The same unless the open key now holds a value of that name other
    // than seen (type and data; checked under the write's lock): a value
    // someone else wrote since is left as it is. True when written.
    bool WriteValueUnlessChanged(const regfile::RegValue& value, const regfile::RegValue& seen);
    std::optional<regfile::RegValue> ReadValue(const QString& name);

private:
    QString fullPath(const QString& path) const;
    // The store as it is now; nullopt when the file exists but cannot be
    // read (*cause: the file and the system's reason). Raises
    // kSettingsFileDamaged for a file that cannot be parsed and
    // kSettingsFileNotAFile for one that is not a regular file.
    std::optional<regfile::RegDocument> load(QString* cause);
    regfile::RegValue require(const QString& name);
    // Writes value unless seen is given and the store holds another.
    bool write(const regfile::RegValue& value, const regfile::RegValue* seen);

    QString fileName_;
    std::optional<QString> current_;
};
