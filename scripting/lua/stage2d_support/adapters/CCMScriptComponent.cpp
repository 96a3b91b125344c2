/*
 * Takes a script component from the model file to a live Lua object. During parsing, the element
 * parsers collect the module name and the data props in a CCMScriptComponentClass. Its
 * CreateInstance makes the component, whose init binds it to the Lua class, and then writes the
 * props into it. Later access goes through PushSelf, which leaves the object on the Lua stack for
 * its caller to remove.
 */
#include "CCMScriptComponent.h"

#include <algorithm>

#include "CCExtCore/CCStrHelper.h"
#include "CCLuaEngine.h"
#include "CCLuaHelper.h"

NS_CC_BEGIN

namespace extension {

// Until init sets the engine reference, PushSelf finds no stack, so Activate and SetDataProp do
// nothing.
CCMScriptComponent::CCMScriptComponent() : m_engine(nullptr) {}

CCMScriptComponent* CCMScriptComponent::create(const std::string& scriptName)
{
    if (scriptName.empty()) {
        return nullptr;
    }
    CCMScriptComponent* component = new CCMScriptComponent();
    if (!component->init(scriptName)) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

bool CCMScriptComponent::init(const std::string& scriptName)
{
    m_strScriptName = scriptName;
    CCLuaStack* stack = ccLuaInstalledStack();
    if (!stack) {
        return false;
    }
    // Taken once a stack is known to exist; PushSelf goes through this reference from then on and
    // does not look up the installed stack again.
    m_engine = CCLuaEngineRef();
    lua_State* L = stack->getLuaState();
    stack->pushCCObject(this, "CCMScriptComponent");
    const int bound = CCLuaHelper::BindLuaClass(L, this, m_strScriptName.c_str(), "");
    // Drops the object pushed for the bind, whether or not the bind succeeded.
    lua_pop(L, 1);
    return bound == 1;
}

lua_State* CCMScriptComponent::PushSelf()
{
    CCLuaStack* stack = m_engine.getStack();
    if (!stack) {
        return nullptr;
    }
    stack->pushCCObject(this, "CCMScriptComponent");
    lua_State* L = stack->getLuaState();
    // A failed push still leaves a value on top. It is removed so that a null answer means an
    // unchanged stack.
    if (CCLuaStack::isFailedPush(L, -1)) {
        // reported already
        lua_pop(L, 1);
        return nullptr;
    }
    return L;
}

void CCMScriptComponent::Activate(bool activate)
{
    if (lua_State* L = PushSelf()) {
        CCLuaHelper::ExecuteMemberFunction(L, activate ? "OnActivate" : "OnDeactivate");
        // Balances the object that PushSelf left on the stack.
        lua_pop(L, 1);
    }
}

void CCMScriptComponent::SetDataProp(const std::string& key, const std::string& value)
{
    // No lua_pop follows as in Activate: the object is handed to runProtected as its one argument.
    if (PushSelf()) {
        // new strings, and the component's own code (__newindex)
        m_engine.getStack()->runProtected(1, 0, [&key, &value](lua_State* L) {
            lua_pushlstring(L, key.data(), key.size());
            lua_pushlstring(L, value.data(), value.size());
            // Index 1 is the object, with key and value above it. This is not a raw set, so the
            // class's __newindex can run and may raise an error, hence the protected call.
            lua_settable(L, 1);
        });
    }
}

// ------------------------------------------------------------ class

CCMScriptComponentClass* CCMScriptComponentClass::create()
{
    CCMScriptComponentClass* cls = new CCMScriptComponentClass();
    cls->autorelease();
    return cls;
}

CCObject* CCMScriptComponentClass::CreateInstance(CCObject* param)
{
    CCMScriptComponent* component = CCMScriptComponent::create(m_strScriptName);
    if (component) {
        // Props are written only after create has bound the object, since SetDataProp works on the
        // Lua side.
        ApplyComponentProps(component);
    }
    return component;
}

std::string CCMScriptComponentClass::GetDefaultName() const
{
    return m_strScriptName.empty() ? std::string("Script") : CCStrHelper::GetLastModuleName(m_strScriptName);
}

void CCMScriptComponentClass::ApplyComponentProps(CCModelComponent* component)
{
    CCModelComponentClass::ApplyComponentProps(component);
    CCMScriptComponent* script = dynamic_cast<CCMScriptComponent*>(component);
    if (!script) {
        return;
    }
    for (const auto& prop : m_mapDataProps) {
        script->SetDataProp(prop.first, prop.second);
    }
}

// ------------------------------------------------------------ elements

CCModelComponentClass* CCMScriptComponentElemParser::CreateComponentClass()
{
    return CCMScriptComponentClass::create();
}

void CCMScriptComponentElemParser::ParseProp(CCProp& prop)
{
    if (prop.m_strName == "bind") {
        CCXmlParseGlobal* global = GetGlobal();
        // The path is resolved while it still has slashes, then turned into a module name: a
        // resolved "scripts/hero" becomes "scripts.hero". Without a parse global the value is used
        // as written.
        std::string module = global ? global->TranslatePath(prop.m_strValue) : prop.m_strValue;
        std::replace(module.begin(), module.end(), '/', '.');
        GetComponentClassAs<CCMScriptComponentClass>()->SetScriptName(module);
    } else {
        CCMModelComponentElemParser::ParseProp(prop);
    }
}

CCXmlElemParser* CCMScriptComponentElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    if (name != "Data") {
        return nullptr;
    }
    CCMScriptDataElemParser* parser = new CCMScriptDataElemParser(GetComponentClassAs<CCMScriptComponentClass>());
    parser->autorelease();
    return parser;
}

CCMScriptDataElemParser::CCMScriptDataElemParser(CCMScriptComponentClass* cls) : m_pComponentClass(cls)
{
    // The parser holds its own reference, so the class stays alive for as long as attributes may
    // be written to it.
    CC_SAFE_RETAIN(m_pComponentClass);
}

CCMScriptDataElemParser::~CCMScriptDataElemParser()
{
    CC_SAFE_RELEASE(m_pComponentClass);
}

void CCMScriptDataElemParser::ParseProp(CCProp& prop)
{
    if (m_pComponentClass) {
        m_pComponentClass->SetDataProp(prop.m_strName, prop.m_strValue);
    }
}

} // namespace extension

NS_CC_END
