/*
 * Checks how the two web-download listeners hand their results to Lua, by calling their callbacks
 * directly so that no transfer has to run. A test refers a Lua function through refFunction, gives
 * the id to a listener and fires the callback; the function record stores the arguments in the
 * global table calls, which check() then inspects from inside Lua. A listener from Create lives
 * until drain() unless the test retains it, so the tests about handler ids drain before they look.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>

#include "MGWebFileDownloader.h"
#include "MGWebLoadScript.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

class WebLoadScriptTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_usertype(L, "MGWebFileDownloader");
        // select('#', ...) keeps the true number of arguments. A trailing nil, as a missing error
        // text gives, would not show in the length of the table.
        run("calls = {} function record(...) calls[#calls + 1] = { n = select('#', ...), ... } end");
    }

    void check(const std::string& assertion) { run("assert(" + assertion + ")"); }
};

// handler(path, result, error text or nil): the texts keep their bytes.
TEST_F(WebLoadScriptTest, FileListenerPassesPathResultAndErrorText)
{
    MGWebFileLoadScriptListener* listener = MGWebFileLoadScriptListener::Create(refFunction("record"), true);
    EXPECT_TRUE(listener->IsNeedErrMsg());
    EXPECT_FALSE(MGWebFileLoadScriptListener::Create(0, false)->IsNeedErrMsg());
    listener->OnLoadResult("a/b.png", MGWebFileLoadListener::RESULT_SUCCESS, curl_easy_strerror(CURLE_OK));
    // The explicit length of 3 keeps the zero byte inside the path. The empty error text reaches
    // the handler as nil but still counts as an argument, so n stays 3.
    listener->OnLoadResult(std::string("x\0y", 3), MGWebFileLoadListener::RESULT_FAIL, "");
    check("#calls == 2");
    check("calls[1].n == 3 and calls[1][1] == 'a/b.png' and calls[1][2] == 'success' and calls[1][3] == 'No error'");
    check("calls[2].n == 3 and calls[2][1] == 'x\\0y' and calls[2][2] == 'fail' and calls[2][3] == nil");
    EXPECT_EQ(lua_gettop(L), 0);
}

// handler(downloader, remaining, succeeded, failed), the downloader as its
// script type.
TEST_F(WebLoadScriptTest, QueueListenerPassesTheDownloaderAndCounts)
{
    MGWebFileDownloader* downloader = new MGWebFileDownloader();
    MGWebFileLoaderScriptListener* listener = MGWebFileLoaderScriptListener::Create(refFunction("record"));
    listener->OnQueneUpdated(downloader, 4, 2, 1);
    check("#calls == 1 and calls[1].n == 4 and tolua.type(calls[1][1]) == 'MGWebFileDownloader'");
    check("calls[1][2] == 4 and calls[1][3] == 2 and calls[1][4] == 1");
    downloader->release();
    run("collectgarbage()");
}

// Each listener gives its handler id back when it dies; without a handler
// it calls nothing.
TEST_F(WebLoadScriptTest, HandlersAreGivenBackAndMissingOnesCallNothing)
{
    const int fileHandler = refFunction("record");
    const int queueHandler = refFunction("record");
    MGWebFileLoadScriptListener::Create(fileHandler, false);
    MGWebFileLoaderScriptListener::Create(queueHandler);
    drain();
    for (int handler : { fileHandler, queueHandler }) {
        EXPECT_FALSE(stack->pushFunctionByHandler(handler)) << handler;
    }

    MGWebFileLoadScriptListener::Create(0, true)->OnLoadResult("p", "success", "");
    MGWebFileLoaderScriptListener::Create(0)->OnQueneUpdated(nullptr, 0, 0, 0);
    check("#calls == 0");
}

// Under a script engine that is not the Lua engine the handler is not
// called, and its id still goes back to that engine.
TEST_F(WebLoadScriptTest, AnotherScriptEngineGetsTheIdBack)
{
    MGWebFileLoadScriptListener* listener = MGWebFileLoadScriptListener::Create(refFunction("record"), false);
    // This reference keeps the listener alive across the change of engine, so that it dies under
    // the new one.
    listener->retain();
    stage2d_test::RecordingScriptEngine* other = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);
    listener->OnLoadResult("p", "success", "");
    listener->release();
    drain();
    // The id is counted only after release() and drain() have both run, since the listener dies
    // with its last reference.
    EXPECT_EQ(other->count("removeScriptHandler"), 1u);
    EXPECT_EQ(other->calls().size(), 1u) << "nothing else reached the engine";
}

} // namespace
