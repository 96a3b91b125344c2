#ifndef STAGE2D_TEXTURES_CCTEXTUREPVR_H
#define STAGE2D_TEXTURES_CCTEXTUREPVR_H

#include <cstdint>

#include "cocoa/CCObject.h"
#include "platform/CCGL.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

// One mipmap level inside the file data.
struct CCPVRMipmap {
    unsigned char* address;
    unsigned int len;
};

// How one PVR pixel format reaches GL.
struct ccPVRTexturePixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t bpp;
    bool compressed;
    bool alpha;
    CCTexture2DPixelFormat ccPixelFormat;
};

enum {
    CC_PVRMIPMAP_MAX = 16,
};

// Reads a PVR file (version 2 or 3 container, plain, CCZ or gzip) and
// uploads every level it holds into one GL texture.
class CC_DLL CCTexturePVR : public CCObject {
public:
    CCTexturePVR();
    virtual ~CCTexturePVR();

    // On failure the reader releases itself: the creator must not release
    // it again.
    bool initWithContentsOfFile(const char* path);

    // Header readers over the whole file data; every length and count in
    // the header is checked against dataLength.
    bool unpackPVRv2Data(unsigned char* data, unsigned int dataLength);
    bool unpackPVRv3Data(unsigned char* data, unsigned int dataLength);
    bool createGLTexture();

    GLuint getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool isForcePremultipliedAlpha() const { return m_bForcePremultipliedAlpha; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    CCTexture2DPixelFormat getFormat() const { return m_eFormat; }
    bool isRetainName() const { return m_bRetainName; }
    void setRetainName(bool retainName) { m_bRetainName = retainName; }

    // Level i's record; its address is valid only while the file data is,
    // that is during initWithContentsOfFile.
    const CCPVRMipmap& getMipmap(unsigned int i) const { return m_asMipmaps[i]; }
    const ccPVRTexturePixelFormatInfo* getPixelFormatInfo() const { return m_pPixelFormatInfo; }

private:
    void reset();

    CCPVRMipmap m_asMipmaps[CC_PVRMIPMAP_MAX];
    unsigned int m_uNumberOfMipmaps;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
    GLuint m_uName;
    bool m_bHasAlpha;
    bool m_bHasPremultipliedAlpha;
    bool m_bForcePremultipliedAlpha;
    bool m_bRetainName;
    CCTexture2DPixelFormat m_eFormat;
    const ccPVRTexturePixelFormatInfo* m_pPixelFormatInfo;
};

NS_CC_END

#endif
