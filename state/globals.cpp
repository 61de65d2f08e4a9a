/*
 * Defines the shared variables and a reset that repeats their initial values by hand, so a new
 * variable needs a line in both places.
 */
#include "globals.h"

Tmainform* mainform = nullptr;
Tfilelist* filelist = nullptr;
TOptionsdlg* Optionsdlg = nullptr;
Tdispfrm* dispfrm = nullptr;
TAboutfrm* Aboutfrm = nullptr;
TSplashForm* SplashForm = nullptr;

bool CDMode = false;
bool DisplayReady = false;
QString CurrentFileName;
uint8_t CDTrack = 0;
uint8_t CDMinute = 0;
uint8_t CDSecond = 0;

bool LenzorPresent = false;
bool PictorPresent = false;
bool WebplugPresent = false;
bool PimbrelPresent = false;
QString PluginPath;
QString PluginEntry;

TRegistry* SettingsRegistry = nullptr;

void ResetSharedState() {
    // Pointers are only dropped here, not deleted: the objects behind them still need their owner
    // to free them.
    mainform = nullptr;
    filelist = nullptr;
    Optionsdlg = nullptr;
    dispfrm = nullptr;
    Aboutfrm = nullptr;
    SplashForm = nullptr;
    CDMode = false;
    DisplayReady = false;
    CurrentFileName.clear();
    CDTrack = CDMinute = CDSecond = 0;
    LenzorPresent = PictorPresent = WebplugPresent = PimbrelPresent = false;
    PluginPath.clear();
    PluginEntry.clear();
    SettingsRegistry = nullptr;
}
