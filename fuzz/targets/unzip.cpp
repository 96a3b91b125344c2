// The archive extractor of the scripts' file helpers: every entry of the
// input written below a folder of its own, emptied again after each input.
// The input and that folder sit alone in a folder of this target; anything
// that appears beside them escaped, and a temporary of the engine's left in
// that folder is an extraction that did not clean up after itself.

#include <dirent.h>

#include <cstdlib>
#include <string>

#include "CCFileHelpers.h"
#include "FuzzTarget.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"

using namespace stage2d;

namespace {

// Whether the target's folder holds only the input and the output folder.
bool onlyInputAndTarget(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    bool clean = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        clean = clean && (name == "." || name == ".." || name == "input.zip" || name == "out");
    }
    closedir(dir);
    return clean;
}

// Whether the folder holds none of the engine's temporaries.
bool noTemporaryIn(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    bool clean = true;
    while (dirent* entry = readdir(dir)) {
        clean = clean && !ccIsTemporaryName(entry->d_name);
    }
    closedir(dir);
    return clean;
}

} // namespace

STAGE2D_FUZZ_TARGET(unzip)
{
    const std::string folder = fuzz::scratchFolder() + "unzip";
    const std::string out = folder + "/out";
    if (!ccMakeDirectories(out)) {
        abort();
    }
    const std::string path = fuzz::writeInput("unzip/input.zip", data, size);
    // archives are unpacked only inside the writable folder
    CCFileUtilsLinux::setWritablePathOverride(folder);
    CCFileUtils_unzipFile(CCFileUtils::sharedFileUtils(), path, out);
    CCFileUtilsLinux::setWritablePathOverride("");
    if (!onlyInputAndTarget(folder) || !noTemporaryIn(out)) {
        abort();
    }
    fuzz::emptyFolder(out);
    return 0;
}
