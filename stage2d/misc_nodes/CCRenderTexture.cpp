/*
 * Redirects drawing into a texture by binding a private frame buffer, then shows the result
 * through a flipped sprite. Initialisation builds the texture, frame buffer and optional depth
 * buffer; begin and end then switch the GL frame buffer, the viewport and the kazmath matrix
 * stacks to the texture and back, with a depth counter for nested passes. Clearing colour or depth
 * and reading pixels run inside such a pass, so they too need a successful init first. Saving to
 * disk is built on the pixel read. A begin needs its end on the same object, or the saved state is
 * not put back.
 */
#include "misc_nodes/CCRenderTexture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "CCConfiguration.h"
#include "CCDirector.h"
#include "base_nodes/CCNodeHeldTypes.h"
#include "kmath/GL/matrix.h"
#include "kmath/mat4.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "sprite_nodes/CCSprite.h"
#include "support/ccUtils.h"

NS_CC_BEGIN

CCRenderTexture::CCRenderTexture()
    : m_pSprite(nullptr)
    , m_uFBO(0)
    , m_uDepthRenderBufffer(0)
    , m_nOldFBO(0)
    , m_pTexture(nullptr)
    , m_pTextureCopy(nullptr)
    , m_ePixelFormat(kCCTexture2DPixelFormat_RGBA8888)
    , m_aOldViewport{0, 0, 0, 0}
{
}

// The texture gets no release here: init gives up its own reference once the sprite holds one. The
// GL names stay zero until generated, so this also cleans up after an init that stopped half way.
CCRenderTexture::~CCRenderTexture()
{
    CC_SAFE_RELEASE(m_pSprite);
    CC_SAFE_RELEASE(m_pTextureCopy);
    if (m_uFBO) {
        glDeleteFramebuffers(1, &m_uFBO);
    }
    if (m_uDepthRenderBufffer) {
        glDeleteRenderbuffers(1, &m_uDepthRenderBufffer);
    }
}

void CCRenderTexture::setSprite(CCSprite* sprite)
{
    // Retaining before releasing keeps the sprite alive when the one already held is passed in
    // again. The child list is not touched here; init adds its sprite separately.
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pSprite);
    m_pSprite = sprite;
}

CCRenderTexture* CCRenderTexture::create(int w, int h)
{
    return create(w, h, kCCTexture2DPixelFormat_RGBA8888, 0);
}

CCRenderTexture* CCRenderTexture::create(int w, int h, CCTexture2DPixelFormat eFormat)
{
    return create(w, h, eFormat, 0);
}

CCRenderTexture* CCRenderTexture::create(int w, int h, CCTexture2DPixelFormat eFormat, GLuint uDepthStencilFormat)
{
    CCRenderTexture* pRet = new CCRenderTexture();
    if (pRet->initWithWidthAndHeight(w, h, eFormat, uDepthStencilFormat)) {
        pRet->autorelease();
        return pRet;
    }
    // The object was never autoreleased, so a plain delete is right, and its destructor frees
    // whatever GL objects init had made.
    delete pRet;
    return nullptr;
}

bool CCRenderTexture::initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat eFormat)
{
    return initWithWidthAndHeight(w, h, eFormat, 0);
}

bool CCRenderTexture::initWithWidthAndHeight(int w, int h, CCTexture2DPixelFormat eFormat,
                                             GLuint uDepthStencilFormat)
{
    const float scale = CCDirector::sharedDirector()->getContentScaleFactor();
    // Sizes come in as points and are cut to whole pixels: 100 at a scale of 2 gives 200, while 1
    // at a scale of 0.5 gives 0 and is refused below.
    w = static_cast<int>(w * scale);
    h = static_cast<int>(h * scale);
    if (w <= 0 || h <= 0) {
        return false;
    }

    // Init binds its own frame buffer further down and uses this to go back. The outermost begin
    // overwrites it with whatever is bound at that time.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_nOldFBO);

    unsigned int powW = static_cast<unsigned int>(w);
    unsigned int powH = static_cast<unsigned int>(h);
    // Without support for other sizes the storage is rounded up to powers of two, so 200 by 100
    // becomes 256 by 128. The content size passed to the texture stays 200 by 100, and the
    // viewport and pixel reads use that one.
    if (!CCConfiguration::sharedConfiguration()->supportsNPOT()) {
        powW = ccNextPOT(powW);
        powH = ccNextPOT(powH);
    }

    // Four bytes per pixel are reserved whatever the format, enough for RGBA8888. The zero fill
    // gives the texture defined contents before the first pass draws into it.
    const size_t bytes = static_cast<size_t>(powW) * powH * 4;
    void* data = calloc(bytes, 1);
    if (!data) {
        return false;
    }
    m_ePixelFormat = eFormat;

    m_pTexture = new CCTexture2D();
    m_pTexture->initWithData(data, m_ePixelFormat, powW, powH,
                             CCSizeMake(static_cast<float>(w), static_cast<float>(h)));

    GLint oldRBO = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);

    // The scratch texture is made only on this driver family. Its presence is what begin tests to
    // decide whether to swap attachments.
    if (CCConfiguration::sharedConfiguration()->checkForGLExtension("GL_QCOM")) {
        m_pTextureCopy = new CCTexture2D();
        m_pTextureCopy->initWithData(data, m_ePixelFormat, powW, powH,
                                     CCSizeMake(static_cast<float>(w), static_cast<float>(h)));
    }
    free(data);

    glGenFramebuffers(1, &m_uFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTexture->getName(), 0);

    // A depth format of 0 means no depth buffer. The storage takes the rounded size so that it
    // matches the colour attachment.
    if (uDepthStencilFormat != 0) {
        glGenRenderbuffers(1, &m_uDepthRenderBufffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_uDepthRenderBufffer);
        glRenderbufferStorage(GL_RENDERBUFFER, uDepthStencilFormat, static_cast<GLsizei>(powW),
                              static_cast<GLsizei>(powH));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_uDepthRenderBufffer);
        // This packed format holds depth and stencil together, so the same render buffer is
        // attached a second time. With other formats the frame buffer has no stencil.
        if (uDepthStencilFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      m_uDepthRenderBufffer);
        }
    }

    // a format the texture could not store, or a bad depth format, leaves
    // the frame buffer unusable: refuse it rather than draw into nothing
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    // Both bindings go back before the status is looked at, so the failure path leaves the
    // caller's GL state in place as well.
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRBO));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_nOldFBO));

    if (status != GL_FRAMEBUFFER_COMPLETE) {
        CCLog("Could not attach texture to framebuffer (status 0x%x)", status);
        m_pTexture->release();
        m_pTexture = nullptr;
        return false;
    }

    // Nearest filtering shows the pixels as they were drawn, without blending neighbours.
    m_pTexture->setAliasTexParameters();

    setSprite(CCSprite::createWithTexture(m_pTexture));
    // The sprite has its own reference by now. Dropping the one from new leaves m_pTexture as a
    // plain pointer that relies on the sprite's.
    m_pTexture->release();
    // GL stores the bottom row first while a sprite expects the top row first, so the picture
    // would appear upside down without this.
    m_pSprite->setScaleY(-1);
    // This blend treats the texture's colours as already multiplied by their alpha. Using source
    // alpha here would apply it a second time and darken soft edges.
    ccBlendFunc tBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    m_pSprite->setBlendFunc(tBlendFunc);

    addChild(m_pSprite);
    return true;
}

void CCRenderTexture::begin()
{
    // A nested pass keeps what the outer one saved: only the outermost end
    // goes back to the frame buffer and viewport from before.
    const bool outermost = m_nBeginDepth == 0;
    ++m_nBeginDepth;
    // before the director's projection sets its own
    if (outermost) {
        glGetIntegerv(GL_VIEWPORT, m_aOldViewport);
    }

    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPushMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();

    CCDirector* director = CCDirector::sharedDirector();
    // Setting the current projection again reloads the director's matrices, so the pass does not
    // inherit the transform of the node being drawn. The copies pushed above bring the old ones
    // back in end.
    director->setProjection(director->getProjection());

    const CCSize& texSize = m_pTexture->getContentSizeInPixels();
    const CCSize winSize = director->getWinSizeInPixels();
    // The ratios cancel the change of viewport. With a window 960 pixels wide and a texture of 480
    // the ratio is 2, the range below is -0.5 to 0.5, and x is scaled by 2; the half-size viewport
    // halves it again, so drawing keeps its size.
    const float widthRatio = winSize.width / texSize.width;
    const float heightRatio = winSize.height / texSize.height;

    glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));

    kmMat4 orthoMatrix;
    kmMat4OrthographicProjection(&orthoMatrix, -1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                 1.0f / heightRatio, -1, 1);
    kmGLMultMatrix(&orthoMatrix);

    // An inner begin would read this object's own frame buffer here, and the last end would then
    // never leave it.
    if (outermost) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_nOldFBO);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFBO);

    if (m_pTextureCopy) {
        // some tiled drivers keep the old contents only if the attachment
        // changes: clear a scratch texture, then put the real one back
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTextureCopy->getName(), 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_pTexture->getName(), 0);
    }
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue)
{
    beginWithClear(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue)
{
    beginWithClear(r, g, b, a, depthValue, stencilValue,
                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                     GLbitfield flags)
{
    // The pass has to be open first, or the clear would hit the frame buffer that was bound
    // before.
    begin();

    GLfloat clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat depthClearValue = 0.0f;
    GLint stencilClearValue = 0;

    // Clear values are global GL state. Those selected by flags are saved, replaced for one clear
    // and put back, so later clears elsewhere keep their own values.
    if (flags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
        glClearColor(r, g, b, a);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClearValue);
        glClearDepthf(depthValue);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClearValue);
        glClearStencil(stencilValue);
    }

    glClear(flags);

    if (flags & GL_COLOR_BUFFER_BIT) {
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glClearDepthf(depthClearValue);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glClearStencil(stencilClearValue);
    }
}

void CCRenderTexture::end()
{
    // an end without its begin would pop matrices that belong to others
    if (m_nBeginDepth == 0) {
        return;
    }
    if (--m_nBeginDepth == 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_nOldFBO));
        // the viewport in force before begin, which is the director's own
        // whenever it draws
        glViewport(m_aOldViewport[0], m_aOldViewport[1], m_aOldViewport[2], m_aOldViewport[3]);
    } else {
        // The frame buffer stays bound for the outer pass; just the viewport is set again to the
        // texture's size.
        const CCSize& texSize = m_pTexture->getContentSizeInPixels();
        glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));
    }

    // Each stack loses the one matrix begin pushed. Modelview comes last so that it is the current
    // mode afterwards, as node drawing expects.
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPopMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPopMatrix();
}

void CCRenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

void CCRenderTexture::clearDepth(float depthValue)
{
    begin();
    GLfloat depthClearValue = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClearValue);
    glClearDepthf(depthValue);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepthf(depthClearValue);
    end();
}

void CCRenderTexture::clearStencil(int stencilValue)
{
    GLint stencilClearValue = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClearValue);
    glClearStencil(stencilValue);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(stencilClearValue);
}

void CCRenderTexture::visit()
{
    if (!m_bVisible) {
        return;
    }

    kmGLPushMatrix();

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }

    transform();
    // The sprite is visited directly and the child list is not walked, so other children added to
    // this node are not drawn, while one given to setSprite is.
    if (m_pSprite) {
        m_pSprite->visit();
    }
    draw();

    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->afterDraw(this);
    }

    kmGLPopMatrix();
    m_uOrderOfArrival = 0;
}

void CCRenderTexture::draw()
{
    // the sprite shows the texture
}

CCImage* CCRenderTexture::newCCImage(bool flipImage)
{
    if (!m_pTexture) {
        return nullptr;
    }

    const CCSize& s = m_pTexture->getContentSizeInPixels();
    const int nSavedBufferWidth = static_cast<int>(s.width);
    const int nSavedBufferHeight = static_cast<int>(s.height);
    const size_t rowBytes = static_cast<size_t>(nSavedBufferWidth) * 4;
    const size_t bytes = rowBytes * nSavedBufferHeight;

    GLubyte* pBuffer = static_cast<GLubyte*>(malloc(bytes));
    GLubyte* pTempData = static_cast<GLubyte*>(malloc(bytes));
    if (!pBuffer || !pTempData) {
        free(pBuffer);
        free(pTempData);
        return nullptr;
    }

    GLint oldPack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);
    // Opening a pass binds the texture for reading. As passes nest, this also works between a
    // begin and end of the caller.
    begin();
    // The buffer has no padding between rows. Under an alignment of 8, a row of 3 pixels would
    // take 16 bytes instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, nSavedBufferWidth, nSavedBufferHeight, GL_RGBA, GL_UNSIGNED_BYTE, pTempData);
    glPixelStorei(GL_PACK_ALIGNMENT, oldPack);
    end();

    CCImage* pImage = new CCImage();
    bool ok;
    // GL delivers the bottom row first. Flipping copies the rows in reverse, so with a height of 3
    // row 0 comes from row 2, and the image starts at the top.
    if (flipImage) {
        for (int i = 0; i < nSavedBufferHeight; ++i) {
            memcpy(&pBuffer[i * rowBytes], &pTempData[(nSavedBufferHeight - i - 1) * rowBytes], rowBytes);
        }
        ok = pImage->initWithImageData(pBuffer, static_cast<int>(bytes), CCImage::kFmtRawData, nSavedBufferWidth,
                                       nSavedBufferHeight, 8);
    } else {
        ok = pImage->initWithImageData(pTempData, static_cast<int>(bytes), CCImage::kFmtRawData, nSavedBufferWidth,
                                       nSavedBufferHeight, 8);
    }

    free(pBuffer);
    free(pTempData);
    if (!ok) {
        pImage->release();
        return nullptr;
    }
    return pImage;
}

bool CCRenderTexture::saveToFile(const char* szFilePath)
{
    CCImage* pImage = newCCImage(true);
    if (!pImage) {
        return false;
    }
    // The path is used as given, and false asks CCImage not to reduce the pixels to RGB, so alpha
    // can be kept.
    const bool bRet = pImage->saveToFile(szFilePath, false);
    pImage->release();
    return bRet;
}

bool CCRenderTexture::saveToFile(const char* fileName, tCCImageFormat format)
{
    CCImage* pImage = newCCImage(true);
    if (!pImage) {
        return false;
    }
    // Here the name is taken relative to the writable directory, unlike in the other overload.
    const std::string fullpath = CCFileUtils::sharedFileUtils()->getWritablePath() + fileName;
    const bool bRet = pImage->saveToFile(fullpath.c_str(), true);
    pImage->release();
    return bRet;
}

NS_CC_END
