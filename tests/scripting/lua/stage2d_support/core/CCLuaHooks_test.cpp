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

// Far past any machine that still works: a script the stop does not reach
// gives up its loop then, and the case fails.
const auto kNeverInterrupted = std::chrono::seconds(60);

// Where the stop comes from: another thread, a signal the main thread
// handles, or (the stop asked for before, in the shutdown that lets scripts
// run) the end of the shutdown's time for scripts.
enum class StopFrom { AnotherThread, ASignal, TheShutdownsEnd };

// Asks for the stop once the script says it loops (`looping()`). The
// script's loop ends by the stop, or by `gaveUp()` turning true when the
// stop did not end it long after.
class StopWhileLooping {
public:
    StopWhileLooping(lua_State* L, StopFrom from)
        : m_from(from)
        , m_main(pthread_self())
    {
        s_looping = false;
        s_gaveUp = false;
        lua_register(L, "looping", &StopWhileLooping::looping);
        lua_register(L, "gaveUp", &StopWhileLooping::gaveUp);
        struct sigaction action = {};
        action.sa_handler = [](int) { ccRequestStop(); };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &m_before);
        if (from == StopFrom::TheShutdownsEnd) {
            ccRequestStop();
            ccBeginStopShutdown(3600);
        }
        m_helper = std::thread([this] { run(); });
    }
    ~StopWhileLooping()
    {
        ended();
        m_helper.join();
        sigaction(SIGUSR2, &m_before, nullptr);
        ccClearStopRequest();
    }
    StopWhileLooping(const StopWhileLooping&) = delete;
    StopWhileLooping& operator=(const StopWhileLooping&) = delete;

    // The script call is over.
    void ended()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    bool gaveUpOnTheStop() const { return s_gaveUp; }

private:
    static int looping(lua_State*)
    {
        s_looping = true;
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
        const auto deadline = std::chrono::steady_clock::now() + kNeverInterrupted;
        while (!s_looping && !m_ended && std::chrono::steady_clock::now() < deadline) {
            m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        if (s_looping) {
            if (m_from == StopFrom::AnotherThread) {
                ccRequestStop();
            } else if (m_from == StopFrom::ASignal) {
                pthread_kill(m_main, SIGUSR2);
            } else {
                ccBeginStopShutdown(0);
            }
        }
        if (!m_changed.wait_until(lock, deadline, [this] { return m_ended; })) {
            s_gaveUp = true;
        }
    }

    static std::atomic<bool> s_looping;
    static std::atomic<bool> s_gaveUp;
    StopFrom m_from;
    pthread_t m_main;
    struct sigaction m_before;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::thread m_helper;
};

std::atomic<bool> StopWhileLooping::s_looping {false};
std::atomic<bool> StopWhileLooping::s_gaveUp {false};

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

// A script thread that loops where the stop must reach it. `setup` runs
// before (no stop), `script` is the frame's call the stop comes in, and
// `cleanup` runs once the stop is gone. A `__gc` that starts after the stop
// runs with hooks off, where only the interrupter reaches it:
// `inTheShutdown` is false for those.
struct LoopCase {
    const char* name;
    const char* setup;
    const char* script;
    const char* cleanup;
    bool inTheShutdown = true;
};

const LoopCase kLoopCases[] = {
    {"TheMainThread", "", "looping() while not gaveUp() do end", ""},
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
     "", false},
    {"ALoopingGcInACoroutine", "",
     "coroutine.wrap(function() local p = newproxy(true) getmetatable(p).__gc = function() looping() while not "
     "gaveUp() do end end p = nil collectgarbage() end)()",
     "", false},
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
    StopFrom from;
};

class StopReachesTest : public LuaEngineTest, public ::testing::WithParamInterface<LoopCaseParam> {};

// The stop reaches the thread that runs, whichever it is, and the frame's
// call ends with the stop's error, once; the state goes on afterwards.
TEST_P(StopReachesTest, TheLoopingThread)
{
    const LoopCase& loop = *GetParam().loop;
    ASSERT_EQ(engine->executeString(loop.setup), 0);
    stage2d::test::LogCapture log;
    {
        StopWhileLooping stop(L, GetParam().from);
        engine->executeString(loop.script);
        stop.ended();
        EXPECT_FALSE(stop.gaveUpOnTheStop()) << "the stop never ended the loop";
    }
    const std::vector<std::string> errors = errorLines(log);
    ASSERT_EQ(errors.size(), 1u) << log.joined();
    EXPECT_NE(errors[0].find(kLuaStopMessage), std::string::npos) << errors[0];
    ASSERT_EQ(engine->executeString(loop.cleanup), 0);
    EXPECT_EQ(engine->executeString("local n = 0 for i = 1, 1e5 do n = n + 1 end return n / 1000"), 100);
    EXPECT_EQ(lua_gethook(L), nullptr) << "no hook once the stop is gone";
}

std::vector<LoopCaseParam> loopCaseParams()
{
    std::vector<LoopCaseParam> params;
    for (const LoopCase& loop : kLoopCases) {
        params.push_back({&loop, StopFrom::AnotherThread});
        params.push_back({&loop, StopFrom::ASignal});
        if (loop.inTheShutdown) {
            params.push_back({&loop, StopFrom::TheShutdownsEnd});
        }
    }
    return params;
}

std::string loopCaseName(const ::testing::TestParamInfo<LoopCaseParam>& info)
{
    const char* const from[] = {"_FromAnotherThread", "_FromASignal", "_WhenTheShutdownsTimeIsUp"};
    return std::string(info.param.loop->name) + from[static_cast<int>(info.param.from)];
}

INSTANTIATE_TEST_SUITE_P(Cases, StopReachesTest, ::testing::ValuesIn(loopCaseParams()), loopCaseName);

using LuaHooksTest = LuaEngineTest;

// The mirror of a thread's fields matches the Lua library linked: without
// it the stop would not reach a looping `__gc`, hook or message handler.
TEST(LuaThreadFields, MatchTheLuaLibrary)
{
    EXPECT_TRUE(ccLuaThreadFieldsCheck());
    EXPECT_TRUE(ccLuaThreadFieldsKnown());
}

// The game's message handler still reports the stop's error, with room to
// do so, and a loop of protected calls that catch it still ends.
TEST_F(LuaHooksTest, TheMessageHandlerReportsTheStopAndCatchingItEndsNothing)
{
    ASSERT_EQ(engine->executeString("reported = {} __G__TRACKBACK__ = function(m) local t = {} for i = 1, 1000 do "
                                    "t[i] = i end reported[#reported + 1] = m .. ' ' .. #t return m end"),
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
            StopWhileLooping stop(L, StopFrom::AnotherThread);
            engine->executeString(script);
            stop.ended();
            EXPECT_FALSE(stop.gaveUpOnTheStop()) << "the stop never ended the loop";
        }
        EXPECT_TRUE(errorLines(log).empty()) << log.joined();
        run("count = #reported; last = reported[#reported]; reported = {}");
        EXPECT_EQ(globalNumber("count"), 1);
        EXPECT_NE(globalString("last").find(std::string(kLuaStopMessage) + " 1000"), std::string::npos)
            << globalString("last");
    }
    run("__G__TRACKBACK__ = nil");
}

// Before any stop no thread has a hook, so scripts pay nothing for it; a
// stop asked for while no script runs reaches the next one that starts.
TEST_F(LuaHooksTest, NoHookUntilAStopAndTheNextScriptHearsIt)
{
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(engine->executeString("co = coroutine.create(function() coroutine.yield(1) end) coroutine.resume(co) "
                                    "local n = 0 for i = 1, 1e4 do n = n + 1 end return n"),
              10000);
    EXPECT_EQ(lua_gethook(L), nullptr);
    lua_getglobal(L, "co");
    EXPECT_EQ(lua_gethook(lua_tothread(L, -1)), nullptr);
    lua_pop(L, 1);

    stage2d::test::LogCapture log;
    ccRequestStop();
    engine->executeString("while true do end");
    ccClearStopRequest();
    EXPECT_TRUE(log.contains(kLuaStopMessage)) << log.joined();
}

} // namespace
