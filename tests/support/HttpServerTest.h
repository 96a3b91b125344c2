#ifndef STAGE2D_TESTS_SUPPORT_HTTPSERVERTEST_H
#define STAGE2D_TESTS_SUPPORT_HTTPSERVERTEST_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/EventWait.h"
#include "support/linux/HttpFixtureServer.h"
#include "support/NodeTestSupport.h"

namespace stage2d_test {

// Node tests with the HTTP test server, started once per test suite.
class HttpServerTest : public NodeTest {
protected:
    static void SetUpTestSuite() { s_server.reset(new HttpFixtureServer()); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        NodeTest::SetUp();
        ASSERT_TRUE(s_server && s_server->ok()) << "the HTTP test server did not start";
    }

    static HttpFixtureServer& server() { return *s_server; }

    // Forgets the server's counts once the slow answers of earlier tests
    // are over (a client may have all of a body before the server's
    // handler has returned).
    static void resetServer()
    {
        EXPECT_TRUE(waitUntil(
            []() {
                const std::string stats = server().fetch("/stats");
                return stats.size() >= 10 && stats.compare(stats.size() - 10, 10, " current=0") == 0;
            },
            kEventDeadline, std::chrono::milliseconds(5)));
        server().fetch("/reset");
    }

private:
    static inline std::unique_ptr<HttpFixtureServer> s_server;
};

} // namespace stage2d_test

#endif
