/*
 * Feeds the values of an animation track to a Lua function, and builds the class description that
 * gives each affecter its function. The parser turns a "handler" property into a HandlerProp on
 * the class. Applied to an affecter, that property asks the script binding for a function id and
 * stores it with SetHandler; from then on ApplyValue calls the function with the time and the
 * value. The affecter holds the id and gives it back when it is replaced or destroyed.
 */
#include "CCAALuaHandler.h"

#include "CCAnimation/CCASupport.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCExtCore/CCValue.h"
#include "CCLuaEngine.h"

namespace stage2d {
namespace extension {

namespace {

// The cast is unchecked, so Value must be the class that belongs to the value's GetType(). A
// double holds every 32-bit integer exactly.
template <class Value>
double payload(CCValue& value)
{
    return static_cast<double>(static_cast<Value&>(value).m_value);
}

} // namespace

CCAALuaHandler::~CCAALuaHandler()
{
    ResetHandler();
}

CCAALuaHandler* CCAALuaHandler::Create(int handler)
{
    return CCACreate<CCAALuaHandler>(handler);
}

void CCAALuaHandler::SetHandler(int handler)
{
    ResetHandler();
    m_nHandler = handler;
}

void CCAALuaHandler::ResetHandler()
{
    ccLuaReleaseHandler(m_nHandler);
}

void CCAALuaHandler::ApplyValue(float time, CCValue& value)
{
    if (m_nHandler == 0) {
        return;
    }
    CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return;
    }
    lua_State* L = stack->getLuaState();
    // The height before the pushes gives the argument count, which varies with the value type.
    // With 3 entries on the stack, a rect adds the time and four numbers, so the height is 8 and
    // args is 5.
    const int top = lua_gettop(L);
    lua_pushnumber(L, time);
    switch (value.GetType()) {
    case EValueType_Char:
        lua_pushnumber(L, payload<CCValueChar>(value));
        break;
    case EValueType_UChar:
        lua_pushnumber(L, payload<CCValueUChar>(value));
        break;
    case EValueType_Short:
        lua_pushnumber(L, payload<CCValueShort>(value));
        break;
    case EValueType_UShort:
        lua_pushnumber(L, payload<CCValueUShort>(value));
        break;
    case EValueType_Int:
        lua_pushnumber(L, payload<CCValueInt>(value));
        break;
    case EValueType_UInt:
        lua_pushnumber(L, payload<CCValueUInt>(value));
        break;
    case EValueType_Float:
        lua_pushnumber(L, payload<CCValueFloat>(value));
        break;
    case EValueType_Bool:
        // Pushed as a boolean, not as a number, because Lua treats 0 as true.
        lua_pushboolean(L, static_cast<CCValueBool&>(value).m_value);
        break;
    case EValueType_String:
        stack->pushString(static_cast<CCValueString&>(value).m_value.c_str());
        break;
    default:
        // Points, sizes, rects and colours: their numbers in order.
        for (float number : value.GetNumberList()) {
            lua_pushnumber(L, number);
        }
        break;
    }
    const int args = lua_gettop(L) - top;
    stack->executeFunctionByHandler(m_nHandler, args);
    // Returns the stack to its earlier height, whatever the call left on it.
    lua_settop(L, top);
}

void CCAALuaHandlerClass::HandlerProp::Apply(CCObject* target, CCObject* param)
{
    CCAALuaHandler* affecter = dynamic_cast<CCAALuaHandler*>(target);
    CCScriptBind* bind = dynamic_cast<CCScriptBind*>(param);
    // With a target or parameter of another type, the affecter keeps the handler it has.
    if (affecter && bind) {
        affecter->SetHandler(bind->GetFunction(m_strName));
    }
}

void CCAALuaHandlerClass::AddHandlerProp(const std::string& name)
{
    // Only the name is stored here; the function is looked up in Apply, where the script object is
    // at hand.
    AddProp(CCACreate<HandlerProp>(name));
}

CCAAffecterClass* CCAALuaHandlerElemParser::CreateAffecterClass()
{
    return CCACreate<CCAALuaHandlerClass>();
}

void CCAALuaHandlerElemParser::ParseProp(CCProp& prop)
{
    CCAALuaHandlerClass* cls = dynamic_cast<CCAALuaHandlerClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "handler") {
        cls->AddHandlerProp(prop.m_strValue);
        // A "handler" property ends here and doesn't reach the base parser, which gets all the
        // others.
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
