#include "platform/CCAtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/CCFileAccess.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCFileAccessLinux.h"
#include "platform/linux/CCTemporaryFilesLinux.h"

NS_CC_BEGIN

static std::atomic<CCAtomicWriteHook> s_hook(nullptr);

void ccSetAtomicWriteHook(CCAtomicWriteHook hook)
{
    s_hook = hook;
}

CCAtomicWriteHook ccAtomicWriteHook()
{
    return s_hook;
}

// ---- the engine's temporaries
// Named ".stage2d~" + 16 hexadecimal digits + ".tmp", which no game or user
// file is. The name says nothing about its writer: whether the writer still
// runs is told by the flock() it holds from the moment it made the file until
// the name is gone. The kernel (or the file server) drops that lock when the
// writer's process ends, however it ends, and it holds between processes of
// different pid namespaces, which cannot see each other's process ids.

static const char kTempPrefix[] = ".stage2d~";
static const char kTempSuffix[] = ".tmp";
constexpr size_t kTempDigits = 16;

bool ccIsTemporaryName(const char* name)
{
    const size_t prefix = sizeof(kTempPrefix) - 1;
    if (strlen(name) != prefix + kTempDigits + sizeof(kTempSuffix) - 1 || strncmp(name, kTempPrefix, prefix) != 0 ||
        strcmp(name + prefix + kTempDigits, kTempSuffix) != 0) {
        return false;
    }
    for (size_t i = prefix; i < prefix + kTempDigits; ++i) {
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool ccHasTemporaryPart(const std::string& path)
{
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (ccIsTemporaryName(path.substr(start, slash - start).c_str())) {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

// Random, so that another process's names are not guessed; O_EXCL settles
// any collision. Download workers make these too, hence the atomic counter.
static std::string newTemporaryName()
{
    static std::atomic<uint64_t> s_counter(0);
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits))) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
               static_cast<uint64_t>(now.tv_nsec);
    }
    bits ^= s_counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    char name[48];
    snprintf(name, sizeof(name), "%s%016llx%s", kTempPrefix, static_cast<unsigned long long>(bits), kTempSuffix);
    return name;
}

// Takes the writer's lock on a temporary it has just made. False when a sweep
// took it first (and removes it, or already has): the writer then makes
// another. Where the file system has no locks, sweeps cannot take one either
// and leave the temporary alone.
static bool lockFresh(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return false;
    }
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Removes one leftover of the open folder: a regular file or a folder whose
// writer's lock can be taken, while the name still leads to what is locked.
static void removeIfAbandoned(int folderFd, const char* name)
{
    struct stat named;
    if (fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))) {
        return;
    }
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat held;
    if (fstat(fd, &held) == 0 && ccSameFile(held, named) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ccSameFile(held, named)) {
        if (S_ISDIR(held.st_mode)) {
            ccRemoveTreeAt(folderFd, name);
        } else {
            unlinkat(folderFd, name, 0);
        }
    }
    close(fd);
}

// The folder is swept through its open descriptor; its path only tells it
// from others, with its identity, since a removed folder's number is given
// to the next one made.
void ccSweepLeftoversAt(int folderFd, const std::string& folder)
{
    char real[PATH_MAX];
    struct stat st;
    if (!realpath(folder.c_str(), real) || fstat(folderFd, &st) != 0) {
        return;
    }
    {
        static std::mutex s_lock;
        static std::set<std::tuple<std::string, dev_t, ino_t>> s_swept;
        static pid_t s_sweeper = 0;
        std::lock_guard<std::mutex> guard(s_lock);
        if (s_sweeper != getpid()) {
            s_swept.clear(); // a forked process sweeps for itself
            s_sweeper = getpid();
        }
        if (!s_swept.insert(std::make_tuple(std::string(real), st.st_dev, st.st_ino)).second) {
            return;
        }
    }
    std::vector<std::string> found;
    ccEachEntryAt(folderFd, [&](const dirent& entry) {
        if (ccIsTemporaryName(entry.d_name)) {
            found.push_back(entry.d_name);
        }
        return true;
    });
    for (const std::string& name : found) {
        removeIfAbandoned(folderFd, name.c_str());
    }
}

int ccCreateTemporary(std::string& name, const std::function<int(const std::string&)>& create)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = newTemporaryName();
        const int fd = create(name);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        if (lockFresh(fd)) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// The temporaries of the writes under way, for a process that ends at once
// without destroying their writers (os.exit): it removes them as a discard
// would, and no write begins after that. A writer's folder and name stay
// as they are while it is listed. A temporary is on disk before it can be
// listed, so the writes being opened are counted from before it is made,
// and the removal waits for them to list or remove it themselves: a thread
// the machine has not run for a moment would otherwise leave its temporary
// to a process's end right between the two.
static std::mutex s_openLock;
static std::condition_variable s_openedOne;
static std::set<const CCAtomicFile*> s_openFiles;
static int s_opening = 0;
static bool s_removedOpen = false;
// how long the end waits for one being made (a file system that does not
// answer keeps its temporary rather than the process)
static const std::chrono::seconds kOpeningWait(2);

void ccRemoveOpenTemporaries()
{
    std::unique_lock<std::mutex> guard(s_openLock);
    s_removedOpen = true;
    for (const CCAtomicFile* file : s_openFiles) {
        file->removeTemporary();
    }
    s_openedOne.wait_for(guard, kOpeningWait, [] { return s_opening == 0; });
}

void CCAtomicFile::removeTemporary() const
{
    unlinkat(m_folderFd, m_tempName.c_str(), 0);
}

CCAtomicFile::CCAtomicFile()
    : m_folderFd(-1)
    , m_fp(nullptr)
{
}

CCAtomicFile::~CCAtomicFile()
{
    discard();
}

// The folder's descriptor is what the temporary is made in and renamed in,
// so nothing after this looks the folder up by its path again.
bool CCAtomicFile::openFolder(const std::string& folder, const std::vector<std::string>& parts, bool make,
                              const std::string& path)
{
    discard();
    m_failure.clear();
    if (path.empty() || ccHasTemporaryPart(path)) {
        m_failure = ccWriteFailure(path, EINVAL);
        errno = EINVAL;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    m_name = slash == std::string::npos ? path : path.substr(slash + 1);
    m_folderFd = ccOpenFolderForWriting(folder, parts, make, &m_failure);
    if (m_folderFd < 0) {
        m_name.clear();
        return false;
    }
    ccSweepLeftoversAt(m_folderFd, slash == std::string::npos
                                       ? std::string(".")
                                       : (slash == 0 ? std::string("/") : path.substr(0, slash)));
    bool ending;
    {
        std::lock_guard<std::mutex> guard(s_openLock);
        ending = s_removedOpen;
        s_opening += ending ? 0 : 1;
    }
    if (ending) {
        m_failure = ccWriteFailure(path, ECANCELED);
        close();
        errno = ECANCELED;
        return false;
    }
    // beside the target, so that the rename stays on one file system; the
    // mode is the usual one for new files (0666 less the umask)
    const int fd = ccCreateTemporary(m_tempName, [&](const std::string& made) {
        return openat(m_folderFd, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    m_fp = fd < 0 ? nullptr : fdopen(fd, "wb");
    // (a stream made is refused only by an ending process)
    const int error = m_fp ? ECANCELED : errno;
    bool listed;
    {
        std::lock_guard<std::mutex> guard(s_openLock);
        listed = m_fp && !s_removedOpen;
        if (listed) {
            s_openFiles.insert(this);
        } else if (fd >= 0) {
            // (under the lock: once the count is back, the ending process may be gone)
            unlinkat(m_folderFd, m_tempName.c_str(), 0);
        }
        --s_opening;
    }
    s_openedOne.notify_all();
    if (listed) {
        m_path = path;
        m_tempPath = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + m_tempName;
        return true;
    }
    if (m_fp) {
        fclose(m_fp);
        m_fp = nullptr;
    } else if (fd >= 0) {
        ::close(fd);
    }
    m_failure = ccWriteFailure(path, error);
    close();
    errno = error;
    return false;
}

bool CCAtomicFile::open(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    return openFolder(folder, std::vector<std::string>(), false, path);
}

bool CCAtomicFile::openIn(const std::string& folder, const std::string& name)
{
    discard();
    const std::string path = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    std::vector<std::string> parts = ccPartsOf(name);
    if (!ccIsRelativeNameInside(name) || parts.empty() || parts.back().empty()) {
        m_failure = ccWriteFailure(path, EINVAL);
        errno = EINVAL;
        return false;
    }
    parts.pop_back();
    return openFolder(folder, parts, true, path);
}

bool CCAtomicFile::truncate()
{
    if (!m_fp) {
        return false;
    }
    clearerr(m_fp);
    return fflush(m_fp) == 0 && ftruncate(fileno(m_fp), 0) == 0 && fseek(m_fp, 0, SEEK_SET) == 0;
}

// Closes the stream (the lock goes with it) and the folder.
void CCAtomicFile::close()
{
    {
        std::lock_guard<std::mutex> guard(s_openLock);
        s_openFiles.erase(this);
    }
    if (m_fp) {
        fclose(m_fp);
        m_fp = nullptr;
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    m_path.clear();
    m_name.clear();
    m_tempName.clear();
    m_tempPath.clear();
}

void CCAtomicFile::discard()
{
    if (m_fp) {
        unlinkat(m_folderFd, m_tempName.c_str(), 0);
    }
    close();
}

// The file stays open, and so locked, until its temporary name is gone.
bool CCAtomicFile::commit()
{
    m_failure.clear();
    if (!m_fp) {
        return false;
    }
    bool ok = fflush(m_fp) == 0;
    ok = ferror(m_fp) == 0 && ok;
    ok = ok && fsync(fileno(m_fp)) == 0;
    if (!ok) {
        const int error = errno != 0 ? errno : EIO;
        m_failure = ccWriteFailure(m_path, error);
        discard();
        errno = error;
        return false;
    }

    CCAtomicWriteHook hook = ccAtomicWriteHook();
    if (hook && !hook(m_tempPath)) {
        m_failure = "stopped before \"" + m_path + "\" was put in place";
        close();
        return false;
    }

    if (renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_name.c_str()) != 0) {
        const int error = errno;
        m_failure = ccWriteFailure(m_path, error);
        discard();
        errno = error;
        return false;
    }
    // synced already: closing has nothing left to report
    fclose(m_fp);
    m_fp = nullptr;
    fsync(m_folderFd);
    ccNoteChangedPath(m_path);
    close();
    return true;
}

bool ccWriteFileAtomically(const std::string& path, CCFileWriteFn write, void* context, std::string* failure)
{
    if (path.empty() || !write) {
        if (failure) {
            *failure = ccWriteFailure(path, EINVAL);
        }
        return false;
    }
    // a wait for slow storage here is no main thread that cannot move; a
    // second stop ends it, its temporary removed
    CCStopPatientWrite patient;
    CCAtomicFile file;
    bool ok = file.open(path);
    if (ok) {
        patient.setFiles(path.c_str(), file.temporaryPath().c_str());
    }
    if (ok && !write(file.stream(), context)) {
        const int error = ferror(file.stream()) && errno != 0 ? errno : EIO;
        if (failure) {
            *failure = ccWriteFailure(path, error);
        }
        file.discard();
        errno = error;
        return false;
    }
    ok = ok && file.commit();
    if (!ok && failure) {
        *failure = file.failure();
    }
    return ok;
}

namespace {

struct Bytes {
    const void* data;
    size_t size;
};

bool writeBytes(FILE* fp, void* context)
{
    const Bytes* bytes = static_cast<const Bytes*>(context);
    return bytes->size == 0 || fwrite(bytes->data, 1, bytes->size, fp) == bytes->size;
}

} // namespace

bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* failure)
{
    if (size > 0 && !data) {
        if (failure) {
            *failure = ccWriteFailure(path, EINVAL);
        }
        return false;
    }
    Bytes bytes = { data, size };
    return ccWriteFileAtomically(path, writeBytes, &bytes, failure);
}

NS_CC_END
