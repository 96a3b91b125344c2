#ifndef STAGE2D_PLATFORM_LINUX_CCPNGWRITER_H
#define STAGE2D_PLATFORM_LINUX_CCPNGWRITER_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes 8-bit pixels with 3 (RGB) or 4 (RGBA, straight alpha) bytes a
// pixel as a PNG file, replacing the file only once the whole image is on
// disk. With flipRows the first row in memory becomes the last row of the
// image (GL read-back order). Returns the real result.
bool writePng(const char* path, const unsigned char* pixels, int width, int height,
              int bytesPerPixel, bool flipRows);

inline bool writePngRGBA(const char* path, const unsigned char* pixels, int width, int height,
                         bool flipRows)
{
    return writePng(path, pixels, width, height, 4, flipRows);
}

NS_CC_END

#endif
