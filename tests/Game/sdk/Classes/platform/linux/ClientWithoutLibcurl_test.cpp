// The client on a system whose libcurl cannot be opened (what the loader
// finds under its name is no library): the game's downloads fail, their
// listeners hearing why, and the game goes on to its end.

#include <gtest/gtest.h>

#include <string>

#include "Game/ClientRun.h"
#include "support/TempDir.h"

namespace {

// Each record call opens the file in append mode and closes it again, so the lines add up in
// order. The function scheduled with interval 0 captures the local downloader, which keeps it
// reachable after launching ends.
const char kDownloadingGame[] = R"(
local function record(line)
  local out = io.open(WRITABLE_PATH .. "record.txt", "a")
  out:write(line, "\n")
  out:close()
end
Application = {}
function Application.applicationDidFinishLaunching()
  CCDirector:sharedDirector():runWithScene(CCScene:create())
  local downloader = MGWebFileDownloader()
  downloader:SetWebRoot("http://127.0.0.1:9/")
  downloader:SetLocalRoot(WRITABLE_PATH .. "downloads/")
  record("added " .. tostring(downloader:AddFile("a.txt", "", MGWebFileLoadScriptListener:Create(
    function(path, result, err) record(path .. " " .. result .. ": " .. tostring(err)) end, true))))
  CCDirector:sharedDirector():getScheduler():scheduleScriptFunc(function()
    if downloader then
      record("pending " .. downloader:GetFileNum())
    end
  end, 0, false)
end
function Application.applicationDidEnterBackground() end
function Application.applicationWillEnterForeground() end
function Application.applicationWillDestroyed() record("destroyed") end
)";

} // namespace

TEST(ClientWithoutLibcurl, TheFirstDownloaderFailsItsFileWithTheReasonAndTheGameGoesOn)
{
    // The configuration, the fake library and the record all live below this directory, so it must
    // outlast the run and the reads after it.
    TempDir tmp;
    tmp.write("game/Application.lua", kDownloadingGame);
    tmp.write("lib/libcurl.so.4", "no library");
    const char* path = getenv("LD_LIBRARY_PATH");
    // The temporary lib directory comes first, so its libcurl.so.4 is found ahead of the system's.
    // A path already set follows after a colon, /a giving <tmp>lib:/a; an unset or empty one adds
    // no colon, since the loader takes an empty entry as the current directory.
    const ClientRun run = runClient(
        tmp, { "--frames", "10", tmp.path() + "game" },
        { "LD_LIBRARY_PATH=" + tmp.path() + "lib" + (path && *path ? std::string(":") + path : std::string()) });
    EXPECT_EQ(0, run.status) << run.out << run.err;
    const std::string record = TempDir::read(tmp.path() + "home/stage2d/record.txt");
    // AddFile still accepts the file: the failure comes through the listener, not the return
    // value.
    EXPECT_NE(std::string::npos, record.find("added true\n")) << record;
    EXPECT_NE(std::string::npos, record.find("a.txt fail: libcurl is not available\n")) << record;
    // One such line is enough: on some frame the failed file no longer counted.
    EXPECT_NE(std::string::npos, record.find("pending 0\n")) << record;
    EXPECT_NE(std::string::npos, record.find("destroyed\n")) << record;
    // Both streams are joined, so the checks don't depend on which one a message went to.
    const std::string said = run.out + run.err;
    EXPECT_NE(std::string::npos, said.find("libcurl.so.4 cannot be opened")) << said;
    EXPECT_NE(std::string::npos, said.find("a.txt failed: no transfer can start")) << said;
}
