/*
 * Checks the bookkeeping that ties C++ objects and Lua functions to integer ids in a Lua state.
 * Pushing an object gives it a script id and records its userdata and type name under that id in
 * registry tables; a further table can hold the userdata against the garbage collector. When the
 * object dies, the userdata stays but its pointer becomes null and the entries go, so a script
 * gets an error. Functions have ids of their own, either new on each reference or shared and
 * counted. Two tests repeat object deaths with memory at its limit or allocations refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CCLuaBridge.h"
#include "MGWebLoadScript.h"
#include "base_nodes/CCNode.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenuItem.h"
#include "sprite_nodes/CCSprite.h"
#include "support/linux/AllocationRefusal.h"
#include "scripting/support/LuaTestSupport.h"
#include "tolua_fix.h"

using namespace stage2d;
using stage2d_test::LuaEngineTest;

namespace {

class ToluaFixTest : public LuaEngineTest {
protected:
    // The registry table's entry for the id, as text ("<nil>" when none).
    std::string entry(const char* table, int id)
    {
        lua_pushstring(L, table);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushinteger(L, id);
        lua_rawget(L, -2);
        // A string entry gives its content, such as "CCNode", and other values their type name,
        // such as "userdata". The text is copied out before the pop, after which Lua may free its
        // string.
        std::string text = lua_isnil(L, -1)                 ? "<nil>"
                           : lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                            : luaL_typename(L, -1);
        // Each lookup replaced its key with the value found, so just the table and the entry are
        // left to pop.
        lua_pop(L, 2);
        return text;
    }
};

TEST_F(ToluaFixTest, PushRecordsTheObjectOnceAndKeepsTheFirstTypeName)
{
    CCLayer* layer = CCLayer::create();
    EXPECT_EQ(layer->m_nLuaID, 0);
    int top = lua_gettop(L);
    EXPECT_EQ(toluafix_pushccobject(L, static_cast<CCNode*>(layer), "CCNode"), 0);
    // The script id is the object's own unique id, set by the first push; 0 means never pushed.
    EXPECT_EQ(layer->m_nLuaID, static_cast<int>(layer->m_uID));
    EXPECT_EQ(toluafix_pushccobject(L, layer, "CCLayer"), 0);
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "one userdata for both pushes";
    EXPECT_EQ(entry(TOLUA_REFID_TYPE_MAPPING, layer->m_nLuaID), "CCNode");
    EXPECT_EQ(entry(TOLUA_REFID_PTR_MAPPING, layer->m_nLuaID), "userdata");
    lua_settop(L, top);
}

TEST_F(ToluaFixTest, NullObjectsAndUnknownTypesPushNil)
{
    int top = lua_gettop(L);
    EXPECT_EQ(toluafix_pushccobject(L, static_cast<CCNode*>(nullptr), "CCNode"), -1);
    EXPECT_TRUE(lua_isnil(L, -1));
    CCNode* node = CCNode::create();
    EXPECT_EQ(toluafix_pushccobject(L, node, "NoSuchType"), -1);
    EXPECT_TRUE(lua_isnil(L, -1));
    // A failed push still leaves one value, a nil, so callers pop the same amount either way: two
    // failures, two slots.
    EXPECT_EQ(lua_gettop(L), top + 2);
    lua_settop(L, top);
}

TEST_F(ToluaFixTest, RemovalCodes)
{
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, 0), -1) << "never pushed";
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, 987654), -2) << "unknown to this state";

    CCNode* node = CCNode::create();
    // Keeps the node alive through the removal; given back at the end of the test.
    node->retain();
    toluafix_pushccobject(L, node, "CCNode");
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0); // the userdata goes, the object stays
    int id = node->m_nLuaID;
    int top = lua_gettop(L);
    // -3 is for an id still on record whose userdata has been collected. Its remaining entries are
    // cleared all the same.
    EXPECT_EQ(toluafix_remove_ccobject_by_refid(L, id), -3);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(entry(TOLUA_REFID_PTR_MAPPING, id), "<nil>");
    EXPECT_EQ(entry(TOLUA_REFID_TYPE_MAPPING, id), "<nil>");
    node->release();
}

TEST_F(ToluaFixTest, DeathEmptiesTheUserdataAndDropsTheEntries)
{
    CCNode* node = CCNode::create();
    toluafix_pushccobject(L, node, "CCNode");
    lua_setglobal(L, "node");
    int id = node->m_nLuaID;
    // The reference is taken from a stack index, so the userdata has to be on the stack again.
    lua_getglobal(L, "node");
    toluafix_ref_ccobject_by_refid(L, id, -1); // kept alive by the id table
    lua_pop(L, 1);
    // The pool held the only native reference, so the node dies here. The id table keeps the
    // userdata alive, not the object.
    drain();
    EXPECT_EQ(entry(TOLUA_REFID_PTR_MAPPING, id), "<nil>");
    EXPECT_EQ(entry(TOLUA_REFID_TYPE_MAPPING, id), "<nil>");
    EXPECT_EQ(entry(TOLUA_REFID_OBJECT_MAPPING, id), "<nil>");
    lua_getglobal(L, "node");
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), nullptr);
    lua_pop(L, 1);
    // The userdata outlives its node in the global, so a method call on it must end in a Lua error
    // before the null pointer is used.
    run("ok, err = pcall(function() return node:getTag() end)");
    EXPECT_EQ(globalString("err").find("invalid 'self' in function 'getTag'") != std::string::npos, true)
        << globalString("err");
}

// Objects the scripts have seen die with the state at its limit and outside
// any script call (a pool drained, a last native release): kept by id, with
// references the scripts hold, with a part read out of them, or plain. Each
// death clears its entries and empties its script values without a single
// call of the allocation function, so it cannot fail.
TEST_F(ToluaFixTest, DeathsNeedNoMemory)
{
    const int kObjects = 200;
    // The divisors 2, 3 and 5 mix the cases: sprite 30 is retained by the script, kept by id and
    // has a part read out, while sprite 1 is plain.
    run("seen = {} parts = {} "
        "for i = 1, " + std::to_string(kObjects) + " do "
        "  local sprite = CCSprite:create() seen[i] = sprite "
        "  if i % 2 == 0 then sprite:retain() end "
        "  if i % 5 == 0 then parts[i] = sprite.__CCRGBAProtocol__ end "
        "end");
    std::vector<CCObject*> held;
    // Noted now, since an id cannot be read from an object that has died.
    std::vector<int> ids;
    lua_getglobal(L, "seen");
    for (int i = 1; i <= kObjects; ++i) {
        lua_rawgeti(L, -1, i);
        // The void pointer is cast to the type it was pushed as, and only then converted to the
        // base, which may lie at another address.
        CCObject* object = static_cast<CCSprite*>(tolua_tousertype(L, -1, nullptr));
        ids.push_back(object->m_nLuaID);
        if (i % 2 == 0) {
            held.push_back(object); // the scripts' reference, given back natively below
        }
        if (i % 3 == 0) {
            toluafix_ref_ccobject_by_refid(L, object->m_nLuaID, -1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Garbage from the setup goes now; collected under the limit, it would count as calls of the
    // allocation function.
    lua_gc(L, LUA_GCCOLLECT, 0);
    {
        stage2d_test::StateAtLimit limit(L);
        // The odd sprites die here, with the pool's reference. The even ones still have the
        // script's retain and die in the loop below.
        drain();
        for (CCObject* object : held) {
            object->release();
        }
        EXPECT_EQ(limit.calls(), 0u) << "no memory asked for, none given back";
    }
    for (int id : ids) {
        for (const char* table : {TOLUA_REFID_PTR_MAPPING, TOLUA_REFID_TYPE_MAPPING, TOLUA_REFID_OBJECT_MAPPING,
                                  TOLUA_REFID_SCRIPT_REFERENCES}) {
            EXPECT_EQ(entry(table, id), "<nil>") << table << " " << id;
        }
    }
    // Parts exist for every fifth sprite only; the first half of the second assert lets the others
    // pass.
    run("for i = 1, " + std::to_string(kObjects) + " do "
        "  assert(not pcall(function() return seen[i]:getTag() end), 'emptied') "
        "  assert(not parts[i] or not pcall(function() return parts[i]:getOpacity() end), 'its part emptied') "
        "end");
}

TEST_F(ToluaFixTest, AnObjectOlderThanTheStateIsStillEmptiedWhenItDies)
{
    CCNode* node = CCNode::create();
    // This reference carries the node over the change of engine.
    node->retain();
    toluafix_pushccobject(L, node, "CCNode");
    lua_pop(L, 1);
    // a new engine, a new state; the object keeps its script id
    stage2d::CCScriptEngineManager::purgeSharedManager();
    // Called by hand to build the new engine, so that L is the new state before the next push.
    SetUp();
    // The node already has a script id here, though this state has no entries for it. The push
    // must still record it, or its death would not empty the new userdata.
    toluafix_pushccobject(L, node, "CCNode");
    lua_setglobal(L, "node");
    node->release();
    drain();
    lua_getglobal(L, "node");
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), nullptr) << "emptied, not dangling";
    lua_pop(L, 1);
}

TEST_F(ToluaFixTest, KeptObjectsStayReachableByTheirId)
{
    CCNode* node = CCNode::create();
    toluafix_pushccobject(L, node, "CCNode");
    int top = lua_gettop(L);
    toluafix_ref_ccobject_by_refid(L, node->m_nLuaID, -1);
    EXPECT_EQ(lua_gettop(L), top);
    lua_pop(L, 1);
    // With the stack popped, the id table alone keeps the userdata from this full collection.
    lua_gc(L, LUA_GCCOLLECT, 0);
    toluafix_push_ccobject_by_refid(L, node->m_nLuaID);
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), node);
    lua_pop(L, 1);
    // No collection runs between this and the next push, so the nil shows that the lookup itself
    // depends on the kept reference.
    toluafix_unref_ccobject_by_refid(L, node->m_nLuaID);
    toluafix_push_ccobject_by_refid(L, node->m_nLuaID);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(ToluaFixTest, HandlerIdsAreNeverReusedAndReleaseIsIdempotent)
{
    run("function f() return 1 end");
    lua_getglobal(L, "f");
    int top = lua_gettop(L);
    int first = toluafix_ref_function(L, -1, 0);
    int second = toluafix_ref_function(L, -1, 0);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1) << "each ref is a new id, also for the same function";

    toluafix_remove_function_by_refid(L, first);
    toluafix_remove_function_by_refid(L, first); // twice: nothing more
    toluafix_remove_function_by_refid(L, 999999); // unknown: nothing
    // The 1 is the return value of f, while a released id runs nothing and gives 0.
    EXPECT_EQ(stack->executeFunctionByHandler(second, 0), 1) << "the second id still works";
    EXPECT_EQ(stack->executeFunctionByHandler(first, 0), 0);

    int third = toluafix_ref_function(L, -1, 0);
    // A stale id still held somewhere can therefore not reach a newer function.
    EXPECT_GT(third, second) << "a released id is not given out again";
    lua_pushnumber(L, 5);
    // Real ids start above 0, which leaves 0 free to report failure.
    EXPECT_EQ(toluafix_ref_function(L, -1, 0), 0) << "not a function";
    // Drops both the number and f, which sat at top.
    lua_settop(L, top - 1);
}

TEST_F(ToluaFixTest, IsFunctionFillsTheErrorRecord)
{
    // On an empty stack, index -1 names no value, and the check must report that as not a
    // function.
    lua_settop(L, 0);
    tolua_Error err;
    EXPECT_EQ(toluafix_isfunction(L, -1, "LUA_FUNCTION", 0, &err), 0);
    EXPECT_EQ(err.index, -1);
    EXPECT_STREQ(err.type, "[not function]");
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    EXPECT_EQ(toluafix_isfunction(L, 1, "LUA_FUNCTION", 0, &err), 1);
    lua_settop(L, 0);
}

TEST_F(ToluaFixTest, BridgeIdsCountRetainsOfTheSameFunction)
{
    run("function f() end function g() end");
    lua_getglobal(L, "f");
    int count = 0;
    int id = CCLuaBridge::retainLuaFunction(L, -1, &count);
    EXPECT_EQ(count, 1);
    // Unlike toluafix_ref_function, a second retain of f gives the same id and raises its count to
    // 2.
    EXPECT_EQ(CCLuaBridge::retainLuaFunction(L, -1, &count), id);
    EXPECT_EQ(count, 2);
    lua_getglobal(L, "g");
    EXPECT_NE(CCLuaBridge::retainLuaFunction(L, -1, nullptr), id);
    lua_pop(L, 2);
}

// An object the scripts hold dies with each allocation of its death refused
// in turn (a download listener let go while memory is short, its type's
// name longer than a short string): nothing throws out of its destructor,
// and the tables are left right: its id found nowhere, its script value
// emptied, and an object made after it (at the same address, as often as
// not) pushed as itself.
TEST_F(ToluaFixTest, DeathsWithTheirAllocationsRefusedLeaveTheTablesRight)
{
    const AllocationRefusal refusal;
    // Without the preload, allocations cannot be refused in this process, so the case is handed on
    // and this run ends.
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    // Registers the type name with this state; a push under an unknown name would give nil and -1.
    tolua_usertype(L, "MGWebFileLoadScriptListener");
    run("function heard() end");
    const struct {
        const char* what;
        const char* type;
        std::function<CCObject*()> make;
    } kinds[] = {
        {"download listener kept by its id", "MGWebFileLoadScriptListener",
         [this] { return MGWebFileLoadScriptListener::Create(refFunction("heard"), false); }},
        {"menu item with a part read out", "CCMenuItemSprite",
         [] { return CCMenuItemSprite::create(CCSprite::create(), CCSprite::create()); }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        // one made and pushed as the scripts see it, held natively alone
        auto made = [&] {
            // A pool of its own takes the autoreleased objects and lets go of them at the pop, so
            // the retain is the only native reference left and one release means death.
            CCPoolManager::sharedPoolManager()->push();
            CCObject* object = k.make();
            object->retain();
            CCPoolManager::sharedPoolManager()->pop();
            EXPECT_EQ(0, toluafix_pushccobject(L, object, k.type));
            toluafix_ref_ccobject_by_refid(L, object->m_nLuaID, -1);
            lua_setglobal(L, "held");
            run("part = held.__CCRGBAProtocol__");
            return object;
        };
        // Each round needs a fresh object, because the round before has destroyed its own.
        AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
            CCObject* object = made();
            const int id = object->m_nLuaID;
            bool threw = false;
            // Only the release runs under refusal, so the refused allocation belongs to the death
            // and not to the setup or the checks.
            met = refusal.run(nth, [object] { object->release(); }, &threw);
            EXPECT_FALSE(threw);
            for (const char* table : {TOLUA_REFID_PTR_MAPPING, TOLUA_REFID_TYPE_MAPPING, TOLUA_REFID_OBJECT_MAPPING,
                                      TOLUA_REFID_SCRIPT_REFERENCES}) {
                EXPECT_EQ(entry(table, id), "<nil>") << table;
            }
            lua_getglobal(L, "held");
            EXPECT_EQ(nullptr, tolua_tousertype(L, -1, nullptr)) << "emptied";
            lua_pop(L, 1);
            CCObject* next = made();
            // The first type name recorded for an id is kept, so a stale entry under a reused id
            // would show up here.
            EXPECT_EQ(entry(TOLUA_REFID_TYPE_MAPPING, next->m_nLuaID), k.type);
            toluafix_push_ccobject_by_refid(L, next->m_nLuaID);
            EXPECT_EQ(next, tolua_tousertype(L, -1, nullptr)) << "found by its id";
            lua_pop(L, 1);
            lua_getglobal(L, "held");
            EXPECT_EQ(next, tolua_tousertype(L, -1, nullptr)) << "pushed as itself";
            lua_pop(L, 1);
            // Dies with no refusal in force, leaving nothing native behind for the next round.
            next->release();
        });
    }
}

} // namespace
