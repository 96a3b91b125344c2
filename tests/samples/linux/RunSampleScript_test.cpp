// The run command, tools/run-sample.sh, as a user calls it from a folder of
// their own: which game it runs, where the screenshot goes and what it says.
// Its build steps are stood in for by a `cmake` that only notes its
// arguments (in cmake.log) and a build folder holding the client and the
// sample's server already built.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

namespace {

const char* const kGame = "Application = {}\n"
                          "function Application.applicationDidFinishLaunching()\n"
                          "  CCLuaLog('mygame: launched')\n"
                          "  CCDirector:sharedDirector():runWithScene(CCScene:create())\n"
                          "end\n"
                          "function Application.applicationWillDestroyed() end\n";

class RunSampleScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string cmake =
            m_tmp.write("bin/cmake", "#!/bin/sh\necho \"$*\" >> '" + m_tmp.path() + "cmake.log'\nexit 0\n");
        ASSERT_EQ(chmod(cmake.c_str(), 0755), 0);
        m_tmp.mkdir("build/Game");
        m_tmp.mkdir("build/samples");
        ASSERT_EQ(symlink(STAGE2D_CLIENT_PROGRAM, (m_tmp.path() + "build/Game/client").c_str()), 0);
        ASSERT_EQ(symlink(STAGE2D_SAMPLE_SERVER_PROGRAM, (m_tmp.path() + "build/samples/sample_server").c_str()), 0);
        m_work = m_tmp.mkdir("work") + "/";
        m_tmp.write("work/mygame/Application.lua", kGame);
        m_tmp.mkdir("work/shots");
    }

    // The script run from the folder work/ with the arguments (and the
    // environment's changes).
    ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> all = { "-C", m_work, "bash", STAGE2D_RUN_SAMPLE_SCRIPT };
        all.insert(all.end(), args.begin(), args.end());
        const char* path = getenv("PATH");
        std::vector<std::string> changes = { "BUILD_DIR=" + m_tmp.path() + "build",
                                             "PATH=" + m_tmp.path() + "bin:" + (path ? path : "/usr/bin:/bin"),
                                             "XDG_DATA_HOME=" + m_tmp.path() + "home", "STAGE2D_SAMPLE_SERVER=" };
        changes.insert(changes.end(), env.begin(), env.end());
        return ChildProcess("/usr/bin/env", all, m_tmp.path(), changes).wait();
    }

    // The calls of cmake since the last time asked: configurations and builds.
    void cmakeCalls(int* configured, int* built)
    {
        const std::string log = TempDir::read(m_tmp.path() + "cmake.log");
        std::istringstream lines(log.substr(m_cmakeSeen));
        m_cmakeSeen = log.size();
        *configured = *built = 0;
        for (std::string line; std::getline(lines, line);) {
            *configured += line.compare(0, 6, "-S . -") == 0;
            *built += line.compare(0, 8, "--build ") == 0;
        }
    }

    TempDir m_tmp;
    std::string m_work;
    size_t m_cmakeSeen = 0;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A fenced block of a markdown file: its language, the file it is
// (`file=NAME` after the language) and its text.
struct Block {
    std::string lang;
    std::string file;
    std::string code;
};

std::vector<Block> fencedBlocks(const std::string& markdown)
{
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "```") == 0) {
            if (inside) {
                inside = false;
                continue;
            }
            inside = true;
            Block b;
            std::istringstream info(line.substr(3));
            info >> b.lang;
            std::string word;
            while (info >> word) {
                if (word.compare(0, 5, "file=") == 0) {
                    b.file = word.substr(5);
                }
            }
            blocks.push_back(b);
        } else if (inside) {
            blocks.back().code += line + "\n";
        }
    }
    EXPECT_FALSE(inside) << "a block of the guide is not closed";
    return blocks;
}

} // namespace

// A game folder and a screenshot named relative to the caller's folder are
// found there, and the line saying where the picture went gives its whole
// path; the sample's server is started only for the sample.
TEST_F(RunSampleScript, RunsTheGivenGameAndWritesTheScreenshotWhereTheCallerIs)
{
    const struct {
        std::vector<std::string> args;
        std::string game;  // a line the game logs
        std::string shot;  // below work/
        bool server;
    } cases[] = {
        { { "mygame", "--frames", "3", "--screenshot", "shots/last.png" }, "mygame: launched", "shots/last.png", false },
        { { "--frames=2", "--screenshot=shots/sample.png" }, "sample: ", "shots/sample.png", true },
        { { "--frames", "2" }, "sample: ", "screenshot.png", true },
    };
    for (const auto& c : cases) {
        ChildRun r = run(c.args);
        const std::string shot = m_work + c.shot;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(TempDir::exists(shot)) << shot;
        EXPECT_TRUE(contains(r.out + r.err, c.game)) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "client: wrote " + shot + " after ")) << r.err;
        EXPECT_EQ(contains(r.out, "the sample's game server listens on"), c.server) << r.out;
    }
}

TEST_F(RunSampleScript, AMissingGameFolderIsNamedAsTheCallerSeesIt)
{
    ChildRun r = run({ "nogame", "--frames", "1" });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the game folder '" + m_work + "nogame' does not exist")) << r.err;
    EXPECT_FALSE(contains(r.err, "samples")) << r.err;

    ChildRun extra = run({ "mygame", "other", "--frames", "1" });
    EXPECT_EQ(extra.status, 2);
    EXPECT_TRUE(contains(extra.err, "'other' is one argument too many")) << extra.err;
}

// The guide to writing a game: its commands, run from a folder holding the
// game its files make, do what it says of them.
TEST_F(RunSampleScript, TheGuidesCommandsRunItsGame)
{
    std::vector<Block> blocks = fencedBlocks(TempDir::read(STAGE2D_GUIDE));
    std::vector<std::string> commands;
    for (const Block& b : blocks) {
        if (!b.file.empty()) {
            m_tmp.write("work/mygame/" + b.file, b.code);
        } else if (b.lang == "sh") {
            std::istringstream lines(b.code);
            std::string line;
            while (std::getline(lines, line)) {
                if (!line.empty()) {
                    commands.push_back(line);
                }
            }
        }
    }
    ASSERT_FALSE(commands.empty()) << "the guide shows how to run its game";
    for (const std::string& command : commands) {
        const std::string prefix = "bash tools/run-sample.sh ";
        ASSERT_EQ(command.compare(0, prefix.size(), prefix), 0) << "a command of the guide: " << command;
        std::vector<std::string> args;
        std::istringstream words(command.substr(prefix.size()));
        std::string word;
        while (words >> word) {
            args.push_back(word);
        }
        ChildRun r = run(args);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "mygame: started")) << command << "\n" << r.out;
        EXPECT_FALSE(contains(r.out + r.err, "LUA ERROR")) << command << "\n" << r.err;
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--screenshot") {
                EXPECT_TRUE(TempDir::exists(m_work + args[i + 1])) << command;
            }
        }
    }
}

// The script never waits for ever: a server that does not end on SIGTERM
// is killed a few seconds later, and the run ends as it would have.
TEST_F(RunSampleScript, AServerThatIgnoresSigtermIsKilled)
{
    const std::string server = m_tmp.path() + "build/samples/sample_server";
    ASSERT_EQ(unlink(server.c_str()), 0);
    m_tmp.write("build/samples/sample_server", "#!/bin/sh\n"
                                               "trap '' TERM\n"
                                               "echo 'sample_server: listening on 127.0.0.1:9'\n"
                                               "exec sleep 600\n");
    ASSERT_EQ(chmod(server.c_str(), 0755), 0);
    ChildRun r = run({ "--frames", "2" });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "did not end on SIGTERM; killed")) << r.err;
}

// The build folder is configured when it is new or was configured with other
// settings, and otherwise only built: configuring takes seconds, ten times
// the run of a small game.
TEST_F(RunSampleScript, ConfiguresOnlyANewOrDifferentlyConfiguredBuild)
{
    const std::vector<std::string> werrorOff = { "STAGE2D_WERROR=OFF" };
    int configured = 0;
    int built = 0;
    ChildRun first = run({ "mygame", "--frames", "1" }, werrorOff);
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    cmakeCalls(&configured, &built);
    EXPECT_EQ(configured, 1) << "a new build folder";
    EXPECT_EQ(built, 1);

    const std::string script = STAGE2D_RUN_SAMPLE_SCRIPT;
    char* source = realpath(script.substr(0, script.rfind("/tools/")).c_str(), nullptr);
    ASSERT_NE(source, nullptr);
    const std::string cache = std::string("CMAKE_HOME_DIRECTORY:INTERNAL=") + source + "\n"
                              "CMAKE_GENERATOR:INTERNAL=Ninja\n"
                              "CMAKE_BUILD_TYPE:STRING=Release\n"
                              "STAGE2D_BUILD_TESTS:BOOL=OFF\n"
                              "STAGE2D_BUILD_BENCH:BOOL=ON\n";
    free(source);
    m_tmp.write("build/build.ninja", "");
    m_tmp.write("build/CMakeCache.txt", cache + "STAGE2D_WERROR:BOOL=OFF\n");
    for (int i = 0; i < 2; ++i) {
        ChildRun again = run({ "mygame", "--frames", "1" }, werrorOff);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_TRUE(contains(again.out, "mygame: launched")) << again.out;
        cmakeCalls(&configured, &built);
        EXPECT_EQ(configured, 0) << "a build folder configured as asked";
        EXPECT_EQ(built, 1);
    }

    // other settings, or a folder whose configuration did not finish
    const struct {
        std::string cache;
        bool ninja;
        std::vector<std::string> env;
    } changed[] = {
        { cache + "STAGE2D_WERROR:BOOL=OFF\n", true, { "STAGE2D_WERROR=ON" } },
        { cache + "STAGE2D_WERROR:BOOL=ON\n", true, werrorOff },
        { "CMAKE_BUILD_TYPE:STRING=Debug\n" + cache + "STAGE2D_WERROR:BOOL=OFF\n", true, werrorOff },
        { cache + "STAGE2D_WERROR:BOOL=OFF\n", false, werrorOff },
    };
    for (const auto& c : changed) {
        m_tmp.write("build/CMakeCache.txt", c.cache);
        if (!c.ninja) {
            unlink((m_tmp.path() + "build/build.ninja").c_str());
        }
        ChildRun r = run({ "mygame", "--frames", "1" }, c.env);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        cmakeCalls(&configured, &built);
        EXPECT_EQ(configured, 1) << c.cache;
        EXPECT_EQ(built, 1);
    }
}
