#ifndef STAGE2D_BENCH_SUPPORT_PEAKINCHILD_H
#define STAGE2D_BENCH_SUPPORT_PEAKINCHILD_H

// Peak memory and time of one operation, measured in a child process of its
// own so that nothing the benchmark did before counts: the child prepares,
// resets its peak resident size, runs the operation and reports the peak,
// the growth over its start and the operation's wall time.
// Counters: peak_MB (resident peak of the child), growth_MB (peak minus the
// resident size before the operation), cpu_ms (the CPU time of the thread
// that ran it, which a loaded machine stretches less than the wall time),
// refused (1 when the operation answered true: the input was refused).
// An operation that plays frames reports each with noteFrame: the worst
// frame, not their average, is then the iteration's time (worst_frame_ms,
// worst_frame_cpu_ms beside it; frames_noted). One that counts what it made
// reports it with noteMade (the counter made).

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/linux/CCProcessMemory.h"
#include "support/linux/CpuTime.h"

namespace bench {

// The longest frame the operation in this child noted so far, in seconds of
// wall and of CPU time (of the frame that took the longest wall time).
struct WorstFrame {
    double seconds = 0;
    double cpuSeconds = 0;
    int frames = 0;
};

inline WorstFrame& worstFrame()
{
    static WorstFrame s_worst;
    return s_worst;
}

// One frame of the operation, as long as it took.
inline void noteFrame(double seconds, double cpuSeconds)
{
    WorstFrame& worst = worstFrame();
    if (worst.frames == 0 || seconds > worst.seconds) {
        worst.seconds = seconds;
        worst.cpuSeconds = cpuSeconds;
    }
    ++worst.frames;
}

// What the operation in this child made, in its own terms (cells, labels);
// negative while not told.
inline double& madeCount()
{
    static double s_made = -1;
    return s_made;
}

inline void noteMade(double made)
{
    madeCount() = made;
}

// A field of /proc/self/status in kB, as MB.
inline double statusMB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
            return atof(line.c_str() + n + 1) / 1024.0;
        }
    }
    return 0;
}

// `prepare` (may be null) runs in the child before the measurement and
// answers false when it failed; `run` answers true when it refused its
// input. One child per iteration; the iteration's time is the run's.
inline void peakInChild(benchmark::State& state, const std::function<bool()>& prepare,
                        const std::function<bool()>& run)
{
    struct Report {
        double seconds = 0;
        double cpuSeconds = 0;
        double peakMB = 0;
        double baseMB = 0;
        int refused = 0;
        WorstFrame worst;
        double made = -1;
    };
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // the client's memory policy, set as early as it sets it
            stage2d::ccReturnLargeBlocksToTheSystem();
            if (prepare && !prepare()) {
                _exit(2);
            }
            Report r;
            // the peak starts from here
            std::ofstream("/proc/self/clear_refs") << "5";
            r.baseMB = statusMB("VmRSS");
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuSeconds();
            r.refused = run() ? 1 : 0;
            r.cpuSeconds = threadCpuSeconds() - cpu0;
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            r.peakMB = statusMB("VmHWM");
            r.worst = worstFrame();
            r.made = madeCount();
            if (write(fds[1], &r, sizeof(r)) != static_cast<ssize_t>(sizeof(r))) {
                _exit(3);
            }
            _exit(0);
        }
        close(fds[1]);
        Report r;
        const bool got = pid > 0 && read(fds[0], &r, sizeof(r)) == static_cast<ssize_t>(sizeof(r));
        close(fds[0]);
        int status = 0;
        if (pid > 0) {
            waitpid(pid, &status, 0);
        }
        if (!got) {
            state.SkipWithError("the case did not finish");
            return;
        }
        state.SetIterationTime(r.worst.frames > 0 ? r.worst.seconds : r.seconds);
        if (r.worst.frames > 0) {
            state.counters["worst_frame_ms"] = r.worst.seconds * 1e3;
            state.counters["worst_frame_cpu_ms"] = r.worst.cpuSeconds * 1e3;
            state.counters["frames_noted"] = r.worst.frames;
        }
        if (r.made >= 0) {
            state.counters["made"] = r.made;
        }
        state.counters["peak_MB"] = r.peakMB;
        state.counters["growth_MB"] = r.peakMB - r.baseMB;
        state.counters["cpu_ms"] = r.cpuSeconds * 1e3;
        state.counters["refused"] = r.refused;
    }
}

} // namespace bench

#endif
