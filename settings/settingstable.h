#pragma once
// The player's seven settings under one key, each named once with its
// type. The options dialog's creation reads them and its every close writes
// the first five; the main window's close writes "filelist" and, while
// Remember Filename is ticked, "filename". Every read and write goes
// through Read()/Write() below with one of these entries. GUI thread;
// raises what TRegistry raises.
#include <QString>
#include <QStringView>

#include "settings/registry.h"

namespace settings {

// The settings key under HKEY_CURRENT_USER.
inline constexpr QStringView kKeyPath = u"\\Software\\Orvid's Software\\Orvid's Media Player";

// A value missing from an existing key reads as its fallback.
template <class T>
struct Setting {
    QStringView name;
    T fallback{};
};

// REG_DWORD, signed: the selected item of the CD display list, -1 for none.
// With no settings key at all, or no value in it, the list shows its first item.
inline constexpr Setting<int> CD{u"CD", 0};
inline constexpr int kCDWhenKeyMissing = CD.fallback;
// REG_DWORD 0 or 1 (any non-zero reads as true).
inline constexpr Setting<bool> autostart{u"autostart"};
inline constexpr Setting<bool> loop{u"loop"};
inline constexpr Setting<bool> tray{u"tray"};
inline constexpr Setting<bool> remfile{u"remfile"};
// Whether the file list window is shown; written only by the main window's close.
inline constexpr Setting<bool> filelist{u"filelist"};
// REG_SZ without a terminating zero; absent reads as empty (no error). Read
// only when "remfile" was just read as true.
inline constexpr Setting<QStringView> filename{u"filename"};

inline int Read(TRegistry& reg, const Setting<int>& s) {
    return reg.ReadInteger(s.name.toString());
}
inline bool Read(TRegistry& reg, const Setting<bool>& s) {
    return reg.ReadBool(s.name.toString());
}
inline QString Read(TRegistry& reg, const Setting<QStringView>& s) {
    return reg.ReadString(s.name.toString());
}
// The value, or its fallback when the open key has no value of that name;
// missing then names the value (the first one missing is kept).
template <class T>
inline auto ReadOrFallback(TRegistry& reg, const Setting<T>& s, QString& missing) {
    if (!reg.ReadValue(s.name.toString())) {
        if (missing.isEmpty()) {
            missing = s.name.toString();
        }
        return decltype(Read(reg, s))(s.fallback);
    }
    return Read(reg, s);
}

inline void Write(TRegistry& reg, const Setting<int>& s, int value) {
    reg.WriteInteger(s.name.toString(), value);
}
inline void Write(TRegistry& reg, const Setting<bool>& s, bool value) {
    reg.WriteBool(s.name.toString(), value);
}
inline void Write(TRegistry& reg, const Setting<QStringView>& s, const QString& value) {
    reg.WriteString(s.name.toString(), value);
}

}  // namespace settings
