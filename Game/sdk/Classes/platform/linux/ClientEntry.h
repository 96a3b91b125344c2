#ifndef MOBILEGAME_GAME_SDK_LINUX_CLIENTENTRY_H
#define MOBILEGAME_GAME_SDK_LINUX_CLIENTENTRY_H

#include <string>
#include <vector>

class AppDelegate;

// The client's command line.
struct ClientOptions {
    std::string gameFolder;
    // 0: no limit
    unsigned int frames = 0;
    std::string screenshot;
    bool window = false;
    std::string openURL;
    // "KEY=VALUE" each
    std::vector<std::string> settings;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Strict: an unknown option, a value that is not what its option takes, a
// missing or second game folder are errors, with the reason in *error.
// --help and --version end the parsing where they stand.
bool ParseClientOptions(int argc, const char* const* argv, ClientOptions* pOptions, std::string* error);
std::string ClientUsage();

// The program: options, the game folder and the settings, the launch, the
// event loop, and the ordered teardown, which destroys *ppApplication (the
// program's one application object) and clears the pointer. Returns the
// exit status: 0, 1 when the game cannot start, its launch fails before a
// scene runs or the screenshot cannot be written, 2 for a bad command line.
int ClientMain(int argc, const char* const* argv, AppDelegate** ppApplication);

#endif
