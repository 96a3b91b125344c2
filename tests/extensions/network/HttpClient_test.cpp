#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/CCAutoreleasePool.h"
#include "network/HttpClient.h"
#include "platform/CCStopRequest.h"
#include "support/HttpServerTest.h"
#include "support/TempDir.h"
#include "support/linux/AllocationRefusal.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {


// One dispatched response as the target saw it.
struct Heard {
    std::string tag;
    bool succeeded = false;
    int code = 0;
    std::string body;
    std::string header;
    std::string error;
    int frame = 0;
    const void* sender = nullptr;
};

// The callback target: records every response it gets.
class Recorder : public CCObject {
public:
    void onResponse(CCNode* sender, void* data)
    {
        CCHttpResponse* response = static_cast<CCHttpResponse*>(data);
        Heard heard;
        heard.tag = response->getHttpRequest()->getTag();
        heard.succeeded = response->isSucceed();
        heard.code = response->getResponseCode();
        heard.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        heard.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        heard.error = response->getErrorBuffer();
        heard.frame = *frameCounter;
        heard.sender = sender;
        heard_.push_back(heard);
        if (hook) {
            hook(response);
        }
    }

    std::vector<Heard> heard_;
    const int* frameCounter = nullptr;
    std::function<void(CCHttpResponse*)> hook;
};

class HttpClientTest : public HttpServerTest {
protected:
    void SetUp() override
    {
        HttpServerTest::SetUp();
        recorder = new Recorder();
        recorder->frameCounter = &frames;
        client = CCHttpClient::getInstance();
    }

    void TearDown() override
    {
        if (client) {
            CCHttpClient::destroyInstance();
        }
        for (CCHttpRequest* request : requests) {
            EXPECT_EQ(request->retainCount(), 1u) << request->getTag() << ": the client let go of it";
            request->release();
        }
        EXPECT_EQ(recorder->retainCount(), 1u);
        recorder->release();
        HttpServerTest::TearDown();
    }

    // A request the test owns, answered to the recorder.
    CCHttpRequest* request(CCHttpRequest::HttpRequestType type, const std::string& url, const std::string& tag)
    {
        CCHttpRequest* made = new CCHttpRequest();
        made->setRequestType(type);
        made->setUrl(url.c_str());
        made->setTag(tag.c_str());
        made->setResponseCallback(recorder, callfuncND_selector(Recorder::onResponse));
        requests.push_back(made);
        return made;
    }

    void send(CCHttpRequest::HttpRequestType type, const std::string& path, const std::string& tag)
    {
        client->send(request(type, server().url(path), tag));
    }

    void frame()
    {
        ++frames;
        tick(1.0f / 60);
        CCPoolManager::sharedPoolManager()->pop();
    }

    // Frames until n responses were heard; false when the deadline passed
    // first.
    bool pumpHeard(size_t n)
    {
        return waitUntil([&]() {
            if (recorder->heard_.size() >= n) {
                return true;
            }
            frame();
            return false;
        });
    }

    const Heard& heard(size_t i) const { return recorder->heard_.at(i); }

    Recorder* recorder = nullptr;
    CCHttpClient* client = nullptr;
    std::vector<CCHttpRequest*> requests;
    int frames = 0;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// After a stop nothing more reaches the game: the callback the stop came in
// ends, and a response ready then (the worker, which serves in order, has
// the next request's successor at the server) waits, for a process that
// goes on.
TEST_F(HttpClientTest, AfterAStopNoResponseIsDispatched)
{
    recorder->hook = [](CCHttpResponse* response) {
        if (std::string(response->getHttpRequest()->getTag()) == "a") {
            ccRequestStop();
        }
    };
    send(CCHttpRequest::kHttpGet, "/files/stop-a", "a");
    send(CCHttpRequest::kHttpGet, "/files/stop-b", "b");
    ASSERT_TRUE(pumpHeard(1));
    send(CCHttpRequest::kHttpGet, "/files/stop-c", "c");
    ASSERT_TRUE(waitUntil([] { return server().hits("/files/stop-c") == 1; }));
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    ccClearStopRequest();
    ASSERT_EQ(recorder->heard_.size(), 1u) << "b's response is ready, and not dispatched";
    ASSERT_TRUE(pumpHeard(3));
    EXPECT_EQ(heard(1).tag, "b");
    EXPECT_EQ(heard(2).tag, "c");
}

TEST_F(HttpClientTest, GetFollowsRedirects)
{
    send(CCHttpRequest::kHttpGet, "/files/a", "plain");
    send(CCHttpRequest::kHttpGet, "/redirect/3/files/b", "redirected");
    ASSERT_TRUE(pumpHeard(2));
    EXPECT_EQ(heard(0).tag, "plain");
    EXPECT_TRUE(heard(0).succeeded);
    EXPECT_EQ(heard(0).code, 200);
    EXPECT_EQ(heard(0).body, "a\n");
    EXPECT_EQ(heard(0).header.compare(0, 15, "HTTP/1.1 200 OK"), 0) << heard(0).header;
    EXPECT_TRUE(contains(heard(0).header, "Content-Length: 2\r\n"));
    EXPECT_EQ(heard(0).error, "");
    EXPECT_EQ(heard(0).sender, static_cast<const void*>(client)) << "the client is the sender";

    EXPECT_TRUE(heard(1).succeeded);
    EXPECT_EQ(heard(1).code, 200);
    EXPECT_EQ(heard(1).body, "b\n");
}

// The server echoes what it received: method, header lines and body, sent
// unchanged (a NUL byte included).
TEST_F(HttpClientTest, MethodsBodiesAndHeadersAreSentAsSet)
{
    const std::string body("name=a\0b&x=1", 12);
    struct Case {
        CCHttpRequest::HttpRequestType type;
        const char* method;
        bool hasBody;
    };
    const std::vector<Case> cases = {
        { CCHttpRequest::kHttpGet, "GET", false },
        { CCHttpRequest::kHttpPost, "POST", true },
        { CCHttpRequest::kHttpPut, "PUT", true },
        { CCHttpRequest::kHttpDelete, "DELETE", false },
    };
    for (const Case& c : cases) {
        CCHttpRequest* made = request(c.type, server().url("/echo"), c.method);
        if (c.hasBody) {
            made->setRequestData(body.data(), static_cast<unsigned int>(body.size()));
        }
        made->setHeaders({ "X-Game: stage2d", "Content-Type: text/plain" });
        client->send(made);
    }
    // An empty body is sent as an empty body.
    CCHttpRequest* empty = request(CCHttpRequest::kHttpPost, server().url("/echo"), "empty");
    client->send(empty);

    ASSERT_TRUE(pumpHeard(cases.size() + 1));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].method);
        EXPECT_TRUE(heard(i).succeeded);
        EXPECT_EQ(heard(i).body.compare(0, 7, "method="), 0);
        EXPECT_TRUE(contains(heard(i).body, std::string("method=") + cases[i].method + "\n"));
        EXPECT_TRUE(contains(heard(i).body, "\nheader=X-Game: stage2d\n"));
        EXPECT_TRUE(contains(heard(i).body, "\nheader=Content-Type: text/plain\n"));
        const std::string echoed = heard(i).body.substr(heard(i).body.find("\nbody=") + 6);
        EXPECT_EQ(echoed, cases[i].hasBody ? body : "");
    }
    EXPECT_TRUE(contains(heard(4).body, "method=POST\n"));
    EXPECT_TRUE(contains(heard(4).body, "header=Content-Length: 0\n"));
}

// Only a completed request with status 200 succeeded; each response carries
// its own error text, never one left over from an earlier request.
TEST_F(HttpClientTest, FailuresAndTheirErrorTexts)
{
    CCHttpRequest* unknown = request(CCHttpRequest::kHttpUnkown, server().url("/files/u"), "unknown");
    send(CCHttpRequest::kHttpGet, "/loop", "loop");
    send(CCHttpRequest::kHttpPost, "/status/201", "created");
    send(CCHttpRequest::kHttpGet, "/status/404", "missing");
    send(CCHttpRequest::kHttpPost, "/redirect/1/files/p", "post-redirect");
    client->send(request(CCHttpRequest::kHttpGet, "http://127.0.0.1:1/", "refused"));
    send(CCHttpRequest::kHttpGet, "/redirect-scheme/file", "to-file");
    client->send(unknown);
    client->send(request(static_cast<CCHttpRequest::HttpRequestType>(77), server().url("/files/u"), "other type"));
    send(CCHttpRequest::kHttpGet, "/status/500", "after");
    ASSERT_TRUE(pumpHeard(9));

    struct Expect {
        const char* tag;
        int code;
        const char* body;
        bool hasError;
    };
    const Expect expected[] = {
        { "loop", -1, nullptr, true },
        { "created", 201, "status 201", false },
        { "missing", 404, "status 404", false },
        { "post-redirect", 302, "moved", false },
        { "refused", -1, "", true },
        { "to-file", -1, nullptr, true },
        { "unknown", -1, "", true },
        { "other type", -1, "", true },
        { "after", 500, "status 500", false },
    };
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].tag);
        EXPECT_EQ(heard(i).tag, expected[i].tag);
        EXPECT_FALSE(heard(i).succeeded);
        EXPECT_EQ(heard(i).code, expected[i].code);
        if (expected[i].body) {
            EXPECT_EQ(heard(i).body, expected[i].body);
        }
        EXPECT_EQ(!heard(i).error.empty(), expected[i].hasError) << heard(i).error;
    }
    EXPECT_TRUE(contains(heard(0).error, "redirect")) << heard(0).error;
    EXPECT_EQ(heard(6).error, "unknown request type");
}

// Responses come in the order sent, at most one a frame; a request without
// a target or selector is dispatched without a call.
TEST_F(HttpClientTest, OneResponseAFrameInSendingOrder)
{
    send(CCHttpRequest::kHttpGet, "/files/1", "1");
    CCHttpRequest* silent = request(CCHttpRequest::kHttpGet, server().url("/files/2"), "2");
    silent->setResponseCallback(nullptr, nullptr);
    client->send(silent);
    CCHttpRequest* targetOnly = request(CCHttpRequest::kHttpGet, server().url("/files/3"), "3");
    targetOnly->setResponseCallback(recorder, nullptr);
    client->send(targetOnly);
    send(CCHttpRequest::kHttpGet, "/files/4", "4");
    send(CCHttpRequest::kHttpGet, "/files/5", "5");
    ASSERT_TRUE(pumpHeard(3));
    ASSERT_EQ(recorder->heard_.size(), 3u);
    EXPECT_EQ(heard(0).tag, "1");
    EXPECT_EQ(heard(1).tag, "4");
    EXPECT_EQ(heard(2).tag, "5");
    EXPECT_LT(heard(0).frame, heard(1).frame);
    EXPECT_LT(heard(1).frame, heard(2).frame);
}

TEST_F(HttpClientTest, ACallbackMaySendMoreOrDestroyTheClient)
{
    recorder->hook = [&](CCHttpResponse* response) {
        const std::string tag = response->getHttpRequest()->getTag();
        if (tag == "first") {
            send(CCHttpRequest::kHttpGet, "/files/second", "second");
        } else if (tag == "second") {
            send(CCHttpRequest::kHttpGet, "/files/never", "never");
            CCHttpClient::destroyInstance();
            client = nullptr;
        }
    };
    send(CCHttpRequest::kHttpGet, "/files/first", "first");
    ASSERT_TRUE(pumpHeard(2));
    EXPECT_EQ(heard(1).body, "second\n");
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    EXPECT_EQ(recorder->heard_.size(), 2u) << "queued requests are dropped with the client";

    // A new client works as the first did.
    client = CCHttpClient::getInstance();
    recorder->hook = nullptr;
    send(CCHttpRequest::kHttpGet, "/files/again", "again");
    ASSERT_TRUE(pumpHeard(3));
    EXPECT_EQ(heard(2).body, "again\n");
}

// Destroying the client ends a request under way there, rather than wait
// for the rest of it (ten minutes), and drops the queued ones, without
// callbacks.
TEST_F(HttpClientTest, DestroyingTheClientStopsTheWorker)
{
    resetServer();
    send(CCHttpRequest::kHttpGet, "/slow/long?chunks=12000&delay=50", "slow");
    send(CCHttpRequest::kHttpGet, "/files/queued", "queued");
    ASSERT_TRUE(waitUntil([&]() { return server().fetch("/stats") == "max=1 current=1"; }))
        << "the slow answer is under way";
    CCHttpClient::destroyInstance();
    client = nullptr;
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_TRUE(recorder->heard_.empty());
    EXPECT_TRUE(waitUntil([&]() { return server().fetch("/cuts") == "1"; })) << "the answer was cut short";
}

// A response announced past the size limit is refused before its body
// comes; one that grows past it is abandoned. Either fails without a body.
TEST_F(HttpClientTest, ResponsesPastTheSizeLimitFailWithoutABody)
{
    EXPECT_EQ(client->getMaxResponseSize(), 64u << 20) << "the default";
    client->setMaxResponseSize(100000);
    send(CCHttpRequest::kHttpGet, "/large?announce=1099511627776&send=65536", "announced");
    send(CCHttpRequest::kHttpGet, "/endless?send=1048576", "endless");
    send(CCHttpRequest::kHttpPost, "/files/over?size=100001", "over");
    send(CCHttpRequest::kHttpGet, "/files/within?size=50000", "within");
    ASSERT_TRUE(pumpHeard(4));

    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(heard(i).tag);
        EXPECT_FALSE(heard(i).succeeded);
        EXPECT_EQ(heard(i).code, -1);
        EXPECT_EQ(heard(i).body, "");
        EXPECT_EQ(heard(i).error, "Maximum file size exceeded");
    }
    EXPECT_TRUE(heard(3).succeeded) << heard(3).error;
    EXPECT_EQ(heard(3).body.size(), 50000u);
}

// Peers are verified against the system's authorities, or the file set on
// the client; the certificate must also name the host asked for.
TEST_F(HttpClientTest, TlsPeersAndHostNamesAreVerified)
{
    TempDir certs;
    if (!HttpFixtureServer::makeCertificate(certs.path())) {
        GTEST_SKIP() << "no openssl command to make a certificate";
    }
    HttpFixtureServer https(certs.path() + "cert.pem", certs.path() + "key.pem");
    ASSERT_TRUE(https.ok());

    client->send(request(CCHttpRequest::kHttpGet, https.url("/files/s"), "unknown authority"));
    ASSERT_TRUE(pumpHeard(1));
    client->setSslCaFile(certs.path() + "cert.pem");
    client->send(request(CCHttpRequest::kHttpGet, https.url("/files/s"), "trusted"));
    client->send(request(CCHttpRequest::kHttpGet,
                         "https://localhost:" + std::to_string(https.port()) + "/files/s", "other name"));
    ASSERT_TRUE(pumpHeard(3));

    EXPECT_FALSE(heard(0).succeeded);
    EXPECT_EQ(heard(0).code, -1);
    EXPECT_TRUE(contains(heard(0).error, "certificate")) << heard(0).error;
    EXPECT_TRUE(heard(1).succeeded) << heard(1).error;
    EXPECT_EQ(heard(1).body, "s\n");
    EXPECT_FALSE(heard(2).succeeded);
    EXPECT_EQ(heard(2).code, -1);
    EXPECT_FALSE(heard(2).error.empty());
}

// Run preloaded with the refusing allocator, each case by itself.
class HttpClientShortageTest : public HttpClientTest {
protected:
    AllocationRefusal refusal;
};

// Hears responses without taking memory: how many, and whether each was
// the success of the request tagged as expected.
class CountingTarget : public CCObject {
public:
    void onResponse(CCNode*, void* data)
    {
        CCHttpResponse* response = static_cast<CCHttpResponse*>(data);
        ++heard;
        expected = expected && response->isSucceed() && strcmp(response->getHttpRequest()->getTag(), tag) == 0;
    }
    const char* tag = "";
    int heard = 0;
    bool expected = true;
};

// A request's sending and its response's handing, each allocation refused
// in turn: a request refused (std::bad_alloc) was not sent and is answered
// once sent again, one sent is answered, and a response refused memory is
// handed at a later frame; every answer reaches its own request, once.
TEST_F(HttpClientShortageTest, ARequestRefusedMemoryIsNotSentAndEveryAnswerReachesItsOwn)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    CountingTarget* target = new CountingTarget();
    unsigned long nth = 1;
    for (;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " refused");
        const std::string tag = "r" + std::to_string(nth);
        CCHttpRequest* made = request(CCHttpRequest::kHttpGet, server().url("/files/" + tag), tag);
        made->setResponseCallback(target, callfuncND_selector(CountingTarget::onResponse));
        target->tag = made->getTag();
        target->heard = 0;
        bool threw = false;
        unsigned long left = nth;
        refusal.arm(left);
        try {
            client->send(made);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        left = refusal.remaining();
        refusal.arm(0);
        if (threw) {
            EXPECT_EQ(1u, made->retainCount()) << "not kept";
            client->send(made);
        }
        // the refusal carried on into the handing, frame after frame
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        while (target->heard == 0 && std::chrono::steady_clock::now() < deadline) {
            if (left > 0) {
                refusal.arm(left);
            }
            client->dispatchResponseCallbacks(1.0f / 60);
            if (left > 0) {
                left = refusal.remaining();
                refusal.arm(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(1, target->heard);
        EXPECT_TRUE(target->expected);
        if (left > 0) {
            break;
        }
    }
    EXPECT_GT(nth, 2u) << "sending and answering a request allocates";
    target->release();
}

} // namespace
