/*
 * Attaches a texture to a private framebuffer object and redirects drawing into it between two
 * calls. grab makes the attachment that beforeRender later draws into, so it has to succeed first.
 * beforeRender and afterRender work as a pair around the drawing, and the binding and clear colour
 * saved by the first are what the second puts back.
 */
#include "effects/CCGrabber.h"

#include "platform/CCCommon.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

CCGrabber::CCGrabber()
    : m_FBO(0)
    , m_oldFBO(0)
    , m_oldClearColor{0, 0, 0, 0}
{
    glGenFramebuffers(1, &m_FBO);
}

CCGrabber::~CCGrabber()
{
    glDeleteFramebuffers(1, &m_FBO);
}

bool CCGrabber::grab(CCTexture2D* pTexture)
{
    if (!pTexture) {
        return false;
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pTexture->getName(), 0);
    // Completeness is judged for the bound framebuffer, so the status is read before the caller's
    // binding returns.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFBO));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        CCLog("Grabber: could not attach texture to framebuffer (status 0x%x)", status);
        return false;
    }
    return true;
}

void CCGrabber::beforeRender(CCTexture2D* pTexture)
{
    // There is one save slot, so a second beforeRender before afterRender would overwrite the
    // caller's binding.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFBO);
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_oldClearColor);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCGrabber::afterRender(CCTexture2D* pTexture)
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFBO));
    glClearColor(m_oldClearColor[0], m_oldClearColor[1], m_oldClearColor[2], m_oldClearColor[3]);
}

NS_CC_END
