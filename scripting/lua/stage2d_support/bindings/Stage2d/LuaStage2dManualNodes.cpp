/*
 * Lets scripts create bitmap-font and TrueType labels and set the default font name, and tests
 * whether an array holds boxed integers alone. The four label constructors share one template,
 * which checks the Lua arguments, builds and pushes the label, then settles who gives it up.
 */
#include "LuaStage2dManualNodes.h"

#include <string>

#include "cocoa/CCArray.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCInteger.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "tolua_fix.h"

using stage2d::CCArray;
using stage2d::CCInteger;
using stage2d::CCLabelBMFont;
using stage2d::CCLabelTTF;
using stage2d::CCNode;

namespace {

template <class Label>
int newLabel(lua_State* L, const char* type, bool collected)
{
    tolua_Error tolua_err;
    // Slot 1 must hold the class table named by type, since the call is made on the class, and
    // slot 2 must be empty: new takes no arguments.
    if (!tolua_isusertable(L, 1, type, 0, &tolua_err) || !tolua_isnoobj(L, 2, &tolua_err)) {
        tolua_error(L, "#ferror in function 'new'.", &tolua_err);
        return 0;
    }
    Label* label = new Label();
    label->init();
    toluafix_pushccobject(L, label, type);
    if (collected) {
        // The label was pushed last, so the stack top is its userdata, the value the collector is
        // to watch.
        tolua_register_gc(L, lua_gettop(L));
    } else {
        toluafix_gain_reference(L, label); // the script's to release
    }
    return 1;
}

} // namespace

int tolua_Stage2d_CCLabelBMFont_new00(lua_State* tolua_S)
{
    return newLabel<CCLabelBMFont>(tolua_S, "CCLabelBMFont", false);
}

int tolua_Stage2d_CCLabelBMFont_new00_local(lua_State* tolua_S)
{
    return newLabel<CCLabelBMFont>(tolua_S, "CCLabelBMFont", true);
}

int tolua_Stage2d_CCLabelTTF_new00(lua_State* tolua_S)
{
    return newLabel<CCLabelTTF>(tolua_S, "CCLabelTTF", false);
}

int tolua_Stage2d_CCLabelTTF_new00_local(lua_State* tolua_S)
{
    return newLabel<CCLabelTTF>(tolua_S, "CCLabelTTF", true);
}

int tolua_Stage2d_CCLabelTTF_setDefaultFontName00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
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
    // An empty array passes. A null element or another type fails the cast: integers 2 and 3
    // followed by a node give false at i = 2.
    for (unsigned int i = 0; i < array->count(); ++i) {
        if (!dynamic_cast<CCInteger*>(array->objectAtIndex(i))) {
            return false;
        }
    }
    return true;
}

