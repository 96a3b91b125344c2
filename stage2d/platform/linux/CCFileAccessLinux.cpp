#include "platform/CCFileAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/linux/CCFileAccessLinux.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

namespace {

thread_local CCFileWorkCounts s_fileWork;

// Noted for the making under way: a path with no file to open (by the
// count of changes noted when it was, so a write since is read).
const char* const kUnreadableFile = "a file that cannot be read";

// The changes noted and not yet taken by the file lookup. The count is read
// at every look-up, so it is an atomic of its own.
std::mutex s_changedLock;
std::unordered_set<std::string> s_changedNames;
std::atomic<uint64_t> s_changedCount(0);

std::string unreadableKey(const std::string& path)
{
    return std::to_string(ccChangedPathCount()) + ':' + path;
}

// Nothing there to open: what is not the system's failure.
bool notThere(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP;
}

// The system did not let the file be read: said to the memory of failed
// content, which then blames the system rather than the file, and errno
// kept for the caller.
void systemRefusedRead(int error)
{
    CCFailedContent::systemFailed(error);
    errno = error;
}

} // namespace

CCFileWorkCounts ccFileWorkCounts()
{
    return s_fileWork;
}

void ccNoteChangedPath(const std::string& path)
{
    std::string last = path;
    while (last.size() > 1 && last.back() == '/') {
        last.pop_back();
    }
    const size_t slash = last.find_last_of('/');
    if (slash != std::string::npos) {
        last.erase(0, slash + 1);
    }
    if (last == "." || last == "..") {
        last.clear();
    }
    std::lock_guard<std::mutex> hold(s_changedLock);
    s_changedNames.insert(std::move(last));
    s_changedCount.fetch_add(1, std::memory_order_release);
}

uint64_t ccChangedPathCount()
{
    return s_changedCount.load(std::memory_order_acquire);
}

void ccTakeChangedNames(std::unordered_set<std::string>* names, uint64_t* count)
{
    std::unordered_set<std::string> taken;
    {
        std::lock_guard<std::mutex> hold(s_changedLock);
        taken.swap(s_changedNames);
        *count = s_changedCount.load(std::memory_order_relaxed);
    }
    if (names->empty()) {
        names->swap(taken);
    } else {
        names->insert(taken.begin(), taken.end());
    }
}

bool ccIsRegularFile(const std::string& path)
{
    ++s_fileWork.checks;
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ccIsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ccRegularFileSize(const std::string& path, unsigned long long* size)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (size) {
        *size = static_cast<unsigned long long>(st.st_size);
    }
    return true;
}

bool ccRegularFileIdentity(const std::string& path, CCFileIdentity* identity)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    identity->device = static_cast<unsigned long long>(st.st_dev);
    identity->inode = static_cast<unsigned long long>(st.st_ino);
    identity->size = static_cast<unsigned long long>(st.st_size);
    identity->modifiedSeconds = static_cast<long long>(st.st_mtim.tv_sec);
    identity->modifiedNanoseconds = static_cast<long long>(st.st_mtim.tv_nsec);
    identity->changedSeconds = static_cast<long long>(st.st_ctim.tv_sec);
    identity->changedNanoseconds = static_cast<long long>(st.st_ctim.tv_nsec);
    return true;
}

unsigned char* ccReadRegularFile(const std::string& path, unsigned long* size)
{
    unsigned long sizeStore = 0;
    unsigned long* got = size ? size : &sizeStore;
    *got = 0;
    if (path.empty() || CCCostBudget::noted(kUnreadableFile, unreadableKey(path))) {
        errno = ENOENT;
        return nullptr;
    }
    ++s_fileWork.reads;
    // (not held by a pipe or device of the name waiting for a writer)
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (notThere(error)) {
            CCCostBudget::note(kUnreadableFile, unreadableKey(path));
            errno = error;
        } else {
            // (a moment short of descriptors: the next naming tries again)
            systemRefusedRead(error);
        }
        return nullptr;
    }
    // The size comes from the open file itself, so a file swapped between a
    // check and the read cannot slip through.
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (error != 0) {
        close(fd);
        if (error == EISDIR || error == EINVAL) {
            CCCostBudget::note(kUnreadableFile, unreadableKey(path));
            errno = error;
        } else {
            systemRefusedRead(error);
        }
        return nullptr;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    if (!CCCostBudget::charge(kCostOfFileRead + ccCostOfFileBytes(length),
                              "a read of %zu bytes of %s", length, path.c_str())) {
        close(fd);
        errno = ECANCELED;
        return nullptr;
    }
    unsigned char* buffer = new (std::nothrow) unsigned char[length > 0 ? length : 1];
    size_t done = 0;
    error = buffer ? 0 : ENOMEM;
    while (buffer && done < length) {
        const ssize_t n = read(fd, buffer + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            break; // shorter now than it was: what it holds is read
        } else if (errno != EINTR) {
            error = errno;
            delete[] buffer;
            buffer = nullptr;
            done = 0;
        }
    }
    close(fd);
    *got = static_cast<unsigned long>(done);
    s_fileWork.bytes += done;
    if (error != 0) {
        systemRefusedRead(error);
    } else {
        errno = 0;
    }
    return buffer;
}

bool ccMakeDirectories(const std::string& path, unsigned int mode)
{
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    return ccIsDirectory(path);
}

bool ccIsRelativeNameInside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    // ".." as a whole component leaves the folder; inside a name ("a..b") it
    // is an ordinary pair of characters
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            slash = name.size();
        }
        if (name.compare(start, slash - start, "..") == 0) {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

// The path with every link and ".." resolved; "" when it does not exist.
static std::string realPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Whether the resolved target lies strictly inside the resolved folder, or
// (with `orItself`) is that folder.
static bool isBelow(const std::string& target, const std::string& folderReal, bool orItself)
{
    if (orItself && target == folderReal) {
        return true;
    }
    const std::string prefix = folderReal == "/" ? folderReal : folderReal + "/";
    return target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0;
}

// ccResolveInsideFolder, also giving the folder's own resolved path.
static bool resolveInside(const std::string& path, const std::string& folder, std::string* resolved,
                          std::string* folderResolved)
{
    if (path.empty() || path.find('\0') != std::string::npos || folder.empty()) {
        return false;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    std::string target;
    if (last.empty() || last == "." || last == "..") {
        // the path names a folder by one of its spellings: that folder itself
        target = realPathOf(trimmed);
    } else {
        const std::string parent =
            slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : trimmed.substr(0, slash));
        const std::string parentReal = realPathOf(parent);
        if (!parentReal.empty()) {
            target = parentReal + (parentReal == "/" ? "" : "/") + last;
        }
    }
    const std::string folderReal = realPathOf(folder);
    if (target.empty() || folderReal.empty() || !isBelow(target, folderReal, false)) {
        return false;
    }
    *resolved = target;
    *folderResolved = folderReal;
    return true;
}

bool ccResolveInsideFolder(const std::string& path, const std::string& folder, std::string* resolved)
{
    std::string target;
    std::string folderReal;
    if (!resolveInside(path, folder, &target, &folderReal)) {
        return false;
    }
    if (resolved) {
        *resolved = target;
    }
    return true;
}

std::vector<std::string> ccPartsOf(const std::string& relative)
{
    std::vector<std::string> parts;
    for (size_t from = 0; from < relative.size();) {
        size_t slash = relative.find('/', from);
        if (slash == std::string::npos) {
            slash = relative.size();
        }
        parts.push_back(relative.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

// The components of a resolved path below the resolved folder it lies in.
static std::vector<std::string> partsBelow(const std::string& folderReal, const std::string& target)
{
    return ccPartsOf(target.substr(folderReal == "/" ? 1 : folderReal.size() + 1));
}

// The folder holding the last of the parts, opened from the resolved folder
// by ccOpenFolderAt; -1 with errno otherwise.
static int openParentOf(const std::string& folderReal, const std::vector<std::string>& parts)
{
    const int root = open(folderReal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return -1;
    }
    const int fd = ccOpenFolderAt(root, std::vector<std::string>(parts.begin(), parts.end() - 1), false, nullptr);
    const int error = errno;
    close(root);
    errno = error;
    return fd;
}

CCRemoveResult ccRemoveInsideFolder(const std::string& path, const std::string& folder, bool tree)
{
    std::string target;
    std::string folderReal;
    if (!resolveInside(path, folder, &target, &folderReal)) {
        return kCCRemoveRefused;
    }
    // The components below the folder: real folders when resolved, but the
    // last. From here on nothing is looked up by path.
    const std::vector<std::string> parts = partsBelow(folderReal, target);
    const int fd = openParentOf(folderReal, parts);
    if (fd < 0) {
        return errno == ENOENT ? kCCRemoveMissing : kCCRemoveFailed;
    }
    const std::string& last = parts.back();
    CCRemoveResult result = kCCRemoved;
    struct stat st;
    if (fstatat(fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result = errno == ENOENT ? kCCRemoveMissing : kCCRemoveFailed;
    } else if (S_ISDIR(st.st_mode) && tree) {
        result = ccRemoveTreeAt(fd, last) ? kCCRemoved : kCCRemoveFailed;
    } else if (unlinkat(fd, last.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        result = errno == ENOENT ? kCCRemoveMissing : kCCRemoveFailed;
    }
    const int error = errno;
    close(fd);
    if (result == kCCRemoved || result == kCCRemoveFailed) {
        ccNoteChangedPath(target);
    }
    errno = error;
    return result;
}

CCRenameResult ccRenameInsideFolder(const std::string& from, const std::string& to, const std::string& folder)
{
    std::string source;
    std::string destination;
    std::string folderReal;
    if (!resolveInside(from, folder, &source, &folderReal)) {
        return kCCRenameSourceRefused;
    }
    if (!resolveInside(to, folder, &destination, &folderReal)) {
        return kCCRenameDestinationRefused;
    }
    // as a removal: each side's folder walked down to, the names renamed
    // relative to them
    const std::vector<std::string> sourceParts = partsBelow(folderReal, source);
    const std::vector<std::string> destinationParts = partsBelow(folderReal, destination);
    const int sourceFd = openParentOf(folderReal, sourceParts);
    const int destinationFd = sourceFd < 0 ? -1 : openParentOf(folderReal, destinationParts);
    const bool renamed = destinationFd >= 0 && renameat(sourceFd, sourceParts.back().c_str(), destinationFd,
                                                        destinationParts.back().c_str()) == 0;
    const int error = errno;
    if (sourceFd >= 0) {
        close(sourceFd);
    }
    if (destinationFd >= 0) {
        close(destinationFd);
    }
    if (renamed) {
        ccNoteChangedPath(source);
        ccNoteChangedPath(destination);
    }
    errno = error;
    return renamed ? kCCRenamed : kCCRenameFailed;
}

// The resolved `within` and the parts of the resolved path below it, when
// the path leads to that folder or into it.
static bool folderWithin(const std::string& path, const std::string& within, std::string* withinReal,
                         std::vector<std::string>* parts)
{
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    const std::string target = realPathOf(path.empty() ? std::string(".") : path);
    *withinReal = within.empty() ? std::string() : realPathOf(within);
    if (target.empty() || withinReal->empty() || !isBelow(target, *withinReal, true)) {
        return false;
    }
    parts->clear();
    if (target != *withinReal) {
        *parts = partsBelow(*withinReal, target);
    }
    return true;
}

bool ccIsFolderWithin(const std::string& path, const std::string& folder)
{
    std::string folderReal;
    std::vector<std::string> parts;
    return folderWithin(path, folder, &folderReal, &parts) && ccIsDirectory(path.empty() ? "." : path);
}

int ccOpenFolderWithin(const std::string& path, const std::string& within)
{
    std::string withinReal;
    std::vector<std::string> parts;
    if (!folderWithin(path, within, &withinReal, &parts)) {
        errno = EACCES;
        return -1;
    }
    const int root = open(withinReal.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return -1;
    }
    const int fd = ccOpenFolderAt(root, parts, false, nullptr);
    const int error = errno;
    close(root);
    errno = error;
    return fd;
}

int ccOpenFolderAt(int folderFd, const std::vector<std::string>& parts, bool make, size_t* passed)
{
    int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t done = 0;
    for (; fd >= 0 && done < parts.size(); ++done) {
        const char* name = parts[done].c_str();
        if (!*name || strcmp(name, ".") == 0) {
            continue;
        }
        if (strcmp(name, "..") == 0) {
            // a walk only goes down
            close(fd);
            fd = -1;
            errno = EACCES;
            break;
        }
        const bool made = !make || mkdirat(fd, name, 0700) == 0 || errno == EEXIST;
        const int next = made ? openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (next < 0) {
            // what stands there, told apart for the caller's message
            int error = errno;
            struct stat st;
            if ((error == ENOTDIR || error == ELOOP) &&
                fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
                error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            }
            close(fd);
            fd = -1;
            errno = error;
            break;
        }
        close(fd);
        fd = next;
    }
    if (passed) {
        *passed = done;
    }
    return fd;
}

std::string ccWriteFailure(const std::string& name, int error)
{
    const std::string quoted = "\"" + name + "\"";
    switch (error) {
    case ELOOP:
        return quoted + " is a link";
    case ENOTDIR:
        return quoted + " is not a folder";
    case EISDIR:
        return quoted + " is a folder";
    default:
        return quoted + ": " + strerror(error);
    }
}

// The names of an absolute path between its slashes, as spelt: without the
// empty ones and ".", a ".." taking the name before it away.
static std::vector<std::string> spelledParts(const std::string& path)
{
    std::vector<std::string> parts;
    for (const std::string& part : ccPartsOf(path)) {
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    return parts;
}

// Whether the absolute path is spelt inside the absolute folder (or is it);
// *below gets the names after the folder's. Spelling decides, not links: a
// path spelt inside is then walked down without following any, and one spelt
// elsewhere is no write into the folder.
static bool spelledInside(const std::string& path, const std::string& folder, std::vector<std::string>* below)
{
    if (path.empty() || folder.empty() || path[0] != '/' || folder[0] != '/') {
        return false;
    }
    const std::vector<std::string> pathParts = spelledParts(path);
    const std::vector<std::string> folderParts = spelledParts(folder);
    if (pathParts.size() < folderParts.size() ||
        !std::equal(folderParts.begin(), folderParts.end(), pathParts.begin())) {
        return false;
    }
    below->assign(pathParts.begin() + static_cast<std::ptrdiff_t>(folderParts.size()), pathParts.end());
    return true;
}

std::string ccResolvedPath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::string();
    }
    std::string absolute = path;
    if (absolute[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) {
            return std::string();
        }
        absolute = std::string(cwd) + "/" + path;
        free(cwd);
    }
    std::vector<std::string> parts;
    for (const std::string& part : ccPartsOf(absolute)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    // A last "." or ".." names a folder by one of its spellings: that
    // folder, followed as the folders on the way are.
    const bool lastFollowed = parts.empty() || parts.back() == "." || parts.back() == "..";
    const size_t folders = lastFollowed ? parts.size() : parts.size() - 1;
    // the longest run of existing folders, resolved; "/" always is one
    std::string base = "/";
    size_t resolvedParts = 0;
    for (size_t count = folders; count > 0; --count) {
        std::string prefix;
        for (size_t i = 0; i < count; ++i) {
            prefix += "/" + parts[i];
        }
        const std::string real = realPathOf(prefix);
        if (!real.empty()) {
            base = real;
            resolvedParts = count;
            break;
        }
    }
    std::string rest;
    for (size_t i = resolvedParts; i < parts.size(); ++i) {
        rest += "/" + parts[i];
    }
    std::string resolved;
    for (const std::string& part : spelledParts(base + rest)) {
        resolved += "/" + part;
    }
    return resolved.empty() ? std::string("/") : resolved;
}

int ccOpenFolderForWriting(const std::string& folder, const std::vector<std::string>& parts, bool make,
                           std::string* failure)
{
    std::string base = folder.empty() ? std::string(".") : folder;
    std::vector<std::string> walk;
    const std::string writable = CCFileUtilsLinux::writableFolder();
    const std::string writableReal = realPathOf(writable);
    if (spelledInside(base, writable, &walk) || (!writableReal.empty() && spelledInside(base, writableReal, &walk))) {
        base = writable;
    } else {
        walk.clear();
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    for (const std::string& part : parts) {
        if (!part.empty() && part != ".") {
            walk.push_back(part);
        }
    }
    // the base as the system finds it, made as a whole when missing
    if (make && !ccIsDirectory(base)) {
        ccMakeDirectories(base);
    }
    const int root = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        const int error = errno;
        if (failure) {
            *failure = ccWriteFailure(base, error);
        }
        errno = error;
        return -1;
    }
    size_t passed = 0;
    const int fd = ccOpenFolderAt(root, walk, make, &passed);
    const int error = errno;
    close(root);
    if (fd < 0 && failure) {
        std::string name = base == "/" ? std::string() : base;
        for (size_t i = 0; i <= passed && i < walk.size(); ++i) {
            name += "/" + walk[i];
        }
        *failure = ccWriteFailure(name, error);
    }
    errno = error;
    return fd;
}

// The folder holding the path's last component, opened for writing, and
// that component; -1 (errno and *failure set) when the path names no entry
// of a folder or its folder cannot be reached.
static int openParentForWriting(const std::string& path, bool make, std::string* last, std::string* failure)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    *last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last->empty() || *last == "." || *last == ".." || trimmed.find('\0') != std::string::npos) {
        if (failure) {
            *failure = ccWriteFailure(path, EINVAL);
        }
        errno = EINVAL;
        return -1;
    }
    const std::string parent =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : trimmed.substr(0, slash));
    return ccOpenFolderForWriting(parent, std::vector<std::string>(), make, failure);
}

bool ccSetModifiedTime(const std::string& path, long long seconds, std::string* failure)
{
    std::string last;
    const int fd = openParentForWriting(path, false, &last, failure);
    if (fd < 0) {
        return false;
    }
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    const bool set = utimensat(fd, last.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    close(fd);
    if (!set) {
        if (failure) {
            *failure = strerror(error);
        }
        errno = error;
    }
    return set;
}

bool ccMakeFolderForWriting(const std::string& path, bool parents, std::string* failure)
{
    std::string last;
    const int fd = openParentForWriting(path, parents, &last, failure);
    if (fd < 0) {
        return false;
    }
    const bool made = mkdirat(fd, last.c_str(), 0777) == 0;
    const int error = errno;
    close(fd);
    if (!made) {
        if (failure) {
            *failure = strerror(error);
        }
        errno = error;
    }
    return made;
}

bool ccMoveAside(const std::string& path, const std::string& mark, std::string* kept, std::string* failure)
{
    std::string last;
    const int fd = openParentForWriting(path, false, &last, failure);
    if (fd < 0) {
        return false;
    }
    const std::string folder = path.substr(0, path.size() - last.size());
    bool moved = false;
    int error = EEXIST;
    // (a bound, so that a folder full of kept files ends the search)
    for (int n = 1; n <= 1000 && !moved && error == EEXIST; ++n) {
        const std::string name = last + mark + (n > 1 ? "-" + std::to_string(n) : std::string());
        if (renameat2(fd, last.c_str(), fd, name.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno == EINVAL) {
            // a file system that cannot rename without replacing: a second
            // name, which is not made over another, then the first removed
            moved = linkat(fd, last.c_str(), fd, name.c_str(), 0) == 0 && unlinkat(fd, last.c_str(), 0) == 0;
        }
        error = moved ? 0 : errno;
        if (moved && kept) {
            *kept = folder + name;
        }
    }
    if (moved) {
        fsync(fd);
        ccNoteChangedPath(path);
        ccNoteChangedPath(folder + last + mark);
    } else if (failure) {
        *failure = strerror(error);
    }
    close(fd);
    errno = error;
    return moved;
}

bool ccSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool ccEachEntryAt(int folderFd, const std::function<bool(const dirent&)>& each)
{
    // a descriptor of its own: the listing moves and closes it
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            close(listFd);
        }
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 && !each(*entry)) {
            break;
        }
    }
    closedir(dir);
    return true;
}

namespace {

// One folder of a tree being removed.
struct TreeLevel {
    int fd;                           // -1 while a deeper level is open
    struct stat id;                   // of the folder, as first opened
    std::string name;                 // in the level above
    std::vector<std::string> folders; // what is left to remove in it
};

// Removes the files and links of the open folder and lists in `folders`
// what is left: its subfolders.
bool removeFilesOf(int fd, std::vector<std::string>* folders)
{
    bool ok = true;
    const bool listed = ccEachEntryAt(fd, [&](const dirent& entry) {
        const char* name = entry.d_name;
        bool folder = entry.d_type == DT_DIR;
        if (entry.d_type == DT_UNKNOWN) {
            struct stat st;
            folder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder) {
            folders->push_back(name);
        } else if (unlinkat(fd, name, 0) != 0) {
            if (errno == EISDIR) {
                folders->push_back(name); // a folder by now
            } else if (errno != ENOENT) {
                ok = false;
            }
        }
        return ok;
    });
    return listed && ok;
}

bool isFolder(int fd, const struct stat& id)
{
    struct stat st;
    return fstat(fd, &st) == 0 && ccSameFile(st, id);
}

} // namespace

bool ccRemoveTreeAt(int folderFd, const std::string& name)
{
    struct stat st;
    if (fstat(folderFd, &st) != 0) {
        return false;
    }
    // Level 0 is the caller's folder, whose descriptor stays the caller's.
    std::vector<TreeLevel> levels;
    levels.push_back(TreeLevel { folderFd, st, std::string(), { name } });
    bool ok = true;
    while (ok) {
        TreeLevel& level = levels.back();
        if (!level.folders.empty()) {
            const std::string sub = std::move(level.folders.back());
            level.folders.pop_back();
            const int child = openat(level.fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                // gone, or no folder (any more): a file or link goes as itself
                ok = errno == ENOENT || ((errno == ENOTDIR || errno == ELOOP) &&
                                         (unlinkat(level.fd, sub.c_str(), 0) == 0 || errno == ENOENT));
                continue;
            }
            if (fstat(child, &st) != 0) {
                close(child);
                ok = false;
                continue;
            }
            if (levels.size() > 1) {
                close(level.fd);
                level.fd = -1;
            }
            levels.push_back(TreeLevel { child, st, sub, {} });
            ok = removeFilesOf(child, &levels.back().folders);
            continue;
        }
        if (levels.size() == 1) {
            return true;
        }
        // emptied: go back up to its folder, the one left, and remove it there
        TreeLevel done = std::move(levels.back());
        levels.pop_back();
        TreeLevel& up = levels.back();
        if (up.fd < 0) {
            up.fd = openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        close(done.fd);
        ok = up.fd >= 0 && isFolder(up.fd, up.id) &&
             (unlinkat(up.fd, done.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
    }
    for (size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].fd >= 0) {
            close(levels[i].fd);
        }
    }
    return false;
}

NS_CC_END
