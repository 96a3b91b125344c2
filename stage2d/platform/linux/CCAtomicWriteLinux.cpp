#include "platform/CCAtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

NS_CC_BEGIN

static std::atomic<CCAtomicWriteHook> s_hook(nullptr);

void ccSetAtomicWriteHook(CCAtomicWriteHook hook)
{
    s_hook = hook;
}

static std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

static void syncDirectoryOf(const std::string& path)
{
    const std::string dir = folderOf(path);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The process id in a temporary file's name ("<name>.tmp<pid>.<n>", see
// createTempBeside); 0 when the name is not one.
static pid_t tempFileOwner(const char* name)
{
    const char* tmp = strstr(name, ".tmp");
    for (const char* next = tmp; next; next = strstr(next + 1, ".tmp")) {
        tmp = next; // the last one: the name before it may hold ".tmp" too
    }
    if (!tmp || tmp == name) {
        return 0;
    }
    const char* digits = tmp + 4;
    char* end = nullptr;
    const long pid = strtol(digits, &end, 10);
    if (end == digits || *end != '.' || pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) {
        return 0;
    }
    const char* count = end + 1;
    if (*count == '\0' || strspn(count, "0123456789") != strlen(count) || *digits < '0' || *digits > '9') {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// A process killed mid-write leaves its temporary file behind. The first
// write into a folder removes the ones of processes that no longer run
// (once per folder and process: later leftovers can only be this
// process's own, and those it removes itself).
static void sweepLeftoversOnce(const std::string& folder)
{
    static std::mutex s_lock;
    static std::set<std::string> s_swept;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_swept.insert(folder).second) {
            return;
        }
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    const pid_t self = getpid();
    while (dirent* entry = readdir(dir)) {
        const pid_t owner = tempFileOwner(entry->d_name);
        if (owner == 0 || owner == self || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

// A fresh file beside the target, so that the rename stays on one file
// system; O_EXCL keeps it from ever being somebody else's file. The mode is
// the usual one for new files (0666 less the umask). Download workers make
// these too, hence the atomic counter.
static int createTempBeside(const std::string& path, std::string& tempPath)
{
    static std::atomic<unsigned int> s_counter(0);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof(suffix), ".tmp%ld.%u", static_cast<long>(getpid()), s_counter++);
        tempPath = path + suffix;
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

CCAtomicFile::CCAtomicFile()
    : m_fp(nullptr)
{
}

CCAtomicFile::~CCAtomicFile()
{
    discard();
}

bool CCAtomicFile::open(const std::string& path)
{
    discard();
    if (path.empty()) {
        return false;
    }
    sweepLeftoversOnce(folderOf(path));
    int fd = createTempBeside(path, m_tempPath);
    if (fd < 0) {
        m_tempPath.clear();
        return false;
    }
    m_fp = fdopen(fd, "wb");
    if (!m_fp) {
        close(fd);
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_path = path;
    return true;
}

bool CCAtomicFile::truncate()
{
    if (!m_fp) {
        return false;
    }
    clearerr(m_fp);
    return fflush(m_fp) == 0 && ftruncate(fileno(m_fp), 0) == 0 && fseek(m_fp, 0, SEEK_SET) == 0;
}

void CCAtomicFile::discard()
{
    if (m_fp) {
        fclose(m_fp);
        m_fp = nullptr;
        unlink(m_tempPath.c_str());
    }
    m_tempPath.clear();
    m_path.clear();
}

bool CCAtomicFile::commit()
{
    if (!m_fp) {
        return false;
    }
    FILE* fp = m_fp;
    m_fp = nullptr;
    bool ok = fflush(fp) == 0;
    ok = ferror(fp) == 0 && ok;
    ok = ok && fsync(fileno(fp)) == 0;
    ok = fclose(fp) == 0 && ok;
    const std::string tempPath = m_tempPath;
    const std::string path = m_path;
    m_tempPath.clear();
    m_path.clear();
    if (!ok) {
        unlink(tempPath.c_str());
        return false;
    }

    CCAtomicWriteHook hook = s_hook;
    if (hook && !hook(tempPath)) {
        return false;
    }

    if (rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    syncDirectoryOf(path);
    return true;
}

bool ccWriteFileAtomically(const std::string& path, CCFileWriteFn write, void* context)
{
    if (path.empty() || !write) {
        return false;
    }
    CCAtomicFile file;
    if (!file.open(path)) {
        return false;
    }
    if (!write(file.stream(), context)) {
        return false;
    }
    return file.commit();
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

bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (size > 0 && !data) {
        return false;
    }
    Bytes bytes = { data, size };
    return ccWriteFileAtomically(path, writeBytes, &bytes);
}

NS_CC_END
