// Pictures: PNG (and Apple's CgBI variant), JPEG, TIFF, WebP and JPNG as the
// image class reads them, and the same bytes as a TGA file of the tile-map
// atlas.

#include <cstring>

#include "FuzzTarget.h"
#include "platform/CCImage.h"
#include "support/image_support/TGAlib.h"

using namespace stage2d;

STAGE2D_FUZZ_TARGET(image)
{
    if (size > 0x7fffffff) {
        return 0;
    }
    CCImage::EImageFormat format = CCImage::kFmtUnKnown;
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0) {
        format = CCImage::kFmtWebp;
    }
    CCImage* image = new CCImage();
    image->initWithImageData(const_cast<uint8_t*>(data), static_cast<int>(size), format, 0, 0, 8);
    image->release();

    const std::string path = fuzz::writeInput("input.tga", data, size);
    if (sImageTGA* tga = tgaLoad(path.c_str())) {
        tgaDestroy(tga);
    }
    return 0;
}
