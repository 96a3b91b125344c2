#ifndef STAGE2D_EXTENSIONS_NETWORK_HTTPREQUEST_H
#define STAGE2D_EXTENSIONS_NETWORK_HTTPREQUEST_H

#include <string>
#include <vector>

#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

// One HTTP request for CCHttpClient: method, URL, body, header lines and the
// target and selector that receive its response. Leave it alone from send
// until its response has been dispatched.
class CCHttpRequest : public CCObject {
public:
    // Any int may be stored (scripts set the number they pass); only the
    // four methods are sent, anything else fails.
    enum HttpRequestType : int {
        kHttpGet,
        kHttpPost,
        kHttpPut,
        kHttpDelete,
        kHttpUnkown,
    };

    CCHttpRequest()
        : m_requestType(kHttpUnkown)
        , m_pTarget(nullptr)
        , m_pSelector(nullptr)
        , m_pUserData(nullptr)
    {
    }
    ~CCHttpRequest() override { CC_SAFE_RELEASE(m_pTarget); }

    void setRequestType(HttpRequestType type) { m_requestType = type; }
    HttpRequestType getRequestType() const { return m_requestType; }

    void setUrl(const char* url) { m_url = url ? url : ""; }
    const char* getUrl() const { return m_url.c_str(); }

    // The body sent with POST and PUT.
    void setRequestData(const char* buffer, unsigned int len)
    {
        m_requestData.assign(buffer, buffer + (buffer ? len : 0));
    }
    const std::vector<char>& getRequestData() const { return m_requestData; }
    unsigned int getRequestDataSize() const { return static_cast<unsigned int>(m_requestData.size()); }

    // The caller's label; the client does not use it.
    void setTag(const char* tag) { m_tag = tag ? tag : ""; }
    const char* getTag() const { return m_tag.c_str(); }

    // The target is retained; the selector gets (the client, the response).
    void setResponseCallback(CCObject* pTarget, SEL_CallFuncND pSelector)
    {
        CC_SAFE_RETAIN(pTarget);
        CC_SAFE_RELEASE(m_pTarget);
        m_pTarget = pTarget;
        m_pSelector = pSelector;
    }
    CCObject* getTarget() const { return m_pTarget; }
    SEL_CallFuncND getSelector() const { return m_pSelector; }

    // The caller's data; never touched by the client.
    void setUserData(void* pUserData) { m_pUserData = pUserData; }
    void* getUserData() const { return m_pUserData; }

    // Header lines ("Name: value"), each sent as it stands.
    void setHeaders(const std::vector<std::string>& headers) { m_headers = headers; }
    const std::vector<std::string>& getHeaders() const { return m_headers; }

protected:
    HttpRequestType m_requestType;
    std::string m_url;
    std::vector<char> m_requestData;
    std::string m_tag;
    CCObject* m_pTarget;
    SEL_CallFuncND m_pSelector;
    void* m_pUserData;
    std::vector<std::string> m_headers;
};

} // namespace extension
} // namespace stage2d

#endif
