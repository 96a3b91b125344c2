#ifndef STAGE2D_PLATFORM_LINUX_CCPNGWRITER_H
#define STAGE2D_PLATFORM_LINUX_CCPNGWRITER_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes RGBA8 pixels as a PNG file, replacing the file only once the whole
// image is on disk. With flipRows the first row in memory becomes the last
// row of the image (GL read-back order). Returns the real result.
bool writePngRGBA(const char* path, const unsigned char* pixels, int width, int height, bool flipRows);

NS_CC_END

#endif
