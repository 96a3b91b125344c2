// Opening an X display, on servers of the test's own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXConnectionLinux.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"

using namespace stage2d;

namespace {

// XAUTHORITY set while it lives.
class XConnectionScopedAuthority {
public:
    explicit XConnectionScopedAuthority(const std::string& file)
    {
        const char* old = getenv("XAUTHORITY");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("XAUTHORITY", file.c_str(), 1);
    }
    ~XConnectionScopedAuthority()
    {
        if (m_had) {
            setenv("XAUTHORITY", m_old.c_str(), 1);
        } else {
            unsetenv("XAUTHORITY");
        }
    }
    XConnectionScopedAuthority(const XConnectionScopedAuthority&) = delete;
    XConnectionScopedAuthority& operator=(const XConnectionScopedAuthority&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

// XCB tells a refusing server's reason on the standard error; the opening
// hears it without ever taking the process's standard error: another
// thread's lines written all along reach it, in order, and the reason is the
// server's alone. A server that takes the connection opens as ever.
TEST(XConnection, OpeningLeavesTheStandardErrorToTheProcess)
{
    TempDir tmp;
    PrivateXServer server({ "-auth", writeXAuthority(tmp, "server-cookie", 0x5a) });
    ASSERT_TRUE(server.available());
    ScopedDisplay display(server.display());

    const std::string errFile = tmp.write("stderr.txt", "");
    fflush(stderr);
    const int savedErr = dup(STDERR_FILENO);
    FILE* err = fopen(errFile.c_str(), "w");
    ASSERT_NE(err, nullptr);
    dup2(fileno(err), STDERR_FILENO);
    fclose(err);
    std::atomic<bool> opening(true);
    int written = 0;
    std::thread other([&] {
        while (opening.load() || written < 100) {
            const std::string line = "another thread's line " + std::to_string(written++) + "\n";
            if (write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                break;
            }
        }
    });
    std::string refusals;
    int opened = 0;
    {
        XConnectionScopedAuthority none(tmp.path() + "none");
        for (int i = 0; i < 10; ++i) {
            if (CCGLContextLinux::canOpenDisplay()) {
                refusals += "opened without a cookie\n";
            } else if (CCGLContextLinux::lastError() !=
                       "the X server refused the connection: Authorization required, but no authorization protocol "
                       "specified") {
                refusals += CCGLContextLinux::lastError().substr(0, 200) + "\n";
            }
        }
    }
    {
        XConnectionScopedAuthority right(writeXAuthority(tmp, "client-cookie", 0x5a));
        for (int i = 0; i < 10; ++i) {
            opened += CCGLContextLinux::canOpenDisplay();
        }
        if (Display* xdpy = takeCheckedXConnection()) {
            closeXConnection(xdpy, false);
        }
    }
    opening = false;
    other.join();
    fflush(stderr);
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);

    EXPECT_EQ(refusals, "");
    EXPECT_EQ(opened, 10);
    std::string expected;
    for (int i = 0; i < written; ++i) {
        expected += "another thread's line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(TempDir::read(errFile), expected);
}
