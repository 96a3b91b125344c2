// The client started on a minimal game folder (one empty scene), as a
// process of its own each time: the wall time from starting the process to
// its first frame being presented, and the process's peak resident size.
// The client runs off-screen with --frames 1 and --verbose, whose debug line
// "first frame presented" marks the moment; it then tears down and exits.
// Counters: first_frame_ms (mean over the iterations), peak_rss_MB (the
// largest of the runs).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Launch {
    double firstFrameSeconds = -1;
    double peakMB = 0;
    bool ok = false;
};

// Runs the client (or, with `love`, LÖVE on the same empty game) once.
Launch launchOnce(const std::string& home, bool love = false)
{
    Launch launch;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return launch;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // the client says it on standard error, LÖVE's game on standard output
        dup2(pipeFds[1], love ? 1 : 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        if (love) {
            execlp("love", "love", STAGE2D_LOVE_GAME, static_cast<char*>(nullptr));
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

void BM_ClientTimeToFirstFrame(benchmark::State& state)
{
    char pattern[] = "/tmp/stage2d-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    std::string home = made ? made : "/tmp";
    double total = 0;
    double peak = 0;
    int runs = 0;
    for (auto _ : state) {
        Launch launch = launchOnce(home);
        if (!launch.ok) {
            state.SkipWithError("the client did not present a frame and exit cleanly");
            break;
        }
        state.SetIterationTime(launch.firstFrameSeconds);
        total += launch.firstFrameSeconds;
        peak = launch.peakMB > peak ? launch.peakMB : peak;
        ++runs;
    }
    if (runs > 0) {
        state.counters["first_frame_ms"] = total / runs * 1000.0;
        state.counters["peak_rss_MB"] = peak;
    }
    std::string cleanup = "rm -rf '" + home + "'";
    if (made && system(cleanup.c_str()) != 0) {
        fprintf(stderr, "could not remove %s\n", home.c_str());
    }
}

// The client against LÖVE 11 on the same empty game, launched by turns so
// that both meet the same load: LÖVE needs a display (run under xvfb-run
// without one) and opens a window; the client runs off-screen. Counter
// ratio: the client's mean time to its first frame over LÖVE's (target: at
// most 0.5).
void BM_ClientFirstFrameAgainstLove(benchmark::State& state)
{
    if (!getenv("DISPLAY") || system("command -v love >/dev/null 2>&1") != 0) {
        state.SkipWithError("needs love and a display (xvfb-run)");
        return;
    }
    char pattern[] = "/tmp/stage2d-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    std::string home = made ? made : "/tmp";
    double client = 0;
    double love = 0;
    int runs = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            // the one that goes first alternates
            const bool isLove = (turn == 0) == (runs % 2 == 0);
            Launch launch = launchOnce(home, isLove);
            if (!launch.ok) {
                state.SkipWithError(isLove ? "love did not present a frame and exit cleanly"
                                           : "the client did not present a frame and exit cleanly");
                break;
            }
            (isLove ? love : client) += launch.firstFrameSeconds;
        }
        state.SetIterationTime(0);
        ++runs;
    }
    if (runs > 0 && love > 0) {
        state.counters["client_ms"] = client / runs * 1000.0;
        state.counters["love_ms"] = love / runs * 1000.0;
        state.counters["ratio"] = client / love;
    }
    std::string cleanup = "rm -rf '" + home + "'";
    if (made && system(cleanup.c_str()) != 0) {
        fprintf(stderr, "could not remove %s\n", home.c_str());
    }
}

} // namespace

BENCHMARK(BM_ClientFirstFrameAgainstLove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClientTimeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
