/*
 * Wraps one OpenGL texture name together with its size, pixel format and drawing state. Images and
 * rendered text are converted to the chosen pixel format and end in initWithData, which creates
 * the GL texture and resets the fields; PVR files instead bring a finished texture name that is
 * taken over. The used part of a texture may be smaller than the whole, and m_fMaxS and m_fMaxT
 * carry that fraction to the draw methods. Two static settings, the default format for images with
 * alpha and the premultiplied flag for PVR files, apply to textures loaded after they are set.
 */
#include "textures/CCTexture2D.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "platform/CCImage.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTextureETC.h"
#include "textures/CCTexturePVR.h"

NS_CC_BEGIN

static CCTexture2DPixelFormat s_eDefaultAlphaPixelFormat = kCCTexture2DPixelFormat_Default;
static bool s_bPVRHaveAlphaPremultiplied = false;

CCTexture2D::CCTexture2D()
    : m_ePixelFormat(kCCTexture2DPixelFormat_Default)
    , m_uPixelsWide(0)
    , m_uPixelsHigh(0)
    , m_uName(0)
    , m_fMaxS(0.0f)
    , m_fMaxT(0.0f)
    , m_tContentSize(0, 0)
    , m_bHasPremultipliedAlpha(false)
    , m_bHasMipmaps(false)
    , m_pShaderProgram(nullptr)
{
}

CCTexture2D::~CCTexture2D()
{
    CC_SAFE_RELEASE(m_pShaderProgram);
    deleteName();
}

void CCTexture2D::deleteName()
{
    // 0 is GL's name for no texture. Clearing the field makes a second call do nothing, so both
    // the destructor and a new init can call this.
    if (m_uName) {
        ccGLDeleteTexture(m_uName);
        m_uName = 0;
    }
}

CCTexture2DPixelFormat CCTexture2D::getPixelFormat()
{
    return m_ePixelFormat;
}

unsigned int CCTexture2D::getPixelsWide()
{
    return m_uPixelsWide;
}

unsigned int CCTexture2D::getPixelsHigh()
{
    return m_uPixelsHigh;
}

GLuint CCTexture2D::getName()
{
    return m_uName;
}

GLfloat CCTexture2D::getMaxS()
{
    return m_fMaxS;
}

void CCTexture2D::setMaxS(GLfloat maxS)
{
    m_fMaxS = maxS;
}

GLfloat CCTexture2D::getMaxT()
{
    return m_fMaxT;
}

void CCTexture2D::setMaxT(GLfloat maxT)
{
    m_fMaxT = maxT;
}

CCSize CCTexture2D::getContentSize()
{
    // Converts pixels to points: 256 pixels at a scale factor of 2 give 128. The size in pixels is
    // what the object stores.
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    return CCSize(m_tContentSize.width / scale, m_tContentSize.height / scale);
}

const CCSize& CCTexture2D::getContentSizeInPixels()
{
    return m_tContentSize;
}

CCGLProgram* CCTexture2D::getShaderProgram()
{
    return m_pShaderProgram;
}

void CCTexture2D::setShaderProgram(CCGLProgram* program)
{
    // Retained before the old one is released: if both are the same program, releasing first could
    // destroy it. Null is accepted and clears the program.
    CC_SAFE_RETAIN(program);
    CC_SAFE_RELEASE(m_pShaderProgram);
    m_pShaderProgram = program;
}

bool CCTexture2D::hasPremultipliedAlpha()
{
    return m_bHasPremultipliedAlpha;
}

bool CCTexture2D::hasMipmaps()
{
    return m_bHasMipmaps;
}

void* CCTexture2D::keepData(void* data, unsigned int length)
{
    return data;
}

void CCTexture2D::releaseData(void* data)
{
    // Pairs with malloc, so memory from new[] must not be passed here.
    free(data);
}

namespace {

// Describes client pixels to glTexImage2D. The packed 16-bit types are read as whole shorts in
// native byte order, which matches the uint16_t values the image conversion writes.
struct GLUpload {
    GLenum format; // also the internal format
    GLenum type;
};

// GL format and type per pixel format; the PVRTC formats are not uploaded
// from raw pixels.
bool uploadFormatFor(CCTexture2DPixelFormat format, GLUpload* out)
{
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
        *out = { GL_RGBA, GL_UNSIGNED_BYTE };
        return true;
    case kCCTexture2DPixelFormat_RGB888:
        *out = { GL_RGB, GL_UNSIGNED_BYTE };
        return true;
    case kCCTexture2DPixelFormat_RGB565:
        *out = { GL_RGB, GL_UNSIGNED_SHORT_5_6_5 };
        return true;
    case kCCTexture2DPixelFormat_A8:
        *out = { GL_ALPHA, GL_UNSIGNED_BYTE };
        return true;
    case kCCTexture2DPixelFormat_I8:
        *out = { GL_LUMINANCE, GL_UNSIGNED_BYTE };
        return true;
    case kCCTexture2DPixelFormat_AI88:
        *out = { GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE };
        return true;
    case kCCTexture2DPixelFormat_RGBA4444:
        *out = { GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 };
        return true;
    case kCCTexture2DPixelFormat_RGB5A1:
        *out = { GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1 };
        return true;
    default:
        // Returns without writing to out, so the caller must not read it then.
        return false;
    }
}

} // namespace

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                               unsigned int pixelsHigh, const CCSize& contentSize)
{
    // The RGB888 pixels handed in have three bytes, though the format
    // counts 32 bits elsewhere.
    const unsigned int bitsPerPixel =
        pixelFormat == kCCTexture2DPixelFormat_RGB888 ? 24 : bitsPerPixelForFormat(pixelFormat);
    const unsigned int bytesPerRow = pixelsWide * bitsPerPixel / 8;

    // GL expects each row to start at a multiple of the unpack alignment, and the rows here are
    // packed without padding. The largest alignment that divides the row length is chosen: a 5
    // pixel RGB888 row has 15 bytes and needs 1, a 4 pixel one has 12 bytes and gets 4. Too large
    // a value would make GL skip bytes between rows and skew the picture.
    if (bytesPerRow % 8 == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    } else if (bytesPerRow % 4 == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else if (bytesPerRow % 2 == 0) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    } else {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // Lets the object be initialised again without leaking its earlier texture.
    deleteName();
    glGenTextures(1, &m_uName);
    // Must come before the parameter and upload calls below, which act on whatever texture is
    // bound.
    ccGLBindTexture2D(m_uName);

    // GL's default minifying filter expects mipmaps, and a texture with only level 0 would be
    // incomplete under it. Clamping to the edge is also what OpenGL ES 2 asks of sizes that are
    // not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLUpload upload;
    if (uploadFormatFor(pixelFormat, &upload)) {
        // The internal format equals the client format, as OpenGL ES 2 requires.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(upload.format), static_cast<GLsizei>(pixelsWide),
                     static_cast<GLsizei>(pixelsHigh), 0, upload.format, upload.type, data);
    }

    m_tContentSize = contentSize;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_ePixelFormat = pixelFormat;
    // The used fraction of the texture: content 100 pixels wide in a texture of 128 gives 0.78125.
    m_fMaxS = contentSize.width / static_cast<float>(pixelsWide);
    m_fMaxT = contentSize.height / static_cast<float>(pixelsHigh);
    // Both flags describe the new texture, which has just level 0. A caller with premultiplied
    // pixels has to set its flag after this call.
    m_bHasPremultipliedAlpha = false;
    m_bHasMipmaps = false;

    // The cached position and texture program becomes the default for drawing; setShaderProgram
    // retains it.
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));
    return true;
}

bool CCTexture2D::initWithImage(CCImage* uiImage)
{
    if (!uiImage) {
        return false;
    }
    const unsigned int imageWidth = uiImage->getWidth();
    const unsigned int imageHeight = uiImage->getHeight();
    const int maxTextureSize = CCConfiguration::sharedConfiguration()->getMaxTextureSize();
    // The negative test comes first because the cast would turn a negative limit into a huge one
    // and let every size through.
    if (maxTextureSize < 0 || imageWidth > static_cast<unsigned int>(maxTextureSize) ||
        imageHeight > static_cast<unsigned int>(maxTextureSize)) {
        return false;
    }
    return initPremultipliedATextureWithImage(uiImage, imageWidth, imageHeight);
}

namespace {

// Luminance of an 8-bit RGB triple, ITU-R BT.601 weights, rounded.
inline unsigned char luminance(unsigned r, unsigned g, unsigned b)
{
    // The weights add up to 1000 and 500 rounds to nearest: pure red (255, 0, 0) gives 76745 /
    // 1000 = 76, and white gives 255, so the result fits a byte.
    return static_cast<unsigned char>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

} // namespace

// Converts the image to the chosen format and uploads it. No colour is multiplied by alpha here;
// whether that has been done is taken from the image.
bool CCTexture2D::initPremultipliedATextureWithImage(CCImage* image, unsigned int width, unsigned int height)
{
    const unsigned char* inPixels = image->getData();
    const bool hasAlpha = image->hasAlpha();
    // Bytes per source pixel. Just the RGB565 case needs it, as that format is used for opaque
    // images and may also be the default for images with alpha. The other converting cases are
    // reached only with alpha and step by four.
    const size_t inBytes = hasAlpha ? 4 : 3;

    CCTexture2DPixelFormat pixelFormat;
    // The default format applies to images with alpha. Opaque ones become RGB888, or RGB565 when a
    // component has fewer than 8 bits.
    if (hasAlpha) {
        pixelFormat = s_eDefaultAlphaPixelFormat;
    } else if (image->getBitsPerComponent() >= 8) {
        pixelFormat = kCCTexture2DPixelFormat_RGB888;
    } else {
        pixelFormat = kCCTexture2DPixelFormat_RGB565;
    }

    const CCSize imageSize(static_cast<float>(width), static_cast<float>(height));
    const size_t count = static_cast<size_t>(width) * height;

    unsigned char* converted = nullptr;
    // Without pixels the conversion is skipped and initWithData gets a null pointer, for which GL
    // reserves the storage but leaves its content undefined.
    if (inPixels && count > 0) {
        switch (pixelFormat) {
        case kCCTexture2DPixelFormat_RGB565: {
            uint16_t* out = new (std::nothrow) uint16_t[count];
            // An allocation failure returns before initWithData, so the texture held so far keeps
            // its name and fields. The other cases do the same.
            if (!out) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            const unsigned char* p = inPixels;
            for (size_t i = 0; i < count; ++i, p += inBytes) {
                // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 0xF800 | 0x0400 | 0 =
                // 0xFC00.
                out[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            }
            converted = reinterpret_cast<unsigned char*>(out);
            break;
        }
        case kCCTexture2DPixelFormat_RGBA4444: {
            uint16_t* out = new (std::nothrow) uint16_t[count];
            if (!out) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            const unsigned char* p = inPixels;
            for (size_t i = 0; i < count; ++i, p += 4) {
                // Keeps the top four bits of each component, red highest: (255, 128, 0, 255)
                // becomes 0xF80F.
                out[i] = static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) |
                                               (p[3] >> 4));
            }
            converted = reinterpret_cast<unsigned char*>(out);
            break;
        }
        case kCCTexture2DPixelFormat_RGB5A1: {
            uint16_t* out = new (std::nothrow) uint16_t[count];
            if (!out) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            const unsigned char* p = inPixels;
            for (size_t i = 0; i < count; ++i, p += 4) {
                // Five bits for each colour and one for alpha, which is set from 128 upwards:
                // (255, 128, 0, 255) becomes 0xFC01, and with alpha 127 it would be 0xFC00.
                out[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) |
                                               (p[3] >> 7));
            }
            converted = reinterpret_cast<unsigned char*>(out);
            break;
        }
        case kCCTexture2DPixelFormat_A8: {
            converted = new (std::nothrow) unsigned char[count];
            if (!converted) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                // Alpha is the fourth byte of each RGBA pixel; the colours are dropped.
                converted[i] = inPixels[i * 4 + 3];
            }
            break;
        }
        case kCCTexture2DPixelFormat_RGB888:
            // Drops the alpha byte of each pixel. An opaque image is already three bytes a pixel
            // and is uploaded as it stands.
            if (hasAlpha) {
                converted = new (std::nothrow) unsigned char[count * 3];
                if (!converted) {
                    CCFailedContent::systemFailed(ENOMEM);
                    return false;
                }
                for (size_t i = 0; i < count; ++i) {
                    converted[i * 3 + 0] = inPixels[i * 4 + 0];
                    converted[i * 3 + 1] = inPixels[i * 4 + 1];
                    converted[i * 3 + 2] = inPixels[i * 4 + 2];
                }
            }
            break;
        // Luminance formats take one (and alpha) byte a pixel: RGBA bytes
        // under them would be read as several pixels each.
        case kCCTexture2DPixelFormat_I8: {
            converted = new (std::nothrow) unsigned char[count];
            if (!converted) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* p = inPixels + i * 4;
                converted[i] = luminance(p[0], p[1], p[2]);
            }
            break;
        }
        case kCCTexture2DPixelFormat_AI88: {
            converted = new (std::nothrow) unsigned char[count * 2];
            if (!converted) {
                CCFailedContent::systemFailed(ENOMEM);
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* p = inPixels + i * 4;
                converted[i * 2 + 0] = luminance(p[0], p[1], p[2]);
                converted[i * 2 + 1] = p[3];
            }
            break;
        }
        // Nothing to convert for RGBA8888, whose source pixels already have the layout GL reads.
        default:
            break;
        }
    }

    // Uses the image's own pixels when no converted copy was made. GL copies client pixels during
    // the upload, so neither buffer is needed afterwards.
    initWithData(converted ? converted : inPixels, pixelFormat, width, height, imageSize);
    delete[] converted;

    // Has to follow initWithData, which sets the flag to false.
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

// Has CCImage render the text with its alignment, shadow and stroke, then uploads the picture like
// any other image. The image is temporary and released whether or not the upload succeeds.
bool CCTexture2D::initWithString(const char* text, ccFontDefinition* textDefinition)
{
    if (!textDefinition) {
        return false;
    }

    static const CCImage::ETextAlign kAligns[3][3] = {
        { CCImage::kAlignTopLeft, CCImage::kAlignTop, CCImage::kAlignTopRight },
        { CCImage::kAlignLeft, CCImage::kAlignCenter, CCImage::kAlignRight },
        { CCImage::kAlignBottomLeft, CCImage::kAlignBottom, CCImage::kAlignBottomRight },
    };
    const int vertical = textDefinition->m_vertAlignment;
    const int horizontal = textDefinition->m_alignment;
    // The vertical value is used directly as the row of kAligns, so it must be in range. The
    // horizontal one is mapped to a column instead and cannot leave the table.
    if (vertical < kCCVerticalTextAlignmentTop || vertical > kCCVerticalTextAlignmentBottom) {
        return false;
    }
    // Horizontal values other than centre and right place text on the left.
    int column = 0;
    if (horizontal == kCCTextAlignmentCenter) {
        column = 1;
    } else if (horizontal == kCCTextAlignmentRight) {
        column = 2;
    }
    const CCImage::ETextAlign align = kAligns[vertical][column];

    bool shadowEnabled = false;
    float shadowDX = 0.0f, shadowDY = 0.0f, shadowBlur = 0.0f, shadowOpacity = 0.0f;
    // With the shadow off its values stay zero; the stroke below works the same way.
    if (textDefinition->m_shadow.m_shadowEnabled) {
        shadowEnabled = true;
        shadowDX = textDefinition->m_shadow.m_shadowOffset.width;
        shadowDY = textDefinition->m_shadow.m_shadowOffset.height;
        shadowOpacity = textDefinition->m_shadow.m_shadowOpacity;
        shadowBlur = textDefinition->m_shadow.m_shadowBlur;
    }

    bool strokeEnabled = false;
    float strokeR = 0.0f, strokeG = 0.0f, strokeB = 0.0f, strokeSize = 0.0f;
    if (textDefinition->m_stroke.m_strokeEnabled) {
        strokeEnabled = true;
        // Brings the colour bytes from 0..255 to the 0..1 range, so 255 becomes 1.0.
        strokeR = textDefinition->m_stroke.m_strokeColor.r / 255.0f;
        strokeG = textDefinition->m_stroke.m_strokeColor.g / 255.0f;
        strokeB = textDefinition->m_stroke.m_strokeColor.b / 255.0f;
        strokeSize = textDefinition->m_stroke.m_strokeSize;
    }

    CCImage* image = new CCImage();
    const bool rendered = image->initWithStringShadowStroke(
        text, ccSaturateInt(textDefinition->m_dimensions.width), ccSaturateInt(textDefinition->m_dimensions.height),
        align, textDefinition->m_fontName.c_str(),
        textDefinition->m_fontSize, textDefinition->m_fontFillColor.r / 255.0f,
        textDefinition->m_fontFillColor.g / 255.0f, textDefinition->m_fontFillColor.b / 255.0f, shadowEnabled,
        shadowDX, shadowDY, shadowOpacity, shadowBlur, strokeEnabled, strokeR, strokeG, strokeB, strokeSize,
        CCConfiguration::sharedConfiguration()->getMaxTextureSize());
    // The texture's copy of the picture is made here.
    const uint64_t bytes = rendered ? static_cast<uint64_t>(image->getWidth()) * image->getHeight() * 4 : 0;
    // The steps depend on each other: the cost is charged only for a rendered picture, and the
    // texture is made only if the charge is accepted. The byte count is rounded up to whole units,
    // so one byte over a unit costs a second one. It was widened to 64 bits before multiplying, so
    // large pictures do not wrap.
    const bool ok = rendered &&
                    CCCostBudget::charge(kCostOfTexture + (bytes + kCostPictureBytesPerUnit - 1) / kCostPictureBytesPerUnit,
                                         "the texture of a text picture of %u x %u pixels",
                                         static_cast<unsigned>(image->getWidth()),
                                         static_cast<unsigned>(image->getHeight())) &&
                    initWithImage(image);
    image->release();
    return ok;
}

bool CCTexture2D::initWithPVRFile(const char* file)
{
    CCTexturePVR* pvr = new CCTexturePVR();
    // A failed read has already released the reader.
    if (!pvr->initWithContentsOfFile(file)) {
        return false;
    }
    // Tells the reader to leave the GL name alive when it is released below, since this object now
    // owns that name and deletes it in deleteName.
    pvr->setRetainName(true);

    deleteName();
    m_uName = pvr->getName();
    // The picture is taken to fill the whole texture, so the content size equals the pixel size.
    m_fMaxS = 1.0f;
    m_fMaxT = 1.0f;
    m_uPixelsWide = pvr->getWidth();
    m_uPixelsHigh = pvr->getHeight();
    m_tContentSize = CCSize(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    // Taken from the global setting, not read from the file, so PVRImagesHavePremultipliedAlpha
    // must be called before loading.
    m_bHasPremultipliedAlpha = s_bPVRHaveAlphaPremultiplied;
    m_ePixelFormat = pvr->getFormat();
    m_bHasMipmaps = pvr->getNumberOfMipmaps() > 1;

    pvr->release();
    return true;
}

bool CCTexture2D::initWithETCFile(const char* file)
{
    // No ETC support on this platform: the reader never succeeds.
    CCTextureETC* etc = new CCTextureETC();
    const bool ok = etc->initWithFile(file);
    // Released on both outcomes here, unlike the PVR reader, which releases itself when it fails.
    etc->release();
    return ok;
}

void CCTexture2D::setTexParameters(ccTexParams* texParams)
{
    // The parameters go to the bound texture, so this one is bound first.
    ccGLBindTexture2D(m_uName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams->minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams->magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams->wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams->wrapT));
}

void CCTexture2D::setAntiAliasTexParameters()
{
    ccGLBindTexture2D(m_uName);
    // With mipmaps, the nearest level is chosen and smoothed within. Without them a mipmap filter
    // would leave the texture incomplete. Magnifying never uses smaller levels, so its filter has
    // no such variant.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_bHasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void CCTexture2D::setAliasTexParameters()
{
    ccGLBindTexture2D(m_uName);
    // As in setAntiAliasTexParameters, but taking the nearest texel, which keeps pixel edges hard.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_bHasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void CCTexture2D::generateMipmap()
{
    ccGLBindTexture2D(m_uName);
    glGenerateMipmap(GL_TEXTURE_2D);
    // The filters stay as they were; call setAntiAliasTexParameters or setAliasTexParameters
    // afterwards to make minifying use the new levels.
    m_bHasMipmaps = true;
}

GLenum CCTexture2D::mapBlendSrc(GLenum src)
{
    // Premultiplied colours already contain their alpha, and GL_SRC_ALPHA would apply it twice:
    // full red at half alpha is stored as about 128 and would be blended as about 64. Other
    // factors pass through unchanged.
    if (src == GL_SRC_ALPHA && m_bHasPremultipliedAlpha) {
        return GL_ONE;
    }
    return src;
}

namespace {

void drawStrip(CCTexture2D* texture, const GLfloat vertices[8], const GLfloat coordinates[8])
{
    // Textures made from PVR files carry no program until given one.
    CCGLProgram* program = texture->getShaderProgram();
    if (!program) {
        return;
    }
    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagTexCoords);
    // The program must be current before its uniforms are set, because GL writes uniforms to the
    // program in use.
    program->use();
    program->setUniformsForBuiltins();
    ccGLBindTexture2D(texture->getName());
    // Two floats per vertex, tightly packed. The arrays live on the caller's stack, which is
    // enough because glDrawArrays reads them before it returns.
    glVertexAttribPointer(kCCAttribLocationPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace

void CCTexture2D::drawAtPoint(const CCPoint& point)
{
    // The corners run bottom left, bottom right, top left, top right, the order a four-vertex
    // strip needs. The bottom gets the largest t and the top gets 0, because the first row of
    // pixels is the top of the picture.
    const GLfloat coordinates[] = { 0.0f, m_fMaxT, m_fMaxS, m_fMaxT, 0.0f, 0.0f, m_fMaxS, 0.0f };
    // Gives back the content width in pixels: 128 * 0.78125 = 100. The unused rest of the texture
    // is not drawn.
    const GLfloat width = static_cast<GLfloat>(m_uPixelsWide) * m_fMaxS;
    const GLfloat height = static_cast<GLfloat>(m_uPixelsHigh) * m_fMaxT;
    const GLfloat vertices[] = {
        point.x, point.y, width + point.x, point.y, point.x, height + point.y, width + point.x, height + point.y,
    };
    drawStrip(this, vertices, coordinates);
}

void CCTexture2D::drawInRect(const CCRect& rect)
{
    // Same corner order as drawAtPoint, but the used part is stretched to the rectangle, whatever
    // its proportions.
    const GLfloat coordinates[] = { 0.0f, m_fMaxT, m_fMaxS, m_fMaxT, 0.0f, 0.0f, m_fMaxS, 0.0f };
    const GLfloat vertices[] = {
        rect.origin.x,
        rect.origin.y,
        rect.origin.x + rect.size.width,
        rect.origin.y,
        rect.origin.x,
        rect.origin.y + rect.size.height,
        rect.origin.x + rect.size.width,
        rect.origin.y + rect.size.height,
    };
    drawStrip(this, vertices, coordinates);
}

unsigned int CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format)
{
    switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
    case kCCTexture2DPixelFormat_RGB888:
        return 32;
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_AI88:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1:
        return 16;
    case kCCTexture2DPixelFormat_A8:
    case kCCTexture2DPixelFormat_I8:
        return 8;
    case kCCTexture2DPixelFormat_PVRTC4:
        return 4;
    case kCCTexture2DPixelFormat_PVRTC2:
        return 2;
    default:
        // An unlisted format gives the largest unsigned value, not 0.
        return static_cast<unsigned int>(-1);
    }
}

unsigned int CCTexture2D::bitsPerPixelForFormat()
{
    return bitsPerPixelForFormat(m_ePixelFormat);
}

const char* CCTexture2D::stringForFormat()
{
    switch (m_ePixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888:
        return "RGBA8888";
    case kCCTexture2DPixelFormat_RGB888:
        return "RGB888";
    case kCCTexture2DPixelFormat_RGB565:
        return "RGB565";
    case kCCTexture2DPixelFormat_A8:
        return "A8";
    case kCCTexture2DPixelFormat_I8:
        return "I8";
    case kCCTexture2DPixelFormat_AI88:
        return "AI88";
    case kCCTexture2DPixelFormat_RGBA4444:
        return "RGBA4444";
    case kCCTexture2DPixelFormat_RGB5A1:
        return "RGB5A1";
    case kCCTexture2DPixelFormat_PVRTC4:
        return "PVRTC4";
    case kCCTexture2DPixelFormat_PVRTC2:
        return "PVRTC2";
    default:
        // Null for a format without a name here, so test the result before printing it.
        return nullptr;
    }
}

void CCTexture2D::setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format)
{
    // Read when an image with alpha is converted; textures that already exist keep their format.
    s_eDefaultAlphaPixelFormat = format;
}

CCTexture2DPixelFormat CCTexture2D::defaultAlphaPixelFormat()
{
    return s_eDefaultAlphaPixelFormat;
}

void CCTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied)
{
    s_bPVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

NS_CC_END
