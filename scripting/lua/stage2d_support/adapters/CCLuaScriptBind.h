#ifndef STAGE2D_LUA_CCLUASCRIPTBIND_H
#define STAGE2D_LUA_CCLUASCRIPTBIND_H

// The Lua side of the extension layer's script-binding interfaces: the
// script object of an engine object is its tracked userdata, given a class
// by CCLuaHelper::BindLuaClass.

#include "CCExtCore/CCScriptBind.h"
#include "lua.hpp"

NS_CC_BEGIN

class CCLuaStack;

namespace extension {

class CC_DLL CCLuaScriptBind : public CCScriptBind {
public:
    explicit CCLuaScriptBind(CCScriptEngineProtocol* engine);

    virtual void Bind(const std::string& className) override;
    virtual void BindMember(const std::string& name, CCObject* object, const std::string& typeName) override;
    virtual void ClearMember(const std::string& name) override;
    virtual void BindMemberAndTakeOwner(const std::string& name, CCObject* object,
                                        const std::string& typeName) override;
    virtual int GetFunction(const std::string& name) override;
    virtual CCObject* GetMember(const std::string& name, const std::string& typeName) override;

    // False once Bind failed: every other operation then does nothing.
    bool IsValid() const { return m_bValid; }

private:
    // Pushes the owner as its type and answers the stack, or null (nothing
    // pushed) without a Lua engine.
    CCLuaStack* PushOwner();
    // PushOwner and the assertion that the owner reached Lua.
    CCLuaStack* PushOwnerChecked();

    bool m_bValid;
};

class CC_DLL CCLuaScriptBindFactory : public CCScriptBindFactory {
public:
    static CCLuaScriptBindFactory* Create();

    // Whether the object's userdata was given a class (kept under its id).
    virtual bool ExistScriptBind(CCObject* object, const std::string& typeName) override;
    // For the engine installed now.
    virtual CCScriptBind* CreateScriptBindImpl() override;
};

class CC_DLL CCLuaScriptExtend : public CCScriptExtend {
public:
    CCLuaScriptExtend();

    static CCLuaScriptExtend* Create();

    virtual CCControlEventHandler* CreateControlEventHandler(int handler) override;
    virtual CCRichLabelDelegate* CreateRichLabelDelegate(int handler) override;
};

} // namespace extension

NS_CC_END

#endif
