#ifndef STAGE2D_LUA_CCLUACALLBACKADAPTERS_H
#define STAGE2D_LUA_CCLUACALLBACKADAPTERS_H

// Callback objects of native interfaces that call a Lua handler id. Each
// owns its id (0: none) and releases it once, when replaced or destroyed.

#include <string>

#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "GUI/CCLabel/CCRichLabel.h"

NS_CC_BEGIN

class CCLuaStack;

// The Lua stack of the installed script engine; null when that is not the
// Lua engine.
CCLuaStack* ccLuaInstalledStack();

// Gives a handler id back to the installed script engine and sets it to 0;
// nothing for 0.
void ccLuaReleaseHandler(int& handler);

namespace extension {

// (sender as "CCObject", event)
class CC_DLL CCLuaControlEventHandler : public CCControlEventHandler {
public:
    explicit CCLuaControlEventHandler(int handler);
    virtual ~CCLuaControlEventHandler();

    void SetHandler(int handler);
    void ResetHandler();
    int GetHandler() const { return m_nHandler; }

    virtual void HandleEvent(CCObject* sender, CCControlEvent controlEvent) override;

private:
    int m_nHandler;
};

// (label as "CCRichLabel", link text)
class CC_DLL CCLuaRichLabelDelegate : public CCRichLabelDelegate {
public:
    explicit CCLuaRichLabelDelegate(int handler);
    virtual ~CCLuaRichLabelDelegate();

    void ResetHandler();
    int GetHandler() const { return m_nHandler; }

    virtual void onClickLink(CCRichLabel* label, const std::string& link) override;

private:
    int m_nHandler;
};

} // namespace extension

NS_CC_END

#endif
