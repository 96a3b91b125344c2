#include "platform/CCAtomicWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

NS_CC_BEGIN

static std::atomic<CCAtomicWriteHook> s_hook(nullptr);

void ccSetAtomicWriteHook(CCAtomicWriteHook hook)
{
    s_hook = hook;
}

static void syncDirectoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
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
