#ifndef STAGE2D_PLATFORM_CCATOMICWRITE_H
#define STAGE2D_PLATFORM_CCATOMICWRITE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The one way the program replaces a file. A crash at any point leaves
// either the old file or the complete new one: the contents go to a new file
// beside the target, which is flushed, synced and renamed over it, and the
// folder is synced after the rename. False when any step fails; the target
// is then unchanged.

// The contents are written by `write` through the stdio stream of the
// temporary file; it returns false to give up.
typedef bool (*CCFileWriteFn)(FILE* fp, void* context);
bool ccWriteFileAtomically(const std::string& path, CCFileWriteFn write, void* context);

// The contents are the given bytes.
bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size);

// The same replacement for contents that arrive over time (a download): the
// temporary file is made by open(), filled through stream() and put in place
// by commit(). discard(), or destroying an uncommitted file, removes it, so
// an abandoned write leaves nothing behind. Not copyable.
class CC_DLL CCAtomicFile {
public:
    CCAtomicFile();
    ~CCAtomicFile();
    CCAtomicFile(const CCAtomicFile&) = delete;
    CCAtomicFile& operator=(const CCAtomicFile&) = delete;

    // Makes a fresh temporary file beside path (whose folder must exist);
    // an open file is discarded first. False when it cannot be made.
    bool open(const std::string& path);
    bool isOpen() const { return m_fp != nullptr; }
    // The temporary file's stream; null when not open.
    FILE* stream() const { return m_fp; }
    // Empties the temporary file to start over; false when that fails.
    bool truncate();
    // Flushes, syncs and renames the temporary file over the target; false
    // when any step fails (the target is then unchanged). Closed afterwards
    // either way.
    bool commit();
    // Closes and removes the temporary file.
    void discard();

private:
    std::string m_path;
    std::string m_tempPath;
    FILE* m_fp;
};

// Called after the temporary file is complete and synced, before it replaces
// the target. Returning false stops the write right there, as a crash would:
// the temporary file stays, the target is untouched, the write reports false.
// For tests; null removes the hook.
typedef bool (*CCAtomicWriteHook)(const std::string& tempPath);
void ccSetAtomicWriteHook(CCAtomicWriteHook hook);

NS_CC_END

#endif
