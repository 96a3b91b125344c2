// The archive extractor of the scripts' file helpers: every entry of the
// input written below a folder of its own, emptied again after each input.
// Anything that appears beside that folder escaped it.

#include <dirent.h>

#include <cstdlib>
#include <string>

#include "CCFileHelpers.h"
#include "FuzzTarget.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"

using namespace stage2d;

namespace {

// The names in the scratch folder other than the input and the target.
bool onlyInputAndTarget()
{
    DIR* dir = opendir(fuzz::scratchFolder().c_str());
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

} // namespace

STAGE2D_FUZZ_TARGET(unzip)
{
    const std::string path = fuzz::writeInput("input.zip", data, size);
    const std::string out = fuzz::scratchFolder() + "out";
    if (!ccMakeDirectories(out)) {
        abort();
    }
    CCFileUtils_unzipFile(CCFileUtils::sharedFileUtils(), path, out);
    if (!onlyInputAndTarget()) {
        abort();
    }
    fuzz::emptyFolder(out);
    return 0;
}
