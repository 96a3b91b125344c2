#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTSETTINGS_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTSETTINGS_H

// The client's settings (MGSettings), read in order: ClientSettings.plist
// of the game folder, the command line's, the writable folder's file (its
// place is named by the bundle's identifier), and the command line's again,
// each replacing the keys it names. The values the client itself uses are
// checked: a bad one on the command line stops the client, one a file gives
// is left out with a line.

#include <string>

class AppDelegate;
struct ClientOptions;

// What the settings give the client's own run.
struct ClientRunSettings {
    // seconds of the main thread's processor time
    double stopGraceSeconds = 0;
    double exitFunctionSeconds = 0;
};

// Reads them, and hands the application object its ids and script memory
// limit; false with the reason in *error when a value the client uses
// cannot be used.
bool LoadClientSettings(const ClientOptions& options, ClientRunSettings* run, std::string* error);

// A script memory limit leaves room for the script libraries, or the game
// could not start its scripts at all. One a settings file gave is left out
// as a value it cannot use is, with a line, and there is no limit.
bool CheckScriptMemoryLimit(const AppDelegate& application, std::string* error);

#endif
