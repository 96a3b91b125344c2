#ifndef STAGE2D_LUA_CCLUACALLBACKADAPTERS_H
#define STAGE2D_LUA_CCLUACALLBACKADAPTERS_H

// Callback objects of native interfaces that call a Lua handler id. Each
// owns its id (0: none) and releases it once, when replaced or destroyed.

#include <string>

#include "CCLuaEngine.h"
#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "GUI/CCLabel/CCRichLabel.h"
#include "GUI/CCScrollView/CCScrollView.h"
#include "network/HttpRequest.h"

NS_CC_BEGIN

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

// did-scroll and did-zoom, each (view as "CCScrollView")
class CC_DLL CCLuaScrollViewDelegate : public CCScrollViewDelegate {
public:
    CCLuaScrollViewDelegate(int didScrollHandler, int didZoomHandler);
    virtual ~CCLuaScrollViewDelegate();

    void ResetHandler();
    int GetDidScrollHandler() const { return m_nDidScrollHandler; }
    int GetDidZoomHandler() const { return m_nDidZoomHandler; }

    virtual void scrollViewDidScroll(CCScrollView* view) override;
    virtual void scrollViewDidZoom(CCScrollView* view) override;

private:
    int m_nDidScrollHandler;
    int m_nDidZoomHandler;
};

} // namespace extension

NS_CC_END

// An HTTP request whose response goes to a Lua handler: (succeeded, body
// with its length, request as "CCHttpRequest"). The handler is called and
// released only under the engine installed when the request was made.
class CC_DLL LuaHttpRequest : public stage2d::extension::CCHttpRequest {
public:
    LuaHttpRequest();
    virtual ~LuaHttpRequest();

    // Keeps the id and makes the request its own response target (without
    // a reference: the client and the response hold it while in flight).
    void registerScriptCallBack(int handler);
    int getScriptHandler() const { return m_nHandler; }

    // The response selector: (the client, the CCHttpResponse).
    void httpResponseCallBack(stage2d::CCNode* client, void* response);

private:
    int m_nHandler;
    stage2d::CCLuaEngineRef m_engine;
};

#endif
