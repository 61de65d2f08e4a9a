#pragma once
// Every window class of the program, for handlers that reach other windows.
#include "app/Splash.h"
#include "app/about.h"
#include "app/globals.h"
#include "browser/flist.h"
#include "player/disp.h"
#include "player/main.h"
#include "settings/options.h"
