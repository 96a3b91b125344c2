/*
 * Hand-written parts of the Lua extension library: script functions that read their arguments from
 * the Lua stack, and helpers for cloning values, naming component types and freeing number lists.
 * The script functions check argument types first, then fetch the values, then test what a type
 * check cannot see, such as a count or a parent loop. The engine is called last, so a refused
 * argument ends in a Lua error with the engine object unchanged.
 */
#include "LuaExtensionsManual.h"

#include <cstring>
#include <vector>

#include "CCExtCore/CCValue.h"
#include "CCModel/CCModel.h"
#include "LuaBindingSupport.h"
#include "draw_nodes/CCDrawNode.h"

using stage2d::CCDrawNode;
using stage2d::CCPoint;
using stage2d::ccColor4F;
using stage2d::extension::CCModel;
using stage2d::extension::CCModelComponent;
using stage2d::extension::CCValue;

namespace {

int collectNumberList(lua_State* L)
{
    delete static_cast<NumberList*>(tolua_tousertype(L, 1, nullptr));
    return 0;
}

} // namespace

void tolua_Extensions_NumberList_collector(lua_State* tolua_S)
{
    // The type must be registered before this runs: for an unknown name a nil is pushed, the table
    // test fails and no collector is set. The final pop removes either value.
    luaL_getmetatable(tolua_S, "NumberList");
    if (lua_istable(tolua_S, -1)) {
        lua_pushstring(tolua_S, ".collector");
        lua_pushcfunction(tolua_S, collectNumberList);
        lua_rawset(tolua_S, -3);
    }
    lua_pop(tolua_S, 1);
}

int tolua_Extensions_CCDrawNode_drawPolygon00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    // The object test lets nil through, which SetParent uses to accept a nil parent. The two
    // colours are dereferenced below, so they get a nil test of their own.
    if (!toluafix_is_object_of(tolua_S, 1, "CCDrawNode", 0, &tolua_err) || !tolua_istable(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnumber(tolua_S, 3, 0, &tolua_err) || tolua_isvaluenil(tolua_S, 4, &tolua_err) ||
        !toluafix_is_object_of(tolua_S, 4, "ccColor4F", 0, &tolua_err) || !tolua_isnumber(tolua_S, 5, 0, &tolua_err) ||
        tolua_isvaluenil(tolua_S, 6, &tolua_err) || !toluafix_is_object_of(tolua_S, 6, "ccColor4F", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 7, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'drawPolygon'.", &tolua_err);
        return 0;
    }
    CCDrawNode* self = static_cast<CCDrawNode*>(tolua_tousertype(tolua_S, 1, nullptr));
    unsigned int count = stage2d_lua_number<unsigned int>(tolua_tonumber(tolua_S, 3, 0));
    ccColor4F fillColor = *static_cast<ccColor4F*>(
        stage2d_lua_tovalue(tolua_S, "dead object for argument #4 in function 'drawPolygon'", 4, nullptr));
    float borderWidth = stage2d_lua_number<float>(tolua_tonumber(tolua_S, 5, 0));
    ccColor4F borderColor = *static_cast<ccColor4F*>(
        stage2d_lua_tovalue(tolua_S, "dead object for argument #6 in function 'drawPolygon'", 6, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'drawPolygon'", nullptr);
    }
    // the native side reads `count` points: the table must hold them
    if (count > lua_objlen(tolua_S, 2)) {
        tolua_error(tolua_S, "argument out of range in function 'drawPolygon'", nullptr);
    }
    std::vector<CCPoint> points(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Lua arrays start at 1, so i = 0 reads element 1.
        lua_rawgeti(tolua_S, 2, static_cast<int>(i + 1));
        const int top = lua_gettop(tolua_S);
        // The length test does not rule out holes in the table, so each element is tested for nil
        // as well as for its type.
        if (lua_isnil(tolua_S, top) || !toluafix_is_object_of(tolua_S, top, "CCPoint", 0, &tolua_err)) {
            tolua_error(tolua_S, "invalid point in function 'drawPolygon'", nullptr);
        }
        points[i] = *static_cast<CCPoint*>(
            stage2d_lua_tovalue(tolua_S, "dead object for argument #2 in function 'drawPolygon'", top, nullptr));
        // Each point is copied and popped before the next is read, so the stack does not grow with
        // the count.
        lua_pop(tolua_S, 1);
    }
    self->drawPolygon(points.data(), count, fillColor, borderWidth, borderColor);
    return 0;
}

int tolua_Extensions_CCModel_SetParent00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, "CCModel", 0, &tolua_err) || !toluafix_is_object_of(tolua_S, 2, "CCModel", 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'SetParent'.", &tolua_err);
        return 0;
    }
    CCModel* self = static_cast<CCModel*>(tolua_tousertype(tolua_S, 1, nullptr));
    CCModel* parent = static_cast<CCModel*>(tolua_tousertype(tolua_S, 2, nullptr));
    if (!self) {
        tolua_error(tolua_S, "invalid 'self' in function 'SetParent'", nullptr);
    }
    // a loop of parent links would make every walk to the top endless
    for (CCModel* model = parent; model; model = model->GetParent()) {
        if (model == self) {
            tolua_error(tolua_S, "argument out of range in function 'SetParent'", nullptr);
        }
    }
    self->SetParent(parent);
    return 0;
}

// The value is dereferenced untested, so callers must pass a non-null one.
CCValue* CCValue_Clone(CCValue* value)
{
    return value->Copy(nullptr);
}

// The answer is either the static base name or the string GetType returned, so the caller has
// nothing to free. A CCMScriptComponent is pushed under its own name only if the state has a
// metatable of that name derived from the base; a null component gets the base name.
const char* ccModelComponentScriptType(lua_State* L, CCModelComponent* component)
{
    static const char* const kBase = "CCModelComponent";
    const char* type = component ? component->GetType() : nullptr;
    if (!type || std::strcmp(type, kBase) == 0) {
        return kBase;
    }
    // only a script class derived from the component's
    luaL_getmetatable(L, type);
    const bool derived = toluafix_metatable_is_a(L, -1, kBase) != 0;
    // Exactly one value was pushed, a metatable or nil, so the stack is left as it was found.
    lua_pop(L, 1);
    return derived ? type : kBase;
}
