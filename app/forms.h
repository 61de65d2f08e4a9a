#pragma once
// Every window class of the program, for the start-up, which makes them all.
#include "app/splash.h"
#include "browser/filelistwindow.h"
#include "player/about.h"
#include "player/mainwindow.h"
#include "player/videowindow.h"
#include "settings/options.h"
#include "state/globals.h"
