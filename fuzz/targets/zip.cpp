// Compressed data: zip archives (every entry, by its exact name), gzip
// files, and zlib or gzip streams in memory.

#include <minizip/unzip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/CCFileUtils.h"
#include "support/zip_support/ZipUtils.h"

using namespace stage2d;

// Puts the same bytes through three readers: the zip archive reader, the gzip file reader and the
// in-memory inflater.
STAGE2D_FUZZ_TARGET(zip)
{
    const std::string path = fuzz::writeInput("input.zip", data, size);
    std::vector<std::string> names;
    if (unzFile zip = unzOpen(path.c_str())) {
        // Stops after eight collected names, which bounds the work for an archive with a huge
        // directory; entries whose info cannot be read are skipped and not counted.
        for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK && names.size() < 8; rc = unzGoToNextFile(zip)) {
            char name[260];
            unz_file_info info;
            if (unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) == UNZ_OK) {
                names.push_back(name);
            }
        }
        // Closed before the loop below, which goes through the archive again by path for each
        // name.
        unzClose(zip);
    }
    for (const std::string& name : names) {
        unsigned long length = 0;
        delete[] CCFileUtils::sharedFileUtils()->getFileDataFromZip(path.c_str(), name.c_str(), &length);
    }

    unsigned char* out = nullptr;
    ZipUtils::ccInflateGZipFile(path.c_str(), &out);
    free(out);
    // Cleared so that the delete[] below cannot meet the block just freed if the next call leaves
    // the pointer alone.
    out = nullptr;
    if (size <= 0xffffffffu) {
        ZipUtils::ccInflateMemory(data, static_cast<unsigned int>(size), &out);
        // Memory from this call is released with delete[], whereas the gzip file reader's buffer
        // above goes to free().
        delete[] out;
    }
    return 0;
}
