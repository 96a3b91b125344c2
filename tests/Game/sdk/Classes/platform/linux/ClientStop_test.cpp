// A stop (SIGTERM, SIGINT, the window closed) is honoured where the game's
// state is whole: what runs when it comes runs to its end and the game ends
// between frames, its exit function run. Only a script that goes on long
// after the stop (by the main thread's processor time) is cut, and a second
// stop cuts at once; then no script runs any more and what the game did not
// flush stays unwritten. What is on disk after any stop is a save the game
// flushed whole: the old one or the new one.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Game/ClientRun.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XProxy.h"
#include "support/linux/XWindowDriver.h"

namespace {

const std::string kStoppingGame = std::string(STAGE2D_CLIENT_FIXTURES) + "/stopping";

// How the stop comes.
enum class StopBy { kSigterm, kSigint, kSighup, kWindowClosed };

// What shares the client's run: nothing, busy loops on the one processor the
// client is given (started with the stop), or storage whose sync of a save
// takes 6 s.
enum class Beside { kNothing, kBusyLoops, kSlowSync };

// A case of the stopping game (fixtures/stopping), named by the game's case
// and how it was stopped.
struct StopCase {
    std::string game;
    StopBy by;
    std::vector<std::string> options; // before the game folder
    Beside beside;
    int records;     // of the save the run starts with
    bool secondStop; // SIGINT once the exit function has started
    // what it comes to
    int status;
    int generation; // of the save on disk, whole: 1 the old one, 2 the new one
    std::vector<std::string> record;
    std::string line; // a line of the run, once; empty: none to look for

    std::string name() const
    {
        const char* const by[] = { "SIGTERM", "SIGINT", "SIGHUP", "the window closed" };
        const char* const beside[] = { "", ", beside busy loops", ", on slow storage" };
        return game + ", by " + by[static_cast<int>(this->by)] + beside[static_cast<int>(this->beside)];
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

struct StopRun {
    std::unique_ptr<TempDir> tmp;
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<ChildProcess> client;
    std::vector<std::unique_ptr<ChildProcess>> busy;
    bool sent = false;
    bool sentSecond = false;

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

// Starts the case's client on its save.
void startStopCase(const StopCase& c, StopRun* run)
{
    run->tmp.reset(new TempDir());
    run->tmp->write("home/stage2d/Preferences.plist",
                    c.game == "damaged save" ? damagedSave(c.records) : savedFile(1, c.records));
    std::vector<std::string> env = { "STOP_CASE=" + c.game, std::string("TEST_CMODULE=") + STAGE2D_TEST_CMODULE };
    std::vector<std::string> args = c.options;
    if (c.by == StopBy::kWindowClosed) {
        run->server.reset(new PrivateXServer());
        env.push_back("DISPLAY=" + run->server->display());
        args.insert(args.begin(), "--window");
    }
    if (c.beside == Beside::kSlowSync) {
        env.push_back(std::string("LD_PRELOAD=") + STAGE2D_TEST_SLOW_SYNC);
        env.push_back("STAGE2D_TEST_SYNC_SECONDS=6");
        // (the preloaded library comes before the sanitizer's runtime)
        const char* asan = getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0");
    }
    args.push_back(kStoppingGame);
    if (c.beside == Beside::kBusyLoops) {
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
    } else {
        kill(run->client->pid(), c.by == StopBy::kSigint ? SIGINT : c.by == StopBy::kSighup ? SIGHUP : SIGTERM);
    }
    run->tmp->write("home/stage2d/sent", "");
}

// The cases' clients at once, each sent its stop as soon as it has started
// (and its second stop as soon as its exit function has), whatever the
// others do; then each run's end is checked: its status, the line saying
// what the stop cut, its record and the saves on disk.
void runStopCases(const std::vector<StopCase>& cases)
{
    std::vector<StopRun> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        startStopCase(cases[i], &runs[i]);
    }
    const auto deadline = std::chrono::steady_clock::now() + stage2d_test::kEventDeadline;
    for (size_t left = cases.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (size_t i = 0; i < cases.size(); ++i) {
            StopRun& run = runs[i];
            if (!run.sent && run.recorded("started")) {
                sendStop(cases[i], &run);
                run.sent = true;
                left -= cases[i].secondStop ? 0 : 1;
            }
            if (cases[i].secondStop && run.sent && !run.sentSecond && run.recorded("exiting")) {
                kill(run.client->pid(), SIGINT);
                run.tmp->write("home/stage2d/sent2", "");
                run.sentSecond = true;
                --left;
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
        const ClientRun ended = run.client->wait();
        run.busy.clear();
        EXPECT_EQ(ended.status, c.status) << ended.err;
        EXPECT_EQ(lines(TempDir::read(run.home() + "record.txt")), c.record) << ended.err;

        const std::vector<std::string> err = lines(ended.err);
        if (!c.line.empty()) {
            // (<home> stands for the run's writable folder)
            std::string line = c.line;
            for (size_t at; (at = line.find("<home>")) != std::string::npos;) {
                line.replace(at, 6, run.home());
            }
            EXPECT_EQ(std::count(err.begin(), err.end(), line), 1) << line << "\n" << ended.err;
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
        if (c.game == "frame moves coins" || c.game == "table view in the handler" ||
            c.game == "rich label in the handler") {
            EXPECT_EQ(bank, 100) << "the handler's move was flushed whole";
        }
        if (c.game == "own save file") {
            EXPECT_TRUE(wholeOwnFile(TempDir::read(run.home() + "save.txt")))
                << "the game's own file\n" << TempDir::read(run.home() + "save.txt").substr(0, 200);
        }
        EXPECT_EQ(temporariesIn(run.home()), 0) << "a save's temporary left";
    }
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
    });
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
            EXPECT_EQ(blocked & stopSignals, 0ull) << "the main thread: " << thread;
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
// (or, while the display is first checked, before the client has set up its
// signals, by the signal itself), and nothing else. The cases run at once.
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
        } else if (run.status == 128 + SIGTERM) {
            EXPECT_EQ(run.err, "") << "ended by the signal, before it was set up";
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
