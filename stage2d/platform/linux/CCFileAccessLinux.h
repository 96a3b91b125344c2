#ifndef STAGE2D_PLATFORM_LINUX_CCFILEACCESSLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCFILEACCESSLINUX_H

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Whether two stats are of one file (or folder).
bool ccSameFile(const struct stat& a, const struct stat& b);

// Calls `each` for every entry of the folder open as `folderFd` but "." and
// "..", until it returns false; `folderFd` itself is neither moved nor
// closed. False when the folder cannot be listed.
bool ccEachEntryAt(int folderFd, const std::function<bool(const dirent&)>& each);

// The names between the slashes of a relative path, in order ("a//b" gives
// "a", "" and "b"; "" gives none).
std::vector<std::string> ccPartsOf(const std::string& relative);

// Opens the folder reached from the folder open as `folderFd` through
// `parts`, one name each ("" and "." stay where they are; ".." is refused,
// EACCES), each opened without following a link; with `make` a missing one
// is made first. Answers a descriptor of its own (`folderFd` is left as it
// is), or -1 with errno ELOOP when a part is a link, ENOTDIR when it is
// something else that is no folder, or the failing step's own error.
// *passed (when not null) is the number of parts passed.
int ccOpenFolderAt(int folderFd, const std::vector<std::string>& parts, bool make, size_t* passed);

// Opens a folder to write into it, and then the folders `parts` (a
// relative name's, one name each) below it. Every write into the writable
// folder reaches its folder this way: a folder spelt inside the writable
// folder (from the path CCFileUtils gives, or that path resolved) is walked
// down from it as ccOpenFolderAt walks, so no part below it is followed if
// a link and ".." is refused; any other folder is opened by its path, and
// `parts` walked down from it the same way. With `make` the missing folders
// are made. -1 otherwise, with errno (ELOOP for a link on the way) and
// *failure (when not null) naming the part that stood in the way.
int ccOpenFolderForWriting(const std::string& folder, const std::vector<std::string>& parts, bool make,
                           std::string* failure);

// Opens the folder `path` leads to when ccIsFolderWithin(path, within): walked
// down from `within` as ccOpenFolderAt walks, so a folder on the way swapped
// for a link since the path was resolved makes it fail. -1 otherwise (errno
// EACCES when the path leads elsewhere).
int ccOpenFolderWithin(const std::string& path, const std::string& within);

// Removes `name` inside the folder open as `folderFd`, with everything below
// it when it is a folder. Only open folder descriptors are walked, opened
// without following links (a link is removed as itself), and at most two are
// open at a time: going back up, ".." is checked to be the folder that was
// left, so a tree moved or swapped meanwhile stops the removal instead of
// leading it elsewhere. True when nothing is left under the name (nothing
// there counts); false at the first entry that cannot be removed.
bool ccRemoveTreeAt(int folderFd, const std::string& name);

NS_CC_END

#endif
