// The extension library "Extensions", reduced to what layouts hand to
// scripts and what scripts need to instance them (the prototype, the object
// holder, the node manager and the control-event handler), the types the
// script host hands to handlers (models and their components, table views
// and cells, HTTP requests) and a few of their operations, written in the
// shape of the generated library, which replaces this file.

#include <string>

#include "CCExtCore/CCObjectRef.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaCallbackAdapters.h"
#include "CCLuaTableView.h"
#include "CCMScriptComponent.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCModelManager.h"
#include "LuaExtensions.h"
#include "tolua_fix.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// Turns a failed argument check into a Lua error. The leading "#f" tells tolua_error to drop those
// two characters and to append the argument's position, its actual type and the expected type,
// which it reads from err. GetObject called with a spare argument thus reports "error in function
// 'GetObject'." and names argument #2. err therefore has to be the record filled by the check that
// failed. tolua_error leaves through Lua's error mechanism, so the return value only serves the
// compiler.
int argumentError(lua_State* L, const char* name, tolua_Error* err)
{
    std::string text = std::string("#ferror in function '") + name + "'.";
    tolua_error(L, text.c_str(), err);
    return 0;
}

// Fetches argument 1 as the native object to call. The type check before it lets nil through, and
// a box can hold a null pointer, so a passed check does not prove that there is an object. Both
// cases end here in a Lua error, which is why callers use the result without testing it. The
// pointer comes out of tolua as void* and the cast adjusts nothing, so T has to match the type
// that the caller has just checked for.
template <class T>
T* checkedSelf(lua_State* L, const char* name)
{
    T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        // There is no "#f" marker because no argument record exists to describe: the text goes out
        // as it stands and the null err is not read.
        std::string text = std::string("invalid 'self' in function '") + name + "'";
        tolua_error(L, text.c_str(), nullptr);
    }
    return self;
}

// Script values own these through their collector: it lets go of the
// reference rather than deleting a shared object.
int tolua_collect_CCObject(lua_State* L)
{
    // The box is read as a CCObject whatever class it was registered under, so this collector
    // suits only classes whose address is also that of their CCObject part.
    CCObject* self = static_cast<CCObject*>(tolua_tousertype(L, 1, nullptr));
    // A null box is skipped by the macro. The object ends here only if no one else still holds a
    // reference.
    CC_SAFE_RELEASE(self);
    return 0;
}

// ------------------------------------------------------------ CCObjectRef

int tolua_Extensions_CCObjectRef_GetObject00(lua_State* L)
{
    tolua_Error err;
    // The checks run left to right and stop at the first failure, so err describes the first bad
    // argument. tolua_isnoobj passes only if nothing at all stands at that position, so even an
    // explicit extra nil is refused.
    if (!tolua_isusertype(L, 1, "CCObjectRef", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetObject", &err);
    }
    // The result is labelled only as CCObject: nothing here looks at the class of the object that
    // is held.
    toluafix_pushccobject(L, checkedSelf<CCObjectRef>(L, "GetObject")->GetObject(), "CCObject");
    return 1;
}

// ------------------------------------------------------------ CCNodeClass

int tolua_Extensions_CCNodeClass_CreateNodeInstance00(lua_State* L)
{
    tolua_Error err;
    // Parent and owner must both be given, but either may be nil, which tolua_isusertype accepts
    // and tolua_tousertype turns into null. CreateNodeInstance(nil, nil) gets through, while
    // CreateNodeInstance() fails on argument #2.
    if (!tolua_isusertype(L, 1, "CCNodeClass", 0, &err) || !tolua_isusertype(L, 2, "CCNode", 0, &err) ||
        !tolua_isusertype(L, 3, "CCNode", 0, &err) || !tolua_isnoobj(L, 4, &err)) {
        return argumentError(L, "CreateNodeInstance", &err);
    }
    CCNode* parent = static_cast<CCNode*>(tolua_tousertype(L, 2, nullptr));
    CCNode* owner = static_cast<CCNode*>(tolua_tousertype(L, 3, nullptr));
    CCNodeClass* self = checkedSelf<CCNodeClass>(L, "CreateNodeInstance");
    toluafix_pushccobject(L, self->CreateNodeInstance(parent, owner), "CCNode");
    return 1;
}

// ------------------------------------------------------------ CCNodeManager

int tolua_Extensions_CCNodeManager_SharedManager00(lua_State* L)
{
    tolua_Error err;
    // tolua_isusertable wants the class table itself in position 1, so a script has to write
    // CCNodeManager:SharedManager() with a colon; with a dot the position would be empty and the
    // check would fail.
    if (!tolua_isusertable(L, 1, "CCNodeManager", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "SharedManager", &err);
    }
    toluafix_pushccobject(L, CCNodeManager::SharedManager(), "CCNodeManager");
    return 1;
}

// (self, path[, ...]): the path as the script gave it, nil as empty.
std::string pathArgument(lua_State* L)
{
    // tolua_iscppstring accepts nil, for which tolua_tostring gives null, and a std::string must
    // not be built from null. A number passes too and Lua turns it into text, so 12 arrives as
    // "12".
    const char* path = tolua_tostring(L, 2, nullptr);
    return path ? path : "";
}

// Returns two values, the class and then the path. Handing a string argument back as an extra
// result is tolua's convention for strings taken by reference; the CCNodeManager methods here that
// take a path all follow it, so dropping the push would change what scripts receive.
int tolua_Extensions_CCNodeManager_CreateNodeClass00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNodeManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "CreateNodeClass", &err);
    }
    std::string path = pathArgument(L);
    CCNodeManager* self = checkedSelf<CCNodeManager>(L, "CreateNodeClass");
    // Scripts are not offered the second parameter; from here it is always null.
    toluafix_pushccobject(L, self->CreateNodeClass(path, nullptr), "CCNodeClass");
    tolua_pushcppstring(L, path);
    return 2;
}

int tolua_Extensions_CCNodeManager_CreateNode00(lua_State* L)
{
    tolua_Error err;
    // Unlike in CreateNodeInstance, parent and owner may be left out: the 1 allows a missing
    // argument, and the nullptr default below then applies. CreateNode("a") passes null for both
    // and CreateNode("a", p) passes a null owner. An owner without a parent needs a nil in
    // between.
    if (!tolua_isusertype(L, 1, "CCNodeManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isusertype(L, 3, "CCNode", 1, &err) || !tolua_isusertype(L, 4, "CCNode", 1, &err) ||
        !tolua_isnoobj(L, 5, &err)) {
        return argumentError(L, "CreateNode", &err);
    }
    std::string path = pathArgument(L);
    CCNode* parent = static_cast<CCNode*>(tolua_tousertype(L, 3, nullptr));
    CCNode* owner = static_cast<CCNode*>(tolua_tousertype(L, 4, nullptr));
    CCNodeManager* self = checkedSelf<CCNodeManager>(L, "CreateNode");
    toluafix_pushccobject(L, self->CreateNode(path, parent, owner), "CCNode");
    tolua_pushcppstring(L, path);
    return 2;
}

// The boolean is pushed before the path, so a script's plain "if" on the call tests the answer and
// not the text.
int tolua_Extensions_CCNodeManager_IsCache00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNodeManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "IsCache", &err);
    }
    std::string path = pathArgument(L);
    tolua_pushboolean(L, checkedSelf<CCNodeManager>(L, "IsCache")->IsCache(path));
    tolua_pushcppstring(L, path);
    return 2;
}

// The native call yields nothing to push, so the path is the first and only result here, not the
// second as in the other path methods.
int tolua_Extensions_CCNodeManager_ClearCache00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNodeManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "ClearCache", &err);
    }
    std::string path = pathArgument(L);
    checkedSelf<CCNodeManager>(L, "ClearCache")->ClearCache(path);
    tolua_pushcppstring(L, path);
    return 1;
}

int tolua_Extensions_CCNodeManager_ClearAllCache00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCNodeManager", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "ClearAllCache", &err);
    }
    checkedSelf<CCNodeManager>(L, "ClearAllCache")->ClearAllCache();
    return 0;
}

// ------------------------------------------------------------ models

int tolua_Extensions_CCModelManager_SharedManager00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertable(L, 1, "CCModelManager", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "SharedManager", &err);
    }
    toluafix_pushccobject(L, CCModelManager::SharedManager(), "CCModelManager");
    return 1;
}

int tolua_Extensions_CCModelManager_StartRootModel00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModelManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "StartRootModel", &err);
    }
    // StartRootModel and GetModel do not hand the path back, unlike the CCNodeManager methods, so
    // a script gets no value at all from this call.
    checkedSelf<CCModelManager>(L, "StartRootModel")->StartRootModel(pathArgument(L));
    return 0;
}

// No path is asked for, so a script cannot say which root model it means.
int tolua_Extensions_CCModelManager_EndRootModel00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModelManager", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "EndRootModel", &err);
    }
    checkedSelf<CCModelManager>(L, "EndRootModel")->EndRootModel();
    return 0;
}

int tolua_Extensions_CCModelManager_GetModel00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModelManager", 0, &err) || !tolua_iscppstring(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "GetModel", &err);
    }
    toluafix_pushccobject(L, checkedSelf<CCModelManager>(L, "GetModel")->GetModel(pathArgument(L)), "CCModel");
    return 1;
}

int tolua_Extensions_CCModel_GetName00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModel", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetName", &err);
    }
    tolua_pushcppstring(L, checkedSelf<CCModel>(L, "GetName")->GetName());
    return 1;
}

int tolua_Extensions_CCModel_IsActivate00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModel", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "IsActivate", &err);
    }
    tolua_pushboolean(L, checkedSelf<CCModel>(L, "IsActivate")->IsActivate());
    return 1;
}

// Registered on the base class only: CCMScriptComponent and CCMUIComponent name CCModelComponent
// as their base and reach this function by inheritance.
int tolua_Extensions_CCModelComponent_GetName00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModelComponent", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetName", &err);
    }
    tolua_pushcppstring(L, checkedSelf<CCModelComponent>(L, "GetName")->GetName());
    return 1;
}

// Gives the component's own model and takes no argument, whereas the GetModel of CCModelManager
// looks a model up by path.
int tolua_Extensions_CCModelComponent_GetModel00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCModelComponent", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetModel", &err);
    }
    toluafix_pushccobject(L, checkedSelf<CCModelComponent>(L, "GetModel")->GetModel(), "CCModel");
    return 1;
}

// A value that tolua knows only as a CCModelComponent is refused here; the box has to be typed
// CCMUIComponent or a class registered below it.
int tolua_Extensions_CCMUIComponent_GetRootNode00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCMUIComponent", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetRootNode", &err);
    }
    toluafix_pushccobject(L, checkedSelf<CCMUIComponent>(L, "GetRootNode")->GetRootNode(), "CCNode");
    return 1;
}

// ------------------------------------------------------------ table views

int tolua_Extensions_CCTableViewCell_getIdx00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCTableViewCell", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "getIdx", &err);
    }
    tolua_pushnumber(L, checkedSelf<CCTableViewCell>(L, "getIdx")->getIdx());
    return 1;
}

// Bound on CCTableView, so a CCLuaTableView passes the check as well through its registered base.
int tolua_Extensions_CCTableView_reloadData00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCTableView", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "reloadData", &err);
    }
    checkedSelf<CCTableView>(L, "reloadData")->reloadData();
    return 0;
}

int tolua_Extensions_CCLuaTableView_GetCellNum00(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCLuaTableView", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        return argumentError(L, "GetCellNum", &err);
    }
    tolua_pushnumber(L, checkedSelf<CCLuaTableView>(L, "GetCellNum")->GetCellNum());
    return 1;
}

// (self, view): the did-scroll or did-zoom handler, called by the script.
template <void (CCLuaTableView::*Call)(CCScrollView*)>
int callViewHandler(lua_State* L)
{
    // The member to call is a template argument, so each instantiation is a plain lua_CFunction
    // that can go straight into a registration list.
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "CCLuaTableView", 0, &err) || !tolua_isusertype(L, 2, "CCScrollView", 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        return argumentError(L, "luaScrollViewDidScroll", &err);
    }
    // self is tested before the member pointer is applied to it. The view gets no such test: a nil
    // view passes the check above and reaches the handler as null.
    CCLuaTableView* self = checkedSelf<CCLuaTableView>(L, "luaScrollViewDidScroll");
    (self->*Call)(static_cast<CCScrollView*>(tolua_tousertype(L, 2, nullptr)));
    return 0;
}

// One row of a registration list: the name scripts call and the function behind it. The rows are
// needed only while registerClass runs.
struct Member {
    const char* name;
    lua_CFunction function;
};

// Registers one class under the same name for scripts and for type checks. An empty member list
// still has an effect: it ties the class to its base, so that inherited methods are found and the
// class passes checks for the base. tolua_beginmodule pushes the class table that tolua_function
// writes into and tolua_endmodule pops it, so the two have to stay paired.
void registerClass(lua_State* L, const char* name, const char* base, lua_CFunction collector,
                   std::initializer_list<Member> members)
{
    tolua_cclass(L, name, name, base, collector);
    tolua_beginmodule(L, name);
    for (const Member& member : members) {
        tolua_function(L, member.name, member.function);
    }
    tolua_endmodule(L);
}

} // namespace

// Declares the type names, then builds the classes in the global table, each base before the
// classes that name it. CCObject, CCNode and CCLayer are only declared here, to serve as bases;
// their members come from tolua_Stage2d_open. tolua copies a base's list of ancestors at the
// moment a class is registered, so that library has to be opened first: otherwise a
// CCTableViewCell would pass as a CCNode but not as a CCObject.
TOLUA_API int tolua_Extensions_open(lua_State* tolua_S)
{
    lua_State* L = tolua_S;
    // Sets up tolua's own registry tables. A repeated call does nothing, so each library can make
    // it without regard to the others.
    tolua_open(L);
    const char* types[] = {"CCObject",         "CCNode",
                           "CCLayer",          "CCCustomClass",
                           "CCObjectRef",      "CCNodeClass",
                           "CCNodeManager",    "CCControlEventHandler",
                           "CCLuaControlEventHandler", "CCModel",
                           "CCModelComponent", "CCMScriptComponent",
                           "CCMUIComponent",   "CCModelManager",
                           "CCScrollView",     "CCTableView",
                           "CCTableViewCell",  "CCLuaTableView",
                           "CCHttpRequest",    "LuaHttpRequest"};
    // Registration and pushes look a type's metatable up by name, so these must exist first. A
    // class added below needs its name in this list too.
    for (const char* type : types) {
        tolua_usertype(L, type);
    }
    // A null module name means the global table, so scripts use the class names without a prefix.
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    registerClass(L, "CCCustomClass", "CCObject", nullptr, {});
    registerClass(L, "CCObjectRef", "", tolua_collect_CCObject,
                  {
                      {"GetObject", tolua_Extensions_CCObjectRef_GetObject00},
                  });
    // Layouts hand their control-event handlers to script objects under this
    // type: without a collector the hand-over would end the handler at once,
    // while its control still calls it.
    registerClass(L, "CCControlEventHandler", "CCObject", tolua_collect_CCObject, {});
    registerClass(L, "CCNodeClass", "CCCustomClass", nullptr,
                  {
                      {"CreateNodeInstance", tolua_Extensions_CCNodeClass_CreateNodeInstance00},
                  });
    registerClass(L, "CCNodeManager", "CCObject", nullptr,
                  {
                      {"SharedManager", tolua_Extensions_CCNodeManager_SharedManager00},
                      {"CreateNodeClass", tolua_Extensions_CCNodeManager_CreateNodeClass00},
                      {"CreateNode", tolua_Extensions_CCNodeManager_CreateNode00},
                      {"IsCache", tolua_Extensions_CCNodeManager_IsCache00},
                      {"ClearCache", tolua_Extensions_CCNodeManager_ClearCache00},
                      {"ClearAllCache", tolua_Extensions_CCNodeManager_ClearAllCache00},
                  });
    // The collector is named again for the derived class, because tolua keeps a collector with
    // each class.
    registerClass(L, "CCLuaControlEventHandler", "CCControlEventHandler", tolua_collect_CCObject, {});
    registerClass(L, "CCModelManager", "CCObject", nullptr,
                  {
                      {"SharedManager", tolua_Extensions_CCModelManager_SharedManager00},
                      {"StartRootModel", tolua_Extensions_CCModelManager_StartRootModel00},
                      {"EndRootModel", tolua_Extensions_CCModelManager_EndRootModel00},
                      {"GetModel", tolua_Extensions_CCModelManager_GetModel00},
                  });
    registerClass(L, "CCModel", "CCObject", nullptr,
                  {
                      {"GetName", tolua_Extensions_CCModel_GetName00},
                      {"IsActivate", tolua_Extensions_CCModel_IsActivate00},
                  });
    registerClass(L, "CCModelComponent", "CCObject", nullptr,
                  {
                      {"GetName", tolua_Extensions_CCModelComponent_GetName00},
                      {"GetModel", tolua_Extensions_CCModelComponent_GetModel00},
                  });
    registerClass(L, "CCMScriptComponent", "CCModelComponent", nullptr, {});
    registerClass(L, "CCMUIComponent", "CCModelComponent", nullptr,
                  {
                      {"GetRootNode", tolua_Extensions_CCMUIComponent_GetRootNode00},
                  });
    registerClass(L, "CCScrollView", "CCLayer", nullptr, {});
    // CCScrollView, CCTableView and CCLuaTableView have to be registered in this order for the
    // last to count as a CCScrollView, which the view handlers demand of their argument.
    registerClass(L, "CCTableView", "CCScrollView", nullptr,
                  {
                      {"reloadData", tolua_Extensions_CCTableView_reloadData00},
                  });
    registerClass(L, "CCTableViewCell", "CCNode", nullptr,
                  {
                      {"getIdx", tolua_Extensions_CCTableViewCell_getIdx00},
                  });
    registerClass(L, "CCLuaTableView", "CCTableView", nullptr,
                  {
                      {"GetCellNum", tolua_Extensions_CCLuaTableView_GetCellNum00},
                      {"luaScrollViewDidScroll", callViewHandler<&CCLuaTableView::luaScrollViewDidScroll>},
                      {"luaScrollViewDidZoom", callViewHandler<&CCLuaTableView::luaScrollViewDidZoom>},
                  });
    registerClass(L, "CCHttpRequest", "CCObject", nullptr, {});
    registerClass(L, "LuaHttpRequest", "CCHttpRequest", nullptr, {});
    tolua_endmodule(L);
    return 1;
}
