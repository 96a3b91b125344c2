#ifndef STAGE2D_TESTS_GAME_CLIENTRUN_H
#define STAGE2D_TESTS_GAME_CLIENTRUN_H

// The real client run as a process of its own, on the recording game or
// another, for the client's tests.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Game/RecordingGame.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

using ClientRun = ChildRun;

// The client with the arguments; its writable folder lives under `home` (as
// XDG_DATA_HOME) and its outputs in tmp.
class ClientProcess : public ChildProcess {
public:
    ClientProcess(const TempDir& tmp, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {})
        : ChildProcess(STAGE2D_CLIENT_PROGRAM, args, tmp.path(), withHome(tmp, env))
    {
    }

private:
    static std::vector<std::string> withHome(const TempDir& tmp, std::vector<std::string> env)
    {
        env.push_back("XDG_DATA_HOME=" + tmp.path() + "home");
        return env;
    }
};

inline ClientRun runClient(const TempDir& tmp, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return ClientProcess(tmp, args, env).wait();
}

inline std::string recordingGame()
{
    std::string folder = recordingGameFolder();
    return folder.substr(0, folder.size() - 1);
}

// The record of the recording game, once it holds `line` (empty when it
// does not within the time).
inline std::string waitForRecord(const std::string& path, const std::string& line,
                                 int seconds = static_cast<int>(stage2d_test::kEventDeadline.count()))
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string record = TempDir::read(path);
        if (record.find(line + "\n") != std::string::npos) {
            return record;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

// What the test games in a window record, in record.txt of their writable
// folder (a Lua prelude to their script): a line, and "on stage" once their
// scene has entered the stage. The window shows before the first frame puts
// the scene there, and only from then on does the scene take touches: a
// press before it goes nowhere.
const std::string kRecording = R"(
local function record(line)
  local out = io.open(WRITABLE_PATH .. "record.txt", "a")
  out:write(line, "\n")
  out:close()
end
local function recordOnStage(scene)
  scene:registerScriptHandler(function(event)
    if event == "enter" then record("on stage") end
  end)
end
)";

// The record once the game's scene takes touches (empty if it never does).
inline std::string waitForStage(const std::string& record)
{
    return waitForRecord(record, "on stage");
}

// The record once a touch has begun in the game (empty if none does).
inline std::string waitForTouch(const std::string& record)
{
    std::string text;
    const bool touched = stage2d_test::waitUntil(
        [&] {
            text = TempDir::read(record);
            return text.find("touch 0 ") != std::string::npos;
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(20));
    return touched ? text : std::string();
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// How many lines of the text are the line.
inline long countLines(const std::string& text, const std::string& line)
{
    const std::vector<std::string> all = lines(text);
    return std::count(all.begin(), all.end(), line);
}

#endif
