#ifndef STAGE2D_TESTS_SUPPORT_HTTPSERVERTEST_H
#define STAGE2D_TESTS_SUPPORT_HTTPSERVERTEST_H

#include <gtest/gtest.h>

#include <memory>

#include "support/HttpFixtureServer.h"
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

private:
    static inline std::unique_ptr<HttpFixtureServer> s_server;
};

} // namespace stage2d_test

#endif
