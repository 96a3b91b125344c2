#ifndef STAGE2D_LUA_CCMSCRIPTCOMPONENT_H
#define STAGE2D_LUA_CCMSCRIPTCOMPONENT_H

// The script component of models: a Lua object of the class its "bind"
// names, whose "OnActivate" and "OnDeactivate" run as its model is
// activated and deactivated; the "Data" attributes of the model file become
// its string fields. It exists only with the Lua engine installed.

#include <map>
#include <string>

#include "CCLuaEngine.h"
#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModel.h"
#include "lua.hpp"

NS_CC_BEGIN

namespace extension {

class CC_DLL CCMScriptComponent : public CCModelComponent {
public:
    CCMScriptComponent();

    // Null for an empty name, without the Lua engine, or when the class
    // cannot be had.
    static CCMScriptComponent* create(const std::string& scriptName);
    bool init(const std::string& scriptName);

    virtual const char* GetType() const override { return "CCMScriptComponent"; }
    // Calls "OnActivate" or "OnDeactivate" of the Lua object.
    virtual void Activate(bool activate) override;

    // The object's field `key` becomes the string `value`.
    void SetDataProp(const std::string& key, const std::string& value);
    const std::string& GetScriptName() const { return m_strScriptName; }

private:
    // Pushes the component and answers its Lua state; null (nothing pushed)
    // when it is not bound, or could not be pushed (reported).
    lua_State* PushSelf();

    std::string m_strScriptName;
    CCLuaEngineRef m_engine;
};

class CC_DLL CCMScriptComponentClass : public CCModelComponentClass {
public:
    static CCMScriptComponentClass* create();

    virtual const char* GetClassType() const override { return "CCMScriptComponent"; }
    virtual CCObject* CreateInstance(CCObject* param) override;
    // The last part of the module name, or "Script" without one.
    virtual std::string GetDefaultName() const override;
    // The name, then every data prop in key order.
    virtual void ApplyComponentProps(CCModelComponent* component) override;

    // A module name: slashes already turned into dots.
    void SetScriptName(const std::string& name) { m_strScriptName = name; }
    const std::string& GetScriptName() const { return m_strScriptName; }
    // A later value of a key replaces the earlier one.
    void SetDataProp(const std::string& key, const std::string& value) { m_mapDataProps[key] = value; }
    const std::map<std::string, std::string>& GetDataProps() const { return m_mapDataProps; }

private:
    std::string m_strScriptName;
    std::map<std::string, std::string> m_mapDataProps;
};

// "Script": "bind" is the class module's path, resolved against the model
// file; children "Data".
class CC_DLL CCMScriptComponentElemParser : public CCMModelComponentElemParser {
public:
    virtual CCModelComponentClass* CreateComponentClass() override;
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCMScriptComponentElemParser);

// "Data": every attribute is a data prop of the component being read.
class CC_DLL CCMScriptDataElemParser : public CCXmlElemParser {
public:
    explicit CCMScriptDataElemParser(CCMScriptComponentClass* cls);
    virtual ~CCMScriptDataElemParser();

    virtual void ParseProp(CCProp& prop) override;

private:
    CCMScriptComponentClass* m_pComponentClass;
};

} // namespace extension

NS_CC_END

#endif
