#ifndef STAGE2D_TESTS_GAME_RECORDINGGAME_H
#define STAGE2D_TESTS_GAME_RECORDINGGAME_H

#include <string>
#include <vector>

// The recording game of the fixtures (Game/fixtures/recording).
inline std::string recordingGameFolder()
{
    return std::string(STAGE2D_CLIENT_FIXTURES) + "/recording/";
}

// What it records while the client starts it, up to its launch: the debug
// global, the three path globals, the search paths with the download folder
// first, the script search path, and what it reads through the shell's
// libraries (the application id and analytics channel the store channel set
// before the start). Both folders end in "/".
inline std::vector<std::string> recordingGameStartUp(const std::string& game, const std::string& writable)
{
    const std::string download = writable + "Download/";
    return {
        "start STAGE2D_DEBUG=1",
        "RESOURCE_PATH " + game,
        "DOWNLOAD_PATH " + download,
        "WRITABLE_PATH " + writable,
        "searchpath 1 " + download,
        "searchpath 2 ",
        "package.path " + download + "/?.lua;" + game + "/?.lua",
        "shell pp P10365 ios 88",
        "launch",
    };
}

#endif
