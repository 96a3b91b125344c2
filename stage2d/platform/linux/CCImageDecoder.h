#ifndef STAGE2D_PLATFORM_LINUX_CCIMAGEDECODER_H
#define STAGE2D_PLATFORM_LINUX_CCIMAGEDECODER_H

#include <cstddef>
#include <cstdint>

#include "platform/CCPlatformMacros.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

// Output of the platform decoder: RGBA8 rows from the top, allocated with
// new[] and owned by the caller after a successful decode.
struct CCDecodedImage {
    unsigned char* pixels = nullptr;
    unsigned int width = 0;
    unsigned int height = 0;
    bool hasAlpha = false; // when true the colour channels are premultiplied
};

// Recognises PNG, JPEG and TIFF by content and decodes into RGBA8. Pictures
// with an alpha channel (or PNG transparency) come out premultiplied; the
// others are opaque. Truncated or corrupt data gives false and no pixels.
bool decodePlatformImage(const unsigned char* data, size_t length, CCDecodedImage* out);

// Multiplies the colour channels of RGBA8 pixels by their alpha, rounded.
void premultiplyRGBA(unsigned char* pixels, size_t pixelCount);

NS_CC_END

#endif
