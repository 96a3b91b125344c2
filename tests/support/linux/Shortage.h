#ifndef STAGE2D_TESTS_SUPPORT_LINUX_SHORTAGE_H
#define STAGE2D_TESTS_SUPPORT_LINUX_SHORTAGE_H

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

// The shortage a process of its own is put through, as
// STAGE2D_TEST_SHORTAGE names it, for every file named short*: opening it
// fails as in a process out of descriptors ("descriptors"), its reads fail
// with an I/O error ("reads", a medium that cannot give the file's bytes;
// both through FailingRead.c), or the
// allocations of 256 KiB and more by malloc and the nothrow new are refused
// ("memory", through FailingAllocation.c); or opening any file fails
// ("files"), the libraries' own (fontconfig's configuration) too; or
// opening it is denied as to an account that may not read it ("denied", made
// by FailingRead.c for root reads a mode 000 all the same). "reads" and
// "denied" are conditions of the file rather than a moment's. It begins
// and ends by hand: it lasts while the file STAGE2D_TEST_SHORTAGE_ENDED
// names is not there. (A real limit of descriptors would starve the
// sanitizers, which check memory through a pipe; the libraries' opening
// under one is CCLazyLibrary's test.)
class Shortage {
public:
    Shortage()
        : m_kind(getenv("STAGE2D_TEST_SHORTAGE") ? getenv("STAGE2D_TEST_SHORTAGE") : "")
        , m_ended(getenv("STAGE2D_TEST_SHORTAGE_ENDED") ? getenv("STAGE2D_TEST_SHORTAGE_ENDED") : "")
    {
        end();
    }
    ~Shortage() { end(); }

    const std::string& kind() const { return m_kind; }
    // whether it is a moment's, one the files are made past once it ends
    bool passes() const { return m_kind != "denied" && m_kind != "reads"; }

    void begin() { unlink(m_ended.c_str()); }

    void end()
    {
        if (!m_ended.empty()) {
            std::ofstream(m_ended) << "ended";
        }
    }

    // What the line of a failure of this shortage says.
    std::string said() const
    {
        return m_kind == "descriptors" || m_kind == "files" ? "Too many open files"
               : m_kind == "memory"                         ? "Cannot allocate memory"
               : m_kind == "denied"                         ? "Permission denied"
                                                            : "Input/output error";
    }

    // Runs the tests `filter` names in a process of this test program's
    // own, put through the shortage `kind` by the preloaded `env` (the
    // preload and its settings), and checks that `passed` of them passed.
    static void runIn(const std::string& kind, std::vector<std::string> env, const std::string& filter, int passed)
    {
        SCOPED_TRACE(kind);
        TempDir outputs;
        const std::string ended = outputs.path() + "ended";
        env.push_back("STAGE2D_TEST_SHORTAGE=" + kind);
        env.push_back("STAGE2D_TEST_SHORTAGE_ENDED=" + ended);
        env.push_back("STAGE2D_TEST_ALLOCATION_MENDED=" + ended);
        env.push_back("STAGE2D_TEST_READ_MENDED=" + ended);
        // (no shortage until the process begins one)
        std::ofstream(ended) << "ended";
        runInAProcessOfItsOwn(env, filter, passed, "verify_asan_link_order=0");
    }

    // Runs the case running now in such a process: a case run by its own
    // name, or by the suite, runs there once, and no parent case is needed.
    static void runThisCaseIn(const std::string& kind, const std::vector<std::string>& env)
    {
        runIn(kind, env, thisCase(), 1);
    }

    // The full name of the case running now, as --gtest_filter takes it.
    static std::string thisCase()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    }

    // Whether this process is one runInAProcessOfItsOwn started.
    static bool inAProcessOfItsOwn() { return getenv("STAGE2D_TEST_OWN_PROCESS") != nullptr; }

    // Runs the tests `filter` names in a process of this test program's own
    // with the changes `env` makes to the environment and `asan` added to the
    // sanitizer's options, and checks that `passed` of them passed (none
    // skipped).
    static void runInAProcessOfItsOwn(std::vector<std::string> env, const std::string& filter, int passed,
                                      const std::string& asan)
    {
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        // (a case that finds no shortage there fails rather than run itself
        // again)
        ASSERT_FALSE(inAProcessOfItsOwn()) << "the process of its own is not put through its shortage";
        env.push_back("STAGE2D_TEST_OWN_PROCESS=1");
        const char* options = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (options ? std::string(options) + ":" : "") + asan);
        TempDir outputs;
        ChildProcess child(self, {"--gtest_filter=" + filter}, outputs.path(), env);
        const ChildRun run = child.wait(600);
        EXPECT_EQ(0, run.status) << run.out << run.err;
        EXPECT_NE(std::string::npos, run.out.find("[  PASSED  ] " + std::to_string(passed) + " test"))
            << run.out << run.err;
        EXPECT_EQ(std::string::npos, run.out.find("[  SKIPPED ]")) << run.out << run.err;
    }

private:
    std::string m_kind;
    std::string m_ended;
};

#endif
