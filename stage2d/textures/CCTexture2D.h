#ifndef STAGE2D_TEXTURES_CCTEXTURE2D_H
#define STAGE2D_TEXTURES_CCTEXTURE2D_H

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCImage;
class CCGLProgram;

// Pixel formats of a texture. The bits per pixel come from
// CCTexture2D::bitsPerPixelForFormat, the names from stringForFormat.
typedef enum {
    kCCTexture2DPixelFormat_RGBA8888,
    kCCTexture2DPixelFormat_RGB888,
    kCCTexture2DPixelFormat_RGB565,
    kCCTexture2DPixelFormat_A8,
    kCCTexture2DPixelFormat_I8,
    kCCTexture2DPixelFormat_AI88,
    kCCTexture2DPixelFormat_RGBA4444,
    kCCTexture2DPixelFormat_RGB5A1,
    kCCTexture2DPixelFormat_PVRTC4,
    kCCTexture2DPixelFormat_PVRTC2,

    kCCTexture2DPixelFormat_Default = kCCTexture2DPixelFormat_RGBA8888,
} CCTexture2DPixelFormat;

// Filters and wraps, in the order setTexParameters applies them.
typedef struct _ccTexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
} ccTexParams;

// One GL texture with its format, sizes and texture-coordinate extent.
// Nothing is enlarged to powers of two: max S and max T are 1 for images.
class CC_DLL CCTexture2D : public CCObject {
public:
    CCTexture2D();
    virtual ~CCTexture2D();

    // Uploads raw pixels of the given format; always true. Formats without
    // a GL upload here (the PVRTC ones) store only the sizes.
    bool initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const CCSize& contentSize);

    // Converts the image to the default alpha format (or RGB888 / RGB565
    // when it has no alpha) and uploads it. False for null or for an image
    // larger than the GPU's maximum texture size.
    bool initWithImage(CCImage* uiImage);

    // Renders text through the platform's text renderer.
    bool initWithString(const char* text, ccFontDefinition* textDefinition);

    bool initWithPVRFile(const char* file);
    // ETC files never load on this platform: always false.
    bool initWithETCFile(const char* file);

    virtual CCTexture2DPixelFormat getPixelFormat();
    virtual unsigned int getPixelsWide();
    virtual unsigned int getPixelsHigh();
    virtual GLuint getName();
    virtual GLfloat getMaxS();
    virtual void setMaxS(GLfloat maxS);
    virtual GLfloat getMaxT();
    virtual void setMaxT(GLfloat maxT);
    // The content size in points (pixels divided by the content scale).
    virtual CCSize getContentSize();
    virtual CCGLProgram* getShaderProgram();
    virtual void setShaderProgram(CCGLProgram* program);

    const CCSize& getContentSizeInPixels();
    bool hasPremultipliedAlpha();
    bool hasMipmaps();

    void setTexParameters(ccTexParams* texParams);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    void generateMipmap();

    // GL_ONE in place of GL_SRC_ALPHA for premultiplied pixels.
    GLenum mapBlendSrc(GLenum src);

    // Immediate drawing with the texture's own program; the script
    // bindings use these.
    void drawAtPoint(const CCPoint& point);
    void drawInRect(const CCRect& rect);

    // 4294967295 for a value outside the enumeration.
    static unsigned int bitsPerPixelForFormat(CCTexture2DPixelFormat format);
    unsigned int bitsPerPixelForFormat();
    // Null for a value outside the enumeration.
    const char* stringForFormat();

    void* keepData(void* data, unsigned int length);
    void releaseData(void* data);

    static void setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format);
    static CCTexture2DPixelFormat defaultAlphaPixelFormat();
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

private:
    bool initPremultipliedATextureWithImage(CCImage* image, unsigned int pixelsWide, unsigned int pixelsHigh);
    void deleteName();

    CCTexture2DPixelFormat m_ePixelFormat;
    unsigned int m_uPixelsWide;
    unsigned int m_uPixelsHigh;
    GLuint m_uName;
    GLfloat m_fMaxS;
    GLfloat m_fMaxT;
    CCSize m_tContentSize;
    bool m_bHasPremultipliedAlpha;
    bool m_bHasMipmaps;
    CCGLProgram* m_pShaderProgram;
};

NS_CC_END

#endif
