// A stop (SIGTERM, SIGINT, the window closed) is honoured where the game's
// state is whole: what runs when it comes runs to its end and the game ends
// between frames, its exit function run. Only a script that goes on long
// after the stop (by the main thread's processor time) is cut, and a second
// stop (a SIGINT a second or more later; a SIGTERM or SIGHUP never is one)
// cuts at once; then no script runs any more and what the game did not
// flush stays unwritten. What is on disk after any stop is a save the game
// flushed whole: the old one or the new one.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Game/ClientRun.h"
#include "support/EventWait.h"
#include "support/HostileInputs.h"
#include "support/SoundFile.h"
#include "support/TempDir.h"
#include "support/linux/HttpFixtureServer.h"
#include "support/linux/PipeToEnd.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/PseudoTerminal.h"
#include "support/linux/XProxy.h"
#include "support/linux/XWindowDriver.h"

namespace {

const std::string kStoppingGame = std::string(STAGE2D_CLIENT_FIXTURES) + "/stopping";

// How the stop comes. Then as one event of the system sends it: SIGTERM
// and SIGHUP together (a logout), two SIGHUPs (a closed terminal), SIGINT to
// the process group of the README's run command (Ctrl-C: its `timeout`
// passes on a copy), SIGINT once the reader of the client's output (a pipe)
// has gone, or SIGINT from another process whose copy the client's parent
// passes on late (its second stop, a second after). A client started under
// nohup keeps ignoring SIGHUP, and one started ignoring SIGINT (a script's
// `&` job) keeps ignoring that: each is stopped by the SIGTERM after it.
// SIGTERM while the client's output is a pipe nobody reads (`client GAME
// 2>&1 | less` before the pager scrolls). The game's own os.exit once a
// download of the test's server is under way. No stop: the game ends by
// itself.
enum class StopBy {
    kSigterm,
    kSigint,
    kSighup,
    kWindowClosed,
    kSigtermAndSighup,
    kTwoSighups,
    kSigintToTheRunCommand,
    kSigintWithTheReaderGone,
    kSigintPassedOnLate,
    kSighupUnderNohupThenSigterm,
    kSigintIgnoredThenSigterm,
    kSigtermWithTheOutputUnread,
    kTheGamesOsExitInADownload,
    kTheGameItself,
};

// What shares the client's run: nothing, busy loops on the one processor the
// client is given (started with the stop), storage whose sync of a save
// takes 6 s, or one whose sync does not return (600 s), that one also
// running no signal handler meanwhile (a sync that waits in the kernel), or
// one that fails every read of the save (an I/O error); one that fails them
// until the stop was sent (mended during the run); one whose sync and
// removal of a save's temporary both hang, running no handler. A window (on
// a private X server), or one whose X server stops answering once the
// game has started (the stop comes once the main thread waits for it).
enum class Beside {
    kNothing,
    kBusyLoops,
    kSlowSync,
    kHungSync,
    kHungSyncRunningNoHandler,
    kFailingRead,
    kFailingReadThenMended,
    kHungSyncAndRemoval,
    kWindow,
    kXServerThatStopsAnswering,
};

// A case of the stopping game (fixtures/stopping), named by the game's case
// and how it was stopped.
struct StopCase {
    std::string game;
    StopBy by;
    std::vector<std::string> options; // before the game folder
    Beside beside;
    int records;     // of the save the run starts with
    bool secondStop; // SIGINT a second after the record says secondStopAfter
    // what it comes to
    int status;
    int generation; // of the save on disk, whole: 1 the old one, 2 the new one
    std::vector<std::string> record;
    std::string line; // a line of the run, once; empty: none to look for
    // (<save> in it stands for the save's path, <pid> for a process id)
    std::string otherLine = ""; // one that may come in the line's place
    // the record's line after which the second stop comes, a second later
    // on the clock (a person asking again)
    std::string secondStopAfter = "exiting";
    // the signals the second stop sends, in this order
    std::vector<int> secondSignals = { SIGINT };
    // how long after its stop (or the record's "started", when the game
    // ends by itself) the run is waited for before it is ended and fails,
    // not counting what its processes waited for a processor: a run whose
    // fix is taken out fails within a minute on a quiet machine, not at the
    // test's deadline, and a crowded machine's share of the processors
    // does not fail one that works
    int within = 55;

    std::string name() const
    {
        const char* const by[] = { "SIGTERM", "SIGINT", "SIGHUP", "the window closed", "SIGTERM and SIGHUP",
                                   "two SIGHUPs", "SIGINT to the run command's process group",
                                   "SIGINT once its output's reader has gone", "SIGINT its parent passes on late",
                                   "SIGHUP under nohup, then SIGTERM", "SIGINT it was started ignoring, then SIGTERM",
                                   "SIGTERM, its output a pipe nobody reads", "its own os.exit in a download",
                                   "itself" };
        const char* const beside[] = { "", ", beside busy loops", ", on slow storage", ", on storage that hangs",
                                       ", on storage that hangs running no handler",
                                       ", on storage that fails the save's read",
                                       ", on storage that fails the save's read until the stop",
                                       ", on storage whose sync and removal hang", ", in a window",
                                       ", in a window whose X server stops answering" };
        std::string second;
        for (int signal : secondSignals) {
            second += std::string(second.empty() ? " and a second stop (" : " and ") + strsignal(signal);
        }
        return game + ", by " + by[static_cast<int>(this->by)] + beside[static_cast<int>(this->beside)] +
               (secondStop ? second + ")" : "");
    }
};

// The user defaults' file as the client writes it, read back: each key's
// text.
std::map<std::string, std::string> readPreferences(const std::string& path)
{
    std::map<std::string, std::string> values;
    const std::string text = TempDir::read(path);
    static const std::regex entry("<key>([^<]*)</key>\\s*<(string|integer)>([^<]*)</(string|integer)>");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
        values[(*it)[1]] = (*it)[3];
    }
    return values;
}

// A save of `generation` with `records` records, as the user defaults' file
// holds it, with a wallet of 500 coins and an empty bank.
std::string savedFile(int generation, int records)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    auto add = [&text](const std::string& key, const std::string& kind, const std::string& value) {
        text += "\t<key>" + key + "</key>\n\t<" + kind + ">" + value + "</" + kind + ">\n";
    };
    add("bank", "integer", "0");
    add("count", "integer", std::to_string(records));
    add("generation", "integer", std::to_string(generation));
    for (int i = 1; i <= records; ++i) {
        add("r" + std::to_string(i), "string", "g" + std::to_string(generation) + "." + std::to_string(i));
    }
    add("wallet", "integer", "500");
    return text + "</dict>\n</plist>\n";
}

// The save's generation when it is whole (its count of records, each of its
// generation, and no other), else a text saying how it is torn.
std::string wholeSave(const std::map<std::string, std::string>& values, int* generation)
{
    if (!values.count("generation") || !values.count("count")) {
        return "no generation or count";
    }
    *generation = std::stoi(values.at("generation"));
    const int count = std::stoi(values.at("count"));
    int records = 0;
    int others = 0;
    for (const auto& value : values) {
        if (value.first.size() > 1 && value.first[0] == 'r' && isdigit(static_cast<unsigned char>(value.first[1]))) {
            ++records;
            const std::string wanted = "g" + std::to_string(*generation) + "." + value.first.substr(1);
            others += value.second != wanted ? 1 : 0;
        }
    }
    if (records != count || others != 0) {
        return std::to_string(records) + " records of which " + std::to_string(others) + " not of generation " +
               std::to_string(*generation) + ", count " + std::to_string(count);
    }
    return std::string();
}

// The game's own file (save.txt) is whole: "frame <n>", 1000 items, "end 1000".
bool wholeOwnFile(const std::string& text)
{
    const std::vector<std::string> all = lines(text);
    return all.size() == 1002 && all[0].compare(0, 6, "frame ") == 0 && all.back() == "end 1000";
}

// Where the fixture marks a case's cut: its path and the line that ends in
// "-- cut: <case>".
std::string cutPlace(const std::string& game)
{
    const std::string path = kStoppingGame + "/Application.lua";
    const std::vector<std::string> all = lines(TempDir::read(path));
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string mark = "-- cut: " + game;
        if (all[i].size() >= mark.size() && all[i].compare(all[i].size() - mark.size(), mark.size(), mark) == 0) {
            return path + ":" + std::to_string(i + 1);
        }
    }
    ADD_FAILURE() << "no cut marked for " << game;
    return path;
}

// The processor the client is given beside busy loops: the first this test
// may use.
int firstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            return cpu;
        }
    }
    return 0;
}

// Temporaries of the engine's writes left in a folder.
int temporariesIn(const std::string& folder)
{
    int found = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            found += std::string(entry->d_name).compare(0, 9, ".stage2d~") == 0 ? 1 : 0;
        }
        closedir(dir);
    }
    return found;
}

const int kBusyLoops = 6;

// Whether the signal waits to be taken by the process (or its main thread).
bool signalPending(pid_t pid, int signal)
{
    const std::string status = TempDir::read("/proc/" + std::to_string(pid) + "/status");
    for (const char* field : { "ShdPnd:", "SigPnd:" }) {
        const size_t at = status.find(field);
        if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1)) & 1) {
            return true;
        }
    }
    return false;
}

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What a run's processes waited for a processor since its stop (the
// scheduler's run delay of each thread): a process counts what its most
// waiting thread waited, and the processes of the run (the client, the
// programs it runs, the leak checker's tracer at its exit) add up, since
// they mostly run one after another. Looked at now and then while the run
// lasts: what a process that has ended waited stays counted.
class ProcessorWaits {
public:
    // Looks at `root` and the processes below it; the first look is the
    // stop's, the waits before it not counted.
    void look(pid_t root)
    {
        const bool first = m_threadsBefore.empty() && m_processes.empty();
        lookAt(root, first, 0);
        m_lookedAt = std::chrono::steady_clock::now();
    }

    // At most every quarter of a second: each look reads /proc.
    void lookNowAndThen(pid_t root)
    {
        if (std::chrono::steady_clock::now() - m_lookedAt >= std::chrono::milliseconds(250)) {
            look(root);
        }
    }

    double seconds() const
    {
        long long waited = 0;
        for (const auto& process : m_processes) {
            waited += process.second;
        }
        return static_cast<double>(waited) * 1e-9;
    }

private:
    void lookAt(pid_t pid, bool first, int depth)
    {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
        DIR* dir = opendir(tasks.c_str());
        if (!dir) {
            return;
        }
        long long most = 0;
        std::vector<pid_t> children;
        while (dirent* each = readdir(dir)) {
            if (each->d_name[0] < '0' || each->d_name[0] > '9') {
                continue;
            }
            const long tid = std::stol(each->d_name);
            unsigned long long ran = 0;
            unsigned long long delay = 0;
            if (sscanf(TempDir::read(tasks + each->d_name + "/schedstat").c_str(), "%llu %llu", &ran, &delay) != 2) {
                continue;
            }
            // (a thread there at the stop counts from then; one started
            // since, from its start)
            if (first) {
                m_threadsBefore[tid] = static_cast<long long>(delay);
            }
            const auto before = m_threadsBefore.find(tid);
            const long long since = before == m_threadsBefore.end() ? 0 : before->second;
            most = std::max(most, static_cast<long long>(delay) - since);
            std::istringstream below(TempDir::read(tasks + each->d_name + "/children"));
            for (pid_t child; below >> child;) {
                children.push_back(child);
            }
        }
        closedir(dir);
        long long& counted = m_processes[pid];
        counted = std::max(counted, most);
        if (depth < 8) {
            for (pid_t child : children) {
                lookAt(child, first, depth + 1);
            }
        }
    }

    std::map<long, long long> m_threadsBefore;
    // each process's most waiting thread's wait, in nanoseconds
    std::map<pid_t, long long> m_processes;
    std::chrono::steady_clock::time_point m_lookedAt;
};

// A second SIGINT means "now" when it comes a second or more after the first
// stop.
const std::chrono::milliseconds kSecondStopAfter(1100);

struct StopRun {
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<ChildProcess> client;
    std::vector<std::unique_ptr<ChildProcess>> busy;
    bool sent = false;
    std::chrono::steady_clock::time_point sentAt;
    // what its processes waited for a processor since
    ProcessorWaits waits;
    bool sentSecond = false;
    // when the second stop is due (once the record says so)
    std::chrono::steady_clock::time_point secondDue;
    // the reader of the client's output, where the case gives it a pipe
    int outputReader = -1;
    // the process group the run command's processes are in, or 0
    pid_t group = 0;
    // where the game downloads from: the test's server
    std::string webRoot;

    ~StopRun()
    {
        if (outputReader >= 0) {
            close(outputReader);
        }
        if (group > 0) {
            kill(-group, SIGKILL);
        }
    }

    std::string home() const { return tmp->path() + "home/stage2d/"; }
    bool recorded(const std::string& line) const
    {
        return TempDir::read(home() + "record.txt").find(line + "\n") != std::string::npos;
    }
};

// The save of the "damaged save" case: a whole save cut short on disk.
std::string damagedSave(int records)
{
    const std::string whole = savedFile(1, records);
    return whole.substr(0, whole.size() / 2);
}

// Starts the client through the README's run command (tools/run-sample.sh,
// which runs it under `timeout --foreground`) as a terminal's job would be:
// in a process group of its own. The command's build steps are stood in for
// by a build folder configured as it asks, holding the client, and a
// `cmake` that does nothing.
void startThroughTheRunCommand(const std::vector<std::string>& clientArgs, std::vector<std::string> env,
                               StopRun* run)
{
    const TempDir& tmp = *run->tmp;
    const std::string cmake = tmp.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(cmake.c_str(), 0755), 0);
    tmp.mkdir("build/Game");
    ASSERT_EQ(symlink(STAGE2D_CLIENT_PROGRAM, (tmp.path() + "build/Game/client").c_str()), 0);
    const std::string script = STAGE2D_RUN_SAMPLE_SCRIPT;
    char* source = realpath(script.substr(0, script.rfind("/tools/")).c_str(), nullptr);
    ASSERT_NE(source, nullptr);
    tmp.write("build/build.ninja", "");
    tmp.write("build/CMakeCache.txt", std::string("CMAKE_HOME_DIRECTORY:INTERNAL=") + source + "\n" +
                                          "CMAKE_GENERATOR:INTERNAL=Ninja\n"
                                          "CMAKE_BUILD_TYPE:STRING=Release\n"
                                          "STAGE2D_BUILD_TESTS:BOOL=OFF\n"
                                          "STAGE2D_BUILD_BENCH:BOOL=ON\n"
                                          "STAGE2D_WERROR:BOOL=OFF\n");
    free(source);
    const char* path = getenv("PATH");
    for (const std::string& change :
         { "BUILD_DIR=" + tmp.path() + "build", "PATH=" + tmp.path() + "bin:" + (path ? path : "/usr/bin:/bin"),
           "XDG_DATA_HOME=" + tmp.path() + "home", std::string("STAGE2D_WERROR=OFF"), std::string("SAMPLE_SECONDS=600"),
           std::string("STAGE2D_SAMPLE_SERVER=") }) {
        env.push_back(change);
    }
    // setsid and env leave the process as it is: the script's pid is the group's
    std::vector<std::string> args = { "/usr/bin/env", "-C", tmp.path(), "bash", script };
    args.insert(args.end(), clientArgs.begin(), clientArgs.end());
    run->client.reset(new ChildProcess("/usr/bin/setsid", args, tmp.path(), env));
    run->group = run->client->pid();
}

// Starts the case's client on its save.
void startStopCase(const StopCase& c, StopRun* run)
{
    run->tmp.reset(new TempDir());
    run->tmp->write("home/stage2d/Preferences.plist",
                    c.game == "damaged save" ? damagedSave(c.records) : savedFile(1, c.records));
    std::vector<std::string> env = { "STOP_CASE=" + c.game, std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE,
                                     "STOP_WEB_ROOT=" + run->webRoot };
    // (<home> in an option stands for the run's writable folder)
    std::vector<std::string> args = c.options;
    for (std::string& arg : args) {
        for (size_t at; (at = arg.find("<home>")) != std::string::npos;) {
            arg.replace(at, 6, run->home());
        }
    }
    if (c.by == StopBy::kWindowClosed || c.beside == Beside::kWindow ||
        c.beside == Beside::kXServerThatStopsAnswering) {
        run->server.reset(new PrivateXServer());
        env.push_back("DISPLAY=" + run->server->display());
        args.insert(args.begin(), "--window");
    }
    if (c.game.find("music") != std::string::npos) {
        // (played by the sound library's own mixer, on its silent device)
        writeSound(run->home() + "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025);
        env.push_back("ALSOFT_DRIVERS=null");
    }
    if (c.game == "save first read in a refused cell") {
        for (const char* picture : { "picture1.png", "picture2.png" }) {
            run->tmp->write(std::string("home/stage2d/") + picture, hostile::oneBitPng(2048));
        }
    }
    if (c.beside == Beside::kFailingRead || c.beside == Beside::kFailingReadThenMended) {
        env = withPreload(STAGE2D_TEST_FAILING_READ, env);
        env.push_back("STAGE2D_TEST_READ_FAILS=Preferences.plist");
        if (c.beside == Beside::kFailingReadThenMended) {
            env.push_back("STAGE2D_TEST_READ_MENDED=" + run->home() + "sent");
        }
        const char* asan = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0");
    }
    const bool hungRemoval = c.beside == Beside::kHungSyncAndRemoval;
    if (c.beside == Beside::kSlowSync || c.beside == Beside::kHungSync ||
        c.beside == Beside::kHungSyncRunningNoHandler || hungRemoval) {
        env = withPreload(STAGE2D_TEST_SLOW_SYNC, env);
        if (c.beside == Beside::kSlowSync) {
            env.push_back("STAGE2D_TEST_SYNC_SECONDS=6");
        } else {
            // (the record says when the sync hangs)
            env.push_back("STAGE2D_TEST_SYNC_SECONDS=600");
            env.push_back("STAGE2D_TEST_SYNC_NOTE=" + run->home() + "record.txt");
        }
        if (c.beside == Beside::kHungSyncRunningNoHandler || hungRemoval) {
            env.push_back("STAGE2D_TEST_SYNC_HOLDS_SIGNALS=1");
        }
        if (hungRemoval) {
            env.push_back("STAGE2D_TEST_UNLINK_HANGS=1");
        }
        // (the preloaded library comes before the sanitizer's runtime)
        const char* asan = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0");
    }
    args.push_back(kStoppingGame);
    if (c.by == StopBy::kSigintToTheRunCommand) {
        startThroughTheRunCommand(args, env, run);
    } else if (c.by == StopBy::kSighupUnderNohupThenSigterm) {
        args.insert(args.begin(), STAGE2D_CLIENT_PROGRAM);
        env.push_back("XDG_DATA_HOME=" + run->tmp->path() + "home");
        run->client.reset(new ChildProcess("/usr/bin/nohup", args, run->tmp->path(), env));
    } else if (c.by == StopBy::kSigintIgnoredThenSigterm) {
        // (as a script's `&` job is started)
        args.insert(args.begin(), { "-c", "trap '' INT; exec \"$@\"", "sh", STAGE2D_CLIENT_PROGRAM });
        env.push_back("XDG_DATA_HOME=" + run->tmp->path() + "home");
        run->client.reset(new ChildProcess("/bin/sh", args, run->tmp->path(), env));
    } else if (c.by == StopBy::kSigintWithTheReaderGone || c.by == StopBy::kSigtermWithTheOutputUnread) {
        // its output goes into a pipe the test reads (or leaves unread until
        // the client has ended)
        const std::string pipe = run->tmp->path() + "output";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        run->outputReader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(run->outputReader, 0);
        args.insert(args.begin(), { "-c", "exec \"$@\" >\"$STOP_OUTPUT\" 2>&1", "sh", STAGE2D_CLIENT_PROGRAM });
        env.push_back("STOP_OUTPUT=" + pipe);
        env.push_back("XDG_DATA_HOME=" + run->tmp->path() + "home");
        run->client.reset(new ChildProcess("/bin/sh", args, run->tmp->path(), env));
    } else if (c.beside == Beside::kBusyLoops) {
        args.insert(args.begin(), { "-c", std::to_string(firstProcessor()), STAGE2D_CLIENT_PROGRAM });
        run->client.reset(new ChildProcess("/usr/bin/taskset", args, run->tmp->path(),
                                           [&] {
                                               env.push_back("XDG_DATA_HOME=" + run->tmp->path() + "home");
                                               return env;
                                           }()));
    } else {
        run->client.reset(new ClientProcess(*run->tmp, args, env));
    }
}

// Sends the stop: the signal, or the window manager's close of the
// client's window; busy loops start beside the client then.
void sendStop(const StopCase& c, StopRun* run)
{
    if (c.beside == Beside::kXServerThatStopsAnswering) {
        // (the stop once the main thread has waited a second for a frame
        // handed over, which it then does for good: a wait for the sound's
        // start, or for a frame the server did not need, ends sooner)
        run->server->stopAnswering();
        const std::string waits = "/proc/" + std::to_string(run->client->pid()) + "/wchan";
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(stage2d_test::waitUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (TempDir::read(waits).find("futex") == std::string::npos) {
                    since = now;
                }
                return now - since >= std::chrono::seconds(1);
            },
            std::chrono::seconds(30), std::chrono::milliseconds(10)))
            << "the main thread does not wait: " << TempDir::read(waits);
    }
    if (c.beside == Beside::kBusyLoops) {
        for (int i = 0; i < kBusyLoops; ++i) {
            run->busy.emplace_back(new ChildProcess("/usr/bin/taskset",
                                                    { "-c", std::to_string(firstProcessor()), "/bin/sh", "-c",
                                                      "while :; do :; done" },
                                                    run->tmp->path() + "busy" + std::to_string(i)));
        }
    }
    if (c.by == StopBy::kWindowClosed) {
        Display* display = XOpenDisplay(run->server->display().c_str());
        ASSERT_NE(display, nullptr) << c.name();
        const Window window = waitForShownWindow(display);
        ASSERT_NE(window, 0u) << c.name();
        closeWindowAsTheWindowManagerDoes(display, window);
        XSync(display, False);
        XCloseDisplay(display);
    } else if (c.by == StopBy::kSigtermAndSighup) {
        kill(run->client->pid(), SIGTERM);
        kill(run->client->pid(), SIGHUP);
    } else if (c.by == StopBy::kTwoSighups) {
        // (two of one signal pending at once are one: the second comes once
        // the first was taken)
        kill(run->client->pid(), SIGHUP);
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return !signalPending(run->client->pid(), SIGHUP); },
                                            stage2d_test::kEventDeadline, std::chrono::milliseconds(1)));
        kill(run->client->pid(), SIGHUP);
    } else if (c.by == StopBy::kSigintToTheRunCommand) {
        kill(-run->group, SIGINT);
    } else if (c.by == StopBy::kSigintPassedOnLate) {
        // (the test is the client's parent: this one comes from another)
        EXPECT_EQ(ChildProcess("/bin/kill", { "-s", "INT", std::to_string(run->client->pid()) },
                                   run->tmp->path() + "kill-")
                      .wait()
                      .status,
                  0);
    } else if (c.by == StopBy::kSighupUnderNohupThenSigterm) {
        // (a SIGHUP it did not ignore would be taken first, the lower signal)
        kill(run->client->pid(), SIGHUP);
        kill(run->client->pid(), SIGTERM);
    } else if (c.by == StopBy::kSigintIgnoredThenSigterm) {
        kill(run->client->pid(), SIGINT);
        kill(run->client->pid(), SIGTERM);
    } else if (c.by == StopBy::kTheGamesOsExitInADownload || c.by == StopBy::kTheGameItself) {
        // (the game ends itself, once it has the word or on its own)
    } else if (c.by == StopBy::kSigintWithTheReaderGone) {
        char drained[4096];
        while (read(run->outputReader, drained, sizeof(drained)) > 0) {
        }
        close(run->outputReader);
        run->outputReader = -1;
        kill(run->client->pid(), SIGINT);
    } else {
        // (kSigtermWithTheOutputUnread too)
        kill(run->client->pid(), c.by == StopBy::kSigint ? SIGINT : c.by == StopBy::kSighup ? SIGHUP : SIGTERM);
    }
    run->tmp->write("home/stage2d/sent", "");
}

// The cases' clients at once, each sent its stop as soon as it has started
// (and its second stop as soon as its exit function has), whatever the
// others do; then each run's end is checked: its status, the line saying
// what the stop cut, its record and the saves on disk. One that has not
// ended its case's time after the stop, not counting what its processes
// waited for a processor, is ended and fails. Gives each run's output.
std::vector<std::string> runStopCases(const std::vector<StopCase>& cases)
{
    std::vector<std::string> outputs(cases.size());
    std::unique_ptr<stage2d_test::HttpFixtureServer> web;
    std::vector<StopRun> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].by == StopBy::kTheGamesOsExitInADownload && !web) {
            web.reset(new stage2d_test::HttpFixtureServer());
            EXPECT_TRUE(web->ok());
            if (!web->ok()) {
                return outputs;
            }
        }
        runs[i].webRoot = web ? web->url("/slow/") : "";
        startStopCase(cases[i], &runs[i]);
    }
    const auto deadline = std::chrono::steady_clock::now() + stage2d_test::kEventDeadline;
    for (size_t left = cases.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (size_t i = 0; i < cases.size(); ++i) {
            StopRun& run = runs[i];
            // (a download is under way once its temporary is made)
            if (!run.sent && run.recorded("started") &&
                (cases[i].by != StopBy::kTheGamesOsExitInADownload || temporariesIn(run.home() + "Download/") > 0)) {
                run.waits.look(run.client->pid());
                sendStop(cases[i], &run);
                run.sent = true;
                run.sentAt = std::chrono::steady_clock::now();
                left -= cases[i].secondStop ? 0 : 1;
            }
            // (the client took the first stop before the record said so, or,
            // where the record came first, once no stop signal waits for it:
            // the second is judged by the time the first was taken, which a
            // busy machine delays)
            if (cases[i].secondStop && run.sent && !run.sentSecond && run.recorded(cases[i].secondStopAfter) &&
                (run.secondDue != std::chrono::steady_clock::time_point() ||
                 !std::any_of(std::begin(kStopSignals), std::end(kStopSignals),
                              [&](int signal) { return signalPending(run.client->pid(), signal); }))) {
                const auto now = std::chrono::steady_clock::now();
                if (run.secondDue == std::chrono::steady_clock::time_point()) {
                    run.secondDue = now + kSecondStopAfter;
                } else if (now >= run.secondDue) {
                    for (int signal : cases[i].secondSignals) {
                        kill(run.client->pid(), signal);
                    }
                    run.tmp->write("home/stage2d/sent2", "");
                    run.sentSecond = true;
                    --left;
                }
            }
            if (run.sent && run.client->running()) {
                run.waits.lookNowAndThen(run.client->pid());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(runs[i].sent) << cases[i].name() << ": the game did not start\n" << runs[i].client->err();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const StopCase& c = cases[i];
        SCOPED_TRACE(c.name());
        StopRun& run = runs[i];
        // (a run that does not end within its time after the stop, less
        // what it waited for a processor, fails then: it is ended, and what
        // it wrote is looked at all the same)
        const auto begun = run.sent ? run.sentAt : std::chrono::steady_clock::now();
        while (run.client->running()) {
            const auto now = std::chrono::steady_clock::now();
            const double after = std::chrono::duration<double>(now - begun).count();
            if (run.sent) {
                run.waits.lookNowAndThen(run.client->pid());
            }
            if (!run.sent || after - run.waits.seconds() > c.within || now - begun >= stage2d_test::kEventDeadline) {
                if (run.sent) {
                    ADD_FAILURE() << "still running " << static_cast<int>(after) << " s after the stop, of which its "
                                  << "processes waited " << static_cast<int>(run.waits.seconds())
                                  << " s for a processor";
                }
                kill(run.client->pid(), SIGKILL);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ClientRun ended = run.client->wait();
        run.busy.clear();
        // (what the pipe nobody read took, read now: the output's process
        // writes it after the client)
        if (c.by == StopBy::kSigtermWithTheOutputUnread) {
            EXPECT_TRUE(readPipeToEnd(run.outputReader, &ended.err, std::chrono::seconds(60)));
        }
        outputs[i] = ended.err;
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_EQ(lines(TempDir::read(run.home() + "record.txt")), c.record) << ended.err;

        const std::vector<std::string> err = lines(ended.err);
        if (!c.line.empty()) {
            // (<home> stands for the run's writable folder, <save> for its
            // save, <pid> for any process id)
            auto spelt = [&](std::string line) {
                for (size_t at; (at = line.find("<save>")) != std::string::npos;) {
                    line.replace(at, 6, "<home>Preferences.plist");
                }
                for (size_t at; (at = line.find("<home>")) != std::string::npos;) {
                    line.replace(at, 6, run.home());
                }
                return line;
            };
            auto count = [&](const std::string& line) {
                const std::string wanted = spelt(line);
                if (wanted.empty() || wanted.find("<pid>") == std::string::npos) {
                    return wanted.empty() ? 0 : std::count(err.begin(), err.end(), wanted);
                }
                std::string pattern;
                for (size_t at = 0; at < wanted.size();) {
                    if (wanted.compare(at, 5, "<pid>") == 0) {
                        pattern += "[0-9]+";
                        at += 5;
                    } else {
                        pattern += std::string(strchr("^$\\.*+?()[]{}|/", wanted[at]) ? "\\" : "") + wanted[at];
                        ++at;
                    }
                }
                const std::regex matched(pattern);
                return std::count_if(err.begin(), err.end(),
                                     [&](const std::string& each) { return std::regex_match(each, matched); });
            };
            EXPECT_EQ(count(c.line) + count(c.otherLine), 1) << spelt(c.line) << "\n" << ended.err;
        }
        for (const char* never : { "[LUA ERROR]", "launch failed", "AddressSanitizer", "runtime error", "Assertion",
                                   "worked for" }) {
            EXPECT_EQ(ended.err.find(never), std::string::npos) << never << "\n" << ended.err;
        }
        if (c.status == 0) {
            for (const char* never : { "nothing moved", "the stop cut", "interrupted" }) {
                EXPECT_EQ(ended.err.find(never), std::string::npos) << never << "\n" << ended.err;
            }
        }

        const std::map<std::string, std::string> saved = readPreferences(run.home() + "Preferences.plist");
        int generation = 0;
        EXPECT_EQ(wholeSave(saved, &generation), "") << "the save is torn";
        EXPECT_EQ(generation, c.generation) << "1: the old save, 2: the new one";
        // (the damaged save is kept aside whole; the game saved its own,
        // of no records and no coins, beside it)
        const bool damaged = c.game == "damaged save";
        if (damaged) {
            EXPECT_EQ(TempDir::read(run.home() + "Preferences.plist.damaged"), damagedSave(c.records));
        }
        EXPECT_EQ(saved.count("count") ? saved.at("count") : "", std::to_string(damaged ? 0 : c.records));
        const int wallet = saved.count("wallet") ? std::stoi(saved.at("wallet")) : -1;
        const int bank = saved.count("bank") ? std::stoi(saved.at("bank")) : -1;
        EXPECT_EQ(wallet + bank, damaged ? -2 : 500) << "wallet " << wallet << ", bank " << bank;
        // (where the save on disk is the new one)
        if ((c.game == "frame moves coins" || c.game == "table view in the handler" ||
             c.game == "rich label in the handler") &&
            c.generation == 2) {
            EXPECT_EQ(bank, 100) << "the handler's move was flushed whole";
        }
        if (c.game.compare(0, 15, "name entry open") == 0) {
            EXPECT_EQ(saved.count("draft") ? saved.at("draft") : "", "Unsaved") << "what the player typed";
        }
        if (c.game.compare(0, 21, "second entry opening ") == 0) {
            EXPECT_EQ(saved.count("draft") ? saved.at("draft") : "", "Second") << "what the opening box held";
        }
        if (c.game == "own save file") {
            EXPECT_TRUE(wholeOwnFile(TempDir::read(run.home() + "save.txt")))
                << "the game's own file\n" << TempDir::read(run.home() + "save.txt").substr(0, 200);
        }
        // (storage that does not answer the removal keeps the temporary)
        EXPECT_EQ(temporariesIn(run.home()), c.beside == Beside::kHungSyncAndRemoval ? 1 : 0)
            << "a save's temporary left";
        EXPECT_EQ(temporariesIn(run.home() + "Download/"), 0) << "a download's temporary left";
    }
    return outputs;
}

} // namespace

// Every stop the client can meet, each with the save on disk after it, the
// exit status and the line; the cases run at once. The scripts' grace and
// the exit functions' room are 0.3 s of the main thread's processor time
// where a case uses them up, and the grace where a native call waits 2 s
// after the stop (the clock is not charged). A case whose work runs to its
// end keeps the settings' own, as a player's client does: the same work is
// charged several times the processor time on a machine whose processors
// many share (a start script and launch of 0.05 s on a quiet machine went
// past 0.3 s in a crowded run).
TEST(Client, AStopKeepsTheGamesSaveWhole)
{
    const std::vector<std::string> quick = { "--set", "StopGraceSeconds=0.3", "--set", "ExitFunctionSeconds=0.3" };
    const std::vector<std::string> ownGrace;
    const std::vector<std::string> inOrder = { "launch", "started", "destroyed" };
    const std::vector<std::string> cut = { "launch", "started" };
    const std::vector<std::string> entryEnds = { "launch", "started", "ended Unsaved", "return", "destroyed" };
    const std::string graceUsed = " (it went on for 0.3 s of the main thread's processor time after the stop); the "
                                  "game's exit function does not run, and what the game did not flush is dropped";
    auto cutLine = [&](const std::string& game) { return "client: the stop cut the game at " + cutPlace(game) + graceUsed; };
    const std::string exitCut = "client: the stop interrupted the game's exit function at ";
    const std::string dropped = "; what the game did not flush is dropped";
    const Beside none = Beside::kNothing;
    const StopBy term = StopBy::kSigterm;
    const std::string onTerm = "Stage2d: client: ending on signal 15";
    runStopCases({
        // The launch, the start script, a frame's handler, a time line's
        // step and a long native call run to their end after the stop, and
        // the exit function saves.
        { "launch loads the save", term, ownGrace, none, 2000, false, 0, 2, { "launch", "started", "destroyed" }, onTerm },
        { "start script", term, ownGrace, none, 2000, false, 0, 2, { "started", "launch", "destroyed" }, onTerm },
        { "frame moves coins", term, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        { "time line", term, ownGrace, none, 2000, false, 0, 2,
          { "launch", "started", "several passes", "destroyed" }, onTerm },
        { "native frame", term, { "--set", "StopGraceSeconds=0.3" }, none, 2000, false, 0, 2, inOrder, onTerm },
        // the game's own file, written every frame, whatever stops it
        { "own save file", term, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        { "own save file", StopBy::kSigint, ownGrace, none, 2000, false, 0, 2, inOrder,
          "Stage2d: client: ending on signal 2" },
        { "own save file", StopBy::kSighup, ownGrace, none, 2000, false, 0, 2, inOrder,
          "Stage2d: client: ending on signal 1" },
        { "own save file", StopBy::kWindowClosed, ownGrace, none, 2000, false, 0, 2, inOrder, "" },
        // the exit function's save takes long, and lands whole: beside busy
        // loops on the client's processor, or on storage whose sync is slow
        { "save after a stop", term, ownGrace, Beside::kBusyLoops, 60000, false, 0, 2, inOrder, onTerm },
        { "save after a stop", term, ownGrace, Beside::kSlowSync, 2000, false, 0, 2, inOrder, onTerm },
        { "after the loop", term, { "--frames", "2" }, none, 2000, false, 0, 2, inOrder, "" },
        { "exit function of a second", term, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        // Scripts that never return are cut once they used up the grace, in
        // whatever thread, hook, finalizer or handler they loop: no exit
        // function, and the values they set unflushed are dropped.
        { "script loop", term, quick, none, 2000, false, 1, 1, cut, cutLine("script loop") },
        { "script loop catching errors", term, quick, none, 2000, false, 1, 1, cut,
          cutLine("script loop catching errors") },
        { "script loop in a coroutine", term, quick, none, 2000, false, 1, 1, cut,
          cutLine("script loop in a coroutine") },
        { "coroutine with its own hook", term, quick, none, 2000, false, 1, 1, cut,
          cutLine("coroutine with its own hook") },
        { "coroutine without a hook", term, quick, none, 2000, false, 1, 1, cut,
          cutLine("coroutine without a hook") },
        { "finalizer loop", term, quick, none, 2000, false, 1, 1, cut, cutLine("finalizer loop") },
        { "message handler loop", term, quick, none, 2000, false, 1, 1, cut, cutLine("message handler loop") },
        // an exit function cut past its room, or by a second stop: the half
        // save it set is not written
        { "exit function that does not end", term, quick, none, 2000, false, 1, 1,
          { "launch", "started", "exiting" },
          exitCut + cutPlace("exit function that does not end") +
              " (the shutdown gives the scripts 0.3 s of the main thread's processor time)" + dropped },
        { "second stop in the exit function", term, ownGrace, none, 2000, true, 1, 1, { "launch", "started", "exiting" },
          exitCut + cutPlace("second stop in the exit function") + " (a second stop came)" + dropped },
        // native work that sleeps on after the stop: the watchdog ends it
        { "native frame that does not end", term, quick, none, 2000, false, 1, 1, cut,
          "client: nothing moved for 5 s after the stop in the frame (the main thread waited, and the frame did not "
          "end); ending at once" },

        // What the handler the stop lands in makes (a table view's cells from
        // a layout, a rich label's rows) is made as without a stop, and the
        // handler ends whole; a save that cannot be read is kept aside, named.
        { "table view in the handler", term, ownGrace, none, 20, false, 0, 2,
          { "launch", "started", "cell 0 of 10, its node 3", "destroyed" }, onTerm },
        { "rich label in the handler", term, ownGrace, none, 20, false, 0, 2,
          { "launch", "started", "rows 3, the first shown true", "destroyed" }, onTerm },
        { "damaged save", term, ownGrace, none, 20, false, 0, 1, inOrder,
          "Stage2d: the saved values in <home>Preferences.plist can not be read; the file is kept as "
          "<home>Preferences.plist.damaged, and the game starts with no values" },
        // The save is the game's own, never content: first read in a cell's
        // handler whose making was refused, it is read (so are a module and a
        // file the script reads); one the disk does not let be read stays as
        // it is, and nothing is written over it.
        { "save first read in a refused cell", term, ownGrace, none, 20, false, 0, 2,
          { "launch", "started", "pictures 1, records 20, coins 500, a module table, a file string", "destroyed" },
          "Stage2d: CCTableView: one reload or scroll would pass its cost limit of 200000 units making the texture "
          "of a picture of 2048 x 2048 pixels; refused: the picture <home>picture2.png; load such pictures with "
          "CCTextureCache:sharedTextureCache():addImage before the screen" },
        { "save after a stop", term, ownGrace, Beside::kFailingRead, 20, false, 0, 1, inOrder,
          "Stage2d: the saved values in <save> can not be read (Input/output error); the file is left as it is, and "
          "the game starts with no values and saves none over it" },

        // ---- One event of the system is one stop, however it sends it: a
        // logout's SIGTERM and SIGHUP, a closed terminal's two SIGHUPs, the
        // Ctrl-C the run command's `timeout` passes on, a Ctrl-C whose line
        // meets a pipe without a reader. The handler the stop lands in
        // ends, and the exit function saves.
        { "frame moves coins", StopBy::kSigtermAndSighup, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm,
          "Stage2d: client: ending on signal 1" },
        { "frame moves coins", StopBy::kTwoSighups, ownGrace, none, 2000, false, 0, 2, inOrder,
          "Stage2d: client: ending on signal 1" },
        { "frame moves coins", StopBy::kSigintToTheRunCommand, ownGrace, none, 2000, false, 0, 2, inOrder,
          "Stage2d: client: ending on signal 2" },
        { "frame moves coins", StopBy::kSigintWithTheReaderGone, ownGrace, none, 2000, false, 0, 2, inOrder, "" },
        { "frame moves coins", StopBy::kSighupUnderNohupThenSigterm, ownGrace, none, 2000, false, 0, 2, inOrder,
          onTerm },
        { "second stop in the exit function", StopBy::kSigintPassedOnLate, ownGrace, none, 2000, true, 0, 2,
          { "launch", "started", "exiting", "destroyed" }, "Stage2d: client: ending on signal 2" },
        // the stop while the next frame is 8 s away
        { "idle menu", term, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        // a second stop a second after the first ends a save whose sync does
        // not return: the old one stays, its temporary removed
        { "save after a stop", term, ownGrace, Beside::kHungSync, 2000, true, 1, 1, { "launch", "started", "syncing" },
          "client: a second stop ended the game at once in its write of <save>, which keeps what it held before; "
          "what the game did not flush is dropped",
          "", "syncing" },
        // the game ends the process itself after the stop: nothing of the
        // client's touches what the exit destroys
        { "os.exit in the exit function", term, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        { "os.exit in a handler", term, ownGrace, none, 2000, false, 0, 1, { "launch", "started" }, "" },
        // the exit after the game's end does not end: the watchdog ends it,
        // though a thread the exit does not wait for works beside it
        { "exit that does not end", term, ownGrace, none, 2000, false, 1, 2, inOrder,
          "client: nothing moved for 5 s after the stop in the process's exit (the main thread waited, and the exit "
          "did not go on); ending at once" },

        // ---- A second stop is a person's Ctrl-C only: a logout's SIGTERM
        // and SIGHUP after a close or a Ctrl-C let the exit function's save
        // land, and a SIGINT the client was started ignoring stays ignored.
        { "second stop in the exit function", StopBy::kWindowClosed, ownGrace, none, 2000, true, 0, 2,
          { "launch", "started", "exiting", "destroyed" }, "", "", "exiting", { SIGTERM, SIGHUP } },
        { "second stop in the exit function", StopBy::kSigint, ownGrace, none, 2000, true, 0, 2,
          { "launch", "started", "exiting", "destroyed" }, "Stage2d: client: ending on signal 2", "", "exiting",
          { SIGHUP, SIGTERM } },
        { "frame moves coins", StopBy::kSigintIgnoredThenSigterm, ownGrace, none, 2000, false, 0, 2, inOrder, onTerm },
        // log lines an output nobody reads does not take hold nothing up
        { "log lines after the stop", StopBy::kSigtermWithTheOutputUnread, { "--verbose" }, none, 2000, false, 0, 2,
          inOrder, "" },
        // a second stop ends a save whose sync runs no handler while it
        // waits: the old save stays, its temporary removed
        { "save after a stop", term, ownGrace, Beside::kHungSyncRunningNoHandler, 2000, true, 1, 1,
          { "launch", "started", "syncing" },
          "client: a second stop ended the game at once in its write of <save>, which keeps what it held before; "
          "what the game did not flush is dropped",
          "", "syncing" },
        // the screenshot is written (slowly) after a second stop cut a
        // looping script: the line names the script's line
        { "script loop after frames", term, { "--screenshot", "<home>shot.png" }, Beside::kSlowSync, 2000, true, 1, 1,
          cut,
          "client: the stop cut the game at " + cutPlace("script loop after frames") +
              " (a second stop came); the game's exit function does not run, and what the game did not flush is "
              "dropped",
          "", "started" },
        // os.exit removes the temporary of the download under way
        { "os.exit during a download", StopBy::kTheGamesOsExitInADownload, ownGrace, none, 2000, false, 0, 1, cut,
          "" },

        // A name entry open when the game ends, however it ends, hears
        // "ended" and then "return" once each (its reopening refused), and
        // the exit function (or os.exit) saves what was typed.
        { "name entry open", term, ownGrace, none, 20, false, 0, 2, entryEnds, onTerm },
        { "name entry open", StopBy::kSigint, ownGrace, none, 20, false, 0, 2, entryEnds,
          "Stage2d: client: ending on signal 2" },
        { "name entry open", StopBy::kWindowClosed, ownGrace, none, 20, false, 0, 2, entryEnds, "" },
        { "name entry open as it quits", StopBy::kTheGameItself, ownGrace, none, 20, false, 0, 2, entryEnds, "" },
        { "name entry open at os.exit", StopBy::kTheGameItself, ownGrace, none, 20, false, 0, 1,
          { "launch", "started", "ended Unsaved", "return" }, "" },
        // (a box opening hears it too: the other's "ended" calls os.exit)
        { "second entry opening as the first's end calls os.exit", StopBy::kTheGameItself, ownGrace, none, 20, false,
          0, 1, { "launch", "started", "second began", "first ended", "second ended Second", "second return" }, "" },
        // (its "ended" handler runs in the exit function's room)
        { "name entry whose end does not end", term, quick, none, 20, false, 1, 1, cut,
          exitCut + cutPlace("name entry whose end does not end") +
              " (the shutdown gives the scripts 0.3 s of the main thread's processor time)" + dropped },
    });
}

// A stop signal at any moment of the start, from the program's first
// instruction on, is a stop as documented: one before the start script runs
// neither function, one during the start script or the launch lets both
// run, and the game ends in order with its one line and its save whole (the
// old one, or the new one its exit function wrote). The moments are marked
// by what the client does: its signals held (before its static
// initialisation), its settings read, its start script checked, then run,
// and its launch function. Each client runs on a copy of the game, whose
// reads it watches.
TEST(Client, AStopAtAnyMomentOfTheStartIsOne)
{
    enum Moment { kHeld, kSettingsRead, kStartScriptChecked, kStartScriptRun, kLaunched, kMoments };
    const char* const names[] = { "its signals held", "its settings read", "its start script checked",
                                  "its start script run", "its launch function" };
    struct Start {
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<ClientProcess> client;
        int watch = -1;
        int settingsOpened = 0;
        int scriptOpened = 0;
        bool sent = false;
    };
    std::vector<Start> starts(kMoments);
    for (int m = 0; m < kMoments; ++m) {
        Start& start = starts[m];
        start.tmp.reset(new TempDir());
        start.tmp->write("home/stage2d/Preferences.plist", savedFile(1, 10));
        for (const char* file : { "Application.lua", "StopLine.lua", "loop.xml" }) {
            start.tmp->write(std::string("game/") + file, TempDir::read(kStoppingGame + "/" + file));
        }
        start.tmp->write("game/ClientSettings.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                      "<plist version=\"1.0\">\n<dict/>\n</plist>\n");
        start.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(start.watch, 0);
        // (each open's close comes between two opens: identical events in a
        // row would be one)
        const std::string game = start.tmp->path() + "game";
        ASSERT_GE(inotify_add_watch(start.watch, game.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
        start.client.reset(new ClientProcess(*start.tmp, { game },
                                             { "STOP_CASE=frame moves coins",
                                               std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE }));
    }
    const auto deadline = std::chrono::steady_clock::now() + stage2d_test::kEventDeadline;
    for (size_t left = starts.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (int m = 0; m < kMoments; ++m) {
            Start& start = starts[m];
            if (start.sent) {
                continue;
            }
            alignas(inotify_event) char events[4096];
            for (ssize_t n; (n = read(start.watch, events, sizeof(events))) > 0;) {
                for (char* at = events; at < events + n;) {
                    const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
                    const std::string name = event->len ? event->name : "";
                    const bool opened = (event->mask & IN_OPEN) != 0;
                    start.settingsOpened += opened && name == "ClientSettings.plist" ? 1 : 0;
                    start.scriptOpened += opened && name == "Application.lua" ? 1 : 0;
                    at += sizeof(inotify_event) + event->len;
                }
            }
            const std::string status = TempDir::read("/proc/" + std::to_string(start.client->pid()) + "/status");
            const size_t blocked = status.find("SigBlk:");
            const bool held = blocked != std::string::npos &&
                              ((std::stoull(status.substr(blocked + 7), nullptr, 16) >> (SIGTERM - 1)) & 1);
            const bool now = m == kHeld              ? held || start.settingsOpened > 0
                             : m == kSettingsRead       ? start.settingsOpened > 0
                             : m == kStartScriptChecked ? start.scriptOpened > 0
                             : m == kStartScriptRun     ? start.scriptOpened > 1
                                                        : TempDir::exists(start.tmp->path() + "home/stage2d/record.txt");
            if (now) {
                kill(start.client->pid(), SIGTERM);
                // (a frame's hold would wait for the word)
                start.tmp->write("home/stage2d/sent", "");
                start.sent = true;
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int m = 0; m < kMoments; ++m) {
        Start& start = starts[m];
        SCOPED_TRACE(std::string("SIGTERM at ") + names[m]);
        close(start.watch);
        EXPECT_TRUE(start.sent) << start.client->err();
        const ClientRun ended = start.client->wait();
        EXPECT_EQ(ended.status, 0) << ended.err;
        EXPECT_EQ(countLines(ended.err, "Stage2d: client: ending on signal 15"), 1) << ended.err;
        for (const char* never : { "[LUA ERROR]", "launch failed", "AddressSanitizer", "runtime error", "nothing moved" }) {
            EXPECT_EQ(ended.err.find(never), std::string::npos) << never << "\n" << ended.err;
        }
        // both functions or neither (and the first frame's handler, when
        // the stop came as late as that)
        const std::vector<std::string> record = lines(TempDir::read(start.tmp->path() + "home/stage2d/record.txt"));
        const bool launched = !record.empty();
        if (launched && record.size() != 3) {
            EXPECT_EQ(record, std::vector<std::string>({ "launch", "destroyed" }));
        } else if (launched) {
            EXPECT_EQ(record, std::vector<std::string>({ "launch", "started", "destroyed" }));
        }
        if (m >= kLaunched) {
            EXPECT_TRUE(launched) << "stopped in its launch function";
        }
        const std::map<std::string, std::string> saved =
            readPreferences(start.tmp->path() + "home/stage2d/Preferences.plist");
        int generation = 0;
        EXPECT_EQ(wholeSave(saved, &generation), "") << "the save is torn";
        EXPECT_EQ(generation, launched ? 2 : 1) << "1: the old save, 2: the new one";
        const int wallet = saved.count("wallet") ? std::stoi(saved.at("wallet")) : -1;
        const int bank = saved.count("bank") ? std::stoi(saved.at("bank")) : -1;
        EXPECT_EQ(wallet + bank, 500) << "wallet " << wallet << ", bank " << bank;
        EXPECT_EQ(temporariesIn(start.tmp->path() + "home/stage2d/"), 0) << "a save's temporary left";
    }
}

// The system gives a process's signals to any of its threads that takes
// them: the client's main thread is the only one that does (its own
// threads, the driver's and the window's leave them to it), so that a stop
// is acted on where the game runs.
TEST(Client, OnlyTheMainThreadTakesTheSignals)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    TempDir tmp;
    ClientProcess client(tmp, { "--window", recordingGame() },
                         { "DISPLAY=" + server.display(), "ASAN_OPTIONS=detect_leaks=0" });
    ASSERT_FALSE(waitForRecord(tmp.path() + "home/stage2d/record.txt", "launch").empty()) << client.err();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(waitForShownWindow(display), 0u);
    XCloseDisplay(display);
    const std::string tasks = "/proc/" + std::to_string(client.pid()) + "/task/";
    const unsigned long long stopSignals =
        (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1)) | (1ull << (SIGUSR1 - 1));
    int threads = 0;
    DIR* dir = opendir(tasks.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string status = TempDir::read(tasks + entry->d_name + "/status");
        const size_t at = status.find("SigBlk:");
        ASSERT_NE(at, std::string::npos) << status;
        const unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
        const size_t name = status.find("Name:");
        const std::string thread = status.substr(name, status.find('\n', name) - name);
        if (std::to_string(client.pid()) == entry->d_name) {
            // (it holds them off for a moment of its own now and then: while
            // it looks whether a stop came before it sleeps, and while it
            // changes the stop; it is read until it is seen taking them)
            unsigned long long mainBlocked = blocked;
            stage2d_test::waitUntil(
                [&] {
                    const std::string now = TempDir::read(tasks + entry->d_name + "/status");
                    const size_t field = now.find("SigBlk:");
                    mainBlocked = field == std::string::npos ? stopSignals
                                                             : std::stoull(now.substr(field + 7), nullptr, 16);
                    return (mainBlocked & stopSignals) == 0;
                },
                stage2d_test::kEventDeadline, std::chrono::milliseconds(1));
            EXPECT_EQ(mainBlocked & stopSignals, 0ull) << "the main thread: " << thread;
        } else {
            EXPECT_EQ(blocked & stopSignals, stopSignals) << thread;
        }
        ++threads;
    }
    closedir(dir);
    EXPECT_GE(threads, 4) << "the main thread, the watchdog, the window's watcher and presenter, the driver's";
    kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait().status, 0);
}

// SIGTERM while the window is made, the X server held at the client's N-th
// request (a proxy of the test's own in front of a real one), for N across
// the making up to the game's launch. A server that answers again once the
// stop was sent lets the launch go on: the game does not start (its start
// script does not run: no script error) and ends in order, status 0. One
// that never answers leaves the client waiting and nothing moves: it ends
// all the same, with the one line saying that nothing moved after the stop
// (while the display is first checked too), and nothing else. The cases run
// at once.
TEST(Client, SigtermWhileTheWindowIsMade)
{
    PrivateXServer server;
    ASSERT_TRUE(server.available());
    long launched = 0;
    {
        TempDir tmp;
        XProxy proxy(server.display(), -1);
        ClientProcess client(tmp, { "--window", recordingGame() },
                             { "DISPLAY=" + proxy.display(), "ASAN_OPTIONS=detect_leaks=0" });
        ASSERT_FALSE(waitForRecord(tmp.path() + "home/stage2d/record.txt", "launch").empty())
            << "the game did not start\n" << client.err();
        launched = proxy.requests();
        kill(client.pid(), SIGTERM);
        EXPECT_EQ(client.wait().status, 0);
    }
    ASSERT_GT(launched, 20);
    struct Held {
        long after;
        bool answersAgain;
        std::unique_ptr<TempDir> tmp;
        std::unique_ptr<XProxy> proxy;
        std::unique_ptr<ClientProcess> client;
    };
    std::vector<Held> held;
    auto hold = [&](long n, bool answersAgain) {
        Held h;
        h.after = n;
        h.answersAgain = answersAgain;
        h.tmp.reset(new TempDir());
        h.proxy.reset(new XProxy(server.display(), n, -1, -1, !answersAgain, answersAgain));
        h.client.reset(new ClientProcess(*h.tmp, { "--window", recordingGame() },
                                         { "DISPLAY=" + h.proxy->display(), "ASAN_OPTIONS=detect_leaks=0" }));
        held.push_back(std::move(h));
    };
    for (long n = 1; n < launched; n += launched / 6) {
        hold(n, false);
    }
    // (in the making itself, past the first look at the display)
    for (long n : { launched / 2, launched * 3 / 4, launched - 1 }) {
        hold(n, true);
    }
    for (Held& h : held) {
        SCOPED_TRACE((h.answersAgain ? "held after request " : "hung after request ") + std::to_string(h.after));
        EXPECT_TRUE(stage2d_test::waitUntil([&] { return h.proxy->hung() || h.proxy->paused(); },
                                            stage2d_test::kEventDeadline, std::chrono::milliseconds(20)))
            << h.client->err();
        kill(h.client->pid(), SIGTERM);
        if (h.answersAgain) {
            h.proxy->resume();
        }
    }
    for (Held& h : held) {
        SCOPED_TRACE((h.answersAgain ? "held after request " : "hung after request ") + std::to_string(h.after));
        const ClientRun run = h.client->wait();
        if (h.answersAgain) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("client: ending on signal 15"), std::string::npos) << run.err;
            for (const char* never : { "launch failed", "[LUA ERROR]", "nothing moved", "AddressSanitizer", "Xlib" }) {
                EXPECT_EQ(run.err.find(never), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            const std::vector<std::string> all = lines(run.err);
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back(), "client: nothing moved for 5 s after the stop in the launch (the main thread "
                                  "waited, and no step of it went on); ending at once")
                << run.err;
            for (const std::string& line : all) {
                EXPECT_EQ(line.find("AddressSanitizer"), std::string::npos) << run.err;
                EXPECT_EQ(line.find("Xlib"), std::string::npos) << run.err;
            }
            EXPECT_FALSE(TempDir::exists(h.tmp->path() + "home/stage2d/record.txt")) << "the game never started";
        }
    }
}

// The watchdog judges what the main thread waits for, the game's own end is
// watched, and a play that cannot be saved says so. A frame that waits for
// a program that never answers is ended about 5 s after the stop, though
// another program the game started computes beside it, and so is an exit
// function's native sleep, though a thread of the game works a little all
// along (a sound library's mixer), and a frame's native sleep with music
// playing; so is a frame handed over to an X server that stops answering,
// with music playing. An exit function that waits for a program computing
// 8 s is not ended, nor a process's exit that waits 8 s on a thread that
// works or on a tracer that holds it and works. A game that ends by itself
// (its Quit, its last scene popped, the frames asked for, os.exit after its
// save; in a window too) with a program it started still running ends at
// once, its save whole, status 0, and names the program left running. A
// save the disk did not
// let be read at the start stays as it was, whether the disk is mended
// during the run or not: each flush says it writes nothing, and the end of
// the run that this play was not saved. On storage whose sync and removal
// both hang, a second stop's line comes and the process ends.
TEST(Client, AStopEndsWhatIsStuckAndSaysWhatIsNotSaved)
{
    const std::vector<std::string> ownGrace;
    const std::vector<std::string> inOrder = { "launch", "started", "destroyed" };
    const std::string onTerm = "Stage2d: client: ending on signal 15";
    const StopBy term = StopBy::kSigterm;
    const std::string unread = " could not be read at the start (Input/output error), and the file is kept as it is";
    const std::string flushLine = "Stage2d: the flush writes nothing to <save>: the saved values there" + unread;
    const std::string endLine = "Stage2d: this play was not saved: the saved values in <save>" + unread +
                                "; make it readable (its permissions, the disk) before the game starts again, which "
                                "then plays on from it";
    const std::string frameAsleep = "client: nothing moved for 5 s after the stop in the frame (the main thread "
                                    "waited, and the frame did not end); ending at once";
    const std::string leftRunning = "client: not waiting for the programs the game left running: <pid> (exec ";
    const std::string watcher = leftRunning + "sh -c 'while kill -0 $PPID 2>/dev/null; do sleep 0.2; done')";
    const std::string deaf = leftRunning + "tail --pid=$PPID -f /dev/null)";
    const StopBy itself = StopBy::kTheGameItself;
    const std::vector<StopCase> cases = {
        { "frame waits on a child beside a working thread", term, ownGrace, Beside::kNothing, 2000, false, 1, 1,
          { "launch", "started" }, frameAsleep },
        { "frame reads beside a computing helper", term, ownGrace, Beside::kNothing, 2000, false, 1, 1,
          { "launch", "started" }, frameAsleep },
        { "frame sleeps with music", term, ownGrace, Beside::kNothing, 2000, false, 1, 1, { "launch", "started" },
          frameAsleep },
        { "frames with music", term, ownGrace, Beside::kXServerThatStopsAnswering, 2000, false, 1, 1,
          { "launch", "started" }, frameAsleep },
        { "quits with a helper open", itself, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder, watcher },
        { "quits with a helper open", itself, ownGrace, Beside::kWindow, 2000, false, 0, 2, inOrder, watcher },
        { "pops its last scene with a helper open", itself, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder,
          watcher },
        { "keeps a helper open", itself, { "--frames", "3" }, Beside::kNothing, 2000, false, 0, 2, inOrder, watcher },
        { "quits with a full pipe to a helper", itself, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder, deaf },
        { "os.exit after its save with a full pipe to a helper", itself, ownGrace, Beside::kNothing, 2000, false, 0,
          2, inOrder, deaf },
        { "exit function sleeps beside a working thread", term, ownGrace, Beside::kNothing, 2000, false, 1, 1,
          { "launch", "started" },
          "client: nothing moved for 5 s after the stop in the shutdown (the main thread waited, and no exit function "
          "or teardown step went on); ending at once" },
        { "exit function waits on a computing child", term, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder,
          onTerm },
        { "exit joins a working thread", term, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder, onTerm },
        { "exit held by a working tracer", term, ownGrace, Beside::kNothing, 2000, false, 0, 2, inOrder, onTerm },
        { "frame moves coins", term, ownGrace, Beside::kFailingRead, 20, false, 0, 1, inOrder, endLine },
        { "frame moves coins", term, ownGrace, Beside::kFailingReadThenMended, 20, false, 0, 1, inOrder, endLine },
        { "save after a stop", term, ownGrace, Beside::kHungSyncAndRemoval, 2000, true, 1, 1,
          { "launch", "started", "syncing" },
          "client: a second stop ended the game at once in its write of <save>, which is whole (as it was, or as "
          "written); the storage did not answer the removal of its temporary, which may stay beside it; what the "
          "game did not flush is dropped",
          "", "syncing" },
    };
    const std::vector<std::string> outputs = runStopCases(cases);
    ASSERT_EQ(outputs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name());
        // the frame's flush and the exit function's each say so
        const bool unreadSave = cases[i].beside == Beside::kFailingRead ||
                                cases[i].beside == Beside::kFailingReadThenMended;
        const std::string before = flushLine.substr(0, flushLine.find("<save>"));
        const std::string after = "/Preferences.plist" + flushLine.substr(flushLine.find("<save>") + 6);
        int flushes = 0;
        for (const std::string& line : lines(outputs[i])) {
            flushes += line.size() > before.size() + after.size() && line.compare(0, before.size(), before) == 0 &&
                               line.compare(line.size() - after.size(), after.size(), after) == 0
                           ? 1
                           : 0;
        }
        EXPECT_EQ(flushes, unreadSave ? 2 : 0) << outputs[i];
    }
}

// ---- The game's log lines and their readers.
#include <sys/ioctl.h>
#include <termios.h>

namespace {

// Who reads the client's output (standard output and error as one): a pipe
// nobody reads until the client has ended, a pseudo-terminal read at the
// test's own pace while the client runs, or a pipe read 6 s after the end.
enum class OutputReader { kPipeReadAfterTheEnd, kTerminalReadAtItsPace, kPipeReadLate };

struct OutputCase {
    std::string game;
    OutputReader reader;
    std::vector<std::string> options;
    std::vector<std::string> record;

    std::string name() const
    {
        const char* const readers[] = { "into a pipe nobody reads", "into a pseudo-terminal read at its own pace",
                                        "into a pipe read 6 s after the end" };
        return game + ", " + readers[static_cast<int>(reader)];
    }
};

struct OutputRun {
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<ChildProcess> client;
    int reader = -1; // the pipe's reading end, or the terminal's master
    bool sent = false;
    bool ended = false;
    ChildRun run;
    std::chrono::steady_clock::time_point sentAt;
    std::chrono::steady_clock::time_point endedAt;
    std::string output;
    // what the pipe held when last looked at, and since when
    int held = -1;
    std::chrono::steady_clock::time_point heldSince;

    ~OutputRun()
    {
        if (reader >= 0) {
            close(reader);
        }
    }
    std::string home() const { return tmp->path() + "home/stage2d/"; }
};

// Takes what the reader holds now, at most `most` bytes.
void takeOutput(OutputRun& run, size_t most)
{
    char taken[4096];
    for (ssize_t n; most > 0 && (n = read(run.reader, taken, std::min(sizeof(taken), most))) > 0;) {
        run.output.append(taken, static_cast<size_t>(n));
        most -= static_cast<size_t>(n);
    }
}

void startOutputCase(const OutputCase& c, OutputRun* run)
{
    run->tmp.reset(new TempDir());
    run->tmp->write("home/stage2d/Preferences.plist", savedFile(1, 2000));
    std::string path;
    if (c.reader == OutputReader::kTerminalReadAtItsPace) {
        run->reader = openPseudoTerminal(&path);
        ASSERT_GE(run->reader, 0);
        ASSERT_EQ(fcntl(run->reader, F_SETFL, O_NONBLOCK), 0);
        // (raw: the lines arrive as written, with no carriage returns)
        const int terminal = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        termios mode;
        ASSERT_EQ(tcgetattr(terminal, &mode), 0);
        cfmakeraw(&mode);
        ASSERT_EQ(tcsetattr(terminal, TCSANOW, &mode), 0);
        close(terminal);
    } else {
        path = run->tmp->path() + "output";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        run->reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(run->reader, 0);
    }
    std::vector<std::string> args = { "-c", "exec \"$@\" >\"$STOP_OUTPUT\" 2>&1", "sh", STAGE2D_CLIENT_PROGRAM };
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kStoppingGame);
    run->client.reset(new ChildProcess("/bin/sh", args, run->tmp->path(),
                                       { "STOP_CASE=" + c.game, std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE,
                                         "STOP_OUTPUT=" + path, "XDG_DATA_HOME=" + run->tmp->path() + "home" }));
}

// The burst's lines in what arrived: in order, each once, from the first;
// how many, and where the last one ended.
int burstLines(const std::vector<std::string>& all, size_t* after)
{
    int next = 1;
    *after = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        int n = 0;
        if (sscanf(all[i].c_str(), "Stage2d: burst line %d", &n) == 1) {
            EXPECT_EQ(all[i], "Stage2d: burst line " + std::to_string(n) + " " + std::string(60, '-'));
            EXPECT_EQ(n, next) << "in order, each once";
            next = n + 1;
            *after = i + 1;
        }
    }
    return next - 1;
}

// The count of lines dropped, when `line` is it; else -1.
long droppedCount(const std::string& line)
{
    static const std::regex count("Stage2d: ([0-9]+) log lines were dropped: the output did not take them");
    std::smatch found;
    return std::regex_match(line, found, count) ? std::stol(found[1]) : -1;
}

// The case's end: its status, record and save, and what its reader got.
void checkOutputRun(const OutputCase& c, OutputRun& run)
{
    EXPECT_TRUE(run.sent) << "the game did not start";
    if (!run.ended) {
        run.run = run.client->wait();
    }
    EXPECT_TRUE(readPipeToEnd(run.reader, &run.output, std::chrono::seconds(60))) << "the output never ended";
    std::string text;
    for (char ch : run.output) {
        if (ch != '\r') {
            text += ch;
        }
    }
    EXPECT_EQ(run.run.status, 0) << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    EXPECT_EQ(lines(TempDir::read(run.home() + "record.txt")), c.record);
    const std::map<std::string, std::string> saved = readPreferences(run.home() + "Preferences.plist");
    int generation = 0;
    EXPECT_EQ(wholeSave(saved, &generation), "") << "the save is torn";
    EXPECT_EQ(generation, 2) << "the exit function's save";
    EXPECT_EQ(temporariesIn(run.home()), 0) << "a save's temporary left";
    for (const char* never : { "nothing moved", "the stop cut", "interrupted", "AddressSanitizer", "runtime error" }) {
        EXPECT_EQ(text.find(never), std::string::npos) << never;
    }
    const std::vector<std::string> all = lines(text);
    ASSERT_FALSE(all.empty()) << "nothing arrived";
    EXPECT_EQ(text.back(), '\n') << "a line cut short";
    if (c.reader == OutputReader::kPipeReadAfterTheEnd) {
        // the frames' lines in order, none dropped (they fit in what may wait)
        int frame = 0;
        for (const std::string& line : all) {
            int f = 0;
            if (sscanf(line.c_str(), "frame %d line", &f) == 1) {
                EXPECT_GE(f, frame) << line;
                frame = f;
            }
        }
        EXPECT_GT(frame, 1);
        EXPECT_EQ(text.find("dropped"), std::string::npos);
    } else if (c.reader == OutputReader::kTerminalReadAtItsPace) {
        // every line, then the error, then the stop's line
        size_t after = 0;
        EXPECT_EQ(burstLines(all, &after), 10000);
        const auto error = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(after), all.end(),
                                        [](const std::string& line) {
                                            return line.find("[LUA ERROR]") != std::string::npos &&
                                                   line.find("the error after the burst") != std::string::npos;
                                        });
        ASSERT_NE(error, all.end()) << "the script error after the burst";
        EXPECT_NE(std::find(error, all.end(), "Stage2d: client: ending on signal 15"), all.end());
        EXPECT_EQ(text.find("dropped"), std::string::npos);
    } else {
        // the first lines in order; the rest arrived, or the last line
        // counts at least those that did not
        size_t after = 0;
        const int shown = burstLines(all, &after);
        EXPECT_GT(shown, 0);
        const long dropped = after < all.size() ? droppedCount(all[after]) : -1;
        if (dropped < 0) {
            EXPECT_EQ(shown, 10000);
            const size_t error = text.find("the error after the burst");
            EXPECT_NE(error, std::string::npos);
            EXPECT_NE(text.find("Stage2d: client: ending on signal 15\n", error), std::string::npos);
        } else {
            // (right after the lines shown: the burst's rest, the error
            // and the stop's line)
            EXPECT_GE(dropped, 10000 - shown + 2);
        }
    }
}

} // namespace

// Every line the game writes reaches a reader that reads, however slowly,
// in order, and no output ever holds the game or its stop: the game's own
// lines each frame into a pipe nobody reads, then SIGTERM; a burst of
// 10,000 lines then a script error into a terminal read at its own pace
// (every line arrives), and into a pipe read 6 s after the end (every line,
// which the output's own process writes after the client). In each the exit
// function saves whole.
TEST(Client, LogLinesReachTheirReaderAndNeverHoldTheStop)
{
    const std::vector<std::string> inOrder = { "launch", "started", "destroyed" };
    const std::vector<OutputCase> cases = {
        { "log lines each frame", OutputReader::kPipeReadAfterTheEnd, {}, inOrder },
        { "burst then an error", OutputReader::kTerminalReadAtItsPace, { "--verbose" }, inOrder },
        { "burst then an error", OutputReader::kPipeReadLate, { "--verbose" }, inOrder },
    };
    std::vector<OutputRun> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        startOutputCase(cases[i], &runs[i]);
    }
    const auto begun = std::chrono::steady_clock::now();
    const auto deadline = begun + stage2d_test::kEventDeadline;
    const auto late = std::chrono::seconds(6);
    for (size_t left = cases.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const OutputCase& c = cases[i];
            OutputRun& run = runs[i];
            if (c.reader == OutputReader::kTerminalReadAtItsPace) {
                // (a terminal that draws 8 KiB every couple of
                // milliseconds: slower than the burst comes)
                takeOutput(run, 8192);
            }
            if (!run.sent && TempDir::read(run.home() + "record.txt").find("started\n") != std::string::npos) {
                // (the game's lines each frame: once the pipe is full, what
                // it holds unchanged for a while)
                int held = 0;
                const auto now = std::chrono::steady_clock::now();
                if (c.reader == OutputReader::kPipeReadAfterTheEnd && ioctl(run.reader, FIONREAD, &held) == 0 &&
                    held != run.held) {
                    run.held = held;
                    run.heldSince = now;
                }
                if (c.reader != OutputReader::kPipeReadAfterTheEnd ||
                    (run.held >= 60000 && now - run.heldSince >= std::chrono::milliseconds(500))) {
                    kill(run.client->pid(), SIGTERM);
                    run.sent = true;
                    run.sentAt = now;
                }
            }
            // (the end waits for no output: one still running a minute
            // after the stop, or not started after one, is held by it)
            const auto now = std::chrono::steady_clock::now();
            const bool heldOn = !run.ended && run.client->running() &&
                                now >= (run.sent ? run.sentAt : begun) + std::chrono::seconds(60);
            if (heldOn) {
                ADD_FAILURE() << c.name() << ": "
                              << (run.sent ? "still running a minute after the stop" : "not started after a minute");
                kill(run.client->pid(), SIGKILL);
                run.sent = true;
            }
            if (run.sent && !run.ended && (heldOn || !run.client->running())) {
                run.run = run.client->wait();
                run.ended = true;
                run.endedAt = std::chrono::steady_clock::now();
                left -= c.reader == OutputReader::kPipeReadLate ? 0 : 1;
            }
            if (run.ended && c.reader == OutputReader::kPipeReadLate && run.output.empty() &&
                std::chrono::steady_clock::now() >= run.endedAt + late) {
                takeOutput(run, ~size_t(0));
                --left;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name());
        checkOutputRun(cases[i], runs[i]);
    }
}
