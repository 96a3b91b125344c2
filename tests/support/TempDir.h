#ifndef STAGE2D_TESTS_SUPPORT_TEMPDIR_H
#define STAGE2D_TESTS_SUPPORT_TEMPDIR_H

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder under $TMPDIR (or /tmp), removed with its contents when the
// object goes. path() ends in "/".
class TempDir {
public:
    TempDir()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/stage2d-test-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        m_path = made ? std::string(made) + "/" : std::string();
    }
    ~TempDir()
    {
        if (!m_path.empty()) {
            nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }

    // Writes a file below the folder, making its parent folders. A plain
    // file written before is removed first, not truncated: ext4 writes a
    // truncated file back to the disk as it is closed, which made tests that
    // rewrite a document per case wait on the disk (a tenth of a
    // millisecond and more a write). Links are written through as before.
    std::string write(const std::string& relative, const std::string& content) const
    {
        std::string full = m_path + relative;
        makeParents(full);
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
            ::unlink(full.c_str());
        }
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << content;
        return full;
    }

    std::string mkdir(const std::string& relative) const
    {
        std::string full = m_path + relative;
        makeParents(full + "/");
        return full;
    }

    // What the file holds, or what could be read of it. (By its descriptor:
    // a stream's buffer throws where a read fails, as one of /proc does once
    // its process or thread has ended.)
    static std::string read(const std::string& full)
    {
        std::string text;
        const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return text;
        }
        char chunk[16384];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) != 0;) {
            if (n > 0) {
                text.append(chunk, static_cast<size_t>(n));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(fd);
        return text;
    }

    static bool exists(const std::string& full)
    {
        struct stat st;
        return stat(full.c_str(), &st) == 0;
    }

private:
    static void makeParents(const std::string& full)
    {
        for (size_t pos = full.find('/', 1); pos != std::string::npos; pos = full.find('/', pos + 1)) {
            ::mkdir(full.substr(0, pos).c_str(), 0700);
        }
    }

    static int removeEntry(const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }

    std::string m_path;
};

#endif
