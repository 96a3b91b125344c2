/*
 * Checks the time line affecter that passes a time and a value on to a Lua function. Small script
 * classes stand in for the real binding and turn a member name into a handler id by looking in a
 * global Lua table. The Lua function `record` logs its arguments, and take() returns that log and
 * empties it, so a check sees just the calls since the one before. The tests first drive the
 * affecter directly, for value conversion and id ownership, then through XML time lines played by
 * a manager, which needs useFiles() first.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCAALuaHandler.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCExtCore/CCValue.h"
#include "CCScheduler.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "platform/CCFileUtils.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::LuaEngineTest;

namespace {

// The script object of a time line is the global table of its class name;
// a member function becomes a handler id of its own at each request.
class TableScriptBind : public CCScriptBind {
public:
    TableScriptBind(lua_State* L) : CCScriptBind(nullptr), m_L(L) {}

    // Keeps the name alone; the table is looked up at each GetFunction(), so it need not exist
    // yet.
    void Bind(const std::string& className) override { m_strClass = className; }
    void BindMember(const std::string&, CCObject*, const std::string&) override {}
    void ClearMember(const std::string&) override {}
    void BindMemberAndTakeOwner(const std::string&, CCObject*, const std::string&) override {}
    // Returns a new id that the caller has to give back, or 0 if the table is missing or the
    // member is not a function.
    int GetFunction(const std::string& name) override
    {
        lua_getglobal(m_L, m_strClass.c_str());
        if (!lua_istable(m_L, -1)) {
            // lua_getglobal pushes a value even for an unknown name (nil), so there is one to pop
            // here.
            lua_pop(m_L, 1);
            return 0;
        }
        lua_getfield(m_L, -1, name.c_str());
        int handler = lua_isfunction(m_L, -1) ? toluafix_ref_function(m_L, -1, 0) : 0;
        // The table and the member, popped on both outcomes so that the stack ends as it began.
        lua_pop(m_L, 2);
        return handler;
    }
    CCObject* GetMember(const std::string&, const std::string&) override { return nullptr; }

private:
    lua_State* m_L;
    std::string m_strClass;
};

class TableScriptBindFactory : public CCScriptBindFactory {
public:
    explicit TableScriptBindFactory(lua_State* L) : m_L(L) {}
    bool ExistScriptBind(CCObject*, const std::string&) override { return false; }
    // The new object is left to the autorelease pool, so a caller that wants to keep it must
    // retain it.
    CCScriptBind* CreateScriptBindImpl() override
    {
        TableScriptBind* bind = new TableScriptBind(m_L);
        bind->autorelease();
        return bind;
    }

private:
    lua_State* m_L;
};

// Supplies the factory above to the script layer; the two delegate creators give null, as these
// tests use neither.
class TableScriptExtend : public CCScriptExtend {
public:
    TableScriptExtend(CCScriptEngineProtocol* engine, CCScriptBindFactory* factory) : CCScriptExtend(engine, factory)
    {
    }
    CCControlEventHandler* CreateControlEventHandler(int) override { return nullptr; }
    CCRichLabelDelegate* CreateRichLabelDelegate(int) override { return nullptr; }
};

class LuaHandlerTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        // An entry is the argument count, a colon and the arguments: record(1.25, -5) gives
        // "2:1.25,-5". select('#', ...) counts nil arguments too, and the extra parentheses cut
        // select's result to one value.
        run("calls = {} "
            "function record(...) "
            "  local parts = {} "
            "  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end "
            "  calls[#calls + 1] = select('#', ...) .. ':' .. table.concat(parts, ',') "
            "end");
    }

    void TearDown() override
    {
        // Null in the tests that don't call useFiles().
        if (manager) {
            // Index 0 is stopped again and again because the remaining time lines move up as one
            // goes.
            while (manager->GetRunningNum() > 0) {
                manager->StopTimeLineByIndex(0, true);
            }
            // Taken off the scheduler before the release, so that no update reaches a destroyed
            // manager.
            CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(manager);
            manager->release();
        }
        // The factory holds the raw Lua state, so the script layer goes before the base class
        // tears down.
        CCScriptExtend::PurgeSharedScriptExtend();
        // Empty unless useFiles() saved them; setting an empty list would lose the paths in use.
        if (!savedSearchPaths.empty()) {
            CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        }
        LuaEngineTest::TearDown();
    }

    // The calls recorded since the last take, joined by spaces.
    std::string take()
    {
        run("taken = table.concat(calls, ' ') calls = {}");
        return globalString("taken");
    }

    // Looking up an id that was given back pushes nil. The value is popped again, so the check
    // leaves the stack as it was.
    bool released(int handler)
    {
        toluafix_get_function_by_refid(L, handler);
        bool gone = lua_isnil(L, -1);
        lua_pop(L, 1);
        return gone;
    }

    // A manager with "LuaHandler" registered, as the shell does, reading
    // from a temporary folder; time lines bound to a script class find it
    // as a global table.
    void useFiles()
    {
        TableScriptBindFactory* factory = new TableScriptBindFactory(L);
        TableScriptExtend* extend = new TableScriptExtend(engine, factory);
        CCScriptExtend::InitSharedScriptExtend(extend);
        // Gives up the references from `new`; from here the shared script layer holds the extend,
        // and the extend holds the factory.
        extend->release();
        factory->release();
        // Saved before the change, for TearDown() to put back.
        savedSearchPaths = CCFileUtils::sharedFileUtils()->getSearchPaths();
        CCFileUtils::sharedFileUtils()->setSearchPaths({ dir.path() });
        manager = CCATimeLineManager::CreateDefault();
        // Keeps the manager beyond the autorelease pool, which the tests drain; TearDown() has the
        // matching release.
        manager->retain();
        manager->GetAffecterElemParserLibrary()->RegistElemParserFactory(
            "LuaHandler", CCAALuaHandlerElemParserFactory::Create());
    }

    TempDir dir;
    std::vector<std::string> savedSearchPaths;
    CCATimeLineManager* manager = nullptr;
};

TEST_F(LuaHandlerTest, HandlerGetsTheTimeAndTheValuesComponents)
{
    CCAALuaHandler* affecter = CCAALuaHandler::Create(refFunction("record"));
    // Points at the local values below, which outlive the loop.
    struct Case {
        CCValue* value;
        const char* expected;
    };
    // Several values sit where a wrong conversion would show: 200 doesn't fit a signed char, 60000
    // a signed short, nor 4000000000 a signed 32-bit int.
    CCValueChar c(-5);
    CCValueUChar uc(200);
    CCValueShort s(-300);
    CCValueUShort us(60000);
    CCValueInt i(-7);
    CCValueUInt ui(4000000000u);
    CCValueFloat f(0.5f);
    CCValueBool b(true);
    // The length 5 keeps the zero byte and the "cd" behind it in the C++ string; the expected text
    // stops at "ab".
    CCValueString str(std::string("ab\0cd", 5));
    CCValuePoint p(1.5f, -2);
    CCValueSize sz(3, 4);
    CCValueRect r(1, 2, 3, 4);
    CCValueColor col(255, 128, 0);
    // The leading count is the time plus the components: 3 for a point or size, 4 for a colour, 5
    // for a rectangle. The fractions used are exact in binary, so they print short.
    const Case cases[] = {
        { &c, "2:1.25,-5" },          { &uc, "2:1.25,200" },      { &s, "2:1.25,-300" },
        { &us, "2:1.25,60000" },      { &i, "2:1.25,-7" },        { &ui, "2:1.25,4000000000" },
        { &f, "2:1.25,0.5" },         { &b, "2:1.25,true" },      { &str, "2:1.25,ab" },
        { &p, "3:1.25,1.5,-2" },      { &sz, "3:1.25,3,4" },      { &r, "5:1.25,1,2,3,4" },
        { &col, "4:1.25,255,128,0" },
    };
    lua_settop(L, 0);
    lua_pushinteger(L, 42); // the caller's own value stays
    for (const Case& k : cases) {
        affecter->ApplyValue(1.25f, *k.value);
        EXPECT_EQ(k.expected, take()) << k.value->GetTypeString();
    }
    // One value is left after thirteen calls, so a call neither leaves something on the stack nor
    // takes too much.
    EXPECT_EQ(1, lua_gettop(L));
    EXPECT_EQ(42, lua_tointeger(L, 1));
}

TEST_F(LuaHandlerTest, IdsAreOwnedAndGivenBack)
{
    CCAALuaHandler* none = CCAALuaHandler::Create();
    CCValueFloat f(1);
    none->ApplyValue(0, f);
    EXPECT_EQ("", take()) << "handler 0 calls nothing";

    // Two references to the same function get different ids, so giving back one can be told from
    // giving back the other.
    int first = refFunction("record");
    int second = refFunction("record");
    CCAALuaHandler* affecter = CCAALuaHandler::Create(first);
    // The test's own reference. After release() the pool still holds one, and drain() drops it and
    // runs the destructor.
    affecter->retain();
    affecter->SetHandler(second);
    EXPECT_TRUE(released(first));
    EXPECT_FALSE(released(second));
    affecter->release();
    drain();
    EXPECT_TRUE(released(second)) << "the destructor gives its id back";

    // A handler that fails is dropped quietly; the next value still goes.
    CCAALuaHandler* failing = CCAALuaHandler::Create(refFunction("function() error('boom') end"));
    {
        // Limited to this block, so that just the expected error is kept out of the output.
        stage2d::test::LogCapture quiet;
        failing->ApplyValue(0, f);
    }
    CCAALuaHandler::Create(refFunction("record"))->ApplyValue(2, f);
    EXPECT_EQ("2:2,1", take());
}

TEST_F(LuaHandlerTest, ElementBindsAMemberFunctionPerInstance)
{
    useFiles();
    // With the 3, GetFunction() returns 0 for that name, the same as for a missing member.
    run("Anim = { onValue = record, notAFunction = 3 }");
    dir.write("calls.xml", R"(<Root><TimeLine bind="/Anim" duration="2"><Tracks>
      <KeyFrameTrack type="point"><Affecter><LuaHandler handler="onValue"/></Affecter>
        <Frames><Frame t="0" v="0,0"/><Frame t="2" v="20,-20"/></Frames></KeyFrameTrack>
      <StepValueTrack type="string"><Affecter><LuaHandler handler="notAFunction"/></Affecter>
        <Frames><Frame t="0" v="x"/></Frames></StepValueTrack>
    </Tracks></TimeLine></Root>)");
    dir.write("plain.xml", R"(<Root><TimeLine duration="1"><Tracks>
      <KeyFrameTrack><Affecter><LuaHandler handler="onValue"/></Affecter>
        <Frames><Frame t="0" v="1"/></Frames></KeyFrameTrack>
    </Tracks></TimeLine></Root>)");

    CCATimeLine* a = manager->PlayTimeLine("calls", nullptr);
    CCATimeLine* b = manager->PlayTimeLine("calls", nullptr);
    ASSERT_TRUE(a && b);
    // Starting a time line applies the frame at time 0 at once: time, x and y make three
    // arguments, once per instance.
    EXPECT_EQ("3:0,0,0 3:0,0,0", take()) << "a member that is no function gives no call";
    manager->update(0.5f);
    // 0.5 of 2 seconds is a quarter of the way from 0,0 to 20,-20, hence 5,-5; at 1 second it is
    // 10,-10.
    EXPECT_EQ("3:0.5,5,-5 3:0.5,5,-5", take());

    // Each instance holds its own id: ending one leaves the other working.
    manager->StopTimeLine(a, true);
    // Lets the stopped instance be destroyed, and its id given back, before the other one is
    // updated.
    drain();
    manager->update(0.5f);
    EXPECT_EQ("3:1,10,-10", take());

    // Without a script object the handler stays 0.
    manager->PlayTimeLine("plain", nullptr);
    EXPECT_EQ("", take());
}

} // namespace
