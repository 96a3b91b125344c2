#ifndef MOBILEGAME_GAME_SDK_SDKAPPDELEGATE_H
#define MOBILEGAME_GAME_SDK_SDKAPPDELEGATE_H

#include "AppDelegate.h"

// The application object of the store-channel build: adds the store's
// script library to the libraries and purges the store bridge first when it
// goes. The program makes exactly one, before its entry runs.
class SdkAppDelegate : public AppDelegate {
public:
    SdkAppDelegate();
    virtual ~SdkAppDelegate();

    // The libraries it registers, in their order: SdkLib.
    static const std::vector<LuaLibrary>& RegisteredLuaLibraries();

protected:
    // The store bridge, purged before the game is told it is destroyed.
    void EndBeforeExitFunction() override;
};

#endif
