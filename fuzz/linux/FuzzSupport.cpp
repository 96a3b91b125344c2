#include "FuzzTarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/CCFileUtils.h"

namespace stage2d {
namespace fuzz {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

std::string s_folder;

void removeFolder()
{
    if (!s_folder.empty()) {
        nftw(s_folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

} // namespace

const std::string& scratchFolder()
{
    if (s_folder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/stage2d-fuzz-XXXXXX";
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
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            perror(path.c_str());
            abort();
        }
        done += static_cast<size_t>(n);
    }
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
