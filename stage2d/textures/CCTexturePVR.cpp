/*
 * Loads a PVR picture, plain or wrapped as CCZ or gzip, into a GL texture. initWithContentsOfFile
 * reads the whole file, tries the version 2 header and then the version 3 one, and lets
 * createGLTexture upload what was found. The unpackers copy no pixels: they fill the level records
 * with pointers into the file's bytes, so the upload has to run before those bytes are freed. The
 * format row matched in the header decides both the size arithmetic and the GL upload arguments. A
 * failed load gives up a reference to the object itself.
 */
#include "textures/CCTexturePVR.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "CCConfiguration.h"
#include "platform/CCFileUtils.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"
#include "support/ccUtils.h"
#include "support/zip_support/ZipUtils.h"

NS_CC_BEGIN

namespace {

const unsigned int kPVRHeaderLength = 52;
const uint32_t kPVRv2Tag = 0x21525650;     // "PVR!"
const uint32_t kPVRv3Version = 0x03525650; // "PVR" 3
const uint32_t kPVRv3FlagPremultiplied = 2;
// Fills the format and type columns of the compressed rows; glCompressedTexImage2D takes neither
// argument.
const GLenum kCompressedUnused = 0xFFFFFFFF;

// The position of a row is its identity: kV2Formats, kV3Formats and the enum below refer to rows
// by number, so a row inserted in the middle would shift them all. The BGRA row differs from the
// RGBA one in the layout given to GL, yet both report RGBA8888 to the engine.
const ccPVRTexturePixelFormatInfo kPixelFormatInfoTable[] = {
    // 0: BGRA8888
    { GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888 },
    // 1: RGBA8888
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888 },
    // 2: RGBA4444
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true, kCCTexture2DPixelFormat_RGBA4444 },
    // 3: RGBA5551
    { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, kCCTexture2DPixelFormat_RGB5A1 },
    // 4: RGB565
    { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, kCCTexture2DPixelFormat_RGB565 },
    // 5: RGB888
    { GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, kCCTexture2DPixelFormat_RGB888 },
    // 6: A8
    { GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_A8 },
    // 7: L8
    { GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_I8 },
    // 8: LA88
    { GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true, kCCTexture2DPixelFormat_AI88 },
    // 9: PVRTC 2 bpp RGB
    { GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kCompressedUnused, kCompressedUnused, 2, true, false,
      kCCTexture2DPixelFormat_PVRTC2 },
    // 10: PVRTC 2 bpp RGBA
    { GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kCompressedUnused, kCompressedUnused, 2, true, true,
      kCCTexture2DPixelFormat_PVRTC2 },
    // 11: PVRTC 4 bpp RGB
    { GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kCompressedUnused, kCompressedUnused, 4, true, false,
      kCCTexture2DPixelFormat_PVRTC4 },
    // 12: PVRTC 4 bpp RGBA
    { GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kCompressedUnused, kCompressedUnused, 4, true, true,
      kCCTexture2DPixelFormat_PVRTC4 },
};

// Must match the positions in kPixelFormatInfoTable; levelSize picks its block arithmetic by these
// numbers.
enum {
    kRowBGRA8888 = 0,
    kRowPVRTC2RGB = 9,
    kRowPVRTC2RGBA = 10,
    kRowPVRTC4RGB = 11,
    kRowPVRTC4RGBA = 12,
};

// Maps the low byte of a version 2 header's flags to a table row. Both PVRTC entries lead to the
// RGBA rows, since in that version the header's alpha mask, not the row, says whether there is
// alpha.
struct V2Format {
    uint32_t pixelType;
    unsigned int row;
};

// Searched in this order; the PVRTC entries last, only with device support.
const V2Format kV2Formats[] = {
    { 0x1A, 0 }, { 0x12, 1 }, { 0x10, 2 }, { 0x11, 3 }, { 0x13, 4 }, { 0x15, 5 },
    { 0x1B, 6 }, { 0x16, 7 }, { 0x17, 8 }, { 0x18, 10 }, { 0x19, 12 },
};

struct V3Format {
    uint64_t pixelFormat;
    unsigned int row;
};

// The nine uncompressed formats have to stay in front: without PVRTC support the search stops
// after nine entries. Unlike version 2, this header tells RGB from RGBA PVRTC, so all four
// compressed rows are used.
const V3Format kV3Formats[] = {
    { 0x0808080861726762ULL, 0 }, // bgra 8888
    { 0x0808080861626772ULL, 1 }, // rgba 8888
    { 0x0404040461626772ULL, 2 }, // rgba 4444
    { 0x0105050561626772ULL, 3 }, // rgba 5551
    { 0x0005060500626772ULL, 4 }, // rgb 565
    { 0x0008080800626772ULL, 5 }, // rgb 888
    { 0x0000000800000061ULL, 6 }, // a 8
    { 0x000000080000006CULL, 7 }, // l 8
    { 0x000008080000616CULL, 8 }, // la 88
    { 0, 9 },                     // PVRTC 2 bpp RGB
    { 1, 10 },                    // PVRTC 2 bpp RGBA
    { 2, 11 },                    // PVRTC 4 bpp RGB
    { 3, 12 },                    // PVRTC 4 bpp RGBA
};

// Puts the value together byte by byte, so p needs no alignment and the host's byte order does not
// matter: bytes 34 00 00 00 (hex) give 52.
inline uint32_t readLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t readLE64(const unsigned char* p)
{
    return static_cast<uint64_t>(readLE32(p)) | (static_cast<uint64_t>(readLE32(p + 4)) << 32);
}

// Bytes of one level of the given size. PVRTC data comes in blocks, at
// least two each way; uncompressed levels hold exactly their pixels, which
// matters below 2 x 2, where a block count would run past the real data.
uint64_t levelSize(unsigned int row, uint32_t width, uint32_t height)
{
    const ccPVRTexturePixelFormatInfo& info = kPixelFormatInfoTable[row];
    uint64_t blockSize;
    uint64_t widthBlocks;
    uint64_t heightBlocks;
    // A block is 8 x 4 pixels at 2 bits or 4 x 4 at 4 bits, 8 bytes either way (32 * 2 / 8 and 16
    // * 4 / 8).
    if (row == kRowPVRTC2RGB || row == kRowPVRTC2RGBA) {
        blockSize = 8 * 4;
        widthBlocks = width / 8;
        heightBlocks = height / 4;
    } else if (row == kRowPVRTC4RGB || row == kRowPVRTC4RGBA) {
        blockSize = 4 * 4;
        widthBlocks = width / 4;
        heightBlocks = height / 4;
    } else {
        // Widened to 64 bits before multiplying, so large sides cannot wrap. A 1 x 1 level at 32
        // bits gives 4 bytes.
        return static_cast<uint64_t>(width) * height * info.bpp / 8;
    }
    // Small levels still take two blocks each way: 4 x 4 at 4 bits counts 1 x 1 blocks, is raised
    // to 2 x 2, and so takes 32 bytes.
    if (widthBlocks < 2) {
        widthBlocks = 2;
    }
    if (heightBlocks < 2) {
        heightBlocks = 2;
    }
    return widthBlocks * heightBlocks * (blockSize * info.bpp / 8);
}

// The whole file, inflated when the name says it is wrapped, with the way
// to free it.
struct FileBytes {
    unsigned char* data = nullptr;
    long length = -1;
    bool mallocked = false;

    ~FileBytes()
    {
        // The inflating functions' buffers go back with free, those of getFileData with delete[];
        // mixing the two would corrupt the heap. Null is fine for both.
        if (mallocked) {
            free(data);
        } else {
            delete[] data;
        }
    }
};

// Chooses the reader by the first marker found anywhere in the lower-cased path, .ccz before .gz.
// Failure shows as a negative length or null data, which the caller checks.
void readPVRFile(const char* path, FileBytes* out)
{
    std::string lower(path);
    for (char& c : lower) {
        // tolower is undefined for negative values, which a plain char above 127 may hold; hence
        // the cast.
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (lower.find(".ccz") != std::string::npos) {
        out->mallocked = true;
        out->length = ZipUtils::ccInflateCCZFile(path, &out->data);
    } else if (lower.find(".gz") != std::string::npos) {
        out->mallocked = true;
        out->length = ZipUtils::ccInflateGZipFile(path, &out->data);
    } else {
        unsigned long size = 0;
        out->data = CCFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
        out->length = out->data ? static_cast<long>(size) : -1;
    }
}

} // namespace

CCTexturePVR::CCTexturePVR()
    : m_uNumberOfMipmaps(0)
    , m_uWidth(0)
    , m_uHeight(0)
    , m_uName(0)
    , m_bHasAlpha(false)
    , m_bHasPremultipliedAlpha(false)
    , m_bForcePremultipliedAlpha(false)
    , m_bRetainName(false)
    , m_eFormat(kCCTexture2DPixelFormat_Default)
    , m_pPixelFormatInfo(nullptr)
{
    for (CCPVRMipmap& mipmap : m_asMipmaps) {
        mipmap.address = nullptr;
        mipmap.len = 0;
    }
}

// Deletes the GL texture with the object, unless m_bRetainName says that the name is to outlive
// it.
CCTexturePVR::~CCTexturePVR()
{
    if (m_uName != 0 && !m_bRetainName) {
        ccGLDeleteTexture(m_uName);
    }
}

// Only forgets the GL name and does not delete it, so an owned texture must be deleted before this
// is called.
void CCTexturePVR::reset()
{
    m_uNumberOfMipmaps = 0;
    m_uWidth = 0;
    m_uHeight = 0;
    m_uName = 0;
    m_pPixelFormatInfo = nullptr;
    m_bHasAlpha = false;
    m_bHasPremultipliedAlpha = false;
    m_bForcePremultipliedAlpha = false;
    m_bRetainName = false;
}

// Returns true with the texture made. On false the object has released itself once, so the caller
// must not touch it again unless it holds another reference.
bool CCTexturePVR::initWithContentsOfFile(const char* path)
{
    // A file that did not read or decode is not read again for the run
    // until it changes, however often it is named.
    CCFailedContent failed("compressed picture", path ? path : "");
    if (!path || failed.failedBefore()) {
        release();
        return false;
    }
    FileBytes file;
    readPVRFile(path, &file);
    // The sign is tested before the casts, which would turn -1 into a huge length. The upper limit
    // lets the length fit the unsigned int that the unpackers take.
    if (file.length < 0 || !file.data || static_cast<unsigned long>(file.length) < kPVRHeaderLength ||
        static_cast<unsigned long>(file.length) > UINT32_MAX) {
        failed.failed("does not read");
        release();
        return false;
    }
    if (m_uName != 0 && !m_bRetainName) {
        ccGLDeleteTexture(m_uName);
    }
    reset();

    const unsigned int length = static_cast<unsigned int>(file.length);
    // The second unpacker runs only if the first refuses. Members a refused version 2 attempt has
    // set do no harm: version 3 either sets them anew or the load fails.
    const bool unpacked = unpackPVRv2Data(file.data, length) || unpackPVRv3Data(file.data, length);
    if (!unpacked) {
        failed.failed("does not decode");
    }
    // a texture the driver does not make is not the file's failure
    const bool ok = unpacked && createGLTexture();

    // The level records pointed into the file data.
    for (CCPVRMipmap& mipmap : m_asMipmaps) {
        // The file's bytes are freed when this method returns, so no pointer into them may stay
        // behind.
        mipmap.address = nullptr;
    }
    if (!ok) {
        release();
        return false;
    }
    return true;
}

bool CCTexturePVR::unpackPVRv2Data(unsigned char* data, unsigned int dataLength)
{
    // The length is tested first because the reads below reach into all of the header, and because
    // dataLength - kPVRHeaderLength further down must not wrap.
    if (!data || dataLength < kPVRHeaderLength || readLE32(data + 44) != kPVRv2Tag) {
        return false;
    }
    CCConfiguration* configuration = CCConfiguration::sharedConfiguration();

    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    const uint32_t flags = readLE32(data + 16);
    const uint32_t pixelDataLength = readLE32(data + 20);
    const uint32_t alphaMask = readLE32(data + 40);

    // Sizes within the image limits, as every other picture.
    if (!imageSizeAllowed(width, height)) {
        return false;
    }
    // Without NPOT support both sides must be powers of two: a width of 100 would round up to 128,
    // differ, and be refused.
    if (!configuration->supportsNPOT() && (width != ccNextPOT(width) || height != ccNextPOT(height))) {
        return false;
    }

    const uint32_t pixelType = flags & 0xFF;
    // Leaves out the last two entries, the PVRTC ones, when the device cannot take them; such a
    // file then counts as an unknown format.
    const unsigned int searched = configuration->supportsPVRTC() ? 11 : 9;
    const V2Format* found = nullptr;
    for (unsigned int i = 0; i < searched; ++i) {
        if (kV2Formats[i].pixelType == pixelType) {
            found = &kV2Formats[i];
            break;
        }
    }
    if (!found) {
        return false;
    }
    if (found->row == kRowBGRA8888 && !configuration->supportsBGRA8888()) {
        return false;
    }
    // The pixel data must lie inside the file.
    if (pixelDataLength > dataLength - kPVRHeaderLength) {
        return false;
    }

    m_pPixelFormatInfo = &kPixelFormatInfoTable[found->row];
    m_uNumberOfMipmaps = 0;
    m_uWidth = width;
    m_uHeight = height;
    m_bHasAlpha = alphaMask != 0;
    m_eFormat = m_pPixelFormatInfo->ccPixelFormat;

    uint32_t w = width;
    uint32_t h = height;
    uint64_t consumed = 0;
    // The levels are not counted from the header but found by walking the pixel data until it is
    // used up. A 4 x 4 picture at 32 bits with 84 bytes of data gives 64 + 16 + 4, three levels. A
    // level that would run past the data, or one more than the records hold, refuses the file.
    while (consumed < pixelDataLength) {
        if (m_uNumberOfMipmaps >= CC_PVRMIPMAP_MAX) {
            return false;
        }
        const uint64_t size = levelSize(found->row, w, h);
        if (size > pixelDataLength - consumed) {
            return false;
        }
        m_asMipmaps[m_uNumberOfMipmaps].address = data + kPVRHeaderLength + consumed;
        m_asMipmaps[m_uNumberOfMipmaps].len = static_cast<unsigned int>(size);
        ++m_uNumberOfMipmaps;
        consumed += size;
        // Halves each side but never goes below 1: 5 x 3 is followed by 2 x 1, then 1 x 1.
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    return m_uNumberOfMipmaps > 0;
}

// Differs from version 2 in that the header states the number of levels, metadata may stand
// between header and pixels, and alpha follows from the format row.
bool CCTexturePVR::unpackPVRv3Data(unsigned char* data, unsigned int dataLength)
{
    if (!data || dataLength < kPVRHeaderLength || readLE32(data) != kPVRv3Version) {
        return false;
    }
    CCConfiguration* configuration = CCConfiguration::sharedConfiguration();

    const uint32_t flags = readLE32(data + 4);
    const uint64_t pixelFormat = readLE64(data + 8);
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const uint32_t mipmapCount = readLE32(data + 44);
    const uint32_t metadataLength = readLE32(data + 48);

    const unsigned int searched = configuration->supportsPVRTC() ? 13 : 9;
    const V3Format* found = nullptr;
    for (unsigned int i = 0; i < searched; ++i) {
        if (kV3Formats[i].pixelFormat == pixelFormat) {
            found = &kV3Formats[i];
            break;
        }
    }
    if (!found) {
        return false;
    }
    if (found->row == kRowBGRA8888 && !configuration->supportsBGRA8888()) {
        return false;
    }
    if (!imageSizeAllowed(width, height) || mipmapCount == 0 || mipmapCount > CC_PVRMIPMAP_MAX) {
        return false;
    }
    // Added in 64 bits: with a metadata length of 0xFFFFFFFF a 32-bit sum would wrap to 51 and
    // pass the test below.
    uint64_t consumed = static_cast<uint64_t>(kPVRHeaderLength) + metadataLength;
    if (consumed > dataLength) {
        return false;
    }

    m_pPixelFormatInfo = &kPixelFormatInfoTable[found->row];
    m_eFormat = m_pPixelFormatInfo->ccPixelFormat;
    m_bHasAlpha = m_pPixelFormatInfo->alpha;
    // Set for version 3 only, whose flags state whether the colours are premultiplied; version 2
    // leaves it false from reset.
    m_bForcePremultipliedAlpha = true;
    m_bHasPremultipliedAlpha = (flags & kPVRv3FlagPremultiplied) != 0;
    m_uWidth = width;
    m_uHeight = height;
    m_uNumberOfMipmaps = 0;

    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t i = 0; i < mipmapCount; ++i) {
        const uint64_t size = levelSize(found->row, w, h);
        // consumed never exceeds dataLength here, so the subtraction cannot wrap.
        if (size > dataLength - consumed) {
            m_uNumberOfMipmaps = 0;
            return false;
        }
        m_asMipmaps[i].address = data + consumed;
        m_asMipmaps[i].len = static_cast<unsigned int>(size);
        consumed += size;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    // Set only once every level is known to lie inside the file; until then the count stays 0,
    // which createGLTexture refuses.
    m_uNumberOfMipmaps = mipmapCount;
    return true;
}

// Needs the level records still pointing at live file data. If it fails after the name is made,
// m_uName keeps it and the destructor deletes it.
bool CCTexturePVR::createGLTexture()
{
    if (m_uNumberOfMipmaps == 0 || !m_pPixelFormatInfo) {
        return false;
    }

    // The texture's copy of the levels, as for any picture.
    uint64_t bytes = 0;
    for (unsigned int i = 0; i < m_uNumberOfMipmaps; ++i) {
        bytes += m_asMipmaps[i].len;
    }
    // Charged before any GL call, so a refusal leaves no texture behind.
    if (!CCCostBudget::charge(kCostOfTexture + CCCostBudget::pictureUnits(bytes),
                              "the texture of a PVR picture of %u x %u pixels", m_uWidth, m_uHeight)) {
        return false;
    }
    if (m_uName != 0) {
        ccGLDeleteTexture(m_uName);
        m_uName = 0;
    }
    // the uploads' errors are told from one an earlier call left
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Rows are packed without padding. A 24-bit row 3 pixels wide has 9 bytes, where GL's default
    // alignment of 4 would step 12 and read past the level.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &m_uName);
    ccGLBindTexture2D(m_uName);

    // A mipmap filter on a texture with a single level would leave it incomplete, and it would not
    // sample.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    m_uNumberOfMipmaps == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const ccPVRTexturePixelFormatInfo& info = *m_pPixelFormatInfo;
    const bool pvrtcSupported = CCConfiguration::sharedConfiguration()->supportsPVRTC();
    uint32_t width = m_uWidth;
    uint32_t height = m_uHeight;
    for (unsigned int i = 0; i < m_uNumberOfMipmaps; ++i) {
        if (info.compressed && !pvrtcSupported) {
            return false;
        }
        const CCPVRMipmap& level = m_asMipmaps[i];
        if (info.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), info.internalFormat,
                                   static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                                   static_cast<GLsizei>(level.len), level.address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internalFormat),
                         static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, info.format, info.type,
                         level.address);
        }
        // Checked after every level, so one refused level fails the whole load.
        if (glGetError() != GL_NO_ERROR) {
            return false;
        }
        // Must halve just as the unpackers did, or the size given to GL would no longer fit
        // level.len.
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    }
    return true;
}

NS_CC_END
