#ifndef STAGE2D_LUA_CCLCLASSBINDLUA_H
#define STAGE2D_LUA_CCLCLASSBINDLUA_H

#include "CCLReader/CCLClassBind.h"
#include "lua.hpp"

NS_CC_BEGIN

class CCLuaStack;
class CCScriptEngineProtocol;

namespace extension {

class CCLuaTableView;

// The Lua class binding of a layout node: made, it gives the node its Lua
// class; its operations hand members to the node's Lua object and turn the
// class's functions into handlers of nodes, layers, items and controls.
// Without a Lua engine, or when the class cannot be set up, it does nothing.
class CC_DLL CCLClassBindLua : public CCLClassBind {
public:
    CCLClassBindLua(CCNode* node, const std::string& nodeTypeName, const std::string& className);

    virtual void BindMember(CCNode* member, const std::string& memberTypeName, const std::string& memberName) override;
    virtual void BindNodeEvent(CCNode* node, const std::string& funcName) override;
    virtual void BindTouchEvent(CCLayer* layer, const std::string& funcName, bool multiTouch, int priority,
                                bool swallow) override;
    virtual void BindTapEvent(CCMenuItem* item, const std::string& funcName) override;
    virtual void BindKeypadEvent(CCLayer* layer, const std::string& funcName) override;
    virtual void BindAccelerateEvent(CCLayer* layer, const std::string& funcName) override;
    virtual void BindMenuItemEvent(CCMenuItem* item, const std::string& funcName) override {}
    // The handlers of a script table view; any other table gets none.
    virtual void BindUpdateEvent(CCTableView* table, const std::string& funcName) override;
    virtual void BindRemoveEvent(CCTableView* table, const std::string& funcName) override;
    virtual void BindCellTouchEvent(CCTableView* table, const std::string& funcName) override;
    virtual void BindHighlightEvent(CCTableView* table, const std::string& funcName) override;
    // The handler lives as the node's member "__event_handler_<n>", n
    // counting over every binding of the process from 0.
    virtual void BindControlEvent(CCControl* control, const std::string& funcName, int eventMask) override;

    // A handler id calling the class's function with the node first; 0 when
    // there is no such function.
    int CreateEventFunc(const std::string& funcName);
    bool IsBound() const { return m_bBound; }

private:
    void BindTableViewEvent(CCTableView* table, const std::string& funcName,
                            void (CCLuaTableView::*setter)(int));
    // Pushes the bound node and answers the stack; null (nothing pushed)
    // unless bound, or when it could not be pushed (reported).
    CCLuaStack* PushNode();

    lua_State* m_l;
    CCScriptEngineProtocol* m_pScriptEngine;
    bool m_bBound;
};

class CC_DLL CCLClassBindLuaFactory : public CCLClassBindFactory {
public:
    static CCLClassBindLuaFactory* Create();
    virtual CCLClassBind* CreateClassBind(CCNode* node, const std::string& nodeTypeName,
                                          const std::string& className) override;
};

} // namespace extension

NS_CC_END

#endif
