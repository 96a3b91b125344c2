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
// Removal and renaming are refused (false, and a log line) unless the names
// lead, after ".." and links, strictly inside the writable folder; a link
// there is removed, moved or replaced itself, never what it points to.
// Removing, renaming and making a folder are refused the same way when a
// name is one of the engine's own files (ccIsEngineFile: the saved values,
// the damaged ones kept aside, the engine's temporary files, ...), the line
// naming that file.
// Removing, renaming, making folders and extracting that fail otherwise
// also log one line, naming the name(s) and the system's reason.

// True when something was removed.
bool CC_DLL CCFileUtils_removeFile(CCFileUtils* utils, const std::string& name);
// Replaces a file at the destination.
bool CC_DLL CCFileUtils_renameFile(CCFileUtils* utils, const std::string& from, const std::string& to);
// The folder and everything in it; the path is taken as given (relative to
// the working folder).
bool CC_DLL CCFileUtils_removeDirectory(CCFileUtils* utils, const std::string& path);
// One folder (its parent must exist); false when it existed. Path as given;
// inside the writable folder it is reached as writes are, so a link on the
// way fails it.
bool CC_DLL CCFileUtils_createDirectory(CCFileUtils* utils, const std::string& path);
// The folder and its missing parents; false when it existed. The same way.
bool CC_DLL CCFileUtils_createDirectories(CCFileUtils* utils, const std::string& path);
// Extracts the archive into the folder (taken as given, and existing). Before
// anything is written the whole archive is refused (false, and a log line)
// when the folder, after ".." and links, is neither the writable folder nor
// inside it, an entry's name would leave the folder (absolute, "..", a
// backslash, too long to read whole), an entry is encrypted or declares
// sizes past the inflate limits, the entries together pass the archive's
// extraction limit, or two entries inflate the same bytes of the archive.
// Otherwise what stands under the entries' names afterwards is what
// extracting them one by one in archive order, stopping at the first that
// fails, would leave: each file is read whole and checked under a temporary
// name, and the entries before the failing one are put in place, with the
// folders they need made inside the folder; the failing one and those after
// it are not (false, and a log line naming the entry and why). An entry
// fails when it cannot be read whole or fails its check, or cannot be put in
// place: a file where its folder would be, a folder under its name, or a
// link on its way (nothing is written through a link). An entry that would
// be one of the engine's own files in the writable folder (ccIsEngineFile,
// the folder and the name resolved), or a folder over one, is left out with
// a line naming it: nothing is written for it, the others are extracted as
// if it were not there, and the result is false.
bool CC_DLL CCFileUtils_unzipFile(CCFileUtils* utils, const std::string& archive, const std::string& folder);

NS_CC_END

#endif
