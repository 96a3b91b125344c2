#ifndef STAGE2D_MISC_NODES_CCRENDERTEXTURE_H
#define STAGE2D_MISC_NODES_CCRENDERTEXTURE_H

#include "base_nodes/CCNode.h"
#include "platform/CCGL.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

class CCImage;
class CCSprite;

typedef enum eImageFormat {
    kCCImageFormatJPEG = 0,
    kCCImageFormatPNG = 1,
} tCCImageFormat;

// An off-screen frame buffer with a texture attached. Between begin and end
// everything drawn goes into the texture; a vertically flipped sprite shows
// it.
class CC_DLL CCRenderTexture : public CCNode {
public:
    CCRenderTexture();
    virtual ~CCRenderTexture();

    virtual CCSprite* getSprite() { return m_pSprite; }
    virtual void setSprite(CCSprite* sprite);

    virtual void visit() override;
    virtual void draw() override;

    static CCRenderTexture* create(int w, int h);
    static CCRenderTexture* create(int w, int h, CCTexture2DPixelFormat eFormat);
    static CCRenderTexture* create(int w, int h, CCTexture2DPixelFormat eFormat, GLuint uDepthStencilFormat);

    // Null (false) when the pixels cannot be allocated or the frame buffer is
    // incomplete.
    bool initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat eFormat);
    bool initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat eFormat, GLuint uDepthStencilFormat);

    // Passes nest; an end without a begin does nothing.
    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depthValue);
    void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    void end();
    inline void endToLua() { end(); }

    void clear(float r, float g, float b, float a);
    void clearDepth(float depthValue);
    // Clears the stencil of whatever frame buffer is bound.
    void clearStencil(int stencilValue);

    // A new image owned by the caller; null without a texture.
    CCImage* newCCImage(bool flipImage = true);

    bool saveToFile(const char* szFilePath);
    bool saveToFile(const char* name, tCCImageFormat format);

    GLuint getFrameBuffer() const { return m_uFBO; }
    GLuint getDepthRenderBuffer() const { return m_uDepthRenderBufffer; }
    CCTexture2D* getTexture() const { return m_pTexture; }

protected:
    void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue, GLbitfield flags);

    CCSprite* m_pSprite;
    GLuint m_uFBO;
    GLuint m_uDepthRenderBufffer;
    GLint m_nOldFBO;
    CCTexture2D* m_pTexture;
    CCTexture2D* m_pTextureCopy;
    CCTexture2DPixelFormat m_ePixelFormat;

private:
    GLint m_aOldViewport[4];
    // begins not ended yet
    int m_nBeginDepth = 0;
};

NS_CC_END

#endif
