// When the stop's watchdog takes the main thread for one that cannot move,
// from samples ten times a second of its progress count, its processor
// time, that of what it waits for (the programs it runs that it waits on,
// the threads it joins), their states and the stop's cut; and what a
// thread waits for among the programs it runs, and the thread it joins.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ClientAwaitedPrograms.h"
#include "platform/linux/ClientStopWatchdog.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"

namespace {

struct StillnessCase {
    std::string name;
    // the sample at a time (seconds after the first): the verdict's inputs
    // are filled in by the case (now too, when the watchdog is served late)
    std::function<void(double, ClientStopStillness::Sample*)> at;
    ClientStopStillness::Verdict verdict;
    double when; // first sample that gives it (seconds), or -1 for none in four minutes
};

// The first sample's time with a verdict other than moving, and that verdict.
// The sample awaits a process or thread `id` that has used `used` seconds.
void awaits(ClientStopStillness::Sample* s, long id, double used, bool runnable = false)
{
    ClientStopStillness::Work& work = s->awaited[s->awaitedCount++];
    work.id = id;
    work.used = used;
    work.runnable = runnable;
}

double firstStillSample(const StillnessCase& c, ClientStopStillness::Verdict* verdict)
{
    ClientStopStillness stillness(5, 15);
    for (int tenth = 0; tenth <= 2400; ++tenth) {
        ClientStopStillness::Sample s;
        s.now = 1000 + tenth / 10.0;
        c.at(tenth / 10.0, &s);
        *verdict = stillness.sample(s);
        if (*verdict != ClientStopStillness::kMoving) {
            return tenth / 10.0;
        }
    }
    return -1;
}

} // namespace

TEST(ClientStopStillness, EndsOnlyAThreadThatSleepsOrWorksOnPastTheCut)
{
    using S = ClientStopStillness::Sample;
    const std::vector<StillnessCase> cases = {
        // sleeping: an X server that does not answer
        { "sleeping", [](double, S*) {}, ClientStopStillness::kAsleep, 5 },
        // a trickle of processor time (a retry now and then) is no work
        { "sleeping with a trickle", [](double t, S* s) { s->used = t * 0.005; }, ClientStopStillness::kAsleep, 5 },
        // runnable but given next to none of a busy processor: it moves
        { "starved", [](double, S* s) { s->runnable = true; }, ClientStopStillness::kMoving, -1 },
        // a save's sync on slow storage: it moves
        { "syncing a save", [](double, S* s) { s->writing = true; }, ClientStopStillness::kMoving, -1 },
        // a thread a busy machine serves a twentieth of the time works, and
        // the stop's grace cuts what it does long before this would end it
        { "working on a busy machine", [](double t, S* s) { s->used = t * 0.05; }, ClientStopStillness::kMoving, -1 },
        { "working flat out", [](double t, S* s) { s->used = t; }, ClientStopStillness::kMoving, -1 },
        // working on after the cut came at 5 s of processor time: 15 s more
        { "working on past the cut",
          [](double t, S* s) {
              s->used = t;
              s->runnable = true;
              s->cut = t >= 5;
              s->cuts = t >= 5 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 20 },
        // on a busy machine the same takes longer on the clock
        { "working on past the cut, served a tenth",
          [](double t, S* s) {
              s->used = t / 10;
              s->runnable = true;
              s->cut = t >= 50;
              s->cuts = t >= 50 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 200 },
        // a teardown step after the cut moves: the 15 s count from it
        { "moving after the cut",
          [](double t, S* s) {
              s->used = t;
              s->cut = true;
              s->cuts = 1;
              s->progress = t >= 10 ? 1 : 0;
          },
          ClientStopStillness::kWorkedOn, 25 },
        // 8 s of work, then a sleep: ended 5 s after the last second it worked
        { "working then sleeping", [](double t, S* s) { s->used = t < 8 ? t : 8.0; }, ClientStopStillness::kAsleep,
          13 },
        // moving every 3 s, however it sleeps in between
        { "moving now and then", [](double t, S* s) { s->progress = static_cast<unsigned long>(t / 3); },
          ClientStopStillness::kMoving, -1 },
        // the main thread waits for another thread of the process (a join),
        // which works (a little, on a busy machine) or waits for a processor
        { "waiting for a thread that works", [](double t, S* s) { awaits(s, 7, t * 0.05); },
          ClientStopStillness::kMoving, -1 },
        { "waiting for a runnable thread", [](double, S* s) { awaits(s, 7, 0, true); }, ClientStopStillness::kMoving,
          -1 },
        // a join from 3.5 s of a thread that worked until 3 s: what it did
        // before the join is not the main thread's moving
        { "joining a thread that worked before",
          [](double t, S* s) {
              if (t >= 3.5) {
                  awaits(s, 7, 1.5);
              }
          },
          ClientStopStillness::kAsleep, 5 },
        // the main thread waits for a program it runs (and what that runs),
        // which computes, or is runnable
        { "waiting for a program that computes", [](double t, S* s) { awaits(s, 100, t * 0.5); },
          ClientStopStillness::kMoving, -1 },
        { "waiting for a program that computes on a busy machine",
          [](double t, S* s) {
              awaits(s, 100, 0);
              awaits(s, 101, t * 0.03);
          },
          ClientStopStillness::kMoving, -1 },
        // it waits on a program that computes until 3 s, then on one that
        // sleeps while the first computes on beside it: 5 s after the first
        // was let go
        { "waiting on a computing program, then beside it",
          [](double t, S* s) { awaits(s, t < 3 ? 100 : 101, t < 3 ? t * 0.5 : 0); }, ClientStopStillness::kAsleep,
          8 },
        // what it waits for changes every sample, each long at work before:
        // a part's time counts against its own last look only
        { "waiting on two by turns",
          [](double t, S* s) {
              const bool first = static_cast<int>(t * 10 + 0.5) % 2 == 0;
              awaits(s, first ? 7 : 100, first ? 100 : 0);
          },
          ClientStopStillness::kAsleep, 5 },
        // the watchdog served once in two seconds: each pause counts a fifth
        // of a second, not the two the process was not looked at
        { "sleeping, looked at late", [](double t, S* s) { s->now = 1000 + t * 20; }, ClientStopStillness::kAsleep,
          2.5 },
        // moving until 10 s, then sleeping
        { "moving then sleeping",
          [](double t, S* s) { s->progress = t < 10 ? static_cast<unsigned long>(t * 10) : 100ul; },
          ClientStopStillness::kAsleep, 15 },
    };
    for (const StillnessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClientStopStillness::Verdict verdict = ClientStopStillness::kMoving;
        const double when = firstStillSample(c, &verdict);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_NEAR(when, c.when, 0.15);
    }
}

namespace {

// A program of the test: a process that sleeps or computes, its output or
// input a pipe whose other end the test holds (or none).
struct Program {
    enum Pipe { kNone, kOutput, kInput };
    bool computes;
    Pipe pipe;
};

// What a thread started: its ends of the programs' pipes (-1 for none),
// the programs' pids, in the order given, and the reading end of a pipe of
// the test's own.
struct Started {
    std::vector<int> ends;
    std::vector<pid_t> pids;
    int own = -1;
};

struct AwaitCase {
    std::string name;
    std::vector<Program> programs;
    // blocks on what was started, until a program it waits for stops or
    // ends, or the test's own pipe closes
    std::function<void(const Started&)> wait;
    // the programs it waits for, by their place in `programs`
    std::vector<size_t> awaited;
};

// The programs the thread `tid` waits for, as a set of pids.
std::set<long> awaitedBy(long tid)
{
    long pids[64];
    const int n = ClientAwaitedPrograms::find(tid, pids, 64);
    return std::set<long>(pids, pids + n);
}

// Whether the thread `tid` comes to wait in a system call (however late a
// busy machine runs it).
bool waitsInASystemCall(long tid)
{
    const std::string call = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    return stage2d_test::waitUntil(
        [&] {
            const std::string text = TempDir::read(call);
            return !text.empty() && isdigit(static_cast<unsigned char>(text[0]));
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
}

// Until the descriptor has something to read, or its writers are gone.
void pollUntilReadable(std::vector<int> fds)
{
    std::vector<pollfd> polled;
    for (int fd : fds) {
        polled.push_back({ fd, POLLIN, 0 });
    }
    while (poll(polled.data(), polled.size(), -1) <= 0) {
    }
}

} // namespace

// What a thread waits for among the programs it started: the one whose end
// it waits for (or any), the ones whose pipes it reads, writes, polls,
// selects or waits on through epoll; never one that only runs beside (and
// computes), nor any while it waits for something else. Each case's thread
// starts its programs (children of that thread) and blocks; once the test
// has looked, the programs are stopped (which ends a wait for their end),
// then killed (which ends one on their pipes).
TEST(ClientAwaitedPrograms, AreWhatTheThreadWaitsOn)
{
    const Program sleeping = { false, Program::kNone };
    const Program computing = { true, Program::kNone };
    const Program silent = { false, Program::kOutput }; // writes nothing: its reader waits
    const Program deaf = { false, Program::kInput };    // reads nothing: its writer waits
    const std::vector<AwaitCase> cases = {
        { "reading a program's output beside one that computes",
          { silent, computing },
          [](const Started& started) {
              char byte;
              (void)!read(started.ends[0], &byte, 1);
          },
          { 0 } },
        { "waiting for one program's end beside another",
          { sleeping, sleeping },
          [](const Started& started) { waitpid(started.pids[1], nullptr, WUNTRACED); },
          { 1 } },
        { "waiting for any program's end",
          { sleeping, computing },
          [](const Started&) { waitpid(-1, nullptr, WUNTRACED); },
          { 0, 1 } },
        { "waiting for one program's end, through waitid",
          { computing, sleeping },
          [](const Started& started) {
              siginfo_t info;
              waitid(P_PID, static_cast<id_t>(started.pids[1]), &info, WEXITED | WSTOPPED | WNOWAIT);
          },
          { 1 } },
        { "polling the output of two of three programs",
          { silent, silent, silent },
          [](const Started& started) { pollUntilReadable({ started.ends[0], started.ends[2] }); },
          { 0, 2 } },
        { "selecting one program's output",
          { silent, silent },
          [](const Started& started) {
              fd_set readable;
              FD_ZERO(&readable);
              FD_SET(started.ends[1], &readable);
              select(started.ends[1] + 1, &readable, nullptr, nullptr, nullptr);
          },
          { 1 } },
        { "waiting on a program's output through epoll",
          { computing, silent },
          [](const Started& started) {
              const int epoll = epoll_create1(EPOLL_CLOEXEC);
              epoll_event event = {};
              event.events = EPOLLIN;
              epoll_ctl(epoll, EPOLL_CTL_ADD, started.ends[1], &event);
              epoll_wait(epoll, &event, 1, -1);
              close(epoll);
          },
          { 1 } },
        { "writing to a program that does not read",
          { computing, deaf },
          [](const Started& started) {
              // (its pipe filled first, then a write that waits)
              const int fd = started.ends[1];
              const std::string block(4096, 'x');
              fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
              while (write(fd, block.data(), block.size()) > 0) {
              }
              fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
              (void)!write(fd, block.data(), block.size());
          },
          { 1 } },
        { "reading a pipe of no program's beside them",
          { silent, computing },
          [](const Started& started) { pollUntilReadable({ started.own }); },
          {} },
    };
    for (const AwaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::vector<std::unique_ptr<ChildProcess>> children;
        Started started;
        int own[2];
        ASSERT_EQ(pipe2(own, O_CLOEXEC), 0);
        started.own = own[0];
        std::atomic<long> tid{0};
        std::thread waiting([&] {
            // (a write to a program killed fails rather than ends the test)
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (size_t i = 0; i < c.programs.size(); ++i) {
                const Program& program = c.programs[i];
                int ends[2] = { -1, -1 };
                if (program.pipe != Program::kNone && pipe2(ends, O_CLOEXEC) != 0) {
                    ADD_FAILURE() << "no pipe";
                }
                const bool output = program.pipe == Program::kOutput;
                children.emplace_back(new ChildProcess(
                    "/bin/sh", { "-c", program.computes ? "while :; do :; done" : "exec sleep 60" },
                    tmp.path() + std::to_string(i), {}, program.pipe == Program::kInput ? ends[0] : -1,
                    output ? ends[1] : -1));
                if (program.pipe != Program::kNone) {
                    close(output ? ends[1] : ends[0]);
                }
                started.ends.push_back(program.pipe == Program::kNone ? -1 : output ? ends[0] : ends[1]);
                started.pids.push_back(children.back()->pid());
            }
            tid = syscall(SYS_gettid);
            c.wait(started);
        });
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return tid.load() != 0; }));
        std::set<long> expected;
        for (size_t i : c.awaited) {
            expected.insert(started.pids[i]);
        }
        // (looked at once the thread waits in a system call, and again
        // until what it waits for shows)
        EXPECT_TRUE(waitsInASystemCall(tid));
        std::set<long> found;
        stage2d_test::waitUntil(
            [&] {
                found = awaitedBy(tid);
                return found == expected && !expected.empty();
            },
            expected.empty() ? std::chrono::milliseconds(1000) : stage2d_test::kEventDeadline,
            std::chrono::milliseconds(10));
        EXPECT_EQ(found, expected);
        for (const auto& child : children) {
            kill(child->pid(), SIGSTOP);
        }
        for (const auto& child : children) {
            kill(child->pid(), SIGKILL);
        }
        close(own[1]);
        waiting.join();
        for (int end : started.ends) {
            if (end >= 0) {
                close(end);
            }
        }
        close(own[0]);
    }
}

// The thread a thread joins (pthread_join, as std::thread's join and the
// libraries' exit handlers call it), and none while it waits for anything
// else: a condition variable, a pipe.
TEST(ClientAwaitedPrograms, TheThreadAThreadJoins)
{
    int own[2];
    ASSERT_EQ(pipe2(own, O_CLOEXEC), 0);
    std::atomic<long> joinedTid{0};
    std::thread joined([&] {
        joinedTid = syscall(SYS_gettid);
        char byte;
        (void)!read(own[0], &byte, 1);
    });
    ASSERT_TRUE(stage2d_test::waitUntil([&] { return joinedTid.load() != 0; }));
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    const std::vector<std::pair<std::string, std::function<void()>>> waits = {
        { "joining", [&] { joined.join(); } },
        { "waiting on a condition variable",
          [&] {
              std::unique_lock<std::mutex> held(lock);
              changed.wait(held, [&] { return done; });
          } },
        { "reading a pipe", [&] {
              char byte;
              (void)!read(own[0], &byte, 1);
          } },
    };
    for (const auto& wait : waits) {
        SCOPED_TRACE(wait.first);
        std::atomic<long> tid{0};
        std::thread waiting([&] {
            tid = syscall(SYS_gettid);
            wait.second();
        });
        ASSERT_TRUE(stage2d_test::waitUntil([&] { return tid.load() != 0; }));
        // (looked at once it waits in a system call)
        EXPECT_TRUE(waitsInASystemCall(tid));
        const long expected = wait.first == "joining" ? joinedTid.load() : 0;
        long found = -1;
        stage2d_test::waitUntil(
            [&] {
                found = ClientAwaitedPrograms::joinedThread(tid);
                return found == expected && expected != 0;
            },
            expected ? stage2d_test::kEventDeadline : std::chrono::milliseconds(1000), std::chrono::milliseconds(10));
        EXPECT_EQ(found, expected);
        if (wait.first == "waiting on a condition variable") {
            std::lock_guard<std::mutex> held(lock);
            done = true;
            changed.notify_all();
        } else {
            // (ends the joined thread's read, or the reading one's)
            (void)!write(own[1], "x", 1);
        }
        waiting.join();
    }
    close(own[0]);
    close(own[1]);
}
