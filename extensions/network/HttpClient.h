#ifndef STAGE2D_EXTENSIONS_NETWORK_HTTPCLIENT_H
#define STAGE2D_EXTENSIONS_NETWORK_HTTPCLIENT_H

#include <cstddef>
#include <deque>
#include <string>

#include "HttpRequest.h"
#include "HttpResponse.h"

namespace stage2d {
namespace extension {

class CCHttpClientWorker;

// Sends HTTP requests one after another on a worker thread and hands each
// response to its request's target on the main thread, at most one a frame,
// in the order sent. TLS peers and host names are verified against the
// system's certificate authorities (or the file set with setSslCaFile).
//
// The worker sees plain copies of the requests and hands back plain results;
// requests and responses are touched on the main thread only. It starts
// with the first request and is stopped and joined when the client goes:
// requests still queued or running then get no response.
class CCHttpClient : public CCObject {
public:
    static CCHttpClient* getInstance();
    static void destroyInstance();
    // Whether getInstance has made the client and destroyInstance not yet
    // ended it.
    static bool hasInstance();

    // Queues the request (retained until its response is dispatched); null
    // only starts the worker.
    void send(CCHttpRequest* request);

    // A file of certificate authorities used instead of the system's, for
    // requests sent afterwards; empty for the system's.
    void setSslCaFile(const std::string& path) { m_sslCaFile = path; }
    const std::string& getSslCaFile() const { return m_sslCaFile; }

    // The most a response may bring, body and header lines together, for
    // requests sent afterwards. A response announced larger is refused
    // before its body comes, one that grows past it is abandoned: either
    // fails with libcurl's "Maximum file size exceeded" and no body.
    void setMaxResponseSize(size_t bytes) { m_maxResponseSize = bytes; }
    size_t getMaxResponseSize() const { return m_maxResponseSize; }
    static constexpr size_t kDefaultMaxResponseSize = 64u * 1024u * 1024u;

    // Scheduled on the main thread; runs only while requests are pending.
    void dispatchResponseCallbacks(float delta);

private:
    CCHttpClient();
    ~CCHttpClient() override;

    int m_timeoutForConnect;
    int m_timeoutForRead;
    std::string m_sslCaFile;
    size_t m_maxResponseSize;
    CCHttpClientWorker* m_pWorker;
    // requests sent and not yet dispatched, oldest first, each with the
    // number its result comes back under
    std::deque<std::pair<unsigned int, CCHttpRequest*>> m_pending;
    unsigned int m_nextRequestId;
};

} // namespace extension
} // namespace stage2d

#endif
