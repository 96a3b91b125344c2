#ifndef STAGE2D_TESTS_SUPPORT_LINUX_STDERRTOFILE_H
#define STAGE2D_TESTS_SUPPORT_LINUX_STDERRTOFILE_H

#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

// This process's standard error sent to a file while it lives: what reached
// the real one.
class StderrToFile {
public:
    StderrToFile()
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = m_dir.write("stderr.txt", "");
        FILE* f = fopen(m_file.c_str(), "w");
        dup2(fileno(f), STDERR_FILENO);
        fclose(f);
    }
    ~StderrToFile() { finish(); }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

    // Restores standard error; what was written to it meanwhile.
    std::string finish()
    {
        if (m_saved >= 0) {
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        return TempDir::read(m_file);
    }

private:
    TempDir m_dir;
    std::string m_file;
    int m_saved = -1;
};

#endif
