#ifndef STAGE2D_LUA_LUAEXTENSIONSMANUAL_H
#define STAGE2D_LUA_LUAEXTENSIONSMANUAL_H

// What the generated extension library needs beyond the extension layer's
// own declarations: script functions written by hand (they read the script
// stack themselves), host functions bound as methods and the names of types
// scripts only pass on. Included by the generated library.

#include <vector>

#include "GUI/CCScrollView/CCTableView.h"
#include "LuaBindingSupport.h"
#include "tolua++.h"

// The values script numbers are held to for the extension layer's
// enumerations that have no fixed type: those of their enumerators.
STAGE2D_LUA_ENUM_RANGE(stage2d::extension::CCScrollViewDirection, stage2d::extension::kCCScrollViewDirectionNone,
                       stage2d::extension::kCCScrollViewDirectionBoth)
STAGE2D_LUA_ENUM_RANGE(stage2d::extension::CCTableViewVerticalFillOrder, stage2d::extension::kCCTableViewFillTopDown,
                       stage2d::extension::kCCTableViewFillBottomUp)

namespace stage2d {
namespace extension {
class CCModelComponent;
class CCValue;

// A table's data source and delegate, and a scroll view's delegate, reach
// scripts tracked with the engine object they live as long as: their script
// values empty when it dies.
inline CCObject* stage2d_lua_keeper(CCTableViewDataSource* source)
{
    return source->keeperObject();
}
inline CCObject* stage2d_lua_keeper(CCTableViewDelegate* delegate)
{
    return delegate->keeperObject();
}
inline CCObject* stage2d_lua_keeper(CCScrollViewDelegate* delegate)
{
    return dynamic_cast<CCObject*>(delegate);
}
} // namespace extension
} // namespace stage2d

// A value's components as scripts hold them, to hand back unread.
typedef std::vector<float> NumberList;

// Gives the class-less type NumberList its collector: a number list a script
// drops is freed with its elements.
void tolua_Extensions_NumberList_collector(lua_State* tolua_S);

// drawPolygon({CCPoint, ...}, count, fillColor, borderWidth, borderColor):
// the first `count` points of the table.
int tolua_Extensions_CCDrawNode_drawPolygon00(lua_State* tolua_S);
// SetParent(model or nil): only the link is written; a link that would
// make the model its own ancestor is refused.
int tolua_Extensions_CCModel_SetParent00(lua_State* tolua_S);

// Copy with no target: a new value of the same kind, owned by the caller.
stage2d::extension::CCValue* CCValue_Clone(stage2d::extension::CCValue* value);

// The script type a component is pushed as: the class its GetType names,
// when scripts know that type, else "CCModelComponent".
const char* ccModelComponentScriptType(lua_State* L, stage2d::extension::CCModelComponent* component);

#endif
