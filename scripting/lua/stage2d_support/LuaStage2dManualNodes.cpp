/*
 * Sets the default label font from a Lua call, and answers whether an array holds only integer
 * objects and whether one node may be added under another.
 */
#include "LuaStage2dManualNodes.h"

#include <string>

#include "cocoa/CCArray.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCInteger.h"
#include "label_nodes/CCLabelTTF.h"

using stage2d::CCArray;
using stage2d::CCInteger;
using stage2d::CCLabelTTF;
using stage2d::CCNode;

int tolua_Stage2d_CCLabelTTF_setDefaultFontName00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    // Checked before the string is built, since tolua_error leaves by a Lua error, which may skip
    // C++ destructors.
    if (!tolua_isusertable(tolua_S, 1, "CCLabelTTF", 0, &tolua_err) || !tolua_iscppstring(tolua_S, 2, 0, &tolua_err) ||
        !tolua_isnoobj(tolua_S, 3, &tolua_err)) {
        tolua_error(tolua_S, "#ferror in function 'setDefaultFontName'.", &tolua_err);
        return 0;
    }
    std::string name = tolua_tocppstring(tolua_S, 2, nullptr);
    CCLabelTTF::setDefaultFontName(name.c_str());
    tolua_pushcppstring(tolua_S, name);
    return 1;
}

bool stage2d_lua_holdsIntegersOnly(CCArray* array)
{
    if (!array) {
        return false;
    }
    // An empty array passes, since no element can fail the cast.
    for (unsigned int i = 0; i < array->count(); ++i) {
        if (!dynamic_cast<CCInteger*>(array->objectAtIndex(i))) {
            return false;
        }
    }
    return true;
}

bool stage2d_lua_canTakeChild(CCNode* parent, CCNode* child)
{
    if (!parent || !child || child->getParent()) {
        return false;
    }
    // The walk starts at the parent itself, so a node can't become its own child. With A above B
    // above C, adding A to C is refused at the third step.
    for (CCNode* node = parent; node; node = node->getParent()) {
        if (node == child) {
            return false;
        }
    }
    return true;
}
