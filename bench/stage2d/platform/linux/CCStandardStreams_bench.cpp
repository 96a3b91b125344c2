// What a CCLuaLog line costs the thread that writes it, as the client writes
// it: in a child process of its own (see PeakInChild.h) whose standard
// output is taken over, as the client's is, a game's frames of 2,000 lines
// each (about 120 KB), 5 ms apart. Arg 0: into a file; 1: into a pipe a
// thread of the child reads at once; 2 and 3: the same with the streams as
// C leaves them (what a line cost before the client took them over), the
// rows to compare with. Counters beside the child's: per_line,
// the writing thread's time per line while it writes (the frames', the last
// flush included), and cpu_per_line, its processor time per line.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/CCCommon.h"
#include "platform/linux/CCStandardStreams.h"
#include "support/TempDir.h"
#include "support/linux/PeakInChild.h"

namespace {

const int kFrames = 100;
const int kLinesAFrame = 2000;

// The child's standard output made the file or the pipe, its error
// /dev/null; then taken over, or not.
bool outputInto(bool pipeOut, bool takenOver, const std::string& file)
{
    int target = -1;
    if (pipeOut) {
        int ends[2];
        if (pipe(ends) != 0) {
            return false;
        }
        const int reader = ends[0];
        std::thread([reader] {
            char drained[65536];
            while (read(reader, drained, sizeof(drained)) > 0) {
            }
        }).detach();
        target = ends[1];
    } else {
        target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const int null = open("/dev/null", O_WRONLY);
    if (target < 0 || null < 0 || dup2(target, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) {
        return false;
    }
    close(target);
    close(null);
    if (takenOver) {
        stage2d::ccTakeOverStandardStreams();
    }
    return true;
}

void BM_LuaLogLine(benchmark::State& state)
{
    const bool pipeOut = state.range(0) % 2 == 1;
    const bool takenOver = state.range(0) < 2;
    TempDir tmp;
    const std::string file = tmp.path() + "log.txt";
    bench::peakInChild(
        state, [&] { return outputInto(pipeOut, takenOver, file); },
        [] {
            double writing = 0;
            for (int frame = 0; frame < kFrames; ++frame) {
                const auto begun = std::chrono::steady_clock::now();
                for (int i = 0; i < kLinesAFrame; ++i) {
                    stage2d::CCLuaLog("a line of the game's log, as its scripts write one each frame");
                }
                if (frame == kFrames - 1) {
                    fflush(stdout);
                }
                writing += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            bench::noteMade(writing);
            return false;
        });
    const double lines = static_cast<double>(kFrames) * kLinesAFrame;
    state.counters["per_line"] = state.counters["made"].value / lines;
    state.counters["cpu_per_line"] = state.counters["cpu_ms"].value * 1e-3 / lines;
    state.counters.erase("made");
}

} // namespace

BENCHMARK(BM_LuaLogLine)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
