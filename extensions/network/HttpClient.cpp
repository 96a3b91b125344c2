#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGCurl.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"

namespace stage2d {
namespace extension {

namespace {

CCHttpClient* s_pHttpClient = nullptr;

// A request as the worker sees it: plain values, no engine object.
struct HttpJob {
    unsigned int id = 0;
    CCHttpRequest::HttpRequestType type = CCHttpRequest::kHttpUnkown;
    std::string url;
    std::vector<char> data;
    std::vector<std::string> headers;
    std::string caFile;
    long connectTimeout = 0;
    long readTimeout = 0;
    size_t maxSize = 0;
};

// What the worker hands back; the response object is made from it on the
// main thread.
struct HttpResult {
    unsigned int id = 0;
    bool succeeded = false;
    long code = -1;
    std::vector<char> data;
    std::vector<char> header;
    std::string error;
};

// Where a response's bytes go, with the size limit that body and header
// lines share and what is left of it.
struct ResponseSink {
    std::vector<char>* bytes;
    size_t limit;
    size_t* room;
    bool* tooLarge;
    bool* outOfMemory;
};

// Room for `needed` bytes. Capacities are the limit halved some number of
// times, so the last growth lands on the limit itself: a body near the
// limit never holds twice the limit while it is copied over.
void reserveFor(std::vector<char>& bytes, size_t needed, size_t limit)
{
    if (needed <= bytes.capacity()) {
        return;
    }
    const size_t kSmallest = 64 * 1024;
    size_t capacity = limit;
    while (capacity / 2 >= needed && capacity / 2 >= kSmallest) {
        capacity /= 2;
    }
    bytes.reserve(capacity);
}

// Past the limit the transfer ends (a short write is a write error to
// libcurl) before the bytes are kept.
size_t appendChunk(char* data, size_t size, size_t count, void* target)
{
    ResponseSink* sink = static_cast<ResponseSink*>(target);
    const size_t bytes = size * count;
    if (bytes > *sink->room) {
        *sink->tooLarge = true;
        return 0;
    }
    // (nothing may leave this function but its answer: libcurl is C)
    try {
        reserveFor(*sink->bytes, sink->bytes->size() + bytes, sink->limit);
        sink->bytes->insert(sink->bytes->end(), data, data + bytes);
    } catch (const std::bad_alloc&) {
        *sink->outOfMemory = true;
        return 0;
    }
    *sink->room -= bytes;
    return bytes;
}

} // namespace

class CCHttpClientWorker {
public:
    CCHttpClientWorker()
        : m_quit(false)
    {
        CCSignalsToMainThread signalsToMain;
        m_thread = std::thread(&CCHttpClientWorker::run, this);
    }

    // Stops the worker: a transfer under way is abandoned (libcurl asks the
    // progress function at least once a second), queued jobs are dropped.
    ~CCHttpClientWorker()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        CCStopAwaitThreads awaiting({ ccThreadId(m_thread) });
        m_thread.join();
    }

    void push(HttpJob&& job)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // A result is there to be taken.
    bool ready()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_results.empty();
    }

    // The oldest result, if any.
    bool pop(HttpResult& result)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_results.empty()) {
            return false;
        }
        result = std::move(m_results.front());
        m_results.pop_front();
        return true;
    }

private:
    void run()
    {
        for (;;) {
            HttpJob job;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this]() { return m_quit || !m_jobs.empty(); });
                if (m_quit) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // A request refused memory fails, alone; its result is kept
            // however long the shortage lasts, since the requests are
            // answered in order.
            HttpResult result;
            try {
                result = perform(job);
            } catch (const std::bad_alloc&) {
                result = HttpResult();
                result.id = job.id;
                result.error = "out of memory"; // (held in place: no memory asked)
            }
            std::unique_lock<std::mutex> lock(m_lock);
            for (;;) {
                if (m_quit) {
                    return;
                }
                try {
                    m_results.push_back(std::move(result));
                    break;
                } catch (const std::bad_alloc&) {
                    m_wake.wait_for(lock, std::chrono::milliseconds(50));
                }
            }
        }
    }

    static int progress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CCHttpClientWorker*>(worker)->m_quit ? 1 : 0;
    }

    HttpResult perform(const HttpJob& job)
    {
        HttpResult result;
        result.id = job.id;
        if (job.type != CCHttpRequest::kHttpGet && job.type != CCHttpRequest::kHttpPost &&
            job.type != CCHttpRequest::kHttpPut && job.type != CCHttpRequest::kHttpDelete) {
            result.error = "unknown request type";
            return result;
        }

        CURL* handle = m_curlGlobal.SetUp() ? curl_easy_init() : nullptr;
        if (!handle) {
            result.error = curl_easy_strerror(CURLE_FAILED_INIT);
            return result;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
        for (const std::string& line : job.headers) {
            headers = curl_slist_append(headers, line.c_str());
        }
        // an empty body is still a body: null would make libcurl read one
        const char* body = job.data.empty() ? "" : job.data.data();

        size_t room = job.maxSize;
        bool tooLarge = false;
        bool outOfMemory = false;
        ResponseSink bodySink = { &result.data, job.maxSize, &room, &tooLarge, &outOfMemory };
        ResponseSink headerSink = { &result.header, job.maxSize, &room, &tooLarge, &outOfMemory };

        CURLcode code = MGCurlSetCommonOptions(handle);
        auto set = [&](CURLoption option, auto value) {
            if (code == CURLE_OK) {
                code = curl_easy_setopt(handle, option, value);
            }
        };
        set(CURLOPT_ERRORBUFFER, errorBuffer);
        set(CURLOPT_TIMEOUT, job.readTimeout);
        set(CURLOPT_CONNECTTIMEOUT, job.connectTimeout);
        // a larger announced length is refused before the body comes
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<uint64_t>(job.maxSize, std::numeric_limits<curl_off_t>::max())));
        if (!job.caFile.empty()) {
            set(CURLOPT_CAINFO, job.caFile.c_str());
        }
        if (headers) {
            set(CURLOPT_HTTPHEADER, headers);
        }
        set(CURLOPT_URL, job.url.c_str());
        set(CURLOPT_WRITEFUNCTION, appendChunk);
        set(CURLOPT_WRITEDATA, &bodySink);
        set(CURLOPT_HEADERFUNCTION, appendChunk);
        set(CURLOPT_HEADERDATA, &headerSink);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, progress);
        set(CURLOPT_XFERINFODATA, this);
        switch (job.type) {
        case CCHttpRequest::kHttpGet:
            set(CURLOPT_FOLLOWLOCATION, 1L);
            break;
        case CCHttpRequest::kHttpPost:
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDS, body);
            set(CURLOPT_POSTFIELDSIZE, static_cast<long>(job.data.size()));
            break;
        case CCHttpRequest::kHttpPut:
            set(CURLOPT_CUSTOMREQUEST, "PUT");
            set(CURLOPT_POSTFIELDS, body);
            set(CURLOPT_POSTFIELDSIZE, static_cast<long>(job.data.size()));
            break;
        default: // kHttpDelete
            set(CURLOPT_CUSTOMREQUEST, "DELETE");
            set(CURLOPT_FOLLOWLOCATION, 1L);
            break;
        }

        if (code == CURLE_OK) {
            code = curl_easy_perform(handle);
        }
        if (code == CURLE_OK) {
            long status = -1;
            code = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            if (code == CURLE_OK) {
                result.code = status;
            }
        }
        if (tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            // what arrived of a response too large is not handed out
            code = CURLE_FILESIZE_EXCEEDED;
            errorBuffer[0] = '\0';
            std::vector<char>().swap(result.data);
        }
        if (outOfMemory && code != CURLE_OK) {
            code = CURLE_OUT_OF_MEMORY;
            errorBuffer[0] = '\0';
            std::vector<char>().swap(result.data);
        }
        result.succeeded = code == CURLE_OK && result.code == 200;
        curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        }
        return result;
    }

    MGCurlGlobal m_curlGlobal;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::atomic<bool> m_quit;
    std::deque<HttpJob> m_jobs;
    std::deque<HttpResult> m_results;
};

CCHttpClient* CCHttpClient::getInstance()
{
    if (!s_pHttpClient) {
        s_pHttpClient = new CCHttpClient();
    }
    return s_pHttpClient;
}

bool CCHttpClient::hasInstance()
{
    return s_pHttpClient != nullptr;
}

void CCHttpClient::destroyInstance()
{
    CC_PLATFORM_ASSERT(s_pHttpClient);
    CCHttpClient* client = s_pHttpClient;
    s_pHttpClient = nullptr;
    CCDirector::sharedDirector()->getScheduler()->unscheduleSelector(
        schedule_selector(CCHttpClient::dispatchResponseCallbacks), client);
    client->release();
}

CCHttpClient::CCHttpClient()
    : m_timeoutForConnect(30)
    , m_timeoutForRead(60)
    , m_maxResponseSize(kDefaultMaxResponseSize)
    , m_pWorker(nullptr)
    , m_nextRequestId(1)
{
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    scheduler->scheduleSelector(schedule_selector(CCHttpClient::dispatchResponseCallbacks), this, 0, false);
    scheduler->pauseTarget(this);
}

CCHttpClient::~CCHttpClient()
{
    if (s_pHttpClient == this) {
        s_pHttpClient = nullptr;
    }
    delete m_pWorker;
    m_pWorker = nullptr;
    for (auto& pending : m_pending) {
        pending.second->release();
    }
    m_pending.clear();
}

void CCHttpClient::send(CCHttpRequest* request)
{
    if (!m_pWorker) {
        m_pWorker = new CCHttpClientWorker();
    }
    if (!request) {
        return;
    }

    HttpJob job;
    job.id = m_nextRequestId++;
    job.type = request->getRequestType();
    job.url = request->getUrl();
    job.data = request->getRequestData();
    job.headers = request->getHeaders();
    job.caFile = m_sslCaFile;
    job.connectTimeout = m_timeoutForConnect;
    job.readTimeout = m_timeoutForRead;
    job.maxSize = m_maxResponseSize;

    // A request refused memory (std::bad_alloc) is not sent: nothing of it
    // is kept, and the responses stay in step with the requests.
    m_pending.push_back(std::make_pair(job.id, request));
    try {
        m_pWorker->push(std::move(job));
    } catch (...) {
        m_pending.pop_back();
        throw;
    }
    request->retain();
    CCDirector::sharedDirector()->getScheduler()->resumeTarget(this);
}

void CCHttpClient::dispatchResponseCallbacks(float delta)
{
    // After a stop nothing more reaches the game: a response ready waits,
    // for a process that goes on.
    if (ccStopRequested()) {
        return;
    }
    HttpResult result;
    if (m_pWorker && !m_pending.empty() && m_pWorker->ready()) {
        CCHttpRequest* request = m_pending.front().second;
        // (made before the result is taken: a response refused memory is
        // handed at the next frame)
        CCHttpResponse* response = nullptr;
        try {
            response = new CCHttpResponse(request);
        } catch (const std::bad_alloc&) {
            return;
        }
        m_pWorker->pop(result);
        // one worker serves the requests in order: the result is the oldest's
        CC_PLATFORM_ASSERT(result.id == m_pending.front().first);
        m_pending.pop_front();
        request->release();
        response->setSucceed(result.succeeded);
        response->setResponseCode(static_cast<int>(result.code));
        response->getResponseData()->swap(result.data);
        response->getResponseHeader()->swap(result.header);
        try {
            response->setErrorBuffer(result.error.c_str());
        } catch (const std::bad_alloc&) {
            // (the response goes without its text rather than not at all)
        }

        CCObject* target = request->getTarget();
        SEL_CallFuncND selector = request->getSelector();
        // the callback may destroy the client or send more
        retain();
        if (target && selector) {
            // the client takes the node's place in the selector's signature;
            // targets treat it as opaque
            (target->*selector)(reinterpret_cast<CCNode*>(this), response);
        }
        response->release();
        if (m_pending.empty()) {
            CCDirector::sharedDirector()->getScheduler()->pauseTarget(this);
        }
        release();
        return;
    }
    if (m_pending.empty()) {
        CCDirector::sharedDirector()->getScheduler()->pauseTarget(this);
    }
}

} // namespace extension
} // namespace stage2d
