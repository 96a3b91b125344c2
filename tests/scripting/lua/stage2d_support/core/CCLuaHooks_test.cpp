#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CCLuaHooks.h"
#include "CCLuaThreadFields.h"
#include "platform/CCStopRequest.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

// Far past any machine that still works: a script the cut does not reach
// gives up its loop then, and the case fails.
const auto kNeverCut = std::chrono::seconds(60);

// Where the cut comes from: the stop's grace of processor time used up
// while the script loops, a second stop from another thread or from a
// signal the main thread handles, or the end of the exit functions' room.
enum class CutBy { TheGrace, ASecondStopFromAnotherThread, ASecondStopFromASignal, TheRoomsEnd };

// Asks for the stop once the script says it loops (`looping()`), and for
// the cut as the case has it. The script's loop ends by the cut, or by
// `gaveUp()` turning true when the cut did not end it long after.
class CutWhileLooping {
public:
    CutWhileLooping(lua_State* L, CutBy by)
        : m_by(by)
        , m_main(pthread_self())
    {
        s_by = by;
        s_looping = false;
        s_gaveUp = false;
        lua_register(L, "looping", &CutWhileLooping::looping);
        lua_register(L, "gaveUp", &CutWhileLooping::gaveUp);
        ccInstallStopHandling(by == CutBy::TheGrace ? 0.05 : 3600);
        struct sigaction action = {};
        action.sa_handler = [](int) { ccRequestStopNow(); };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &m_before);
        if (by == CutBy::TheRoomsEnd) {
            ccRequestStop();
            ccBeginStopShutdown(3600);
        }
        m_helper = std::thread([this] { run(); });
    }
    ~CutWhileLooping()
    {
        ended();
        m_helper.join();
        sigaction(SIGUSR2, &m_before, nullptr);
        ccClearStopRequest();
        ccInstallStopHandling(5);
    }
    CutWhileLooping(const CutWhileLooping&) = delete;
    CutWhileLooping& operator=(const CutWhileLooping&) = delete;

    // The script call is over.
    void ended()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    bool gaveUpOnTheCut() const { return s_gaveUp; }

private:
    // on the main thread, as the script begins its loop
    static int looping(lua_State*)
    {
        if (!s_looping.exchange(true)) {
            if (s_by == CutBy::TheGrace) {
                ccRequestStop();
            } else if (s_by == CutBy::TheRoomsEnd) {
                ccBeginStopShutdown(0.05);
            }
        }
        return 0;
    }
    static int gaveUp(lua_State* L)
    {
        lua_pushboolean(L, s_gaveUp.load());
        return 1;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + kNeverCut;
        while (!s_looping && !m_ended && std::chrono::steady_clock::now() < deadline) {
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        if (s_looping) {
            if (m_by == CutBy::ASecondStopFromAnotherThread) {
                ccRequestStop();
                ccRequestStopNow();
            } else if (m_by == CutBy::ASecondStopFromASignal) {
                pthread_kill(m_main, SIGUSR2);
            }
        }
        if (!m_changed.wait_until(lock, deadline, [this] { return m_ended; })) {
            s_gaveUp = true;
        }
    }

    static std::atomic<CutBy> s_by;
    static std::atomic<bool> s_looping;
    static std::atomic<bool> s_gaveUp;
    CutBy m_by;
    pthread_t m_main;
    struct sigaction m_before;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::thread m_helper;
};

std::atomic<CutBy> CutWhileLooping::s_by {CutBy::TheGrace};
std::atomic<bool> CutWhileLooping::s_looping {false};
std::atomic<bool> CutWhileLooping::s_gaveUp {false};

std::vector<std::string> errorLines(const stage2d::test::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const std::string& line : log.all()) {
        if (line.find("[LUA ERROR]") != std::string::npos) {
            errors.push_back(line);
        }
    }
    return errors;
}

// A script thread that loops where the cut must reach it. `setup` runs
// before (no stop), `script` is the frame's call the cut comes in, and
// `cleanup` runs once the stop is gone.
struct LoopCase {
    const char* name;
    const char* setup;
    const char* script;
    const char* cleanup;
};

const LoopCase kLoopCases[] = {
    {"TheMainThread", "", "looping() while not gaveUp() do end", ""},
    {"ALoopCatchingEveryError", "",
     "looping() while not gaveUp() do pcall(function() local t = {} for i = 1, 100 do t[i] = i end end) end", ""},
    {"ACoroutineWithItsOwnCountHook", "",
     "local co = coroutine.create(function() debug.sethook(function() end, '', 1000) looping() while not gaveUp() do "
     "end end) coroutine.resume(co)",
     ""},
    {"ACoroutineThatClearedItsHook", "",
     "local co = coroutine.create(function() debug.sethook() looping() while not gaveUp() do end end) "
     "coroutine.resume(co)",
     ""},
    {"ACoroutineWhoseHookWasClearedFromOutside", "",
     "local co = coroutine.create(function() looping() while not gaveUp() do end end) debug.sethook(co) "
     "coroutine.resume(co)",
     ""},
    {"AWrappedCoroutineWithItsOwnLineHook", "",
     "coroutine.wrap(function() debug.sethook(function() end, 'l') looping() while not gaveUp() do end end)()", ""},
    {"ALoopingGc", "",
     "local p = newproxy(true) getmetatable(p).__gc = function() looping() while not gaveUp() do end end p = nil "
     "collectgarbage()",
     ""},
    {"ALoopingGcInACoroutine", "",
     "coroutine.wrap(function() local p = newproxy(true) getmetatable(p).__gc = function() looping() while not "
     "gaveUp() do end end p = nil collectgarbage() end)()",
     ""},
    {"AScriptHookThatLoops", "",
     "debug.sethook(function() debug.sethook() looping() while not gaveUp() do end end, '', 1) local x = 1", ""},
    {"AScriptHookThatLoopsInACoroutine", "",
     "coroutine.wrap(function() debug.sethook(function() debug.sethook() looping() while not gaveUp() do end end, "
     "'', 1) local x = 1 end)()",
     ""},
    {"AnXpcallHandlerThatLoops", "",
     "xpcall(function() error('first') end, function(m) looping() while not gaveUp() do end return m end)", ""},
    {"AnXpcallHandlerThatLoopsOnTheStopsError", "",
     "xpcall(function() looping() while not gaveUp() do end end, function(m) while not gaveUp() do end return m end)",
     ""},
    {"AMessageHandlerThatLoops", "__G__TRACKBACK__ = function(m) looping() while not gaveUp() do end end",
     "error('first')", "__G__TRACKBACK__ = nil"},
    {"AMessageHandlerThatLoopsOnTheStopsError", "__G__TRACKBACK__ = function(m) while not gaveUp() do end end",
     "looping() while not gaveUp() do end", "__G__TRACKBACK__ = nil"},
};

struct LoopCaseParam {
    const LoopCase* loop;
    CutBy by;
};

class CutReachesTest : public LuaEngineTest, public ::testing::WithParamInterface<LoopCaseParam> {};

// The cut reaches the thread that runs, whichever it is, and the frame's
// call ends, nothing reported (the program says where it cut), the place
// noted; the state goes on once the stop is gone.
TEST_P(CutReachesTest, TheLoopingThread)
{
    const LoopCase& loop = *GetParam().loop;
    ASSERT_EQ(engine->executeString(loop.setup), 0);
    stage2d::test::LogCapture log;
    std::string where;
    {
        CutWhileLooping cut(L, GetParam().by);
        engine->executeString(loop.script);
        cut.ended();
        EXPECT_FALSE(cut.gaveUpOnTheCut()) << "the cut never ended the loop";
        where = ccStopCutWhat();
    }
    EXPECT_TRUE(errorLines(log).empty()) << log.joined();
    EXPECT_NE(where.find("[string \""), std::string::npos) << where;
    ASSERT_EQ(engine->executeString(loop.cleanup), 0);
    EXPECT_EQ(engine->executeString("local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"), 100);
    EXPECT_EQ(lua_gethook(L), nullptr) << "no hook once the stop is gone";
}

std::vector<LoopCaseParam> loopCaseParams()
{
    std::vector<LoopCaseParam> params;
    for (const LoopCase& loop : kLoopCases) {
        for (CutBy by : {CutBy::TheGrace, CutBy::ASecondStopFromAnotherThread, CutBy::ASecondStopFromASignal,
                         CutBy::TheRoomsEnd}) {
            params.push_back({&loop, by});
        }
    }
    return params;
}

std::string loopCaseName(const ::testing::TestParamInfo<LoopCaseParam>& info)
{
    const char* const by[] = {"_ByTheGrace", "_ByASecondStopFromAnotherThread", "_ByASecondStopFromASignal",
                              "_ByTheRoomsEnd"};
    return std::string(info.param.loop->name) + by[static_cast<int>(info.param.by)];
}

INSTANTIATE_TEST_SUITE_P(Cases, CutReachesTest, ::testing::ValuesIn(loopCaseParams()), loopCaseName);

using LuaHooksTest = LuaEngineTest;

// The mirror of a thread's fields matches the Lua library linked: without
// it the cut would not reach a looping `__gc`, hook or message handler.
TEST(LuaThreadFields, MatchTheLuaLibrary)
{
    EXPECT_TRUE(ccLuaThreadFieldsCheck());
    EXPECT_TRUE(ccLuaThreadFieldsKnown());
}

// Once the cut came, no script runs: the game's message handler hears
// nothing of it, and protected calls that would catch its error end too.
TEST_F(LuaHooksTest, AfterTheCutNoScriptRuns)
{
    ASSERT_EQ(engine->executeString("reported = {} __G__TRACKBACK__ = function(m) reported[#reported + 1] = m "
                                    "return m end"),
              0);
    const char* const scripts[] = {
        "looping() while not gaveUp() do end",
        "looping() while not gaveUp() do pcall(function() while not gaveUp() do end end) end",
        "looping() while not gaveUp() do xpcall(function() while not gaveUp() do end end, function(m) return m end) "
        "end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        stage2d::test::LogCapture log;
        {
            CutWhileLooping cut(L, CutBy::ASecondStopFromAnotherThread);
            engine->executeString(script);
            cut.ended();
            EXPECT_FALSE(cut.gaveUpOnTheCut()) << "the cut never ended the loop";
            engine->executeString("ranAfter = true");
        }
        EXPECT_TRUE(errorLines(log).empty()) << log.joined();
        run("count = #reported; reported = {}");
        EXPECT_EQ(globalNumber("count"), 0);
        run("after = ranAfter and 1 or 0; ranAfter = nil");
        EXPECT_EQ(globalNumber("after"), 0) << "a script entered after the cut";
    }
    run("__G__TRACKBACK__ = nil");
}

// Until the cut no thread has a hook, so scripts pay nothing for the stop,
// and a script that runs when the stop comes runs to its end.
TEST_F(LuaHooksTest, AStopLetsTheScriptEndAndOnlyItsCutInterrupts)
{
    ccInstallStopHandling(3600);
    EXPECT_EQ(lua_gethook(L), nullptr);
    ccRequestStop();
    EXPECT_EQ(engine->executeString("co = coroutine.create(function() coroutine.yield(1) end) coroutine.resume(co) "
                                    "local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"),
              100);
    EXPECT_EQ(lua_gethook(L), nullptr);
    lua_getglobal(L, "co");
    EXPECT_EQ(lua_gethook(lua_tothread(L, -1)), nullptr);
    lua_pop(L, 1);

    ccRequestStopNow();
    EXPECT_TRUE(ccStopCut());
    stage2d::test::LogCapture log;
    engine->executeString("entered = true while true do end");
    ccClearStopRequest();
    ccInstallStopHandling(5);
    EXPECT_TRUE(log.all().empty()) << log.joined();
    run("after = entered and 1 or 0");
    EXPECT_EQ(globalNumber("after"), 0) << "the script after the cut did not run";
}

// Lua counts a hook's instructions down with a load and a store: a signal
// between the two that cuts has the count it set overwritten by the old
// one less one, and the count then runs down from below zero. The cut
// reaches the loop at its next line all the same.
TEST_F(LuaHooksTest, ACutWhoseCountTheInterpreterOverwroteStillEndsTheLoop)
{
    ccInstallStopHandling(3600);
    lua_register(L, "cutAndLoseTheCount", [](lua_State* T) -> int {
        ccRequestStop();
        ccRequestStopNow();
        // what the interrupted count-down leaves: the cut's hook and mask
        lua_sethook(T, lua_gethook(T), lua_gethookmask(T), 0);
        return 0;
    });
    stage2d::test::LogCapture log;
    engine->executeString("cutAndLoseTheCount() for i = 1, 1e7 do end finished = true");
    const bool cut = ccStopCut();
    ccClearStopRequest();
    ccInstallStopHandling(5);
    EXPECT_TRUE(cut);
    run("after = finished and 1 or 0");
    EXPECT_EQ(globalNumber("after"), 0) << "the loop ran to its end: the cut never reached it";
}

} // namespace
