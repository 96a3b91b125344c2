/*
 * Checks how engine objects are given Lua classes, members and event functions, from the
 * stack-level CCLuaHelper calls up to the script binds and the class binds that layouts use. A
 * bind attaches a module's table to a node's script value; members then become fields of that
 * value, and its methods become handler ids that call back with the node as self. The fixture
 * installs the shared script extension over a live Lua engine and collects reported errors in a
 * global list, so tests can check that a failure is reported once and leaves the stack as it was.
 * Further tests cover binds that failed, binds whose engine is gone, and a state out of memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCExtCore/CCObjectRef.h"
#include "CCLClassBindLua.h"
#include "CCLuaCallbackAdapters.h"
#include "CCLuaHelper.h"
#include "CCLuaScriptBind.h"
#include "GUI/CCControlExtension/CCControl.h"
#include "LuaExtensions.h"
#include "base_nodes/CCNode.h"
#include "menu_nodes/CCMenuItem.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d_test::LuaEngineTest;

namespace {

// The script host as the client starts it: the extension library open and
// the Lua script extension installed. Errors that reach the scripts'
// handler are counted.
class LuaBindTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_Extensions_open(L);
        CCScriptExtend::InitSharedScriptExtend(CCLuaScriptExtend::Create());
        // The factory is borrowed from the shared extension, so it must not be used once TearDown
        // has purged that.
        factory = CCScriptExtend::SharedScriptExtend()->GetScriptBindFactory();
        run("errors = {}; __G__TRACKBACK__ = function(msg) errors[#errors + 1] = tostring(msg); return msg end");
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the extension goes while the Lua engine it was
        // installed over still exists.
        CCScriptExtend::PurgeSharedScriptExtend();
        LuaEngineTest::TearDown();
    }

    // A module table left in package.loaded under the name.
    void module(const std::string& name, const std::string& body)
    {
        // The body runs with M as the module's table. Placed straight into package.loaded, the
        // table is what require returns, with no file involved.
        run("package.loaded['" + name + "'] = (function() local M = {} " + body + " return M end)()");
    }

    // Pushes the node and makes it global `name`.
    void global(CCObject* object, const char* type, const char* name)
    {
        stack->pushCCObject(object, type);
        lua_setglobal(L, name);
    }

    // Takes a fresh id for an empty function. Comparing two such ids shows how many were handed
    // out between them.
    int nextHandlerId() { return refFunction("function() end"); }

    CCScriptBindFactory* factory = nullptr;
};

TEST_F(LuaBindTest, BindLuaClassGivesAFieldTableWhoseClassIsTheModule)
{
    module("game.Panel", "M.kind = 'panel' function M:hello() return self:getTag() end");
    CCNode* node = CCNode::create();
    node->setTag(4);
    stack->pushCCObject(node, "CCNode");
    const int top = lua_gettop(L);
    // The node's script value has to be on top of the stack. It is still there afterwards, which
    // is why the setglobal below can name it panel.
    EXPECT_EQ(1, CCLuaHelper::BindLuaClass(L, node, "game.Panel", ""));
    EXPECT_EQ(top, lua_gettop(L));
    lua_setglobal(L, "panel");
    // Reading kind falls through to the module, while writing own stays in the panel's own fields
    // and must not leak into the table that other objects of the class share.
    run("assert(panel.kind == 'panel') assert(panel:hello() == 4) panel.own = 1 "
        "assert(package.loaded['game.Panel'].own == nil) assert(rawget(package.loaded['game.Panel'], '__index'))");
    EXPECT_TRUE(factory->ExistScriptBind(node, "CCNode"));

    // Bound again, the old fields are gone.
    stack->pushCCObject(node, "CCNode");
    // No module of this name exists, yet the bind succeeds: a name ending in _E asks for plain
    // fields without a class, so the field table has no metatable.
    EXPECT_EQ(1, CCLuaHelper::BindLuaClass(L, node, "Plain_E", ""));
    lua_pop(L, 1);
    run("assert(panel.own == nil) assert(panel.kind == nil) assert(getmetatable(debug.getfenv(panel)) == nil)");
}

TEST_F(LuaBindTest, BindLuaClassFailuresLeaveTheStackAlone)
{
    // Three loaders with three outcomes: one returns nothing, so require answers true instead of a
    // table; one raises an error; one returns a table and sets loadedX to prove that it ran.
    run("package.preload['NoTable'] = function() end "
        "package.preload['Broken'] = function() error('broken module') end "
        "package.preload['X'] = function() loadedX = true return {} end");
    module("A_E_module", "");
    CCNode* node = CCNode::create();
    stack->pushCCObject(node, "CCNode");
    const int top = lua_gettop(L);
    // Each refused name must leave the node's value on top, since the next round binds that same
    // value.
    for (const char* name : {"Missing", "NoTable", "Broken", ""}) {
        EXPECT_EQ(0, CCLuaHelper::BindLuaClass(L, node, name, "")) << name;
        EXPECT_EQ(top, lua_gettop(L)) << name;
    }
    EXPECT_EQ(1, CCLuaHelper::BindLuaClass(L, node, "X", "")) << "one character is a module name";
    EXPECT_EQ(1, CCLuaHelper::BindLuaClass(L, node, "_E", ""));
    EXPECT_EQ(top, lua_gettop(L));
    // With a number on top the bind is refused although the node argument is good: the value being
    // bound is the one on the stack.
    lua_pushnumber(L, 1);
    EXPECT_EQ(0, CCLuaHelper::BindLuaClass(L, node, "X", "")) << "not a userdata on top";
    lua_settop(L, 0);
    EXPECT_EQ("true", globalString("loadedX"));
    EXPECT_EQ("<nil>", globalString("A_E_module")) << "found in the loaded table without a global";
    run("assert(#errors == 1 and errors[1]:find('broken module', 1, true), "
        "'the failing module is reported, the missing one and the one without a table are not: ' .. "
        "table.concat(errors, ' | '))");
}

TEST_F(LuaBindTest, ExecuteMemberFunction)
{
    run("obj = { n = 0, bump = function(self) self.n = self.n + 1 end, bad = function() error('member failed') end, "
        "notfn = 5 }");
    // The object is taken from the top of the stack and passed as self, and it must still be there
    // after each call, failed or not.
    lua_getglobal(L, "obj");
    const int top = lua_gettop(L);
    EXPECT_EQ(1, CCLuaHelper::ExecuteMemberFunction(L, "bump"));
    // A field that is not a function and a missing field both give 0 without an error report; the
    // function that raises also gives 0 but is reported.
    EXPECT_EQ(0, CCLuaHelper::ExecuteMemberFunction(L, "notfn"));
    EXPECT_EQ(0, CCLuaHelper::ExecuteMemberFunction(L, "absent"));
    EXPECT_EQ(0, CCLuaHelper::ExecuteMemberFunction(L, "bad"));
    EXPECT_EQ(top, lua_gettop(L));
    lua_settop(L, 0);
    run("assert(obj.n == 1) assert(#errors == 1 and errors[1]:find('member failed'), 'reported once')");
}

TEST_F(LuaBindTest, SearchPathPatterns)
{
    // The flag true appends and false puts in front, with no check for duplicates: a becomes
    // a;res, then dl;a;res, then dl;a;res;res.
    run("package.path = 'a/?.lua'");
    CCLuaHelper::AddSearchPath(L, "res", true);
    CCLuaHelper::AddSearchPath(L, "dl", false);
    CCLuaHelper::AddSearchPath(L, "res", true);
    run("result = package.path");
    EXPECT_EQ("dl/?.lua;a/?.lua;res/?.lua;res/?.lua", globalString("result")) << "a path a script set";

    // the game's folders come first, stock Lua's entries (as a state with
    // Lua's own libraries has them) after them
    lua_State* plain = luaL_newstate();
    // A separate state shows the default package.path of this Lua, so the expected strings below
    // don't depend on where it was installed.
    luaL_openlibs(plain);
    lua_getglobal(plain, "package");
    lua_getfield(plain, -1, "path");
    const std::string stock = lua_tostring(plain, -1);
    lua_close(plain);
    ASSERT_NE(stock.find("/usr/share/lua/5.1/?.lua"), std::string::npos) << stock;
    // Replaces the whole path with the folder followed by the stock entries; the folders added
    // above are gone.
    CCLuaHelper::SetSearchPath(L, "/downloads");
    run("result = package.path");
    EXPECT_EQ("/downloads/?.lua;" + stock, globalString("result"));
    // Once the stock entries are in place, appending means behind the game's folders but ahead of
    // stock: /game follows /downloads, then /more follows /game, while /first with false goes to
    // the very front.
    CCLuaHelper::AddSearchPath(L, "/game", true);
    stack->addSearchPath("/more");
    CCLuaHelper::AddSearchPath(L, "/first", false);
    run("result = package.path");
    EXPECT_EQ("/first/?.lua;/downloads/?.lua;/game/?.lua;/more/?.lua;" + stock, globalString("result"));
    // Setting again drops all four folders collected so far, not just the one set before.
    CCLuaHelper::SetSearchPath(L, "/again");
    run("result = package.path");
    EXPECT_EQ("/again/?.lua;" + stock, globalString("result"));
}

TEST_F(LuaBindTest, BindingMembersFunctionsAndTheirClosure)
{
    module("Owner", "function M:add(a, b) self.last = a + b return self.last end "
                    "function M:fail() error('closure failed') end M.data = {} M.text = 'x'");
    CCNode* node = CCNode::create();
    CCScriptBind* bind = factory->CreateScriptBind(node, "CCNode", "Owner");
    global(node, "CCNode", "owner");
    const int top = lua_gettop(L);

    CCNode* child = CCNode::create();
    child->setTag(3);
    bind->BindMember("child", child, "CCNode");
    run("assert(owner.child:getTag() == 3)");
    EXPECT_EQ(child, bind->GetMember("child", "CCNode"));
    EXPECT_EQ(child, bind->GetMember("child", "CCObject")) << "a base type matches";
    // The type is checked as well as the name: a CCNode asked for as a CCLayer gives null, and so
    // does data, which is a plain table and no engine object.
    EXPECT_EQ(nullptr, bind->GetMember("child", "CCLayer"));
    EXPECT_EQ(nullptr, bind->GetMember("data", "CCNode"));
    bind->ClearMember("child");
    EXPECT_EQ(nullptr, bind->GetMember("child", "CCNode"));

    // Functions become closures of the owner: fresh ids, 0 for non-functions.
    const int before = nextHandlerId();
    for (const char* name : {"data", "text", "absent"}) {
        EXPECT_EQ(0, bind->GetFunction(name)) << name;
    }
    // Ids rise by one, so receiving before + 1 shows that the three lookups took none.
    EXPECT_EQ(before + 1, nextHandlerId()) << "no id was given to a non-function";
    // The same method asked for twice gives two ids, so releasing one leaves the other usable.
    const int add = bind->GetFunction("add");
    const int add2 = bind->GetFunction("add");
    EXPECT_NE(add, add2);
    // Just a and b are pushed; the closure supplies the owner as self. The sum 2 + 5 = 7 is
    // returned and also stored in owner.last, which shows which object was self.
    stack->pushInt(2);
    stack->pushInt(5);
    EXPECT_EQ(7, stack->executeFunctionByHandler(add, 2));
    run("assert(owner.last == 7)");
    // A closure that raises an error gives 0, and the message reaches the error handler once.
    EXPECT_EQ(0, stack->executeFunctionByHandler(bind->GetFunction("fail"), 0));
    run("assert(#errors == 1 and errors[1]:find('closure failed'), 'reported once: ' .. tostring(errors[1]))");
    EXPECT_EQ(top, lua_gettop(L));

    // A second wrapper reaches the same object.
    CCScriptBind* again = factory->GetScriptBind(node, "CCNode");
    // The binding keeps its members on the script value and not in the wrapper, so a member bound
    // through this wrapper is seen through owner.
    again->BindMember("other", child, "CCNode");
    run("assert(owner.other:getTag() == 3)");
}

TEST_F(LuaBindTest, InertBindingDoesNothing)
{
    CCNode* node = CCNode::create();
    CCLuaScriptBind* bind = dynamic_cast<CCLuaScriptBind*>(factory->CreateScriptBind(node, "CCNode", "Nowhere"));
    // Callers get an object even when the module is missing, so they can call it without a null
    // check; IsValid tells the two cases apart.
    ASSERT_NE(nullptr, bind) << "a failed Bind still gives a binding";
    EXPECT_FALSE(bind->IsValid());
    EXPECT_FALSE(factory->ExistScriptBind(node, "CCNode"));
    bind->BindMember("x", node, "CCNode");
    EXPECT_EQ(0, bind->GetFunction("x"));
    EXPECT_EQ(nullptr, bind->GetMember("x", "CCNode"));
    CCObjectRef* ref = new CCObjectRef(node);
    auto gone = stage2d_test::DeathWatch::attach(ref);
    // Ownership passes with the call even when the binding can't store anything, so the binding
    // has to release the reference itself or nobody would.
    bind->BindMemberAndTakeOwner("ref", ref, "CCObjectRef");
    EXPECT_TRUE(*gone) << "the reference handed over is not lost";

    // An unknown type cannot be given a class either.
    CCScriptBind* unknown = factory->CreateScriptBind(node, "NoSuchType", "Owner");
    EXPECT_FALSE(dynamic_cast<CCLuaScriptBind*>(unknown)->IsValid());
}

// The Lua engine replaced (and so destroyed), bindings made under it do
// nothing and answer nothing.
TEST_F(LuaBindTest, BindingsOutlivingTheirEngineDoNothing)
{
    module("Owner", "function M:f() end");
    CCNode* node = CCNode::create();
    CCNode* child = CCNode::create();
    CCScriptBind* bind = factory->CreateScriptBind(node, "CCNode", "Owner");
    auto* classBind = dynamic_cast<CCLClassBindLua*>(
        CCLClassBindLuaFactory::Create()->CreateClassBind(node, "CCNode", "Owner"));
    // Both kinds of binding must have taken under the Lua engine, or the silence checked below
    // would prove nothing.
    ASSERT_TRUE(classBind && classBind->IsBound());
    auto* other = new stage2d_test::RecordingScriptEngine();
    // The Lua state ends here, so what follows asks the bindings alone and runs no script.
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);

    bind->BindMember("child", child, "CCNode");
    bind->ClearMember("child");
    EXPECT_EQ(0, bind->GetFunction("f"));
    EXPECT_EQ(nullptr, bind->GetMember("child", "CCNode"));
    classBind->BindMember(child, "CCNode", "child");
    EXPECT_EQ(0, classBind->CreateEventFunc("f"));
    EXPECT_TRUE(other->calls().empty());
}

TEST_F(LuaBindTest, ExistScriptBindNeedsAClass)
{
    CCNode* never = CCNode::create();
    EXPECT_FALSE(factory->ExistScriptBind(never, "CCNode"));
    CCNode* pushed = CCNode::create();
    global(pushed, "CCNode", "pushed");
    // Pushing a node gives it a script value but no class, and that does not count as bound.
    EXPECT_FALSE(factory->ExistScriptBind(pushed, "CCNode"));
    // The _E ending needs no module, and plain fields without a class from a module are enough to
    // count as bound.
    factory->CreateScriptBind(pushed, "CCNode", "Thing_E");
    EXPECT_TRUE(factory->ExistScriptBind(pushed, "CCNode"));
}

TEST_F(LuaBindTest, TakenOwnershipEndsWithTheCollector)
{
    module("Holder", "");
    CCNode* node = CCNode::create();
    CCScriptBind* bind = factory->CreateScriptBind(node, "CCNode", "Holder");
    global(node, "CCNode", "holder");
    CCObjectRef* ref = new CCObjectRef(node);
    auto gone = stage2d_test::DeathWatch::attach(ref);
    bind->BindMemberAndTakeOwner("ref_x", ref, "CCObjectRef");
    // The stored reference leads back to the same script value as the global holder, so the two
    // compare equal.
    run("assert(holder.ref_x:GetObject() == holder)");
    EXPECT_FALSE(*gone);
    // Clearing the field removes the last use from Lua, so the collector finalizes the value, and
    // that releases the reference given to the binding.
    run("holder.ref_x = nil collectgarbage('collect') collectgarbage('collect')");
    EXPECT_TRUE(*gone) << "the collector released it";

    // A type without a collector of its own is never handed to tolua++'s
    // default one (which would free() an engine object).
    CCNode* plain = new CCNode();
    auto plainGone = stage2d_test::DeathWatch::attach(plain);
    bind->BindMemberAndTakeOwner("plain", plain, "CCNode");
    // The node is let go during the call itself instead of being left for the collector; the
    // collection that follows has nothing of it to finalize.
    EXPECT_TRUE(*plainGone);
    run("collectgarbage('collect')");
}

TEST_F(LuaBindTest, ScriptExtendMakesTheAdapters)
{
    CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
    EXPECT_EQ(engine, extend->GetScriptEngine());
    run("calls = {} function onEvent(sender, event) calls[#calls + 1] = tolua.type(sender) .. ':' .. event end");
    lua_getglobal(L, "onEvent");
    // Turns the function on top of the stack into a handler id. The id keeps the function
    // reachable, so the stack copy can be popped.
    const int handler = toluafix_ref_function(L, -1, 0);
    lua_pop(L, 1);
    CCControlEventHandler* eventHandler = extend->CreateControlEventHandler(handler);
    CCControl* control = CCControl::create();
    // The events are bits of a mask, so 32 | 256 registers for two of them. Sending 256 reaches
    // Lua, sending 1 matches neither bit, and one entry is left in calls.
    eventHandler->RegistControlEvents(control, 32 | 256);
    control->sendActionsForControlEvents(256);
    control->sendActionsForControlEvents(1);
    run("assert(#calls == 1 and calls[1] == 'CCObject:256', calls[1])");
    // The control is told to forget the handler before the last reference to it is dropped.
    eventHandler->UnregistControlEvents(control, 32 | 256);
    eventHandler->release();
    run("f = nil");
    EXPECT_FALSE(stack->pushFunctionByHandler(handler)) << "the handler released its id";

    CCRichLabelDelegate* link = extend->CreateRichLabelDelegate(refFunction("function(label, text) linkText = text end"));
    link->onClickLink(nullptr, std::string("a\0b", 3));
    run("assert(#linkText == 3, 'the whole link text')");
    delete link;
}

TEST_F(LuaBindTest, ClassBindingOfALayoutNode)
{
    module("Form", "function M:onTap(tag, item) self.tapped = tag end "
                   "function M:onControl(sender, event) self.event = event end");
    CCLClassBindLuaFactory* classFactory = CCLClassBindLuaFactory::Create();
    CCNode* node = CCNode::create();
    auto* bind = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(node, "CCNode", "Form"));
    ASSERT_TRUE(bind->IsBound());
    global(node, "CCNode", "form");
    const int top = lua_gettop(L);

    // A null object is skipped, and the field stays nil instead of holding an empty value.
    bind->BindMember(nullptr, "CCNode", "nothing");
    CCMenuItem* item = CCMenuItem::create();
    item->setTag(9);
    bind->BindMember(item, "CCMenuItem", "item");
    run("assert(form.nothing == nil) assert(form.item:getTag() == 9)");
    // The item's activation calls onTap with the node as self and the item's tag, 9, as the first
    // argument.
    bind->BindTapEvent(item, "onTap");
    item->activate();
    run("assert(form.tapped == 9)");
    CCMenuItem* other = CCMenuItem::create();
    bind->BindMenuItemEvent(other, "onTap");
    // Neither call may leave a tap handler on the item: BindMenuItemEvent sets none even though
    // onTap exists, and BindTapEvent finds no method called absent.
    EXPECT_EQ(0, other->getScriptTapHandler());
    bind->BindTapEvent(other, "absent");
    EXPECT_EQ(0, other->getScriptTapHandler());

    // Control handlers live as numbered members, one count for all bindings.
    CCControl* control = CCControl::create();
    bind->BindControlEvent(control, "onControl", 256);
    CCNode* second = CCNode::create();
    auto* bind2 = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(second, "CCNode", "Form"));
    global(second, "CCNode", "form2");
    // This control is kept nowhere else; the binding is made for the number its handler gets,
    // which is compared below.
    bind2->BindControlEvent(CCControl::create(), "onControl", 1);
    control->sendActionsForControlEvents(256);
    // Searches each node's field table for the __event_handler_ key and reads the number from its
    // end. The second node's number is one higher than the first's, so the count does not start
    // again for each binding.
    run("assert(form.event == 256) "
        "local function number(o) for k, v in pairs(debug.getfenv(o)) do "
        "  local n = k:match('^__event_handler_(%d+)$') if n then assert(tolua.type(v) == 'CCLuaControlEventHandler') "
        "  return tonumber(n) end end end "
        "assert(number(form2) == number(form) + 1)");
    EXPECT_EQ(top, lua_gettop(L));

    // Without a class every operation does nothing.
    CCNode* loose = CCNode::create();
    auto* unbound = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(loose, "CCNode", "Missing"));
    EXPECT_FALSE(unbound->IsBound());
    // The item had no handler before, so a 0 afterwards shows that the unbound object set nothing
    // on it.
    unbound->BindTapEvent(other, "onTap");
    EXPECT_EQ(0, other->getScriptTapHandler());
    EXPECT_EQ(0, unbound->CreateEventFunc("onTap"));
}

// Layouts, time lines and models bind while they are made, also outside any
// script call (a table view's new cell). With the state at its limit each
// binding that does not fit is reported and leaves nothing half made: no
// class, no handler, no control target, the reference handed over let go.
// With memory again the same bindings take.
TEST_F(LuaBindTest, BindingsThatDoNotFitAreReportedAndLeaveNothingHalfMade)
{
    module("Form", "function M:onTap(tag, item) self.tapped = tag end "
                   "function M:onControl(sender, event) self.event = event end");
    CCLClassBindLuaFactory* classFactory = CCLClassBindLuaFactory::Create();
    CCNode* node = CCNode::create();
    auto* bound = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(node, "CCNode", "Form"));
    ASSERT_TRUE(bound->IsBound());
    global(node, "CCNode", "form");
    CCScriptBind* bind = factory->CreateScriptBind(node, "CCNode", "Form");
    // The objects are made while memory is still available, so what fails below is the binding and
    // not the making of its arguments.
    CCNode* fresh = CCNode::create();
    CCMenuItem* item = CCMenuItem::create();
    item->setTag(4);
    CCControl* control = CCControl::create();
    // The binding gets the single reference made here, so it has to release the node when the
    // binding fails.
    CCNode* handed = new CCNode(); // its one reference goes to the binding
    handed->init();
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d_test::StateAtLimit limit(L);
        stage2d::test::LogCapture log;
        // Every operation of both binding kinds is tried within this block, and each must return
        // normally to the C++ caller, as no script call surrounds them to catch a Lua error.
        auto* unbound = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(fresh, "CCNode", "Form"));
        EXPECT_FALSE(unbound->IsBound());
        bound->BindMember(item, "CCMenuItem", "item");
        bound->BindTapEvent(item, "onTap");
        // The item must not keep an id for a function that was never stored; activating it later
        // would call a dead handler.
        EXPECT_EQ(0, item->getScriptTapHandler());
        bound->BindControlEvent(control, "onControl", 256);
        bind->BindMember("child", item, "CCMenuItem");
        EXPECT_EQ(0, bind->GetFunction("onTap"));
        bind->BindMemberAndTakeOwner("handed", handed, "CCNode");
        EXPECT_GE(log.count("[LUA ERROR] not enough memory"), 6) << log.joined();
    }
    // Sent after memory is back, so a target left on the control by the failed binding would run
    // onControl and set form.event.
    control->sendActionsForControlEvents(256);
    run("assert(form.item == nil and form.child == nil and form.handed == nil and form.event == nil)");

    // The node refused above can be given its class now, so the failed attempt left nothing on it
    // that blocks a second one.
    auto* rebound = static_cast<CCLClassBindLua*>(classFactory->CreateClassBind(fresh, "CCNode", "Form"));
    EXPECT_TRUE(rebound->IsBound());
    bound->BindMember(item, "CCMenuItem", "item");
    bound->BindTapEvent(item, "onTap");
    // Runs onTap with the item's tag, so form.tapped becomes 4; the control event after it sets
    // form.event to 256.
    item->activate();
    bound->BindControlEvent(control, "onControl", 256);
    control->sendActionsForControlEvents(256);
    run("assert(form.item:getTag() == 4 and form.tapped == 4 and form.event == 256)");
}

} // namespace
