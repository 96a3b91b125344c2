// The client started on a minimal game folder (one empty scene), as a
// process of its own each time: the wall time from starting the process to
// its first frame being presented, and the process's peak resident size.
// The client runs with --frames 1 and --verbose, whose debug line "first
// frame presented" marks the moment; it then tears down and exits. Each
// benchmark runs off-screen (window:0) and in an X11 window (window:1, with
// --window), both against LÖVE 11 on the same empty game, which always opens
// a window: off-screen is how the client starts by default, the window is
// the like-with-like comparison. The windows open on $DISPLAY or, without
// one, on a virtual X server of the benchmark's own (Xvfb), the client's and
// LÖVE's on the same server.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/Spread.h"
#include "support/linux/PrivateXServer.h"

namespace {

// The display the windows open on: $DISPLAY, or else a virtual X server of
// the benchmark's own, started on the first request and ended at exit;
// empty when there is none. The server does not reset when its last client
// leaves (-noreset), as a desktop's server, which always has clients, never
// does: a bare Xvfb resets after every process, and the next one's first
// connection waits for it (a third of a second on a loaded machine).
const std::string& benchDisplay()
{
    static std::unique_ptr<PrivateXServer> server;
    static std::string display;
    static bool looked = false;
    if (!looked) {
        looked = true;
        const char* set = getenv("DISPLAY");
        if (set && *set) {
            display = set;
        } else {
            server.reset(new PrivateXServer({"-screen", "0", "1280x1024x24"}));
            if (server->available()) {
                display = server->display();
                setenv("DISPLAY", display.c_str(), 1);
            }
        }
    }
    return display;
}

enum class Program { Client, ClientWindow, Love };

struct Launch {
    double firstFrameSeconds = -1;
    double peakMB = 0;
    bool ok = false;
};

// Runs the client or LÖVE once.
Launch launchOnce(const std::string& home, Program program)
{
    Launch launch;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return launch;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // the client says it on standard error, LÖVE's game on standard
        // output (LÖVE's sound library complains on standard error without
        // a sound device)
        if (program == Program::Love) {
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, 2);
            }
        }
        dup2(pipeFds[1], program == Program::Love ? 1 : 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        if (program == Program::Love) {
            execlp("love", "love", STAGE2D_LOVE_GAME, static_cast<char*>(nullptr));
        } else if (program == Program::ClientWindow) {
            execl(STAGE2D_CLIENT_PROGRAM, "client", "--verbose", "--window", "--frames", "1", STAGE2D_MINIMAL_GAME,
                  static_cast<char*>(nullptr));
        } else {
            execl(STAGE2D_CLIENT_PROGRAM, "client", "--verbose", "--frames", "1", STAGE2D_MINIMAL_GAME,
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* err = fdopen(pipeFds[0], "r");
    char line[4096];
    while (err && fgets(line, sizeof(line), err)) {
        if (launch.firstFrameSeconds < 0 && strstr(line, "first frame presented")) {
            launch.firstFrameSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    if (err) {
        fclose(err);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof(usage));
    if (wait4(pid, &status, 0, &usage) == pid) {
        launch.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        launch.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && launch.firstFrameSeconds >= 0;
    }
    return launch;
}

// A writable folder of the benchmark's own, removed afterwards.
class ScratchHome {
public:
    ScratchHome()
    {
        char pattern[] = "/tmp/stage2d-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_made = made != nullptr;
        m_path = made ? made : "/tmp";
    }
    ~ScratchHome()
    {
        std::string cleanup = "rm -rf '" + m_path + "'";
        if (m_made && system(cleanup.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", m_path.c_str());
        }
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_made = false;
};

} // namespace

// Counters: first_frame_ms (median of the runs, with _min and _max),
// peak_rss_MB (the largest of the runs).
static void BM_ClientTimeToFirstFrame(benchmark::State& state)
{
    const bool window = state.range(0) != 0;
    if (window && benchDisplay().empty()) {
        state.SkipWithError("needs a display or Xvfb (bash tools/install-deps.sh bench)");
        return;
    }
    ScratchHome home;
    std::vector<double> times;
    double peak = 0;
    for (auto _ : state) {
        Launch launch = launchOnce(home.path(), window ? Program::ClientWindow : Program::Client);
        if (!launch.ok) {
            state.SkipWithError("the client did not present a frame and exit cleanly");
            break;
        }
        state.SetIterationTime(launch.firstFrameSeconds);
        times.push_back(launch.firstFrameSeconds);
        peak = launch.peakMB > peak ? launch.peakMB : peak;
    }
    if (!times.empty()) {
        bench::reportSpread(state, "first_frame_ms", times, 1000.0);
        state.counters["peak_rss_MB"] = peak;
    }
}
BENCHMARK(BM_ClientTimeToFirstFrame)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The client against LÖVE, launched by turns (which goes first alternates)
// so that both meet the same load. Counters: client_ms and love_ms (medians
// of the runs), ratio (the median of each round's client time over LÖVE's,
// with ratio_min and ratio_max; the target of at most 0.5 was set on the
// off-screen start, window:0).
static void BM_ClientFirstFrameAgainstLove(benchmark::State& state)
{
    const bool window = state.range(0) != 0;
    if (system("command -v love >/dev/null 2>&1") != 0 || benchDisplay().empty()) {
        state.SkipWithError("needs love, and a display or Xvfb (bash tools/install-deps.sh bench)");
        return;
    }
    ScratchHome home;
    std::vector<double> client;
    std::vector<double> love;
    std::vector<double> ratios;
    for (auto _ : state) {
        double times[2] = {0, 0};
        bool ok = true;
        for (int turn = 0; turn < 2 && ok; ++turn) {
            const bool isLove = (turn == 0) == (ratios.size() % 2 == 0);
            const Program program = isLove ? Program::Love : window ? Program::ClientWindow : Program::Client;
            Launch launch = launchOnce(home.path(), program);
            if (!launch.ok) {
                state.SkipWithError(isLove ? "love did not present a frame and exit cleanly"
                                           : "the client did not present a frame and exit cleanly");
                ok = false;
                break;
            }
            times[isLove ? 1 : 0] = launch.firstFrameSeconds;
        }
        state.SetIterationTime(0);
        if (!ok) {
            break;
        }
        client.push_back(times[0]);
        love.push_back(times[1]);
        ratios.push_back(times[0] / times[1]);
    }
    if (!ratios.empty()) {
        state.counters["client_ms"] = bench::spreadOf(client).median * 1000.0;
        state.counters["love_ms"] = bench::spreadOf(love).median * 1000.0;
        bench::reportSpread(state, "ratio", ratios);
    }
}
BENCHMARK(BM_ClientFirstFrameAgainstLove)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
