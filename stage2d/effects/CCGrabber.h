#ifndef STAGE2D_EFFECTS_CCGRABBER_H
#define STAGE2D_EFFECTS_CCGRABBER_H

#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCTexture2D;

// A frame buffer that redirects drawing into a texture. Every operation puts
// the caller's frame-buffer binding back; a capture also puts the clear
// colour back.
class CC_DLL CCGrabber : public CCObject {
public:
    CCGrabber();
    virtual ~CCGrabber();

    // Attaches the texture as colour target. False when the frame buffer is
    // not complete with it (the grabber cannot capture into it).
    bool grab(CCTexture2D* pTexture);
    // Binds the frame buffer and clears it to transparent black.
    void beforeRender(CCTexture2D* pTexture);
    // Puts the saved binding and clear colour back.
    void afterRender(CCTexture2D* pTexture);

    GLuint getFBO() const { return m_FBO; }

protected:
    GLuint m_FBO;
    GLint m_oldFBO;
    GLfloat m_oldClearColor[4];
};

NS_CC_END

#endif
