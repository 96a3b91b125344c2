#ifndef MOBILEGAME_GAME_SDK_LINUX_APPLAUNCHOPTIONS_H
#define MOBILEGAME_GAME_SDK_LINUX_APPLAUNCHOPTIONS_H

#include "MGSystem.h"

// What the application was launched with: here, at most the local
// notification the player opened it from.
struct AppLaunchOptions {
    bool hasLocalNotification = false;
    MGLocalNotification localNotification;
};

#endif
