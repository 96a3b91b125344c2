#include "platform/CCAtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CCFileAccess.h"
#include "platform/linux/CCFileAccessLinux.h"
#include "platform/linux/CCTemporaryFilesLinux.h"

NS_CC_BEGIN

// A batch's files are named by their place in it.
static std::string batchFileName(size_t index)
{
    return std::to_string(index);
}

// What a batch may be given as a target: a name inside its folder, none of
// whose parts is a temporary's.
static bool isBatchTarget(const std::string& name)
{
    return ccIsRelativeNameInside(name) && !ccHasTemporaryPart(name);
}

CCAtomicBatch::CCAtomicBatch(const std::string& folder, const std::string& within)
    : m_folder(folder.empty() ? std::string(".") : folder)
    , m_within(within)
    , m_folderFd(-1)
    , m_privateFd(-1)
    , m_fp(nullptr)
    , m_parentFd(-1)
    , m_placed(0)
{
}

CCAtomicBatch::~CCAtomicBatch()
{
    discard();
}

// Opened once, on the first target: everything after goes through this
// descriptor, never through the folder's path again.
bool CCAtomicBatch::openFolder()
{
    if (m_folderFd < 0) {
        m_folderFd = m_within.empty() ? ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                      : ccOpenFolderWithin(m_folder, m_within);
    }
    return m_folderFd >= 0;
}

// The private folder is made on the first file and locked as a temporary
// file is, so that sweeps leave it while the batch runs.
bool CCAtomicBatch::makePrivateFolder()
{
    if (m_privateFd >= 0) {
        return true;
    }
    if (!openFolder()) {
        return false;
    }
    ccSweepLeftoversAt(m_folderFd, m_folder);
    std::string name;
    const int fd = ccCreateTemporary(name, [&](const std::string& made) {
        return mkdirat(m_folderFd, made.c_str(), 0700) != 0
                   ? -1
                   : openat(m_folderFd, made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) {
        return false;
    }
    m_privateFd = fd;
    m_privateName = name;
    return true;
}

bool CCAtomicBatch::add(const std::string& name)
{
    drop();
    if (!isBatchTarget(name) || !makePrivateFolder()) {
        return false;
    }
    const std::string file = batchFileName(m_targets.size());
    const int fd = openat(m_privateFd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    m_fp = fdopen(fd, "wb");
    if (!m_fp) {
        close(fd);
        unlinkat(m_privateFd, file.c_str(), 0);
        return false;
    }
    m_current = name;
    return true;
}

bool CCAtomicBatch::addFolder(const std::string& name)
{
    drop();
    if (!isBatchTarget(name) || !openFolder()) {
        return false;
    }
    m_targets.push_back(Target {name, true});
    return true;
}

bool CCAtomicBatch::finish()
{
    if (!m_fp) {
        return false;
    }
    FILE* fp = m_fp;
    m_fp = nullptr;
    bool ok = fflush(fp) == 0;
    ok = ferror(fp) == 0 && ok;
    ok = fclose(fp) == 0 && ok;
    if (!ok) {
        unlinkat(m_privateFd, batchFileName(m_targets.size()).c_str(), 0);
        m_current.clear();
        return false;
    }
    m_targets.push_back(Target {m_current, false});
    m_current.clear();
    return true;
}

void CCAtomicBatch::drop()
{
    if (m_fp) {
        fclose(m_fp);
        m_fp = nullptr;
        unlinkat(m_privateFd, batchFileName(m_targets.size()).c_str(), 0);
    }
    m_current.clear();
}

// Reaches the target's folder from the batch's, making what is missing and
// following no link, then makes the folder target or renames the file into
// place. Consecutive targets of one folder share its descriptor.
bool CCAtomicBatch::placeTarget(const Target& target, const std::string& file)
{
    const size_t slash = target.folder ? target.name.size() : target.name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.name.substr(0, slash);
    if (m_parentFd < 0 || folder != m_parentName) {
        if (m_parentFd >= 0) {
            close(m_parentFd);
            m_parentFd = -1;
        }
        const std::vector<std::string> parts = ccPartsOf(folder);
        size_t passed = 0;
        const int fd = ccOpenFolderAt(m_folderFd, parts, true, &passed);
        if (fd < 0) {
            const int error = errno;
            size_t end = 0;
            for (size_t i = 0; i <= passed && i < parts.size(); ++i) {
                end += parts[i].size() + (i > 0 ? 1 : 0);
            }
            m_failure = ccWriteFailure(folder.substr(0, end), error);
            return false;
        }
        m_parentFd = fd;
        m_parentName = folder;
    }
    if (target.folder) {
        return true;
    }
    const std::string last = slash == std::string::npos ? target.name : target.name.substr(slash + 1);
    if (renameat(m_privateFd, file.c_str(), m_parentFd, last.c_str()) != 0) {
        m_failure = ccWriteFailure(target.name, errno);
        return false;
    }
    ccNoteChangedPath(last);
    return true;
}

bool CCAtomicBatch::commit()
{
    drop();
    m_placed = 0;
    m_failure.clear();
    if (m_targets.empty()) {
        discard();
        return true;
    }
    // every file's contents on disk before any of them has its name
    if (m_privateFd >= 0 && syncfs(m_privateFd) != 0) {
        m_failure = std::string("the files could not be synced: ") + strerror(errno);
        discard();
        return false;
    }
    for (size_t i = 0; i < m_targets.size(); ++i) {
        const std::string file = batchFileName(i);
        CCAtomicWriteHook hook = ccAtomicWriteHook();
        if (!m_targets[i].folder && hook && !hook(m_folder + "/" + m_privateName + "/" + file)) {
            // stopped as a crash would stop it: the rest stays for a sweep
            release();
            return false;
        }
        if (!placeTarget(m_targets[i], file)) {
            break;
        }
        ++m_placed;
    }
    bool ok = m_placed == m_targets.size();
    // and the names
    if (m_placed > 0 && syncfs(m_folderFd) != 0) {
        if (ok) {
            m_failure = std::string("the names could not be synced: ") + strerror(errno);
        }
        ok = false;
    }
    discard();
    return ok;
}

void CCAtomicBatch::discard()
{
    drop();
    if (m_privateFd >= 0) {
        ccRemoveTreeAt(m_folderFd, m_privateName);
    }
    release();
}

// Closes everything (the lock goes with the private folder's descriptor)
// and forgets the targets without removing their files.
void CCAtomicBatch::release()
{
    if (m_fp) {
        fclose(m_fp);
        m_fp = nullptr;
    }
    for (int* fd : {&m_parentFd, &m_privateFd, &m_folderFd}) {
        if (*fd >= 0) {
            close(*fd);
        }
        *fd = -1;
    }
    m_privateName.clear();
    m_parentName.clear();
    m_current.clear();
    m_targets.clear();
}

NS_CC_END
