/*
 * Paints the two bars beside the viewport with a colour or a stretched texture. draw() asks
 * borderRects() for the bars, switches to a full-frame viewport and a pixel-sized projection,
 * draws both through drawQuad(), then puts the viewport and matrix stacks back. The shader program
 * and the enabled attributes both depend on whether m_pTexture is set, so setTexture() changes the
 * program along with the texture.
 */
#include "extend_nodes/CCScreenBorder.h"

#include "CCDirector.h"
#include "kmath/GL/matrix.h"
#include "kmath/mat4.h"
#include "platform/CCEGLView.h"
#include "platform/CCGL.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace extension {

namespace {
void logBorderGLError(const char* function, int line)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        CCLog("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, function, line);
    }
}
} // namespace

CCScreenBorder::CCScreenBorder() : m_pTexture(nullptr), m_tColor(ccBLACK), m_cOpacity(255)
{
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor));
}

CCScreenBorder::~CCScreenBorder()
{
    CC_SAFE_RELEASE(m_pTexture);
}

CCScreenBorder* CCScreenBorder::create()
{
    CCScreenBorder* pRet = new CCScreenBorder();
    pRet->autorelease();
    return pRet;
}

void CCScreenBorder::setTexture(CCTexture2D* texture)
{
    // Retaining first keeps the texture alive when the same one is set again.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(
        m_pTexture ? kCCShader_PositionTextureColor : kCCShader_PositionColor));
}

void CCScreenBorder::visit()
{
    if (!m_bVisible) {
        return;
    }
    // The bars live in frame pixels: no transform, no children.
    kmGLPushMatrix();
    draw();
    kmGLPopMatrix();
}

// Gives one pair of bars: below and above when the viewport's x is 0, else left and right. In a
// 960 x 640 frame, a viewport at (80, 0) sized 800 x 640 gives bars from x = 0 to 80 and from 880
// to 960.
bool CCScreenBorder::borderRects(const CCRect& v, const CCSize& frame, CCRect out[2])
{
    if (v.origin.x == 0 && v.origin.y == 0) {
        return false;
    }
    if (v.origin.x == 0) {
        out[0] = CCRect(0, 0, v.getMaxX(), v.getMinY());
        out[1] = CCRect(0, v.getMaxY(), v.getMaxX(), frame.height - v.getMaxY());
    } else {
        out[0] = CCRect(0, 0, v.getMinX(), v.getMaxY());
        out[1] = CCRect(v.getMaxX(), 0, frame.width - v.getMaxX(), v.getMaxY());
    }
    return true;
}

void CCScreenBorder::draw()
{
    CCDirector* director = CCDirector::sharedDirector();
    CCEGLView* view = director->getOpenGLView();
    if (!view) {
        return;
    }
    CCRect bars[2];
    const CCSize frame = view->getFrameSize();
    if (!borderRects(view->getViewPortRect(), frame, bars)) {
        return;
    }
    CCGLProgram* program = getShaderProgram();
    if (!program) {
        CCLog("No shader program set for this node");
        return;
    }

    // The early returns lie above this line, so none of them leaves the viewport or a matrix stack
    // changed.
    glViewport(0, 0, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height));
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPushMatrix();
    kmMat4 ortho;
    kmMat4OrthographicProjection(&ortho, 0, frame.width, 0, frame.height, -1024, 1024);
    kmGLLoadMatrix(&ortho);
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();
    kmGLLoadIdentity();

    ccGLEnable(m_eGLServerState);
    program->use();
    // The built-in uniforms carry the current matrices, so this must follow the matrix setup.
    program->setUniformsForBuiltins();
    ccGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (m_pTexture) {
        ccGLBindTexture2D(m_pTexture->getName());
        ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    } else {
        ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor);
    }

    drawQuad(bars[0]);
    drawQuad(bars[1]);

    director->setViewport();
    // Each pop works on the stack of the current mode, and modelview is left selected at the end.
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPopMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPopMatrix();
}

void CCScreenBorder::drawQuad(const CCRect& rect)
{
    const float minX = rect.getMinX(), maxX = rect.getMaxX(), minY = rect.getMinY(), maxY = rect.getMaxY();
    // top-left, bottom-left, top-right, bottom-right
    const GLfloat vertices[] = { minX, maxY, 0, minX, minY, 0, maxX, maxY, 0, maxX, minY, 0 };
    // The v coordinate runs downwards from the top edge, and the whole image is stretched over
    // each bar.
    const GLfloat texCoords[] = { 0, 0, 0, 1, 1, 0, 1, 1 };
    const ccColor4B c = { m_tColor.r, m_tColor.g, m_tColor.b, m_cOpacity };
    const ccColor4B colors[] = { c, c, c, c };

    glVertexAttribPointer(kCCAttribLocationPosition, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    if (m_pTexture) {
        glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    }
    // The arrays live on the stack; the GL reads them during this call, so they need not outlast
    // it.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    logBorderGLError(__FUNCTION__, __LINE__);
}

} // namespace extension
} // namespace stage2d
