// The engine library "Stage2d", reduced to the classes and members that the
// script host itself and its tests reach, written in the shape of the
// generated library (same script names, checks, error texts and tracked
// pushes), which replaces this file.

#include <cstdio>
#include <string>

#include "CCDirector.h"
#include "CCFileHelpers.h"
#include "CCNodeHelpers.h"
#include "CCScheduler.h"
#include "LuaStage2d.h"
#include "LuaStage2dManual.h"
#include "actions/CCActionInstant.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "menu_nodes/CCMenuItem.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCNotificationCenter.h"
#include "support/CCSaturate.h"
#include "tolua_fix.h"

using namespace stage2d;

namespace {

// "#ferror in function '<name>'." with the failing argument.
int argumentError(lua_State* L, const char* name, tolua_Error* err)
{
    // tolua_error takes the "#f" off the front and adds what err recorded, so node:setTag("x")
    // reports "error in function 'setTag'." followed by argument #2, its type string and the
    // expected number. Without the marker err would be ignored. The call leaves through a Lua
    // error, so the return below it is not reached.
    std::string text = std::string("#ferror in function '") + name + "'.";
    tolua_error(L, text.c_str(), err);
    return 0;
}

// Gives the native object in argument 1, or raises a Lua error if there is none. It is needed
// after tolua_isusertype because that check accepts nil, and because a box of the right type can
// hold null. The name is used only in the error text; bindings of free helper functions pass the
// helper's name, the others the method's.
template <class T>
T* checkedSelf(lua_State* L, const char* name)
{
    T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        std::string text = std::string("invalid 'self' in function '") + name + "'";
        tolua_error(L, text.c_str(), nullptr);
    }
    return self;
}

// Reads a script number as an int. Lua numbers are doubles, and in C++ converting a double that
// int cannot hold, such as 3e9, is undefined, so the value goes through ccSaturateInt and not
// through a cast. def is used only if the argument is missing.
int toInt(lua_State* L, int lo, double def = 0)
{
    return ccSaturateInt(tolua_tonumber(L, lo, def));
}

// Tells whether an argument is a usable function. The nil test comes first and records nil as the
// error; a missing argument is not nil to tolua_isvaluenil and is caught by toluafix_isfunction
// instead. Whichever test fails has filled err, so callers can hand it straight to argumentError.
bool isHandler(lua_State* L, int lo, tolua_Error* err)
{
    return !tolua_isvaluenil(L, lo, err) && toluafix_isfunction(L, lo, "LUA_FUNCTION", 0, err);
}

// ------------------------------------------------------------ CCObject

int tolua_Stage2d_CCObject_retain00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCObject", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "retain", &err);
    }
    // This is a native reference that Lua's collector knows nothing about: a script that calls
    // retain has to call release as often, or the object stays alive.
    checkedSelf<CCObject>(L, "retain")->retain();
    return 0;
}

int tolua_Stage2d_CCObject_release00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCObject", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "release", &err);
    }
    // The object may end inside this call if this was the last reference, so nothing here touches
    // it afterwards.
    checkedSelf<CCObject>(L, "release")->release();
    return 0;
}

int tolua_Stage2d_CCObject_retainCount00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCObject", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "retainCount", &err);
    }
    tolua_pushnumber(L, checkedSelf<CCObject>(L, "retainCount")->retainCount());
    return 1;
}

// ------------------------------------------------------------ CCFileUtils

int tolua_Stage2d_CCFileUtils_sharedFileUtils00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "CCFileUtils", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "sharedFileUtils", &err);
    }
    // Uses tolua's plain push, not the tracked toluafix push that the node and director bindings
    // use.
    tolua_pushusertype(L, CCFileUtils::sharedFileUtils(), "CCFileUtils");
    return 1;
}

int tolua_Stage2d_CCFileUtils_fullPathForFilename00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "fullPathForFilename", &err);
    }
    const char* name = tolua_tostring(L, 2, nullptr);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, "fullPathForFilename");
    // The local string keeps the characters alive until tolua_pushstring has copied them into Lua.
    std::string path = self->fullPathForFilename(name);
    tolua_pushstring(L, path.c_str());
    return 1;
}

// The helpers taking names: (self, text[, text]) -> boolean.
template <bool (*Helper)(CCFileUtils*, const std::string&)>
int fileHelper1(lua_State* L, const char* name, const char* helperName)
{
    // The two names serve different errors: name is what the script called and appears when an
    // argument is wrong, helperName is the C++ function and appears when self is null. Scripts may
    // match these texts, so the two should not be merged.
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, name, &err);
    }
    const char* a = tolua_tostring(L, 2, nullptr);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, helperName);
    // nil passes tolua_isstring and arrives as null, from which no std::string may be built, hence
    // the replacement.
    tolua_pushboolean(L, Helper(self, a ? a : ""));
    return 1;
}

// A lua_CFunction receives only the state, so each helper needs a small wrapper like this to
// supply its two names. The helper itself is bound at compile time through the template argument.
int tolua_Stage2d_CCFileUtils_removeFile00(lua_State* L)
{
    return fileHelper1<CCFileUtils_removeFile>(L, "removeFile", "CCFileUtils_removeFile");
}

int tolua_Stage2d_CCFileUtils_removeDirectory00(lua_State* L)
{
    return fileHelper1<CCFileUtils_removeDirectory>(L, "removeDirectory", "CCFileUtils_removeDirectory");
}

int tolua_Stage2d_CCFileUtils_createDirectory00(lua_State* L)
{
    return fileHelper1<CCFileUtils_createDirectory>(L, "createDirectory", "CCFileUtils_createDirectory");
}

int tolua_Stage2d_CCFileUtils_createDirectories00(lua_State* L)
{
    return fileHelper1<CCFileUtils_createDirectories>(L, "createDirectories", "CCFileUtils_createDirectories");
}

// The same scheme as fileHelper1 for helpers with two texts. Both have to be given, though either
// may be nil; a call with one text fails on argument #3, since self counts as #1.
template <bool (*Helper)(CCFileUtils*, const std::string&, const std::string&)>
int fileHelper2(lua_State* L, const char* name, const char* helperName)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isstring(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        return argumentError(L, name, &err);
    }
    const char* a = tolua_tostring(L, 2, nullptr);
    const char* b = tolua_tostring(L, 3, nullptr);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, helperName);
    // The texts go to the helper in the order the script gave them, and each null is replaced on
    // its own.
    tolua_pushboolean(L, Helper(self, a ? a : "", b ? b : ""));
    return 1;
}

int tolua_Stage2d_CCFileUtils_renameFile00(lua_State* L)
{
    return fileHelper2<CCFileUtils_renameFile>(L, "renameFile", "CCFileUtils_renameFile");
}

int tolua_Stage2d_CCFileUtils_unzipFile00(lua_State* L)
{
    return fileHelper2<CCFileUtils_unzipFile>(L, "unzipFile", "CCFileUtils_unzipFile");
}

int tolua_Stage2d_CCFileUtils_getFileSize00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "getFileSize", &err);
    }
    const char* a = tolua_tostring(L, 2, nullptr);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, "CCFileUtils_getFileSize");
    // The size reaches the script as a Lua number, a double, which holds whole numbers exactly up
    // to 2^53.
    tolua_pushnumber(L, CCFileUtils_getFileSize(self, a ? a : ""));
    return 1;
}

// (self, name[, time]) -> boolean, time: the time is an in-out number.
int tolua_Stage2d_CCFileUtils_getLastWriteTime00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnumber(L, 3, 1, &err) || !tolua_isnoobj(L, 4, &err)) {
        return argumentError(L, "getLastWriteTime", &err);
    }
    const char* a = tolua_tostring(L, 2, nullptr);
    // If the script leaves the time out it starts at 0. The helper gets the variable's address and
    // may overwrite it.
    double time = tolua_tonumber(L, 3, 0);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, "CCFileUtils_getLastWriteTime");
    tolua_pushboolean(L, CCFileUtils_getLastWriteTime(self, a ? a : "", &time));
    // The time is pushed whether the helper succeeded or not, so the script has to look at the
    // boolean first. If the helper fails without touching the variable, a call that gave no time
    // gets false and 0.
    tolua_pushnumber(L, time);
    return 2;
}

int tolua_Stage2d_CCFileUtils_setLastWriteTime00(lua_State* L)
{
    tolua_Error err;
    // Here the time is required, unlike in getLastWriteTime: a call with only a name fails on
    // argument #3. The value is passed in only, so the boolean is the sole result.
    if (!tolua_isusertype(L, 1, "CCFileUtils", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnumber(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        return argumentError(L, "setLastWriteTime", &err);
    }
    const char* a = tolua_tostring(L, 2, nullptr);
    double time = tolua_tonumber(L, 3, 0);
    CCFileUtils* self = checkedSelf<CCFileUtils>(L, "CCFileUtils_setLastWriteTime");
    tolua_pushboolean(L, CCFileUtils_setLastWriteTime(self, a ? a : "", time));
    return 1;
}

// ------------------------------------------------------------ CCDirector, CCScheduler

int tolua_Stage2d_CCDirector_sharedDirector00(lua_State* L)
{
    tolua_Error err;
    // Position 1 has to hold the class table and not an object, so the call is
    // CCDirector:sharedDirector(), with the colon supplying it.
    if (!tolua_isusertable(L, 1, "CCDirector", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "sharedDirector", &err);
    }
    toluafix_pushccobject(L, CCDirector::sharedDirector(), "CCDirector");
    return 1;
}

int tolua_Stage2d_CCDirector_getScheduler00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCDirector", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "getScheduler", &err);
    }
    // The type name must be the one CCScheduler is registered under, or the value would not pass
    // the checks in scheduleScriptFunc and unscheduleScriptEntry.
    toluafix_pushccobject(L, checkedSelf<CCDirector>(L, "getScheduler")->getScheduler(), "CCScheduler");
    return 1;
}

int tolua_Stage2d_CCDirector_runWithScene00(lua_State* L)
{
    tolua_Error err;
    // The argument has to be typed CCScene or a class registered below it; a plain CCNode is
    // refused before the director sees it.
    if (!tolua_isusertype(L, 1, "CCDirector", 0, &err) || !tolua_isusertype(L, 2, "CCScene", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "runWithScene", &err);
    }
    CCScene* scene = static_cast<CCScene*>(tolua_tousertype(L, 2, nullptr));
    checkedSelf<CCDirector>(L, "runWithScene")->runWithScene(scene);
    return 0;
}

int tolua_Stage2d_CCScheduler_scheduleScriptFunc00(lua_State* L)
{
    tolua_Error err;
    // All three arguments have to be present. tolua_isboolean accepts nil, so
    // scheduleScriptFunc(f, 0, nil) is a valid call with paused false, while scheduleScriptFunc(f,
    // 0) fails on argument #4.
    if (!tolua_isusertype(L, 1, "CCScheduler", 0, &err) || !isHandler(L, 2, &err) || !tolua_isnumber(L, 3, 0, &err) ||
        !tolua_isboolean(L, 4, 0, &err) || !tolua_isnoobj(L, 5, &err)) {
        return argumentError(L, "scheduleScriptFunc", &err);
    }
    CCScheduler* self = static_cast<CCScheduler*>(tolua_tousertype(L, 1, nullptr));
    // The engine cannot hold a Lua function directly. toluafix_ref_function stores it where the
    // collector will not take it and returns an integer that stands for it; that integer is what
    // the scheduler receives.
    int handler = toluafix_ref_function(L, 2, 0);
    float interval = static_cast<float>(tolua_tonumber(L, 3, 0));
    bool paused = tolua_toboolean(L, 4, 0) != 0;
    if (!self) {
        tolua_error(L, "invalid 'self' in function 'scheduleScriptFunc'", nullptr);
    }
    // The number returned is the one to give to unscheduleScriptEntry, so a script that wants to
    // stop the calls has to keep it.
    tolua_pushnumber(L, self->scheduleScriptFunc(static_cast<unsigned int>(handler), interval, paused));
    return 1;
}

int tolua_Stage2d_CCScheduler_unscheduleScriptEntry00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCScheduler", 0, &err) || !tolua_isnumber(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "unscheduleScriptEntry", &err);
    }
    // A negative or too large double has no defined conversion to unsigned int, so the id is not
    // simply cast.
    unsigned int id = ccSaturateUInt(tolua_tonumber(L, 2, 0));
    checkedSelf<CCScheduler>(L, "unscheduleScriptEntry")->unscheduleScriptEntry(id);
    return 0;
}

// ------------------------------------------------------------ CCNotificationCenter

int tolua_Stage2d_CCNotificationCenter_sharedNotificationCenter00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "CCNotificationCenter", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "sharedNotificationCenter", &err);
    }
    tolua_pushusertype(L, CCNotificationCenter::sharedNotificationCenter(), "CCNotificationCenter");
    return 1;
}

int tolua_Stage2d_CCNotificationCenter_registerScriptObserver00(lua_State* L)
{
    tolua_Error err;
    // The script order is target, function, name, which puts the function at position 3; the
    // isHandler test and the toluafix_ref_function call below have to use that same position.
    if (!tolua_isusertype(L, 1, "CCNotificationCenter", 0, &err) || !tolua_isusertype(L, 2, "CCObject", 0, &err) ||
        !isHandler(L, 3, &err) || !tolua_isstring(L, 4, 0, &err) || !tolua_isnoobj(L, 5, &err)) {
        return argumentError(L, "registerScriptObserver", &err);
    }
    CCNotificationCenter* self = static_cast<CCNotificationCenter*>(tolua_tousertype(L, 1, nullptr));
    CCObject* target = static_cast<CCObject*>(tolua_tousertype(L, 2, nullptr));
    // From here on the function is known by its integer id, and the centre is given only that.
    int handler = toluafix_ref_function(L, 3, 0);
    const char* name = tolua_tostring(L, 4, nullptr);
    if (!self) {
        tolua_error(L, "invalid 'self' in function 'registerScriptObserver'", nullptr);
    }
    self->registerScriptObserver(target, handler, name);
    return 0;
}

int tolua_Stage2d_CCNotificationCenter_unregisterScriptObserver00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNotificationCenter", 0, &err) || !tolua_isusertype(L, 2, "CCObject", 0, &err) ||
        !tolua_isstring(L, 3, 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        return argumentError(L, "unregisterScriptObserver", &err);
    }
    CCObject* target = static_cast<CCObject*>(tolua_tousertype(L, 2, nullptr));
    const char* name = tolua_tostring(L, 3, nullptr);
    // The pair of target and name picks the observer; the function is not asked for, so a script
    // need not keep it in order to unregister.
    checkedSelf<CCNotificationCenter>(L, "unregisterScriptObserver")->unregisterScriptObserver(target, name);
    return 0;
}

int tolua_Stage2d_CCNotificationCenter_postNotification00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNotificationCenter", 0, &err) || !tolua_isstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "postNotification", &err);
    }
    const char* name = tolua_tostring(L, 2, nullptr);
    // Only the name is passed on. A script cannot attach an object through this binding, as a
    // third argument is refused above.
    checkedSelf<CCNotificationCenter>(L, "postNotification")->postNotification(name);
    return 0;
}

// ------------------------------------------------------------ CCNode

template <class T>
int createNode(lua_State* L, const char* type)
{
    // Shared body of the create functions. The string type is used both to check the class table
    // and to label the result, and the compiler does not tie it to T, so the two have to be kept
    // in step by hand. tolua_isusertable compares the class itself and not its bases: CCMenu finds
    // create through CCLayer, yet CCMenu:create() ends in an argument error and does not yield a
    // plain CCLayer.
    tolua_Error err;
    if (!tolua_isusertable(L, 1, type, 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "create", &err);
    }
    toluafix_pushccobject(L, T::create(), type);
    return 1;
}

int tolua_Stage2d_CCNode_create00(lua_State* L)
{
    return createNode<CCNode>(L, "CCNode");
}

int tolua_Stage2d_CCNode_getTag00(lua_State* L)
{
    tolua_Error err;
    // The const form of the type accepts both const and ordinary nodes, since tolua treats each
    // class as derived from its own const form. Methods checked against plain CCNode refuse a
    // const one.
    if (!tolua_isusertype(L, 1, "const CCNode", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "getTag", &err);
    }
    tolua_pushnumber(L, checkedSelf<CCNode>(L, "getTag")->getTag());
    return 1;
}

int tolua_Stage2d_CCNode_setTag00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isnumber(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "setTag", &err);
    }
    // The tag is converted before self is tested, so both arguments are read by the time the
    // native call is made.
    int tag = toInt(L, 2);
    checkedSelf<CCNode>(L, "setTag")->setTag(tag);
    return 0;
}

int tolua_Stage2d_CCNode_addChild00(lua_State* L)
{
    tolua_Error err;
    // Only the child can be given. A further value, such as an order in addChild(child, 1), is
    // refused as argument #3 and not silently dropped.
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isusertype(L, 2, "CCNode", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "addChild", &err);
    }
    CCNode* child = static_cast<CCNode*>(tolua_tousertype(L, 2, nullptr));
    checkedSelf<CCNode>(L, "addChild")->addChild(child);
    return 0;
}

int tolua_Stage2d_CCNode_removeFromParentAndCleanup00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isboolean(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "removeFromParentAndCleanup", &err);
    }
    // The flag has no default: it has to be written out, and nil counts as false.
    bool cleanup = tolua_toboolean(L, 2, 0) != 0;
    // The parent may have held the last reference to this node, so self is not used after the
    // call.
    checkedSelf<CCNode>(L, "removeFromParentAndCleanup")->removeFromParentAndCleanup(cleanup);
    return 0;
}

int tolua_Stage2d_CCNode_getParent00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "getParent", &err);
    }
    // Labelled CCNode whatever class the parent has.
    toluafix_pushccobject(L, checkedSelf<CCNode>(L, "getParent")->getParent(), "CCNode");
    return 1;
}

int tolua_Stage2d_CCNode_registerScriptHandler00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !isHandler(L, 2, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "registerScriptHandler", &err);
    }
    CCNode* self = static_cast<CCNode*>(tolua_tousertype(L, 1, nullptr));
    // The function is replaced by its integer id, the form in which registerScriptHandler takes
    // it.
    int handler = toluafix_ref_function(L, 2, 0);
    if (!self) {
        tolua_error(L, "invalid 'self' in function 'registerScriptHandler'", nullptr);
    }
    self->registerScriptHandler(handler);
    return 0;
}

int tolua_Stage2d_CCNode_runAction00(lua_State* L)
{
    tolua_Error err;
    // The check relies on the registered chain of bases: a CCCallFunc passes as a CCAction only
    // because CCActionInstant and CCFiniteTimeAction are registered between them.
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isusertype(L, 2, "CCAction", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "runAction", &err);
    }
    CCAction* action = static_cast<CCAction*>(tolua_tousertype(L, 2, nullptr));
    // What runAction returns is handed back, so a script can create and start an action in one
    // expression and still keep it.
    toluafix_pushccobject(L, checkedSelf<CCNode>(L, "runAction")->runAction(action), "CCAction");
    return 1;
}

int tolua_Stage2d_CCNode_setTouchPassThrough00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isboolean(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "setTouchPassThrough", &err);
    }
    // tolua_toboolean yields an int, and the comparison makes it a bool.
    bool value = tolua_toboolean(L, 2, 0) != 0;
    checkedSelf<CCNode>(L, "setTouchPassThrough")->setTouchPassThrough(value);
    return 0;
}

int tolua_Stage2d_CCNode_getChildAt00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isnumber(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "getChildAt", &err);
    }
    // The index is a double in Lua. -1 could not be cast to unsigned int with a defined result, so
    // it goes through the saturating conversion first.
    unsigned int index = ccSaturateUInt(tolua_tonumber(L, 2, 0));
    CCNode* self = checkedSelf<CCNode>(L, "CCNode_getChildAt");
    // getChildAt is a free function taking the node as its first parameter; registering it in
    // CCNode's list is what makes it look like a method to scripts.
    toluafix_pushccobject(L, CCNode_getChildAt(self, index), "CCNode");
    return 1;
}

int tolua_Stage2d_CCNode_getRoot00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "getRoot", &err);
    }
    // Another free helper offered as a method. The inner call stops with a Lua error on a null
    // self, so the helper always gets a node.
    toluafix_pushccobject(L, CCNode_getRoot(checkedSelf<CCNode>(L, "CCNode_getRoot")), "CCNode");
    return 1;
}

int tolua_Stage2d_CCNode_changeParentTo00(lua_State* L)
{
    tolua_Error err;
    // None of the three flags may be left out, because they are told apart by position alone. A
    // nil is accepted for a flag and reads as false.
    if (!tolua_isusertype(L, 1, "CCNode", 0, &err) || !tolua_isusertype(L, 2, "CCNode", 0, &err) ||
        !tolua_isboolean(L, 3, 0, &err) || !tolua_isboolean(L, 4, 0, &err) || !tolua_isboolean(L, 5, 0, &err) ||
        !tolua_isnoobj(L, 6, &err)) {
        return argumentError(L, "changeParentTo", &err);
    }
    CCNode* parent = static_cast<CCNode*>(tolua_tousertype(L, 2, nullptr));
    bool position = tolua_toboolean(L, 3, 0) != 0;
    bool rotation = tolua_toboolean(L, 4, 0) != 0;
    bool scale = tolua_toboolean(L, 5, 0) != 0;
    // The order is position, rotation, scale: changeParentTo(p, true, false, false) sets only the
    // position flag.
    CCNode_changeParentTo(checkedSelf<CCNode>(L, "CCNode_changeParentTo"), parent, position, rotation, scale);
    return 0;
}

// CCSprite, CCLayer, CCScene and CCMenuItem each bind a create of their own, because the inherited
// one would make a CCNode and refuse their class table.
int tolua_Stage2d_CCSprite_create00(lua_State* L)
{
    return createNode<CCSprite>(L, "CCSprite");
}

// ------------------------------------------------------------ CCLayer, CCScene

int tolua_Stage2d_CCLayer_create00(lua_State* L)
{
    return createNode<CCLayer>(L, "CCLayer");
}

int tolua_Stage2d_CCLayer_registerScriptTouchHandler00(lua_State* L)
{
    tolua_Error err;
    // The function is required, and the rest may be left off from the end.
    // registerScriptTouchHandler(f) gives multi false, priority 0 and swallow false; with (f,
    // true, -1) multi is true, priority is -1 and swallow stays false. Swallow is read from
    // position 5, so it can be given only together with the two before it.
    if (!tolua_isusertype(L, 1, "CCLayer", 0, &err) || !isHandler(L, 2, &err) || !tolua_isboolean(L, 3, 1, &err) ||
        !tolua_isnumber(L, 4, 1, &err) || !tolua_isboolean(L, 5, 1, &err) || !tolua_isnoobj(L, 6, &err)) {
        return argumentError(L, "registerScriptTouchHandler", &err);
    }
    CCLayer* self = static_cast<CCLayer*>(tolua_tousertype(L, 1, nullptr));
    int handler = toluafix_ref_function(L, 2, 0);
    bool multi = tolua_toboolean(L, 3, 0) != 0;
    // The default 0 here has to agree with the optional check above, which lets a missing priority
    // through.
    int priority = toInt(L, 4, 0);
    bool swallow = tolua_toboolean(L, 5, 0) != 0;
    if (!self) {
        tolua_error(L, "invalid 'self' in function 'registerScriptTouchHandler'", nullptr);
    }
    self->registerScriptTouchHandler(handler, multi, priority, swallow);
    return 0;
}

// Shared body for the layer's registrations that take nothing but a handler. The member function
// is fixed at compile time and name appears only in error texts, so each wrapper has to pass the
// name it is registered under.
template <void (CCLayer::*Register)(int)>
int layerHandler(lua_State* L, const char* name)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCLayer", 0, &err) || !isHandler(L, 2, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, name, &err);
    }
    CCLayer* self = static_cast<CCLayer*>(tolua_tousertype(L, 1, nullptr));
    // Register receives this integer and not the function; the layer's members take an int for
    // that reason.
    int handler = toluafix_ref_function(L, 2, 0);
    if (!self) {
        std::string text = std::string("invalid 'self' in function '") + name + "'";
        tolua_error(L, text.c_str(), nullptr);
    }
    (self->*Register)(handler);
    return 0;
}

int tolua_Stage2d_CCLayer_registerScriptKeypadHandler00(lua_State* L)
{
    return layerHandler<&CCLayer::registerScriptKeypadHandler>(L, "registerScriptKeypadHandler");
}

int tolua_Stage2d_CCLayer_registerScriptAccelerateHandler00(lua_State* L)
{
    return layerHandler<&CCLayer::registerScriptAccelerateHandler>(L, "registerScriptAccelerateHandler");
}

// Shared body for the layer's on/off setters. The flag must be present, and nil turns the setting
// off.
template <void (CCLayer::*Set)(bool)>
int layerFlag(lua_State* L, const char* name)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCLayer", 0, &err) || !tolua_isboolean(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, name, &err);
    }
    bool value = tolua_toboolean(L, 2, 0) != 0;
    (checkedSelf<CCLayer>(L, name)->*Set)(value);
    return 0;
}

// Enabling the keypad and registering a handler for it are separate calls for a script; this one
// passes on the flag alone.
int tolua_Stage2d_CCLayer_setKeypadEnabled00(lua_State* L)
{
    return layerFlag<&CCLayer::setKeypadEnabled>(L, "setKeypadEnabled");
}

int tolua_Stage2d_CCLayer_setAccelerometerEnabled00(lua_State* L)
{
    return layerFlag<&CCLayer::setAccelerometerEnabled>(L, "setAccelerometerEnabled");
}

int tolua_Stage2d_CCLayer_registerWithTouchDispatcher00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCLayer", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "registerWithTouchDispatcher", &err);
    }
    // Takes no arguments and returns nothing: the script only triggers the layer's own
    // registration.
    checkedSelf<CCLayer>(L, "registerWithTouchDispatcher")->registerWithTouchDispatcher();
    return 0;
}

int tolua_Stage2d_CCScene_create00(lua_State* L)
{
    return createNode<CCScene>(L, "CCScene");
}

// ------------------------------------------------------------ CCMenuItem, CCCallFunc

int tolua_Stage2d_CCMenuItem_create00(lua_State* L)
{
    return createNode<CCMenuItem>(L, "CCMenuItem");
}

int tolua_Stage2d_CCMenuItem_registerScriptTapHandler00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCMenuItem", 0, &err) || !isHandler(L, 2, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "registerScriptTapHandler", &err);
    }
    CCMenuItem* self = static_cast<CCMenuItem*>(tolua_tousertype(L, 1, nullptr));
    // The tap function, too, reaches the menu item only as an id.
    int handler = toluafix_ref_function(L, 2, 0);
    if (!self) {
        tolua_error(L, "invalid 'self' in function 'registerScriptTapHandler'", nullptr);
    }
    self->registerScriptTapHandler(handler);
    return 0;
}

int tolua_Stage2d_CCMenuItem_activate00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCMenuItem", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "activate", &err);
    }
    // Activating an item can run its tap handler inside this call, so Lua may be entered again
    // before it returns.
    checkedSelf<CCMenuItem>(L, "activate")->activate();
    return 0;
}

int tolua_Stage2d_CCCallFunc_create00(lua_State* L)
{
    tolua_Error err;
    // This create differs from the shared template in taking a function: position 1 is still the
    // class table, so the function stands at position 2.
    if (!tolua_isusertable(L, 1, "CCCallFunc", 0, &err) || !isHandler(L, 2, &err) || !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "create", &err);
    }
    int handler = toluafix_ref_function(L, 2, 0);
    // There is no self to test, as the object only comes into being here. The action gets the id,
    // and the function stays stored on the Lua side.
    toluafix_pushccobject(L, CCCallFunc::create(handler), "CCCallFunc");
    return 1;
}

// Pairs a script name with its C function. registerClass reads the rows once and keeps none of
// them.
struct Member {
    const char* name;
    lua_CFunction function;
};

// Creates one class table, links it to its base and fills it. Unlike its namesake in the
// Extensions library it takes no collector and passes null for all classes, so none of them gets a
// release function of its own here. The base has to be registered already, because tolua copies
// the base's ancestors at this moment.
void registerClass(lua_State* L, const char* name, const char* base, std::initializer_list<Member> members)
{
    tolua_cclass(L, name, name, base, nullptr);
    tolua_beginmodule(L, name);
    for (const Member& member : members) {
        tolua_function(L, member.name, member.function);
    }
    tolua_endmodule(L);
}

} // namespace

// Entry point of the library. It runs in three steps that depend on each other: prepare tolua's
// registry, declare the type names, then register the classes in the global table from base to
// derived. A class moved ahead of its base would know that base but not the base's own ancestors,
// and type checks against those would fail.
TOLUA_API int tolua_Stage2d_open(lua_State* tolua_S)
{
    lua_State* L = tolua_S;
    tolua_open(L);

    // Has to name each class registered below. The order within the list does not matter, as only
    // the names are declared here.
    const char* types[] = {"CCObject",   "CCFileUtils", "CCDirector",         "CCScheduler",     "CCNotificationCenter",
                           "CCNode",     "CCNodeRGBA",  "CCSprite",           "CCLayer",         "CCScene",
                           "CCMenuItem", "CCAction",    "CCFiniteTimeAction", "CCActionInstant", "CCCallFunc",
                           "CCLayerRGBA", "CCLayerColor", "CCMenu", "CCMenuItemSprite", "CCMenuItemImage",
                           "CCMenuItemLabel", "CCMenuItemToggle"};
    // This makes the metatable for each type and for its const form, on which the "const CCNode"
    // check in getTag relies.
    for (const char* type : types) {
        tolua_usertype(L, type);
    }

    tolua_module(L, nullptr, 0);
    // Puts the global table on the stack for the registrations that follow; the tolua_endmodule at
    // the end takes it off again.
    tolua_beginmodule(L, nullptr);
    registerClass(L, "CCObject", "",
                  {
                      {"retain", tolua_Stage2d_CCObject_retain00},
                      {"release", tolua_Stage2d_CCObject_release00},
                      {"retainCount", tolua_Stage2d_CCObject_retainCount00},
                  });
    registerClass(L, "CCFileUtils", "",
                  {
                      {"sharedFileUtils", tolua_Stage2d_CCFileUtils_sharedFileUtils00},
                      {"fullPathForFilename", tolua_Stage2d_CCFileUtils_fullPathForFilename00},
                      {"getFileData", tolua_Stage2d_CCFileUtils_getFileData00},
                      {"setSearchPaths", tolua_Stage2d_CCFileUtils_setSearchPaths00},
                      {"getSearchPaths", tolua_Stage2d_CCFileUtils_getSearchPaths00},
                      {"getLastWriteTime", tolua_Stage2d_CCFileUtils_getLastWriteTime00},
                      {"setLastWriteTime", tolua_Stage2d_CCFileUtils_setLastWriteTime00},
                      {"getFileSize", tolua_Stage2d_CCFileUtils_getFileSize00},
                      {"removeFile", tolua_Stage2d_CCFileUtils_removeFile00},
                      {"renameFile", tolua_Stage2d_CCFileUtils_renameFile00},
                      {"removeDirectory", tolua_Stage2d_CCFileUtils_removeDirectory00},
                      {"createDirectory", tolua_Stage2d_CCFileUtils_createDirectory00},
                      {"createDirectories", tolua_Stage2d_CCFileUtils_createDirectories00},
                      {"unzipFile", tolua_Stage2d_CCFileUtils_unzipFile00},
                  });
    // getScheduler can name CCScheduler although that class is registered further down: the lookup
    // happens when a script calls it, after this function has finished.
    registerClass(L, "CCDirector", "CCObject",
                  {
                      {"sharedDirector", tolua_Stage2d_CCDirector_sharedDirector00},
                      {"getScheduler", tolua_Stage2d_CCDirector_getScheduler00},
                      {"runWithScene", tolua_Stage2d_CCDirector_runWithScene00},
                  });
    registerClass(L, "CCNotificationCenter", "CCObject",
                  {
                      {"sharedNotificationCenter", tolua_Stage2d_CCNotificationCenter_sharedNotificationCenter00},
                      {"registerScriptObserver", tolua_Stage2d_CCNotificationCenter_registerScriptObserver00},
                      {"unregisterScriptObserver", tolua_Stage2d_CCNotificationCenter_unregisterScriptObserver00},
                      {"postNotification", tolua_Stage2d_CCNotificationCenter_postNotification00},
                  });
    registerClass(L, "CCNode", "CCObject",
                  {
                      {"create", tolua_Stage2d_CCNode_create00},
                      {"getTag", tolua_Stage2d_CCNode_getTag00},
                      {"setTag", tolua_Stage2d_CCNode_setTag00},
                      {"addChild", tolua_Stage2d_CCNode_addChild00},
                      {"removeFromParentAndCleanup", tolua_Stage2d_CCNode_removeFromParentAndCleanup00},
                      {"getParent", tolua_Stage2d_CCNode_getParent00},
                      {"registerScriptHandler", tolua_Stage2d_CCNode_registerScriptHandler00},
                      {"runAction", tolua_Stage2d_CCNode_runAction00},
                      {"setTouchPassThrough", tolua_Stage2d_CCNode_setTouchPassThrough00},
                      {"getChildAt", tolua_Stage2d_CCNode_getChildAt00},
                      {"getRoot", tolua_Stage2d_CCNode_getRoot00},
                      {"changeParentTo", tolua_Stage2d_CCNode_changeParentTo00},
                  });
    // Has no members of its own, but CCSprite and CCMenuItem name it as their base, and without it
    // they would not lead back to CCNode.
    registerClass(L, "CCNodeRGBA", "CCNode", {});
    registerClass(L, "CCSprite", "CCNodeRGBA",
                  {
                      {"create", tolua_Stage2d_CCSprite_create00},
                  });
    registerClass(L, "CCLayer", "CCNode",
                  {
                      {"create", tolua_Stage2d_CCLayer_create00},
                      {"registerScriptTouchHandler", tolua_Stage2d_CCLayer_registerScriptTouchHandler00},
                      {"registerScriptKeypadHandler", tolua_Stage2d_CCLayer_registerScriptKeypadHandler00},
                      {"registerScriptAccelerateHandler", tolua_Stage2d_CCLayer_registerScriptAccelerateHandler00},
                      {"setKeypadEnabled", tolua_Stage2d_CCLayer_setKeypadEnabled00},
                      {"setAccelerometerEnabled", tolua_Stage2d_CCLayer_setAccelerometerEnabled00},
                      {"registerWithTouchDispatcher", tolua_Stage2d_CCLayer_registerWithTouchDispatcher00},
                  });
    registerClass(L, "CCScene", "CCNode",
                  {
                      {"create", tolua_Stage2d_CCScene_create00},
                  });
    registerClass(L, "CCScheduler", "CCObject",
                  {
                      {"scheduleScriptFunc", tolua_Stage2d_CCScheduler_scheduleScriptFunc00},
                      {"unscheduleScriptEntry", tolua_Stage2d_CCScheduler_unscheduleScriptEntry00},
                  });
    // CCAction, CCFiniteTimeAction and CCActionInstant carry no functions; they form the chain
    // that lets runAction accept a CCCallFunc.
    registerClass(L, "CCAction", "CCObject", {});
    registerClass(L, "CCFiniteTimeAction", "CCAction", {});
    registerClass(L, "CCActionInstant", "CCFiniteTimeAction", {});
    registerClass(L, "CCCallFunc", "CCActionInstant",
                  {
                      {"create", tolua_Stage2d_CCCallFunc_create00},
                  });
    registerClass(L, "CCMenuItem", "CCNodeRGBA",
                  {
                      {"create", tolua_Stage2d_CCMenuItem_create00},
                      {"registerScriptTapHandler", tolua_Stage2d_CCMenuItem_registerScriptTapHandler00},
                      {"activate", tolua_Stage2d_CCMenuItem_activate00},
                  });
    // The classes layouts make; scripts reach them through their bases.
    registerClass(L, "CCLayerRGBA", "CCLayer", {});
    // CCLayerColor and CCMenu come after CCLayerRGBA, and CCMenuItemImage after CCMenuItemSprite,
    // for the same base-first reason. The empty lists suffice for inherited methods: a
    // CCMenuItemImage finds registerScriptTapHandler by way of CCMenuItemSprite and CCMenuItem.
    registerClass(L, "CCLayerColor", "CCLayerRGBA", {});
    registerClass(L, "CCMenu", "CCLayerRGBA", {});
    registerClass(L, "CCMenuItemSprite", "CCMenuItem", {});
    registerClass(L, "CCMenuItemImage", "CCMenuItemSprite", {});
    registerClass(L, "CCMenuItemLabel", "CCMenuItem", {});
    registerClass(L, "CCMenuItemToggle", "CCMenuItem", {});
    tolua_endmodule(L);
    return 1;
}
