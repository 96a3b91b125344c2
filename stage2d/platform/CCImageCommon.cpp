/*
 * Fills a CCImage with RGBA pixels from an encoded picture, raw bytes or drawn text, and writes
 * such a bitmap out as PNG or JPEG. File loads run through initWithImageFileThreadSafe to
 * initWithImageData, which picks a decoder by format; the JPNG path reuses the platform decoder
 * for colour and then fills in alpha. The new pixels are built in a separate buffer and take the
 * place of m_pData once they are ready, so m_pData has a single owner and is freed with delete[].
 * Sizes are checked before the buffers allocated here.
 */
#include "platform/CCImage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <zlib.h>

#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCImageDecoder.h"
#include "platform/linux/CCJpegWriter.h"
#include "platform/linux/CCPngWriter.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

namespace {

// Matches the file's bytes 4A 50 4E 47 read lowest byte first, which is how readLE32 reads them.
const uint32_t kJpngFlag = 0x474E504A; // "JPNG"
const uint32_t kJpngVersion1 = 0x01000001;
const size_t kJpngHeaderSize = 16;

// Built byte by byte, so it works at any alignment and on any host byte order. The caller has to
// make sure four bytes are there.
uint32_t readLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}


} // namespace

static bool s_bPngPremultiplyAlpha = false;

// A null m_pData marks an image without a picture; saveToFile refuses it, and the delete[] before
// a first load does nothing.
CCImage::CCImage()
    : m_nWidth(0), m_nHeight(0), m_nBitsPerComponent(0), m_pData(nullptr), m_bHasAlpha(false),
      m_bPreMulti(false)
{
}

CCImage::~CCImage()
{
    delete[] m_pData;
}

void CCImage::PNGImagePremultiplyAlpha(bool bPremultiply)
{
    s_bPngPremultiplyAlpha = bPremultiply;
}

bool CCImage::isPNGImagePremultiplyAlpha()
{
    return s_bPngPremultiplyAlpha;
}

void CCImage::purgeFontCache()
{
    CCTextFont::purgeCache();
}

namespace {

// One counter per thread, so decoding on another thread does not disturb the difference a caller
// takes between two readings.
thread_local uint64_t s_decodedPixels = 0;

} // namespace

uint64_t CCImage::decodedPixelCount()
{
    return s_decodedPixels;
}

// Resolves the name, then hands on. A name that is not found comes back unchanged, and the load
// then fails when the file is read.
bool CCImage::initWithImageFile(const char* strPath, EImageFormat eImgFmt)
{
    if (!strPath) {
        return false;
    }
    std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(strPath);
    return initWithImageFileThreadSafe(fullPath.c_str(), eImgFmt);
}

// Expects a path already resolved: for an absolute one, the look-up inside getFileData returns at
// once without touching the name cache.
bool CCImage::initWithImageFileThreadSafe(const char* fullpath, EImageFormat imageType)
{
    if (!fullpath) {
        return false;
    }
    // A picture whose file does not decode is not read again for the run
    // until the file changes, however often it is named.
    CCFailedContent file("picture", fullpath, imageType);
    if (file.failedBefore()) {
        return false;
    }
    unsigned long size = 0;
    unsigned char* buffer = CCFileUtils::sharedFileUtils()->getFileData(fullpath, "rb", &size);
    bool ok = false;
    // initWithImageData takes an int length, so a larger file is refused here before the cast
    // could make it negative.
    if (buffer && size > 0 && size <= static_cast<unsigned long>(INT32_MAX)) {
        // No dimensions are known for a file, so 0 x 0 is passed and kFmtRawData is refused by
        // _initWithRawData.
        ok = initWithImageData(buffer, static_cast<int>(size), imageType, 0, 0, 8);
    }
    // (a file the system did not let be read is tried again, said as such)
    if (!ok && (buffer || file.systemFailedSince())) {
        file.failed(size > 0 || !buffer ? "does not decode" : "is empty");
    }
    // The decoders keep their own pixels and not this buffer, so it is freed on success and
    // failure alike.
    delete[] buffer;
    return ok;
}

// Only kFmtUnKnown looks at the bytes for a JPNG header. The default branch takes JPEG, PNG and
// TIFF to the platform decoder whatever the bytes are, so JPNG data passed as kFmtPng is not
// treated as JPNG.
bool CCImage::initWithImageData(void* pData, int nDataLen, EImageFormat eFmt, int nWidth,
                                int nHeight, int nBitsPerComponent)
{
    if (!pData || nDataLen <= 0) {
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(pData);
    switch (eFmt) {
    case kFmtWebp:
        return _initWithWebpData(pData, nDataLen);
    case kFmtRawData:
        return _initWithRawData(pData, nDataLen, nWidth, nHeight, nBitsPerComponent);
    case kFmtUnKnown:
        if (nDataLen >= 5 && readLE32(bytes) == kJpngFlag) {
            return _initWithJpngData(pData, nDataLen);
        }
        return _initWithPlatformData(pData, nDataLen);
    case kFmtJpng:
        return _initWithJpngData(pData, nDataLen);
    default:
        return _initWithPlatformData(pData, nDataLen);
    }
}

bool CCImage::_initWithPlatformData(const void* pData, int nDataLen)
{
    CCDecodedImage decoded;
    if (!decodePlatformImage(static_cast<const unsigned char*>(pData), static_cast<size_t>(nDataLen),
                             &decoded)) {
        return false;
    }
    s_decodedPixels += static_cast<uint64_t>(decoded.width) * decoded.height;
    delete[] m_pData;
    // Ownership of the decoder's buffer passes to the image, whose destructor frees it.
    m_pData = decoded.pixels;
    m_nWidth = static_cast<unsigned short>(decoded.width);
    m_nHeight = static_cast<unsigned short>(decoded.height);
    m_nBitsPerComponent = 8;
    // The buffer has an alpha byte per pixel even for an opaque picture, so this is always true
    // here. Whether the source used alpha shows in m_bPreMulti instead.
    m_bHasAlpha = true;
    m_bPreMulti = decoded.hasAlpha;
    return true;
}

// The container is a 16-byte header, the JPEG colour plane and then a zlib stream of alpha, one
// byte a pixel. The colour plane is decoded into the image first and the alpha bytes are
// overwritten after it.
bool CCImage::_initWithJpngData(const void* pData, int nDataLen)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(pData);
    const uint64_t length = static_cast<uint64_t>(nDataLen);
    if (length < kJpngHeaderSize || readLE32(bytes) != kJpngFlag ||
        readLE32(bytes + 4) != kJpngVersion1) {
        return false;
    }
    // Widened to 64 bits so that adding the header size cannot wrap. For 1000 bytes in all, a
    // jpegLength up to 984 is accepted; the same test keeps the later subtraction from going below
    // zero and the cast to int in range.
    const uint64_t jpegLength = readLE32(bytes + 8);
    const uint64_t alphaLength = readLE32(bytes + 12);
    if (kJpngHeaderSize + jpegLength > length || jpegLength == 0) {
        return false;
    }
    if (!_initWithPlatformData(bytes + kJpngHeaderSize, static_cast<int>(jpegLength))) {
        return false;
    }
    assert(m_bHasAlpha);
    // Set after the platform decoder, which writes this flag too. The alpha is stored beside the
    // colours without multiplying them, so the pixels are straight.
    m_bPreMulti = false;
    if (alphaLength == 0) {
        return true;
    }
    const uint64_t pixels = static_cast<uint64_t>(m_nWidth) * m_nHeight;
    // The alpha plane has to cover the picture exactly: 64 x 32 pixels need 2048 bytes. A smaller
    // plane would leave the copy loop reading past its end.
    if (alphaLength != pixels) {
        return false;
    }
    const uint64_t compressedLength = length - kJpngHeaderSize - jpegLength;
    if (!CCCostBudget::chargePicture("a decoded picture's alpha", m_nWidth, m_nHeight, 1)) {
        return false;
    }
    unsigned char* alpha = new (std::nothrow) unsigned char[pixels];
    if (!alpha) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    // Goes in as the buffer's capacity and comes back as the bytes written. A stream that is too
    // long makes uncompress fail; one that is too short succeeds, and is caught by comparing the
    // size.
    uLongf alphaSize = static_cast<uLongf>(pixels);
    int rc = uncompress(alpha, &alphaSize, bytes + kJpngHeaderSize + jpegLength,
                        static_cast<uLong>(compressedLength));
    if (rc != Z_OK || alphaSize != pixels) {
        delete[] alpha;
        return false;
    }
    for (uint64_t i = 0; i < pixels; ++i) {
        // Index 3 is the alpha byte of pixel i; its three colour bytes stay as decoded.
        m_pData[i * 4 + 3] = alpha[i];
    }
    delete[] alpha;
    return true;
}

// Reads the size from the header first, so the limits and the cost are settled before any pixel
// memory is allocated.
bool CCImage::_initWithWebpData(const void* pData, int nDataLen)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(pData);
    if (WebPGetFeatures(bytes, static_cast<size_t>(nDataLen), &config.input) != VP8_STATUS_OK) {
        return false;
    }
    const int width = config.input.width;
    const int height = config.input.height;
    if (width <= 0 || height <= 0 || !imageSizeAllowed(width, height) ||
        !CCCostBudget::chargePicture("a decoded picture", width, height, 4)) {
        return false;
    }
    // Four bytes a pixel with no row padding, the layout CCImage promises its users.
    const size_t stride = static_cast<size_t>(width) * 4;
    const size_t size = stride * height;
    unsigned char* pixels = new (std::nothrow) unsigned char[size];
    if (!pixels) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    config.output.colorspace = MODE_RGBA;
    // libwebp writes straight into our buffer. It does not own it, so WebPFreeDecBuffer leaves it
    // alone, and it is either deleted below or handed to m_pData.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
    // Counted before decoding, so a bitstream that fails part way is counted as well.
    s_decodedPixels += static_cast<uint64_t>(width) * height;
    // libwebp answers a refused allocation of its own with whatever status
    // the step that met it has (a bitstream error, say): malloc's ENOMEM,
    // errno cleared before, tells it apart from the file's fault.
    errno = 0;
    const VP8StatusCode status = WebPDecode(bytes, static_cast<size_t>(nDataLen), &config);
    const bool ok = status == VP8_STATUS_OK;
    if (status == VP8_STATUS_OUT_OF_MEMORY || (!ok && errno == ENOMEM)) {
        CCFailedContent::systemFailed(ENOMEM);
    }
    WebPFreeDecBuffer(&config.output);
    if (!ok) {
        delete[] pixels;
        return false;
    }
    delete[] m_pData;
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(width);
    m_nHeight = static_cast<unsigned short>(height);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    return true;
}

// Copies width x height x 4 bytes, so a 2 x 2 picture needs 16. A shorter buffer is refused and
// bytes beyond that are ignored. nBitsPerComponent is stored but plays no part in the size.
bool CCImage::_initWithRawData(const void* pData, int nDataLen, int nWidth, int nHeight,
                               int nBitsPerComponent)
{
    if (nWidth <= 0 || nHeight <= 0 || !imageSizeAllowed(nWidth, nHeight)) {
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(nWidth) * nHeight * 4;
    if (static_cast<uint64_t>(nDataLen) < size) {
        return false;
    }
    unsigned char* pixels = new (std::nothrow) unsigned char[size];
    if (!pixels) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    memcpy(pixels, pData, size);
    delete[] m_pData;
    m_pData = pixels;
    m_nBitsPerComponent = nBitsPerComponent;
    m_nWidth = static_cast<unsigned short>(nWidth);
    m_nHeight = static_cast<unsigned short>(nHeight);
    m_bHasAlpha = true;
    return true;
}

// Plain text is the same drawing with white fill and with shadow and stroke off.
bool CCImage::initWithString(const char* pText, int nWidth, int nHeight, ETextAlign eAlignMask,
                             const char* pFontName, int nSize)
{
    return initWithStringShadowStroke(pText, nWidth, nHeight, eAlignMask, pFontName, nSize, 1, 1, 1,
                                      false, 0, 0, 0, 0, false, 1, 1, 1, 1);
}

// Shapes and measures the text, sizes a canvas around it, charges the cost, then draws. The
// image's previous picture is replaced only after the drawing succeeds.
bool CCImage::initWithStringShadowStroke(const char* pText, int nWidth, int nHeight,
                                         ETextAlign eAlignMask, const char* pFontName, int nSize,
                                         float textTintR, float textTintG, float textTintB,
                                         bool shadow, float shadowOffsetX, float shadowOffsetY,
                                         float shadowOpacity, float shadowBlur, bool stroke,
                                         float strokeR, float strokeG, float strokeB,
                                         float strokeSize, int maxSide)
{
    if (!pText) {
        return false;
    }
    // none for a making refused already: it draws nothing, at no cost
    std::unique_ptr<CCTextFont> font = CCTextFont::open(pFontName, nSize);
    if (!font) {
        return false;
    }
    // Shaped once, for the measure and the drawing.
    CCShapedText shaped;
    if (!font->shape(pText, &shaped)) {
        return false;
    }
    // The stroke, the shadow's offset and its blur reach as far from the
    // letters as they are high at most (a few pixels more for small ones):
    // the canvas grows by the stroke and the offset, and the blur is worked
    // out over it, whatever a script or a file asked for.
    const float reach = static_cast<float>(std::max(nSize, kTextEffectMinReach));
    // A NaN is not equal to itself and becomes 0, since min and max would not bound it reliably.
    const auto bounded = [](float value, float lo, float hi) {
        return value == value ? std::min(std::max(value, lo), hi) : 0.0f;
    };
    strokeSize = bounded(strokeSize, 0.0f, reach);
    shadowOffsetX = bounded(shadowOffsetX, -reach, reach);
    shadowOffsetY = bounded(shadowOffsetY, -reach, reach);
    shadowBlur = bounded(shadowBlur, 0.0f, reach);

    int textWidth = 0, textHeight = 0;
    font->measure(shaped, nWidth, nHeight, &textWidth, &textHeight);

    // The mask holds two nibbles: 0x32 gives 3, centred vertically, here and 2, right, for the
    // horizontal side below.
    const int vertical = (eAlignMask >> 4) & 0x0f;
    int startY = 0;
    // Spare height exists only when the asked height exceeds the text. For 100 asked and 40
    // measured, startY is 0 at the top, 30 centred and 60 at the bottom; any other vertical value
    // counts as bottom.
    if (nHeight > textHeight) {
        if (vertical == 1) {
            startY = 0;
        } else if (vertical == 3) {
            startY = (nHeight - textHeight) / 2;
        } else {
            startY = nHeight - textHeight;
        }
    }

    // The asked size is a minimum: text that measures larger widens the box instead of being cut
    // to it.
    int64_t boxWidth = (nWidth > 0 && nWidth > textWidth) ? nWidth : textWidth;
    int64_t boxHeight = (nHeight > 0 && nHeight > textHeight) ? nHeight : textHeight;

    // Stroke and shadow share one padding per axis, the larger of the two. Text of 100 x 20 with a
    // stroke of 2.5 and a shadow offset of (-5, 2) gets paddings 5 and 3, so a canvas of 105 x 23.
    int64_t paddingX = 0, paddingY = 0;
    if (stroke) {
        paddingX = paddingY = std::max(0, ccSaturateInt(std::ceil(strokeSize)));
    }
    if (shadow) {
        const int64_t offX = std::abs(static_cast<int64_t>(ccSaturateInt(shadowOffsetX)));
        const int64_t offY = std::abs(static_cast<int64_t>(ccSaturateInt(shadowOffsetY)));
        paddingX = paddingX > offX ? paddingX : offX;
        paddingY = paddingY > offY ? paddingY : offY;
    }
    boxWidth += paddingX;
    boxHeight += paddingY;

    // No bitmap for an empty box, nor for one larger than any texture.
    if (!imageSizeAllowed(boxWidth > 0 ? boxWidth : 0, boxHeight > 0 ? boxHeight : 0)) {
        return false;
    }
    // Computed after the size check, and in 64 bits, so the product is taken from sides already
    // accepted.
    const size_t bytes = static_cast<size_t>(boxWidth * boxHeight * 4);
    // The canvas, and the shadow's coverage worked out beside it (at most
    // as large), with the drawing itself.
    const uint64_t made = shadow ? 2 * static_cast<uint64_t>(bytes) : bytes;
    // The division rounds up, so a started unit is charged as a whole one, on top of the fixed
    // cost of a drawing.
    if (!CCCostBudget::charge(kCostOfTextDrawing + (made + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit,
                              "a text picture of %lld x %lld pixels", static_cast<long long>(boxWidth),
                              static_cast<long long>(boxHeight))) {
        return false;
    }
    // Charged as it would be drawn, but not drawn past the largest texture
    // (to be thrown away: a long line typed into a box, each frame).
    if (maxSide > 0 && (boxWidth > maxSide || boxHeight > maxSide)) {
        return false;
    }
    unsigned char* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    // new[] leaves the memory unset; zero makes the pixels around the letters transparent.
    memset(pixels, 0, bytes);

    const int horizontal = eAlignMask & 0x0f;
    CCTextHAlign align = kCCTextHAlignLeft;
    if (horizontal == 2) {
        align = kCCTextHAlignRight;
    } else if (horizontal == 3) {
        align = kCCTextHAlignCenter;
    }

    // Drawing space is flipped so that y runs down from (box height -
    // padding y) above the bottom: its origin is paddingY rows below the top.
    const int rectX = shadowOffsetX < 0 ? static_cast<int>(paddingX) : 0;
    const int rectY = shadowOffsetY > 0 ? startY : startY - static_cast<int>(paddingY);
    const int rectW = static_cast<int>(boxWidth - paddingX);
    const int rectH = static_cast<int>(boxHeight - paddingY);

    CCTextPaint paint;
    paint.fillR = textTintR;
    paint.fillG = textTintG;
    paint.fillB = textTintB;
    paint.stroke = stroke;
    paint.strokeR = strokeR;
    paint.strokeG = strokeG;
    paint.strokeB = strokeB;
    paint.strokeSize = strokeSize;
    paint.shadow = shadow;
    paint.shadowOffsetX = static_cast<float>(ccSaturateInt(shadowOffsetX));
    paint.shadowOffsetY = static_cast<float>(ccSaturateInt(shadowOffsetY));
    paint.shadowBlur = shadowBlur;
    // paddingY is added back here, so the top passed is startY plus the padding for a positive y
    // offset and startY alone otherwise.
    if (!font->draw(pixels, static_cast<int>(boxWidth), static_cast<int>(boxHeight), shaped, rectX,
                    static_cast<int>(paddingY) + rectY, rectW, rectH, align, paint)) {
        delete[] pixels;
        return false;
    }

    delete[] m_pData;
    m_pData = pixels;
    m_nWidth = static_cast<unsigned short>(boxWidth);
    m_nHeight = static_cast<unsigned short>(boxHeight);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    m_bPreMulti = true;
    return true;
}

// Needs a picture with both sides above zero. Each refusal that concerns the target file is
// logged.
bool CCImage::saveToFile(const char* pszFilePath, bool bIsToRGB)
{
    if (!pszFilePath || !m_pData || m_nWidth == 0 || m_nHeight == 0) {
        return false;
    }
    // a script's picture never replaces the save or another file of the
    // engine's
    std::string owned;
    if (ccIsEngineFile(pszFilePath, &owned)) {
        CCLog("can not write the image %s: %s", pszFilePath, owned.c_str());
        return false;
    }
    if (!writeFile(pszFilePath, bIsToRGB)) {
        // The reason is read from errno, so nothing that could change errno may be put between the
        // failed write and this line.
        CCLog("can not write the image %s: %s", pszFilePath, strerror(errno));
        return false;
    }
    return true;
}

// ".png" is matched anywhere in the path and by case: "a.png.bak" is written as PNG, "a.PNG" as
// JPEG.
bool CCImage::writeFile(const char* pszFilePath, bool bIsToRGB)
{
    const bool png = strstr(pszFilePath, ".png") != nullptr;
    const size_t count = static_cast<size_t>(m_nWidth) * m_nHeight;
    if (png && m_bHasAlpha && !bIsToRGB) {
        // The pixels are handed over as premultiplied; PNG stores straight
        // alpha.
        std::vector<unsigned char> straight(m_pData, m_pData + count * 4);
        for (size_t i = 0; i < count; ++i) {
            unsigned char* p = &straight[i * 4];
            const unsigned a = p[3];
            // Zero would divide by zero, and at 255 the straight and premultiplied values are
            // equal.
            if (a == 0 || a == 255) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                // Divides by alpha with rounding: a colour of 64 at alpha 128 becomes (16320 + 64)
                // / 128 = 128. A colour above its alpha would pass 255, as 200 at alpha 100 gives
                // 510, so it is capped before the cast.
                unsigned v = (p[c] * 255u + a / 2) / a;
                p[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
            }
        }
        return writePng(pszFilePath, straight.data(), m_nWidth, m_nHeight, 4, false);
    }
    // Alpha is dropped and the colours are written as stored, without dividing by alpha. JPEG
    // always takes this way, PNG when bIsToRGB is set.
    std::vector<unsigned char> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = m_pData[i * 4 + 0];
        rgb[i * 3 + 1] = m_pData[i * 4 + 1];
        rgb[i * 3 + 2] = m_pData[i * 4 + 2];
    }
    if (png) {
        return writePng(pszFilePath, rgb.data(), m_nWidth, m_nHeight, 3, false);
    }
    return writeJpegRGB(pszFilePath, rgb.data(), m_nWidth, m_nHeight, 100);
}

NS_CC_END
