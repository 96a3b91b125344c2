#include "ClientStop.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CCStopRequest.h"
#include "platform/linux/CCFrameClock.h"
#include "platform/linux/CCStandardStreams.h"

USING_NS_CC;

namespace {

// The signals the client takes: the three stops and the memory warning.
const int kTakenSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGUSR1 };

// the process's one (kept to the end, where the exit's leak check finds it)
ClientStop* s_pProcessStop = nullptr;
volatile sig_atomic_t s_stopSignal = 0;
volatile sig_atomic_t s_memoryWarnings = 0;
pthread_t s_mainThread;
// Stop signals sent by others than the parent, by signal, not yet matched
// by the parent's copy of them: a wrapper the client runs under (`timeout
// --foreground`) passes on the Ctrl-C the terminal gave the whole process
// group, so the client gets it twice.
volatile sig_atomic_t s_uncopied[NSIG];

// A second stop means "now" only when a person asks again: at least this
// long after the first on the clock.
const double kSecondStopSeconds = 1.0;

// Whether the signal a stop was already asked for means "now". Only a
// person asks again, and a person's signal is SIGINT (Ctrl-C). SIGTERM and
// SIGHUP are the system's: a logout sends them after a close or a Ctrl-C
// (and SIGKILL on its own timeout), a closed terminal two SIGHUPs (the
// shell's to its job and the kernel's). A wrapper's copy of the signal is
// no person asking again either.
// `at`: when it came, in seconds of the monotonic clock.
bool meansNow(int signal, bool fromParent, double at)
{
    if (signal != SIGINT) {
        return false;
    }
    if (fromParent && s_uncopied[signal] > 0) {
        s_uncopied[signal] = s_uncopied[signal] - 1;
        return false;
    }
    return at - ccStopAskedAt() >= kSecondStopSeconds;
}

// Who sent it: the kernel (the terminal's Ctrl-C or hang-up, 0) or a
// process. Another thread of the client hands it on with the sender.
pid_t senderOf(const siginfo_t* info)
{
    const bool sentByProcess = info && info->si_code <= 0;
    pid_t sender = sentByProcess ? info->si_pid : 0;
    if (info && info->si_code == SI_QUEUE && info->si_pid == getpid()) {
        sender = static_cast<pid_t>(info->si_value.sival_int);
    }
    return sender;
}

// A stop signal after the first stop, come at `at`: whether it means
// "now", its copies counted.
bool secondStopMeansNow(int signal, pid_t sender, double at)
{
    const bool fromParent = sender != 0 && sender == getppid();
    const bool now = meansNow(signal, fromParent, at);
    if (!fromParent) {
        s_uncopied[signal] = s_uncopied[signal] + 1;
    }
    if (now && s_stopSignal == 0) {
        s_stopSignal = signal;
    }
    if (now) {
        // (what the output's process still holds goes no further either)
        ccOutputGameStopped(true);
    }
    return now;
}

void onStopSignal(int signal, siginfo_t* info, void*)
{
    const pid_t sender = senderOf(info);
    // (the engine's threads take none; a library's thread may)
    if (!pthread_equal(pthread_self(), s_mainThread)) {
        sigval value;
        value.sival_int = static_cast<int>(sender);
        pthread_sigqueue(s_mainThread, signal, value);
        return;
    }
    if (!ccStopRequested()) {
        s_stopSignal = signal;
        if (sender == 0 || sender != getppid()) {
            s_uncopied[signal] = s_uncopied[signal] + 1;
        }
        // (once the game has ended, a terminal's person waits for no more
        // of its lines than a moment's)
        ccOutputGameStopped(false);
        ccRequestStop();
        return;
    }
    const double at = stage2d::CCSystemClock::seconds();
    if (secondStopMeansNow(signal, sender, at)) {
        ccRequestStopNow();
    }
}

// A stop signal the watchdog took for the main thread, which could not run
// its handler (a save's sync waiting in the kernel), after the first stop.
bool judgeHeldSignal(int signal, const siginfo_t& info, double at)
{
    return secondStopMeansNow(signal, senderOf(&info), at);
}

// Every line the client writes may meet a reader that is gone (a pipe to
// `tee` ended with the terminal): it is dropped, and the client goes on.
// A handler rather than ignoring it, as the programs it starts must not
// inherit that.
void onBrokenPipe(int) {}

void onMemoryWarningSignal(int)
{
    if (s_memoryWarnings < 1000) {
        s_memoryWarnings = s_memoryWarnings + 1;
    }
}

sigset_t takenSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTakenSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

std::string secondsText(double seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

} // namespace

void ClientStop::holdSignals()
{
    // (the system call itself: this may run before the C library and the
    // sanitizers have started)
    const sigset_t held = takenSignals();
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &held, nullptr, _NSIG / 8);
}

void ClientStop::atStart()
{
    holdSignals();
    // (before the libraries register theirs: the handlers run in reverse)
    atexit(&ClientStopWatchdog::standDownAtExit);
    // (unless the client was started ignoring it)
    struct sigaction pipe;
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler != SIG_IGN) {
        memset(&pipe, 0, sizeof(pipe));
        sigemptyset(&pipe.sa_mask);
        pipe.sa_handler = onBrokenPipe;
        sigaction(SIGPIPE, &pipe, nullptr);
    }
}

ClientStop::ClientStop(double graceSeconds)
{
    holdSignals();
    s_mainThread = pthread_self();
    ccInstallStopHandling(graceSeconds);
    m_watchdog.setHeldSignalJudge(&judgeHeldSignal);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGVTALRM);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    action.sa_sigaction = onStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    // A Ctrl-C and a hang-up (the terminal closed, the session logged out)
    // are stops too, unless the client was started to ignore them: a script
    // starts its `&` jobs ignoring SIGINT, so that a Ctrl-C meant for its
    // foreground program leaves them be, and nohup ignores SIGHUP.
    for (int signal : { SIGINT, SIGHUP }) {
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
    action.sa_flags = SA_RESTART;
    action.sa_handler = onMemoryWarningSignal;
    sigaction(SIGUSR1, &action, nullptr);
    // what came while they were held is taken now
    const sigset_t held = takenSignals();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

ClientStop& ClientStop::forTheProcess(double graceSeconds)
{
    if (!s_pProcessStop) {
        s_pProcessStop = new ClientStop(graceSeconds);
    }
    return *s_pProcessStop;
}

void ClientStop::gameEnded()
{
    if (s_pProcessStop) {
        s_pProcessStop->watchdog().watchTheEnd();
    }
}

void ClientStop::exiting()
{
    if (s_pProcessStop) {
        s_pProcessStop->watchdog().setStage(ClientStopWatchdog::kExit);
        ccStopProgress();
    }
    // (a person who stopped the game gets its prompt after its last line,
    // and a second Ctrl-C meanwhile reaches this process)
    ccAwaitTerminalsAfterAStop();
}

int ClientStop::stopSignal()
{
    return s_stopSignal;
}

bool ClientStop::takeMemoryWarning()
{
    if (s_memoryWarnings <= 0) {
        return false;
    }
    s_memoryWarnings = s_memoryWarnings - 1;
    return true;
}

std::string ClientStop::cutLine(bool beforeShutdown, AppDelegate::ExitFunction exitFunction, double graceSeconds,
                                double exitSeconds)
{
    const std::string what = ccStopCutWhat();
    const bool now = ccStopNowAsked();
    const std::string dropped = "what the game did not flush is dropped";
    if (exitFunction == AppDelegate::kExitFunctionCut) {
        return "the stop interrupted the game's exit function" + (what.empty() ? "" : " at " + what) +
               (now ? " (a second stop came)"
                    : " (the shutdown gives the scripts " + secondsText(exitSeconds) +
                          " s of the main thread's processor time)") +
               "; " + dropped;
    }
    if (exitFunction == AppDelegate::kExitFunctionRan || !ccStopCutShort()) {
        return std::string();
    }
    const std::string noExit = "; the game's exit function does not run, and " + dropped;
    if (what.empty()) {
        return std::string("a second stop ended the game ") +
               (beforeShutdown ? "at once" : "before its exit function ran") + noExit;
    }
    return "the stop cut the game at " + what +
           (now ? " (a second stop came)"
                : " (it went on for " + secondsText(graceSeconds) + " s of the main thread's processor time after "
                  "the stop)") +
           noExit;
}
