#ifndef STAGE2D_EXTENSIONS_NETWORK_HTTPRESPONSE_H
#define STAGE2D_EXTENSIONS_NETWORK_HTTPRESPONSE_H

#include <string>
#include <vector>

#include "HttpRequest.h"

namespace stage2d {
namespace extension {

// The outcome of one CCHttpRequest, made on the main thread. Succeeded means
// the transfer completed with status 200; the status is -1 when none came.
class CCHttpResponse : public CCObject {
public:
    explicit CCHttpResponse(CCHttpRequest* request)
        : m_pHttpRequest(request)
        , m_succeed(false)
        , m_responseCode(-1)
    {
        CC_SAFE_RETAIN(m_pHttpRequest);
    }
    ~CCHttpResponse() override { CC_SAFE_RELEASE(m_pHttpRequest); }

    CCHttpRequest* getHttpRequest() const { return m_pHttpRequest; }

    bool isSucceed() const { return m_succeed; }
    void setSucceed(bool value) { m_succeed = value; }

    std::vector<char>* getResponseData() { return &m_responseData; }
    void setResponseData(const std::vector<char>* data) { m_responseData = data ? *data : std::vector<char>(); }

    // The header lines as received, line ends included.
    std::vector<char>* getResponseHeader() { return &m_responseHeader; }
    void setResponseHeader(const std::vector<char>* data) { m_responseHeader = data ? *data : std::vector<char>(); }

    int getResponseCode() const { return m_responseCode; }
    void setResponseCode(int value) { m_responseCode = value; }

    // libcurl's text for this request's failure; empty when libcurl saw none.
    const char* getErrorBuffer() const { return m_errorBuffer.c_str(); }
    void setErrorBuffer(const char* value) { m_errorBuffer = value ? value : ""; }

protected:
    CCHttpRequest* m_pHttpRequest;
    bool m_succeed;
    std::vector<char> m_responseData;
    std::vector<char> m_responseHeader;
    int m_responseCode;
    std::string m_errorBuffer;
};

} // namespace extension
} // namespace stage2d

#endif
