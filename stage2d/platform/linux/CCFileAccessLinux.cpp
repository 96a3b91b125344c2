#include "platform/CCFileAccess.h"

#include <sys/stat.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

NS_CC_BEGIN

bool ccIsRegularFile(const std::string& path)
{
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
    return true;
}

unsigned char* ccReadRegularFile(const std::string& path, unsigned long* size)
{
    unsigned long sizeStore = 0;
    unsigned long* got = size ? size : &sizeStore;
    *got = 0;
    if (path.empty()) {
        return nullptr;
    }
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) {
        return nullptr;
    }
    // The size comes from the open file itself, so a file swapped between a
    // check and the read cannot slip through.
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        fclose(fp);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    unsigned char* buffer = new (std::nothrow) unsigned char[length > 0 ? length : 1];
    if (buffer) {
        *got = static_cast<unsigned long>(fread(buffer, 1, length, fp));
        if (ferror(fp)) {
            delete[] buffer;
            buffer = nullptr;
            *got = 0;
        }
    }
    fclose(fp);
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

bool ccResolveInsideFolder(const std::string& path, const std::string& folder, std::string* resolved)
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
    if (target.empty() || folderReal.empty()) {
        return false;
    }
    const std::string prefix = folderReal == "/" ? folderReal : folderReal + "/";
    if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    if (resolved) {
        *resolved = target;
    }
    return true;
}

NS_CC_END
