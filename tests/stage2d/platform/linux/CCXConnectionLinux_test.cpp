// Opening an X display, on servers of the test's own.

#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCXConnectionLinux.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace stage2d;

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
        ScopedEnv none("XAUTHORITY", (tmp.path() + "none").c_str());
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
        ScopedEnv right("XAUTHORITY", writeXAuthority(tmp, "client-cookie", 0x5a).c_str());
        for (int i = 0; i < 10; ++i) {
            opened += CCGLContextLinux::canOpenDisplay();
        }
        bool lost = false;
        if (Display* xdpy = takeCheckedXConnection(&lost)) {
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

// The leak check sees what libXext makes: an image of the shared-memory
// extension nobody frees is a leak (only the records of an opening whose
// connection was lost while it looked up the extensions are taken for none).
TEST(XConnection, ALibXextRecordNobodyFreesIsALeak)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check runs in the sanitizer build";
#else
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    Display* xdpy = static_cast<Display*>(CCGLContextLinux::openDisplay(server.display().c_str()));
    ASSERT_NE(xdpy, nullptr) << CCGLContextLinux::lastError();
    ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0);
    // made on a thread that ends (its stack is not searched), the image's
    // address kept only hidden
    const uintptr_t kHidden = 0x5a5a5a5a5a5a5a5aULL;
    uintptr_t hidden = 0;
    std::thread([&] {
        XShmSegmentInfo segment = {};
        XImage* image = XShmCreateImage(xdpy, DefaultVisual(xdpy, DefaultScreen(xdpy)),
                                        static_cast<unsigned>(DefaultDepth(xdpy, DefaultScreen(xdpy))), ZPixmap,
                                        nullptr, &segment, 8, 8);
        hidden = reinterpret_cast<uintptr_t>(image) ^ kHidden;
    }).join();
    ASSERT_NE(hidden, kHidden);
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    XImage* image = reinterpret_cast<XImage*>(hidden ^ kHidden);
    image->data = nullptr;
    XDestroyImage(image);
    closeXConnection(xdpy, false);
#endif
}
