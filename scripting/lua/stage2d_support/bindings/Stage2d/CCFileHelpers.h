#ifndef STAGE2D_LUA_CCFILEHELPERS_H
#define STAGE2D_LUA_CCFILEHELPERS_H

// File operations for scripts managing downloads: each is a method of the
// file lookup object, named without the "CCFileUtils_" prefix. Names are
// resolved through the file lookup except where noted. None of them throws:
// a missing file, a refused permission or a bad path gives the failure
// result (false, or -1 for a size).

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCFileUtils;

// Seconds since 1970 into `time` (when not null); false leaves it untouched.
bool CC_DLL CCFileUtils_getLastWriteTime(CCFileUtils* utils, const std::string& name, double* time);
// Whole seconds, truncated toward zero.
bool CC_DLL CCFileUtils_setLastWriteTime(CCFileUtils* utils, const std::string& name, double time);
// Bytes, held at the 32-bit limit; -1 on failure.
int CC_DLL CCFileUtils_getFileSize(CCFileUtils* utils, const std::string& name);
// True when something was removed.
bool CC_DLL CCFileUtils_removeFile(CCFileUtils* utils, const std::string& name);
// Replaces a file at the destination.
bool CC_DLL CCFileUtils_renameFile(CCFileUtils* utils, const std::string& from, const std::string& to);
// The folder and everything in it; the path is taken as given. "", ".",
// ".." and "/" are refused.
bool CC_DLL CCFileUtils_removeDirectory(CCFileUtils* utils, const std::string& path);
// One folder (its parent must exist); false when it existed. Path as given.
bool CC_DLL CCFileUtils_createDirectory(CCFileUtils* utils, const std::string& path);
// The folder and its missing parents; false when it existed. Path as given.
bool CC_DLL CCFileUtils_createDirectories(CCFileUtils* utils, const std::string& path);
// Extracts the archive into the folder (taken as given): folder entries are
// created, file entries written; a file whose folder does not exist yet
// fails. An archive holding an entry with an absolute name, a ".."
// component, a backslash or a name too long to read whole is refused before
// anything is written.
bool CC_DLL CCFileUtils_unzipFile(CCFileUtils* utils, const std::string& archive, const std::string& folder);

NS_CC_END

#endif
