#pragma once
// The player's seven settings, described once: name, type, the value when
// the key is missing, when each is read and when written. Every read and
// write of the options dialog and of the main window's close goes through
// Read()/Write() below with one of these entries. GUI thread; raises what
// TRegistry raises.
#include <QString>
#include <QStringView>

#include "settings/registry.h"

namespace settings {

// The settings key under HKEY_CURRENT_USER.
inline constexpr QStringView kKeyPath = u"\\Software\\Orvid's Software\\Orvid's Media Player";

enum class When {
    DialogCreation,           // read while the options dialog is created
    DialogCreationIfRemfile,  // ... and only when "remfile" was just read as true
    EveryDialogCloseAndExit,  // written at each close of the dialog and at shutdown
    ExitOnly,                 // written when the main window closes
    ExitIfRemfileTicked,      // ... and only while Remember Filename is ticked
};

template <class T>
struct Setting {
    QStringView name;
    T whenKeyMissing;
    When read;
    When written;
};

// REG_DWORD, signed: the selected item of the CD display list, -1 for none.
inline constexpr Setting<int> CD{u"CD", 0, When::DialogCreation, When::EveryDialogCloseAndExit};
// REG_DWORD 0 or 1 (any non-zero reads as true).
inline constexpr Setting<bool> autostart{u"autostart", false, When::DialogCreation,
                                         When::EveryDialogCloseAndExit};
inline constexpr Setting<bool> loop{u"loop", false, When::DialogCreation,
                                    When::EveryDialogCloseAndExit};
inline constexpr Setting<bool> tray{u"tray", false, When::DialogCreation,
                                    When::EveryDialogCloseAndExit};
inline constexpr Setting<bool> remfile{u"remfile", false, When::DialogCreation,
                                       When::EveryDialogCloseAndExit};
inline constexpr Setting<bool> filelist{u"filelist", false, When::DialogCreation, When::ExitOnly};
// REG_SZ without a terminating zero; absent reads as empty.
inline constexpr Setting<QStringView> filename{u"filename", u"", When::DialogCreationIfRemfile,
                                               When::ExitIfRemfileTicked};

inline int Read(TRegistry& reg, const Setting<int>& s) {
    return reg.ReadInteger(s.name.toString());
}
inline bool Read(TRegistry& reg, const Setting<bool>& s) {
    return reg.ReadBool(s.name.toString());
}
inline QString Read(TRegistry& reg, const Setting<QStringView>& s) {
    return reg.ReadString(s.name.toString());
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
