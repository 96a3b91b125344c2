#ifndef STAGE2D_PLATFORM_CCFILEACCESS_H
#define STAGE2D_PLATFORM_CCFILEACCESS_H

#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_set>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The one place that asks the file system about paths and reads files
// whole; everything else (file lookup, loaders, audio, preferences) goes
// through these. Only regular files hold data: a folder or a device of the
// same name is not a file here.

bool ccIsRegularFile(const std::string& path);
bool ccIsDirectory(const std::string& path);

// The size of a regular file; false when the path is not one.
bool ccRegularFileSize(const std::string& path, unsigned long long* size);

// What tells one version of a regular file from another: the file system's
// identity of the file, its size, its modification time and its change
// time. The same unchanged file gives equal values; a file rewritten or
// replaced since gives others, even one given its old size and modification
// time back (nothing sets the change time back).
struct CCFileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;
    long long changedSeconds = 0;
    long long changedNanoseconds = 0;

    bool operator==(const CCFileIdentity& other) const
    {
        return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds, changedSeconds, changedNanoseconds) ==
               std::tie(other.device, other.inode, other.size, other.modifiedSeconds, other.modifiedNanoseconds,
                        other.changedSeconds, other.changedNanoseconds);
    }
    bool operator<(const CCFileIdentity& other) const
    {
        return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds, changedSeconds, changedNanoseconds) <
               std::tie(other.device, other.inode, other.size, other.modifiedSeconds, other.modifiedNanoseconds,
                        other.changedSeconds, other.changedNanoseconds);
    }
};

// False when the path is not a regular file.
bool ccRegularFileIdentity(const std::string& path, CCFileIdentity* identity);

// What a cache keeps of the file it made something from, so that the next
// making under the same name tells whether the name still leads to that
// file as it was: what the engine wrote, moved or removed since (a
// download, an unzip, a rename, a removal) is made again, while whoever
// holds what was made from the old file keeps it. Asking costs a string
// comparison until the engine notes a change of some path
// (ccNoteChangedPath); after one, a look at the file, once per change
// noted. Files changed behind the engine's back are not looked at (the
// caches' own purges are for those).
class CC_DLL CCFileVersion {
public:
    // Of nothing read from a file: current whatever the path.
    CCFileVersion() = default;
    // The file at the full path as it is now (or its absence). Taken before
    // the file is read, so that a change while it is read counts as one.
    explicit CCFileVersion(const std::string& path);

    // Whether `path`, the full path the name now leads to, is the path this
    // was taken of, with the file there unchanged since. A file gone, or
    // one come where there was none, is a change.
    bool isCurrent(const std::string& path);
    bool taken() const { return m_bTaken; }
    const std::string& path() const { return m_strPath; }

private:
    std::string m_strPath;
    bool m_bTaken = false;
    bool m_bFile = false;
    CCFileIdentity m_identity;
    // the count of noted changes at which the file was last seen unchanged
    uint64_t m_uConfirmed = 0;
};

// A regular file read whole into a new[] buffer the caller frees with
// delete[] (an empty file gives an empty buffer, not null). Null and *size 0
// when the path is not a regular file or cannot be read, errno saying why:
// ENOENT nothing there, EISDIR or EINVAL not a regular file, else why the
// system did not open or read it (out of descriptors or memory, an I/O
// error, no permission), which is also told to the memory of failed content
// (support/CCFailedContent.h), which blames the system for a shortage and
// the file for what lasts (no permission, its medium's I/O error). Inside a making
// (support/CCCostBudget.h) the read and its bytes are charged to it, and
// null is the result when it refuses them (ECANCELED); a path that is not
// there is noted for the making and taken as not there (ENOENT) while it
// lasts, while one the system did not let be read for a shortage is tried
// again.
unsigned char* ccReadRegularFile(const std::string& path, unsigned long* size);

// What this thread asked of the file system: files opened to be read whole
// (ccReadRegularFile, found or not), the bytes read, and the paths checked
// for a regular file (ccIsRegularFile). For the tests that hold a making
// to what it was charged.
struct CCFileWorkCounts {
    uint64_t reads = 0;
    uint64_t bytes = 0;
    uint64_t checks = 0;
};
CCFileWorkCounts ccFileWorkCounts();

// The engine's writers call this for every path they put a file at, move
// something from or to, or remove (CCAtomicFile, CCAtomicBatch and the
// removals, renames and moves below), so that names the file lookup found
// elsewhere, or found nowhere, before are looked for again at their next
// look-up. Any thread.
void ccNoteChangedPath(const std::string& path);
// How many changes have been noted in the process so far.
uint64_t ccChangedPathCount();
// Moves the last components of the paths noted since the last call into
// `names` ("" for a path whose last component names no entry, "." or
// ".."), and sets *count to the count they go up to. For the file lookup,
// its one reader.
void ccTakeChangedNames(std::unordered_set<std::string>* names, uint64_t* count);

// Creates the folder and its missing parents with the given mode; true when
// the folder exists afterwards.
bool ccMakeDirectories(const std::string& path, unsigned int mode = 0700);

// Why a write failed, naming what stood in the way: "\"a/b\" is a link",
// "... is not a folder", "... is a folder", else the system's text.
std::string ccWriteFailure(const std::string& name, int error);

// Makes the folder `path` (with `parents`, its missing parents too),
// reached as every write reaches its folder (see ccOpenFolderForWriting):
// inside the writable folder nothing on the way is followed if a link.
// False when it was not made, with errno (EEXIST when it was there already)
// and *failure (when not null) saying why: the system's text, or what stood
// in the way on the path, named.
bool ccMakeFolderForWriting(const std::string& path, bool parents, std::string* failure);

// Sets the modification and access times of what the path names to the
// seconds since 1970, its folder reached as every write reaches its folder
// (see ccMakeFolderForWriting); a link as the last component has its own
// times set, never those of what it points to. False with errno and
// *failure (when not null) as ccMakeFolderForWriting gives them.
bool ccSetModifiedTime(const std::string& path, long long seconds, std::string* failure);

// Whether a name from outside (an archive entry, a download's local name),
// joined to a folder, stays inside that folder: not empty, not absolute, no
// ".." component, no backslash (another system's separator) and no NUL.
// Folder names ("a/", "a/.") pass; callers that need a file name check that
// themselves.
bool ccIsRelativeNameInside(const std::string& name);

// The path as the system would reach it: made absolute, with the links and
// ".." of the folders on its way that exist resolved and the rest as spelt
// ("." and empty names dropped, a ".." taking the name before it away). The
// last component is not followed, as writes, removals and renames take a
// link there as itself. "" for an empty path or one holding NUL.
std::string ccResolvedPath(const std::string& path);

// Whether the path names something strictly inside the folder once ".." and
// the symbolic links of the folders on its way are resolved. The last
// component itself is not followed, so a link inside the folder counts as
// inside wherever it points (removing it removes the link). On success
// *resolved (when not null) is the resolved path, which is what an operation
// should then use. False when the path's folder or the folder itself does
// not exist.
bool ccResolveInsideFolder(const std::string& path, const std::string& folder, std::string* resolved);

// What ccRemoveInsideFolder did.
enum CCRemoveResult {
    kCCRemoved,       // something was removed
    kCCRemoveMissing, // nothing was there
    kCCRemoveRefused, // the path does not lead strictly inside the folder
    kCCRemoveFailed,  // not (wholly) removed: a folder not empty, no permission, or a folder on the way swapped
};
// On kCCRemoveFailed errno says why.

// Removes what the path names strictly inside the folder, judged as
// ccResolveInsideFolder judges it (a link as the last component is removed
// itself). The removal then walks down from the folder through open folders
// that follow no link and removes relative to them, so a folder on the way
// swapped for a link after the check makes it fail instead of reaching
// outside. With `tree` a folder goes with everything in it, walked the same
// way; without, only a file, a link or an empty folder is removed.
CCRemoveResult ccRemoveInsideFolder(const std::string& path, const std::string& folder, bool tree);

// What ccRenameInsideFolder did.
enum CCRenameResult {
    kCCRenamed,
    kCCRenameSourceRefused,      // the source does not lead strictly inside the folder
    kCCRenameDestinationRefused, // nor the destination
    kCCRenameFailed,             // nothing there, no permission, a folder in the way, or one on the way swapped
};
// On kCCRenameFailed errno says why.

// Renames (moves) what `from` names to `to`, replacing what the file system
// lets a rename replace there. Both are judged as ccResolveInsideFolder
// judges them, so a link as the last component is moved, or replaced, as
// itself. The rename is made relative to the two folders holding them, opened
// walking down from the folder as a removal walks: a folder on the way
// swapped for a link after the check makes it fail instead of reaching
// outside.
CCRenameResult ccRenameInsideFolder(const std::string& from, const std::string& to, const std::string& folder);

// Moves what the path names aside, beside itself, to the first of the names
// path + mark, path + mark + "-2", "-3", ... that nothing has: what is there
// already is never replaced. Its folder is reached as every write reaches
// its folder (see ccMakeFolderForWriting), and a link is moved as itself.
// True with *kept (when not null) the path it now has; false, nothing
// moved, with errno and *failure (when not null) saying why.
bool ccMoveAside(const std::string& path, const std::string& mark, std::string* kept, std::string* failure);

// Whether the path leads, once ".." and links are resolved, to the folder
// itself or to an existing folder inside it: where things may be put inside
// the folder.
bool ccIsFolderWithin(const std::string& path, const std::string& folder);

NS_CC_END

#endif
