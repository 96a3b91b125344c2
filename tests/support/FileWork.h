#ifndef STAGE2D_TESTS_SUPPORT_FILEWORK_H
#define STAGE2D_TESTS_SUPPORT_FILEWORK_H

// What this thread asked of the file system and decoded over a stretch of a
// test, and the least it was charged for it: what the cost tests hold a
// making's reads to.

#include <cstdint>

#include "platform/CCFileAccess.h"
#include "platform/CCImage.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace test {

struct FileWork {
    CCFileWorkCounts files;
    uint64_t decodedPixels = 0;
};

inline FileWork fileWorkNow()
{
    return FileWork{ccFileWorkCounts(), CCImage::decodedPixelCount()};
}

// The work done since `before` was taken (fileWorkNow()).
inline FileWork fileWorkSince(const FileWork& before)
{
    const FileWork now = fileWorkNow();
    FileWork done;
    done.files.reads = now.files.reads - before.files.reads;
    done.files.bytes = now.files.bytes - before.files.bytes;
    done.files.checks = now.files.checks - before.files.checks;
    done.decodedPixels = now.decodedPixels - before.decodedPixels;
    return done;
}

// The least that work was charged, in cost units: the bytes read, a unit
// for each whole kCostFileBytesPerUnit, and the pixels decoded, 4 bytes
// each, a unit for each whole kCostPictureBytesPerUnit. (A read that finds
// no file is not charged: it is tried once a making.)
inline uint64_t fileWorkUnits(const FileWork& work)
{
    return work.files.bytes / kCostFileBytesPerUnit + work.decodedPixels * 4 / kCostPictureBytesPerUnit;
}

} // namespace test
} // namespace stage2d

#endif
