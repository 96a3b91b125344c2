#ifndef STAGE2D_PLATFORM_LINUX_CCIMAGEDECODER_H
#define STAGE2D_PLATFORM_LINUX_CCIMAGEDECODER_H

#include <cstddef>
#include <cstdint>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Limits every decoder and the text renderer apply before allocating: a
// side must fit the image's 16-bit fields, and the pixel count stays within
// 64 Mpx (256 MB of RGBA), so a header that claims a huge picture cannot
// make us allocate memory its data could never fill.
constexpr uint32_t kImageMaxSide = 65535;
constexpr uint64_t kImageMaxPixels = 8192ull * 8192ull;

inline bool imageSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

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
