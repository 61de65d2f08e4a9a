#pragma once
// The player's seven settings under one key, each named once with its
// type. The options dialog's creation reads them and its every close writes
// the first five; the main window's close writes "filelist" and, while
// Remember Filename is ticked, "filename"; both closes write through what
// the player knows of the store (Known, below). Every read and write goes
// through Read()/Write() below with one of these entries. GUI thread;
// raises what TRegistry raises.
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtEndian>
#include <map>
#include <type_traits>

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
// What this player knows the store to hold, setting by setting: what it
// read there, then what it wrote. A close writes through it: a value this
// player changed since (or never saw stored) is written over what the store
// holds now; one it did not change is written unless someone else has
// written another since. So two players on one store keep each other's
// changes, and one alone writes what it always wrote.
class Known {
public:
    template <class T, class V>
    void Saw(const Setting<T>& s, const V& value, const regfile::RegValue& stored) {
        values_[key(s)] = {QVariant::fromValue(value), stored};
    }
    template <class T, class V>
    void Write(TRegistry& reg, const Setting<T>& s, const V& value);

private:
    template <class T>
    static QString key(const Setting<T>& s) {
        return s.name.toString().toCaseFolded();  // names compare without case
    }
    struct Seen {
        QVariant value;            // as the player reads it
        regfile::RegValue stored;  // as the store had it
    };
    std::map<QString, Seen> values_;
};

// The value, or its fallback when the open key has no value of that name;
// missing then names the value (the first one missing is kept). A value
// read is noted in known.
template <class T>
inline auto ReadOrFallback(TRegistry& reg, const Setting<T>& s, QString& missing,
                           Known* known = nullptr) {
    const std::optional<regfile::RegValue> stored = reg.ReadValue(s.name.toString());
    if (!stored) {
        if (missing.isEmpty()) {
            missing = s.name.toString();
        }
        using Value = decltype(Read(reg, s));
        if constexpr (std::is_same_v<Value, QString>) {
            return s.fallback.toString();
        } else {
            return Value(s.fallback);
        }
    }
    auto value = Read(reg, s);
    if (known) {
        known->Saw(s, value, *stored);
    }
    return value;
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

// The same as stored data.
inline regfile::RegValue Stored(const Setting<int>& s, int value) {
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<int32_t>(value, data.data());
    return {s.name.toString(), regfile::REG_DWORD, data};
}
inline regfile::RegValue Stored(const Setting<bool>& s, bool value) {
    return Stored(Setting<int>{s.name}, value ? 1 : 0);
}
inline regfile::RegValue Stored(const Setting<QStringView>& s, const QString& value) {
    return {s.name.toString(), regfile::REG_SZ, regfile::RegDocument::Utf16Data(value)};
}

template <class T, class V>
void Known::Write(TRegistry& reg, const Setting<T>& s, const V& value) {
    const QVariant now = QVariant::fromValue(value);
    const regfile::RegValue data = Stored(s, value);
    const auto seen = values_.find(key(s));
    if (seen == values_.end() || seen->second.value != now) {
        settings::Write(reg, s, value);
    } else if (!reg.WriteValueUnlessChanged(data, seen->second.stored)) {
        return;  // another player's value: this one did not change it
    }
    values_[key(s)] = {now, data};
}

}  // namespace settings
