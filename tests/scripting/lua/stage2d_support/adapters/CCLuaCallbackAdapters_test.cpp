/*
 * Drives the callback adapters for scrolling, controls, rich-label links and HTTP responses
 * through their C++ entry points, and checks what reaches Lua and when the handler ids are given
 * back. AdapterTest works on a live Lua state: handler() makes a recording function, the adapter
 * is called as the engine would call it, and calls() reads the record and empties it. Two of its
 * tests repeat this with memory refused and with the Lua engine replaced. ReleaseCount has no Lua
 * state, so its ids are plain numbers whose removals a recording engine counts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CCLuaAllocator.h"
#include "CCLuaCallbackAdapters.h"
#include "CCLuaTableView.h"
#include "GUI/CCControlExtension/CCControl.h"
#include "LuaExtensions.h"
#include "network/HttpResponse.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d_test::LuaEngineTest;
using stage2d_test::RecordingScriptEngine;

namespace {

// The adapters calling Lua: each call is recorded in the global `calls` as
// its arguments, described and joined by commas.
class AdapterTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_Extensions_open(L);
        // The %q format writes a zero byte as \000, so a string cut short at its first zero would
        // show in the record. The extra parentheses round select keep one value; without them
        // describe would be passed all the remaining arguments.
        run("calls = {} "
            "local function describe(v) "
            "  if type(v) == 'userdata' then return tolua.type(v) end "
            "  if type(v) == 'string' then return string.format('%q', v) end return tostring(v) end "
            "function recorder(name) return function(...) "
            "  local parts = { name } for i = 1, select('#', ...) do parts[#parts + 1] = describe((select(i, ...))) end "
            "  calls[#calls + 1] = table.concat(parts, ',') end end");
    }

    int handler(const std::string& name) { return refFunction("recorder('" + name + "')"); }

    // Joins the record with spaces and empties it, so an expectation sees just the calls since the
    // previous one; an empty string means no handler ran.
    std::string calls()
    {
        run("joined = table.concat(calls, ' ') calls = {}");
        return globalString("joined");
    }

    // Tells whether the id still leads to a function. A successful lookup leaves that function on
    // the stack, so it is popped to keep the stack level.
    bool alive(int id)
    {
        if (!stack->pushFunctionByHandler(id)) {
            return false;
        }
        lua_pop(L, 1);
        return true;
    }
};

TEST_F(AdapterTest, ScrollViewDelegateCallsItsHandlersWithTheView)
{
    const int scroll = handler("scroll");
    // The arguments are the scroll id and the zoom id, and 0 means no handler: the zoom call below
    // adds nothing to the record.
    auto* delegate = new CCLuaScrollViewDelegate(scroll, 0);
    CCScrollView* view = CCScrollView::create();
    delegate->scrollViewDidScroll(view);
    delegate->scrollViewDidZoom(view);
    EXPECT_EQ("scroll,CCScrollView", calls());
    delete delegate;
    EXPECT_FALSE(alive(scroll));

    const int zoom = handler("zoom");
    delegate = new CCLuaScrollViewDelegate(0, zoom);
    delegate->scrollViewDidScroll(view);
    delegate->scrollViewDidZoom(view);
    EXPECT_EQ("zoom,CCScrollView", calls());
    // Resetting releases the id at once, while the delegate lives on and must accept further
    // callbacks silently.
    delegate->ResetHandler();
    EXPECT_FALSE(alive(zoom));
    delegate->scrollViewDidZoom(view);
    EXPECT_EQ("", calls());
    delete delegate;
}

TEST_F(AdapterTest, ControlAndRichLabelArguments)
{
    auto* control = new CCLuaControlEventHandler(handler("control"));
    CCControl* sender = CCControl::create();
    control->HandleEvent(sender, CCControlEventTouchUpInside);
    // The sender is described by the type it was pushed under, CCObject, not by its own class; 32
    // is the number Lua gets for CCControlEventTouchUpInside.
    EXPECT_EQ("control,CCObject,32", calls());
    // The same id again: released, then kept, so it no longer runs.
    control->SetHandler(control->GetHandler());
    control->HandleEvent(sender, CCControlEventValueChanged);
    EXPECT_EQ("", calls());
    control->release();

    auto* link = new CCLuaRichLabelDelegate(handler("link"));
    // The explicit length of 3 carries the text past its zero byte; built from the bare literal it
    // would end after the a. The null label arrives as nil.
    link->onClickLink(nullptr, std::string("a\0b", 3));
    EXPECT_EQ("link,nil,\"a\\000b\"", calls());
    delete link;
    auto* silent = new CCLuaRichLabelDelegate(0);
    silent->onClickLink(nullptr, "x");
    EXPECT_EQ("", calls());
    delete silent;
}

TEST_F(AdapterTest, HttpResponseReachesLuaWhole)
{
    auto* request = new LuaHttpRequest();
    const int id = handler("http");
    request->registerScriptCallBack(id);
    EXPECT_EQ(1u, request->retainCount()) << "it does not hold itself: a request never sent is not kept";

    auto* response = new CCHttpResponse(request);
    response->setSucceed(true);
    const std::vector<char> body = {'o', 'k', '\0', 'm', 'o', 'r', 'e'};
    response->setResponseData(&body);
    (request->getTarget()->*request->getSelector())(nullptr, response);
    // The handler gets the success flag, the body with its zero byte kept, and the request under
    // its base type CCHttpRequest.
    EXPECT_EQ("http,true,\"ok\\000more\",CCHttpRequest", calls());
    EXPECT_EQ(request, request->getTarget()) << "sent again, it answers again";
    response->release();
    EXPECT_EQ(1u, request->retainCount()) << "delivered: held by nothing else";

    // A request with no handler delivers nothing and still lets go.
    auto* quiet = new LuaHttpRequest();
    quiet->registerScriptCallBack(0);
    response = new CCHttpResponse(quiet);
    (quiet->getTarget()->*quiet->getSelector())(nullptr, response);
    response->release();
    EXPECT_EQ(1u, quiet->retainCount());
    quiet->release();
    EXPECT_EQ("", calls());

    // The last reference goes here, and the handler id goes with the request.
    request->release();
    EXPECT_FALSE(alive(id));
}

// A rich label's link and an HTTP response (its body, and its request whose
// script value was collected) with the state at its limit: each push that
// does not fit is reported as a script error, the handler is not called and
// the game goes on; with memory again they arrive whole.
TEST_F(AdapterTest, PushesThatDoNotFitAreReportedAndTheGameGoesOn)
{
    run("bodies = {} function body(ok, text, request) bodies[#bodies + 1] = #text end");
    auto* request = new LuaHttpRequest();
    request->registerScriptCallBack(refFunction("body"));
    // Gives the request a script value and drops it at once, so the full collection below takes it
    // and a later delivery has to make a new one.
    toluafix_pushccobject(L, static_cast<CCHttpRequest*>(request), "CCHttpRequest");
    lua_pop(L, 1);
    auto* response = new CCHttpResponse(request);
    response->setSucceed(true);
    const std::vector<char> small(100, 'x');
    response->setResponseData(&small);
    auto* link = new CCLuaRichLabelDelegate(handler("link"));
    const auto deliver = [&] { (request->getTarget()->*request->getSelector())(nullptr, response); };

    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d_test::StateAtLimit limit(L);
        LogCapture log;
        // Lua keeps one copy of equal strings, so a text it already held would need no memory and
        // the push would succeed.
        link->onClickLink(nullptr, "a link the state has never seen");
        deliver();
        EXPECT_GE(log.count("[LUA ERROR] not enough memory"), 2) << "the link, the body: " << log.joined();
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ("", calls());
    run("count = #bodies");
    EXPECT_EQ(globalNumber("count"), 0);

    // a body larger than the room left under the real limit
    CCLuaAllocator* allocator = stack->getAllocator();
    // Under 24 MB in use leaves at least 8 MB below the 32 MB limit (33,554,432 bytes), room for
    // small pushes but not for a body of 40,000,000 bytes.
    ASSERT_LT(allocator->usage().total(), 24u << 20);
    allocator->setLimit(32u << 20);
    const std::vector<char> large(40000000, 'y');
    response->setResponseData(&large);
    {
        stage2d_test::StateAtLimit panics(L);
        panics.refuse(false);
        LogCapture log;
        deliver();
        EXPECT_EQ(log.count("[LUA ERROR] not enough memory"), 1) << log.joined();
    }
    // A limit of 0 lifts the cap, which lets the same large body through below.
    allocator->setLimit(0);
    run("count = #bodies");
    EXPECT_EQ(globalNumber("count"), 0);

    link->onClickLink(nullptr, "a link the state has never seen");
    EXPECT_EQ("link,nil,\"a link the state has never seen\"", calls());
    deliver();
    run("count = #bodies; last = bodies[#bodies]");
    // Of the three deliveries just this last one ran the handler, hence a count of 1.
    EXPECT_EQ(globalNumber("count"), 1);
    EXPECT_EQ(globalNumber("last"), 40000000);
    delete link;
    response->release();
    request->release();
}

// The Lua engine replaced (and so destroyed) while a request is in flight:
// the response and the request's end touch neither engine.
TEST_F(AdapterTest, ARequestOutlivingItsEngineTouchesNeither)
{
    auto* request = new LuaHttpRequest();
    request->registerScriptCallBack(handler("http"));
    auto* response = new CCHttpResponse(request);
    auto* other = new RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);
    (request->getTarget()->*request->getSelector())(nullptr, response);
    // Registering 0 drops the id taken from the destroyed engine. Passing that id to the new
    // engine would remove a handler that was never its own, and would show in its calls.
    request->registerScriptCallBack(0);
    response->release();
    request->release();
    EXPECT_TRUE(other->calls().empty());
}

// How many times each id was released, with a recording engine installed
// (it runs no handler).
class ReleaseCount : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = new RecordingScriptEngine();
        CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
    }
    void TearDown() override
    {
        // The pool is emptied before the manager is purged, so autoreleased adapters end while an
        // engine is still installed.
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptEngineManager::purgeSharedManager();
    }

    // An id that was never released has no entry, so comparing whole maps catches missing,
    // repeated and unexpected releases alike.
    std::map<long long, int> released() const
    {
        std::map<long long, int> counts;
        for (const auto& call : engine->callsNamed("removeScriptHandler")) {
            ++counts[call.intAt(0)];
        }
        return counts;
    }

    RecordingScriptEngine* engine = nullptr;
};

TEST_F(ReleaseCount, EveryAdapterReleasesItsIdsExactlyOnce)
{
    auto* control = new CCLuaControlEventHandler(1);
    // Three ways to lose an id in a row: 1 is replaced by 2, 2 is reset, and 3 goes with the
    // handler.
    control->SetHandler(2);
    control->ResetHandler();
    control->SetHandler(3);
    control->release();
    delete new CCLuaRichLabelDelegate(4);
    // No handler means nothing to release; a removal of id 0 would add a key the expected map
    // lacks.
    delete new CCLuaRichLabelDelegate(0);
    delete new CCLuaScrollViewDelegate(5, 0);
    auto* both = new CCLuaScrollViewDelegate(6, 7);
    // The delete that follows must find both ids already cleared, or 6 and 7 would be counted
    // twice.
    both->ResetHandler();
    delete both;

    auto* request = new LuaHttpRequest();
    request->registerScriptCallBack(8);
    // Replacing releases 8 now; 9 stays through the delivery and goes when the request ends.
    request->registerScriptCallBack(9);
    auto* response = new CCHttpResponse(request);
    (request->getTarget()->*request->getSelector())(nullptr, response);
    response->release();
    request->release();

    CCLuaTableView* table = CCLuaTableView::create();
    table->retain();
    table->SetCellUpdateHandler(10);
    table->SetCellRemoveHandler(11);
    table->SetCellTouchHandler(12);
    table->SetCellTouchHandler(13);
    table->SetCellHighlightHandler(14);
    table->SetDidScrollHandler(15);
    table->SetDidZoomHandler(16);
    EXPECT_EQ(1, released()[12]) << "replaced";
    // Drops the reference taken above; the pool still holds the one from create, so the table ends
    // at the pop that follows and releases its remaining ids there.
    table->release();
    CCPoolManager::sharedPoolManager()->pop();

    std::map<long long, int> expected;
    for (long long id = 1; id <= 16; ++id) {
        expected[id] = 1;
    }
    EXPECT_EQ(expected, released());
}

} // namespace
