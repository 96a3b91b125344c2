#ifndef STAGE2D_PLATFORM_CCATOMICWRITE_H
#define STAGE2D_PLATFORM_CCATOMICWRITE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The one way the program replaces a file. A crash at any point leaves
// either the old file or the complete new one: the contents go to a new file
// beside the target, which is flushed, synced and renamed over it, and the
// folder is synced after the rename. False when any step fails; the target
// is then unchanged.
//
// Every temporary file or folder the engine makes for this is named
// ".stage2d~" followed by 16 hexadecimal digits and ".tmp", and its writer
// holds an exclusive lock on it for as long as it uses it. The first write
// into a folder removes the names of exactly that form whose lock can be
// taken, the leftovers of writers killed mid-write; names of any other form,
// and the temporaries of writers still running (in any process, pid
// namespace or machine sharing the folder), are left alone.

// Whether a file name (one component, no folder) has the form of the
// engine's temporaries.
bool ccIsTemporaryName(const char* name);
// Whether a part of the path has that form: a file there would be taken for
// a leftover (or go with one) by a later sweep, so none is written there.
bool ccHasTemporaryPart(const std::string& path);

// The files the engine keeps in the writable folder for itself: the saved
// values, the damaged ones kept aside beside them (the mark, then "-2",
// "-3", ... after it), the lock of the running client that saves there, the
// old saved values and the scheduled local notifications. Their writers take
// their names from here.
extern const char kCCPreferencesFileName[];
extern const char kCCDamagedMark[];
extern const char kCCSaveLockFileName[];
extern const char kCCUserDefaultFileName[];
extern const char kCCLocalNotificationsFileName[];

// Whether what the path names is the engine's own: one of those files in the
// writable folder (or anything below one of their names), or a name with a
// temporary's part anywhere. The path and the writable folder are compared
// resolved (ccResolvedPath), so no spelling of a name and no link on the way
// reaches them. Content (an archive's entries, a download, what a script
// writes, moves or removes through the engine) never writes these: each
// such write asks this first and is refused when it answers true, with
// *what (when not null) naming the file and what it is. Any thread.
bool ccIsEngineFile(const std::string& path, std::string* what = nullptr);

// Every write reaches its folder as ccOpenFolderForWriting reaches it: into
// the writable folder, walking down from it without following a link, so a
// link on the way fails the write instead of leading it elsewhere.

// The contents are written by `write` through the stdio stream of the
// temporary file; it returns false to give up. On failure *failure (when not
// null) says why, naming what stood in the way where something did.
typedef bool (*CCFileWriteFn)(FILE* fp, void* context);
bool ccWriteFileAtomically(const std::string& path, CCFileWriteFn write, void* context,
                           std::string* failure = nullptr);

// The contents are the given bytes.
bool ccWriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* failure = nullptr);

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
    // an open file is discarded first. False when it cannot be made, with
    // errno and failure() telling why.
    bool open(const std::string& path);
    // The same for `name`, a relative name below `folder` (see
    // ccIsRelativeNameInside): its folders are walked down from `folder`
    // without following a link, and they and `folder` are made when missing.
    bool openIn(const std::string& folder, const std::string& name);
    bool isOpen() const { return m_fp != nullptr; }
    // The temporary file's stream; null when not open.
    FILE* stream() const { return m_fp; }
    // The temporary file's path (spelt through the target's); empty when
    // not open.
    const std::string& temporaryPath() const { return m_tempPath; }
    // Empties the temporary file to start over; false when that fails.
    bool truncate();
    // Flushes, syncs and renames the temporary file over the target; false
    // when any step fails (the target is then unchanged, and failure() says
    // why). Closed afterwards either way.
    bool commit();
    // Closes and removes the temporary file.
    void discard();
    // Why the last open() or commit() failed; empty when it did not.
    const std::string& failure() const { return m_failure; }

private:
    friend void ccRemoveOpenTemporaries();
    void removeTemporary() const;

    bool openFolder(const std::string& folder, const std::vector<std::string>& parts, bool make,
                    const std::string& path);
    void close();

    std::string m_path;     // as given, for the failure texts
    std::string m_name;     // in the folder
    std::string m_tempName; // in the folder
    std::string m_tempPath; // spelt through the path, for the hook
    int m_folderFd;
    FILE* m_fp;
    std::string m_failure;
};

// Many files put in place together inside one folder, for an archive's
// entries: each is written whole into a private folder (a temporary of the
// kind above) made in the folder on the first add(), and commit() makes them
// durable with one sync of the file system before any of them appears under
// its name, then puts them in place in the order they were added (a folder
// added among them is made at its turn) and syncs once more for the names.
// Files of a batch dropped, destroyed uncommitted or cut short by the
// process's end never appear under their names. Not copyable.
//
// Targets are names relative to the folder, without "..", on its file
// system. Each is reached from the folder through folders opened without
// following links, the missing ones made: a link on the way stops the commit
// there rather than lead it elsewhere, and a link under a file's own name is
// replaced as itself. With `within`, the folder must lead (".." and links
// resolved) to that folder or inside it, and is opened walking down from it
// the same way.
class CC_DLL CCAtomicBatch {
public:
    explicit CCAtomicBatch(const std::string& folder, const std::string& within = std::string());
    ~CCAtomicBatch();
    CCAtomicBatch(const CCAtomicBatch&) = delete;
    CCAtomicBatch& operator=(const CCAtomicBatch&) = delete;

    // Starts the next file, which commit() puts at `name`; false when it
    // cannot be made.
    bool add(const std::string& name);
    // The next target is the folder `name`, which commit() makes (missing
    // parents included) at its turn; false when the name is refused.
    bool addFolder(const std::string& name);
    // The current file's stream; null when none is started.
    FILE* stream() const { return m_fp; }
    // Closes the current file and keeps it for the commit; false, and the
    // file dropped, when it could not be written whole.
    bool finish();
    // Drops the current file.
    void drop();
    // Files finished and folders added, not yet committed.
    size_t pending() const { return m_targets.size(); }
    // Syncs, puts every target in place in order and syncs again. False at
    // the first step that fails: the targets placed before it stay, the rest
    // are dropped, and placed() and failure() tell where and why. True when
    // nothing is pending.
    bool commit();
    // How many targets the last commit put in place.
    size_t placed() const { return m_placed; }
    // Why the last commit stopped, naming what stood in the way; empty when
    // it did not stop.
    const std::string& failure() const { return m_failure; }
    // Drops every target not yet committed.
    void discard();

private:
    struct Target {
        std::string name;
        bool folder;
    };

    bool openFolder();
    bool makePrivateFolder();
    bool placeTarget(const Target& target, const std::string& file);
    void release();

    std::string m_folder;
    std::string m_within;
    std::string m_privateName;
    int m_folderFd;
    int m_privateFd;
    FILE* m_fp;
    std::string m_current;
    std::vector<Target> m_targets;
    // the folder the last target was placed in, kept for the next
    std::string m_parentName;
    int m_parentFd;
    size_t m_placed;
    std::string m_failure;
};

// Removes the temporary file of every CCAtomicFile open (a download under
// way), for a process that ends at once, destroying nothing (os.exit): what
// they were to replace stays as it was, as when a stop ends them. Files
// opened after it fail. Any thread.
void ccRemoveOpenTemporaries();

// Called after the temporary file is complete and synced, before it replaces
// the target. Returning false stops the write right there, as a crash would:
// the temporary file stays, the target is untouched, the write reports false.
// A batch calls it for each file before that file's rename, and stops the
// same way (its private folder stays, unlocked). For tests; null removes the
// hook.
typedef bool (*CCAtomicWriteHook)(const std::string& tempPath);
void ccSetAtomicWriteHook(CCAtomicWriteHook hook);

NS_CC_END

#endif
