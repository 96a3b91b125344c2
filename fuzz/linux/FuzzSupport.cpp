/*
 * Gives fuzz targets their surroundings: a scratch folder for inputs, a way to run work from
 * within a scheduler update, and a CPU-time watch around one input. The folder, its search path
 * and the timer are set up on first use and then kept in statics. An input goes through
 * writeInput, which creates the folder if needed. File or folder set-up that fails aborts the
 * process, while a timer that cannot be made only leaves inputs unwatched.
 */
#include "FuzzTarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "platform/CCFileUtils.h"

namespace stage2d {
namespace fuzz {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // A nonzero answer ends the nftw walk, so the first entry that cannot be removed stops the
    // rest of that tree.
    return remove(path);
}

std::string s_folder;

void removeFolder()
{
    if (!s_folder.empty()) {
        // FTW_DEPTH visits contents before their folder, since remove takes only empty folders;
        // FTW_PHYS removes a symbolic link itself and leaves what it points to.
        nftw(s_folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

} // namespace

const std::string& scratchFolder()
{
    if (s_folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/stage2d-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, hence the mutable string.
        const char* made = mkdtemp(&pattern[0]);
        if (!made) {
            perror("mkdtemp");
            abort();
        }
        s_folder = std::string(made) + "/";
        atexit(removeFolder);
    }
    return s_folder;
}

std::string writeInput(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an empty
    // input skips it and leaves an empty file.
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            perror(path.c_str());
            abort();
        }
        done += static_cast<size_t>(n);
    }
    // Each input a version of the file of its own: a file that failed is
    // known by its size and modification time, and two inputs of one size
    // written within a tick of the file system's clock would look the same.
    static long long s_inputs = 0;
    // The first input is stamped one second after the epoch, the second two seconds, and so on.
    // Set after the last write, which would otherwise replace the stamp with the current time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(++s_inputs), 0}};
    futimens(fd, times);
    close(fd);
    return path;
}

void emptyFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            nftw((folder + "/" + name).c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    closedir(dir);
}

namespace {

// Runs its work once, from the scheduler's update.
class UpdateRunner : public CCObject {
public:
    explicit UpdateRunner(const std::function<void()>& work) : m_work(work) {}
    void update(float) override
    {
        if (m_work) {
            std::function<void()> work;
            // Emptying m_work before the call keeps a further update, even one made from inside
            // the work, from running it again.
            work.swap(m_work);
            work();
        }
    }

private:
    std::function<void()> m_work;
};

} // namespace

void insideSchedulerUpdate(const std::function<void()>& work)
{
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    UpdateRunner* runner = new UpdateRunner(work);
    scheduler->scheduleUpdateForTarget(runner, INT_MIN, false);
    scheduler->update(1.0f / 60);
    scheduler->unscheduleUpdateForTarget(runner);
    runner->release();
}

namespace {

long s_cpuLimitSeconds = 0;

void onCpuLimit(int)
{
    char line[160];
    const int n = snprintf(line, sizeof(line),
                           "==%d== fuzz: one input took more than %ld s of CPU time (a hang); aborting\n",
                           static_cast<int>(getpid()), s_cpuLimitSeconds);
    // write goes straight to the descriptor, since the interrupted input may hold the lock of the
    // stderr stream.
    if (n > 0) {
        const ssize_t written = write(STDERR_FILENO, line, static_cast<size_t>(n));
        (void)written;
    }
    abort();
}

// The process's CPU-time clock, ringing SIGXCPU once the limit is spent;
// false when the system has none (the input then runs unwatched).
bool cpuTimer(timer_t* timer)
{
    static bool s_made = false;
    static bool s_ok = false;
    static timer_t s_timer;
    if (!s_made) {
        s_made = true;
        const char* limit = getenv("STAGE2D_FUZZ_CPU_SECONDS");
        // Unset or empty means 10; text that is no number reads as 0, and 0 or less makes no
        // timer.
        s_cpuLimitSeconds = limit && *limit ? atol(limit) : 10;
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_handler = onCpuLimit;
        sigemptyset(&action.sa_mask);
        struct sigevent event;
        memset(&event, 0, sizeof(event));
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGXCPU;
        // The handler goes in before the timer exists.
        s_ok = s_cpuLimitSeconds > 0 && sigaction(SIGXCPU, &action, nullptr) == 0 &&
               timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &s_timer) == 0;
    }
    *timer = s_timer;
    return s_ok;
}

void setTimer(timer_t timer, long seconds)
{
    struct itimerspec value;
    memset(&value, 0, sizeof(value));
    // With the interval left zero the timer rings once; zero seconds disarms it.
    value.it_value.tv_sec = seconds;
    timer_settime(timer, 0, &value, nullptr);
}

} // namespace

int runWithinCpuLimit(TargetFunction function, const uint8_t* data, size_t size)
{
    timer_t timer;
    if (!cpuTimer(&timer)) {
        return function(data, size);
    }
    setTimer(timer, s_cpuLimitSeconds);
    const int result = function(data, size);
    // Disarmed so that work between inputs is not counted; the next input starts with the full
    // limit.
    setTimer(timer, 0);
    return result;
}

void searchScratchFolder()
{
    static bool s_added = false;
    if (!s_added) {
        CCFileUtils::sharedFileUtils()->addSearchPath(scratchFolder().c_str());
        s_added = true;
    }
}

} // namespace fuzz
} // namespace stage2d
