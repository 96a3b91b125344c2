#ifndef STAGE2D_TESTS_GAME_CLIENTWINDOWGAME_H
#define STAGE2D_TESTS_GAME_CLIENTWINDOWGAME_H

// What the client's window tests share with the games they write: a record
// of what the game saw, and waits on it.

#include <chrono>
#include <string>

#include "Game/ClientRun.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

// What the test games record, in record.txt of their writable folder: a
// line, and "on stage" each time their scene has entered the stage. The
// window shows before the first frame puts the scene there, and only from
// then on does the scene take touches: a press before it goes nowhere.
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

#endif
