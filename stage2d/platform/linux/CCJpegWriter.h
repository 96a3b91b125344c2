#ifndef STAGE2D_PLATFORM_LINUX_CCJPEGWRITER_H
#define STAGE2D_PLATFORM_LINUX_CCJPEGWRITER_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Writes 8-bit RGB pixels (3 bytes a pixel, rows from the top) as a
// baseline JPEG of the given quality (1..100), replacing the file only once
// the whole image is on disk. Returns the real result.
bool writeJpegRGB(const char* path, const unsigned char* pixels, int width, int height,
                  int quality);

NS_CC_END

#endif
