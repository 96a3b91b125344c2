#include "ClientStop.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "platform/CCStopRequest.h"

USING_NS_CC;

namespace {

volatile sig_atomic_t s_stopSignal = 0;
volatile sig_atomic_t s_memoryWarnings = 0;
pthread_t s_mainThread;

void onStopSignal(int signal)
{
    // (the engine's threads take none; a library's thread may)
    if (!pthread_equal(pthread_self(), s_mainThread)) {
        pthread_kill(s_mainThread, signal);
        return;
    }
    if (!ccStopRequested()) {
        s_stopSignal = signal;
        ccRequestStop();
    } else {
        if (s_stopSignal == 0) {
            s_stopSignal = signal;
        }
        ccRequestStopNow();
    }
}

void onMemoryWarningSignal(int)
{
    if (s_memoryWarnings < 1000) {
        s_memoryWarnings = s_memoryWarnings + 1;
    }
}

std::string secondsText(double seconds)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

} // namespace

ClientStop::ClientStop(double graceSeconds)
{
    s_mainThread = pthread_self();
    ccInstallStopHandling(graceSeconds);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGVTALRM);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onStopSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A hang-up (the terminal closed, the session logged out) is a stop too,
    // unless the client was started to ignore it (nohup).
    struct sigaction hangUp;
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
    action.sa_handler = onMemoryWarningSignal;
    sigaction(SIGUSR1, &action, nullptr);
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
