#pragma once
// The program's shared state: one global reference per window and the
// flags and values that several windows read and write. Set by the start-up
// and the handlers; GUI thread only.
#include <QString>
#include <cstdint>

class Tmainform;
class Tfilelist;
class TOptionsdlg;
class Tdispfrm;
class TAboutfrm;
class TSplashForm;
class TRegistry;

extern Tmainform* mainform;
extern Tfilelist* filelist;
extern TOptionsdlg* Optionsdlg;
extern Tdispfrm* dispfrm;
extern TAboutfrm* Aboutfrm;
extern TSplashForm* SplashForm;

extern bool CDMode;
extern bool DisplayReady;
extern QString CurrentFileName;
extern uint8_t CDTrack;
extern uint8_t CDMinute;
extern uint8_t CDSecond;

extern bool LenzorPresent;
extern bool PictorPresent;
extern bool WebplugPresent;
extern bool PimbrelPresent;
extern QString PluginPath;
extern QString PluginEntry;

extern TRegistry* SettingsRegistry;

// Puts every value above back to its state at program start (for tests).
void ResetSharedState();
