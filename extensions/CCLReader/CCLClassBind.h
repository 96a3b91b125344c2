#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLCLASSBIND_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLCLASSBIND_H

// Ties a layout node to a class that receives its members and events. The
// library holds the native factory and at most one script factory.

#include <string>

#include "cocoa/CCObject.h"

namespace stage2d {

class CCNode;
class CCLayer;
class CCMenuItem;

namespace extension {

class CCControl;
class CCTableView;

class CCLClassBind : public CCObject {
public:
    // The node is not retained.
    CCLClassBind(CCNode* node, const std::string& nodeTypeName, const std::string& className);

    virtual void BindMember(CCNode* member, const std::string& memberTypeName, const std::string& memberName) = 0;
    virtual void BindNodeEvent(CCNode* node, const std::string& funcName) = 0;
    virtual void BindTouchEvent(CCLayer* layer, const std::string& funcName, bool multiTouch, int priority,
                                bool swallow) = 0;
    virtual void BindTapEvent(CCMenuItem* item, const std::string& funcName) = 0;
    virtual void BindKeypadEvent(CCLayer* layer, const std::string& funcName) = 0;
    virtual void BindAccelerateEvent(CCLayer* layer, const std::string& funcName) = 0;
    virtual void BindMenuItemEvent(CCMenuItem* item, const std::string& funcName) = 0;
    virtual void BindUpdateEvent(CCTableView* table, const std::string& funcName) = 0;
    virtual void BindRemoveEvent(CCTableView* table, const std::string& funcName) = 0;
    virtual void BindCellTouchEvent(CCTableView* table, const std::string& funcName) = 0;
    virtual void BindHighlightEvent(CCTableView* table, const std::string& funcName) = 0;
    virtual void BindControlEvent(CCControl* control, const std::string& funcName, int eventMask) = 0;

    const std::string& GetClassName() const { return m_strClassName; }
    const std::string& GetNodeTypeName() const { return m_strNodeTypeName; }
    CCNode* GetNode() const { return m_pNode; }

protected:
    std::string m_strClassName;
    std::string m_strNodeTypeName;
    CCNode* m_pNode;
};

class CCLClassBindFactory : public CCObject {
public:
    // A new autoreleased binding.
    virtual CCLClassBind* CreateClassBind(CCNode* node, const std::string& nodeTypeName,
                                          const std::string& className) = 0;
};

// What a native owner node implements to receive its members and menu
// handlers.
class CCLCppBindBase {
public:
    virtual ~CCLCppBindBase() {}
    virtual void OnBindMember(const std::string& memberName, CCNode* member) = 0;
    // The owner's handler for the function name, or null.
    virtual SEL_MenuHandler GetMenuItemSelector(const std::string& funcName) = 0;
};

// Hands members and menu handlers to a node implementing CCLCppBindBase;
// every other event is for the native owner to register itself.
class CCLClassBindCpp : public CCLClassBind {
public:
    CCLClassBindCpp(CCNode* node, const std::string& nodeTypeName, const std::string& className);

    virtual void BindMember(CCNode* member, const std::string& memberTypeName, const std::string& memberName) override;
    virtual void BindNodeEvent(CCNode* node, const std::string& funcName) override {}
    virtual void BindTouchEvent(CCLayer* layer, const std::string& funcName, bool multiTouch, int priority,
                                bool swallow) override
    {
    }
    virtual void BindTapEvent(CCMenuItem* item, const std::string& funcName) override {}
    virtual void BindKeypadEvent(CCLayer* layer, const std::string& funcName) override {}
    virtual void BindAccelerateEvent(CCLayer* layer, const std::string& funcName) override {}
    virtual void BindMenuItemEvent(CCMenuItem* item, const std::string& funcName) override;
    virtual void BindUpdateEvent(CCTableView* table, const std::string& funcName) override {}
    virtual void BindRemoveEvent(CCTableView* table, const std::string& funcName) override {}
    virtual void BindCellTouchEvent(CCTableView* table, const std::string& funcName) override {}
    virtual void BindHighlightEvent(CCTableView* table, const std::string& funcName) override {}
    virtual void BindControlEvent(CCControl* control, const std::string& funcName, int eventMask) override {}

    // Null when the node is null or does not implement the interface.
    CCLCppBindBase* GetCppBind() const { return m_pCppBind; }

private:
    CCLCppBindBase* m_pCppBind;
};

class CCLClassBindCppFactory : public CCLClassBindFactory {
public:
    static CCLClassBindCppFactory* Create();
    virtual CCLClassBind* CreateClassBind(CCNode* node, const std::string& nodeTypeName,
                                          const std::string& className) override;
};

class CCLClassBindLibrary : public CCObject {
public:
    CCLClassBindLibrary();
    virtual ~CCLClassBindLibrary();

    static CCLClassBindLibrary* CreateDefault();
    static CCLClassBindLibrary* SharedLibrary();
    // After the purge the library cannot be had again.
    static void PurgeSharedLibrary();

    // Replaces the script factory; null clears it.
    void RegistScriptClassBindFactory(CCLClassBindFactory* factory);

    CCLClassBindFactory* GetCppClassBindFactory() const { return m_pCppFactory; }
    CCLClassBindFactory* GetScriptClassBindFactory() const { return m_pScriptFactory; }

private:
    CCLClassBindCppFactory* m_pCppFactory;
    CCLClassBindFactory* m_pScriptFactory;
};

} // namespace extension
} // namespace stage2d

#endif
