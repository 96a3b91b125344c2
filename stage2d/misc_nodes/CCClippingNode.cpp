/*
 * Limits what a node's children draw to a mask drawn by a second node, using the GL stencil
 * buffer. visit() works in passes: it resets one stencil bit over the window through
 * drawScreenStencil(), lets the stencil node write that bit, then draws the children where the
 * bits of this and the outer levels are set. The nesting level is a file-wide counter that visit()
 * raises before these passes and lowers after them, so a nested clipping node takes the next bit.
 * init() has to read the number of stencil bits before anything can clip.
 */
#include "misc_nodes/CCClippingNode.h"

#include "CCDirector.h"
#include "ccTypes.h"
#include "cocoa/CCArray.h"
#include "draw_nodes/CCDrawingPrimitives.h"
#include "kmath/GL/matrix.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"

NS_CC_BEGIN

namespace {

// Stays -1 until the first init() asks GL, so a current context is needed by then. visit() takes a
// value below 1 to mean that there is no stencil buffer.
GLint g_sStencilBits = -1;
GLint s_layer = -1;


}  // namespace

void setProgram(CCNode* n, CCGLProgram* p)
{
    n->setShaderProgram(p);
    CCArray* children = n->getChildren();
    if (!children) {
        return;
    }
    CCObject* pObj = nullptr;
    CCARRAY_FOREACH(children, pObj)
    {
        if (!pObj) {
            break;
        }
        setProgram(static_cast<CCNode*>(pObj), p);
    }
}

CCClippingNode::CCClippingNode()
    : m_pStencil(nullptr)
    , m_fAlphaThreshold(0.0f)
    , m_bInverted(false)
{
}

CCClippingNode::~CCClippingNode()
{
    CC_SAFE_RELEASE(m_pStencil);
}

CCClippingNode* CCClippingNode::create()
{
    return create(nullptr);
}

CCClippingNode* CCClippingNode::create(CCNode* pStencil)
{
    CCClippingNode* pRet = new CCClippingNode();
    if (pRet->init(pStencil)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

bool CCClippingNode::init()
{
    return init(nullptr);
}

bool CCClippingNode::init(CCNode* pStencil)
{
    // Retaining before releasing keeps the node alive when the stencil already held is passed
    // again.
    CC_SAFE_RETAIN(pStencil);
    CC_SAFE_RELEASE(m_pStencil);
    m_pStencil = pStencil;

    // At 1 visit() leaves out the alpha test, so transparent texels of the stencil count as drawn
    // unless its own shader discards them.
    m_fAlphaThreshold = 1;
    m_bInverted = false;
    static bool once = true;
    if (once) {
        glGetIntegerv(GL_STENCIL_BITS, &g_sStencilBits);
        if (g_sStencilBits <= 0) {
            CCLog("Stencil buffer is not enabled.");
        }
        once = false;
    }
    return true;
}

int CCClippingNode::currentLayer()
{
    return s_layer;
}

void CCClippingNode::onEnter()
{
    CCNode::onEnter();
    if (m_pStencil) {
        m_pStencil->onEnter();
    }
}

void CCClippingNode::onEnterTransitionDidFinish()
{
    CCNode::onEnterTransitionDidFinish();
    if (m_pStencil) {
        m_pStencil->onEnterTransitionDidFinish();
    }
}

void CCClippingNode::onExitTransitionDidStart()
{
    // The stencil leaves before the node does, the reverse of the order used on entering.
    if (m_pStencil) {
        m_pStencil->onExitTransitionDidStart();
    }
    CCNode::onExitTransitionDidStart();
}

void CCClippingNode::onExit()
{
    if (m_pStencil) {
        m_pStencil->onExit();
    }
    CCNode::onExit();
}

void CCClippingNode::setStencil(CCNode* pStencil)
{
    if (m_pStencil == pStencil) {
        return;
    }
    // the stencils' handlers may let this node or either stencil go, or set
    // another stencil (which then stays)
    CCObjectHold holdThis(this);
    CCNode* pOld = m_pStencil;
    if (m_bRunning && pOld) {
        CCObjectHold holdOld(pOld);
        pOld->onExitTransitionDidStart();
        pOld->onExit();
        // A handler of the old stencil has called setStencil() itself. That inner call has done
        // the whole exchange, so going on would overwrite its choice.
        if (m_pStencil != pOld) {
            return;
        }
    }
    CC_SAFE_RETAIN(pStencil);
    CC_SAFE_RELEASE(m_pStencil);
    m_pStencil = pStencil;
    if (m_bRunning && pStencil) {
        CCObjectHold holdNew(pStencil);
        pStencil->onEnter();
        // If onEnter() replaced the stencil, the nested call has already taken this one through
        // its exit, so it must not be told that its transition finished.
        if (m_pStencil == pStencil) {
            pStencil->onEnterTransitionDidFinish();
        }
    }
}

void CCClippingNode::drawScreenStencil()
{
    // Both matrix stacks are saved because setProjection() below replaces the matrices that the
    // surrounding traversal is using.
    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPushMatrix();
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPushMatrix();

    // the director's projection sets its own viewport; a capture into a
    // render texture keeps the one it set
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);

    CCDirector* director = CCDirector::sharedDirector();
    const ccDirectorProjection projection = director->getProjection();
    director->setProjection(kCCDirectorProjection2D);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const CCSize winSize = director->getWinSize();
    ccDrawSolidRect(CCPointZero, ccp(winSize.width, winSize.height), ccc4f(1, 1, 1, 1));
    director->setProjection(projection);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    kmGLMatrixMode(KM_GL_PROJECTION);
    kmGLPopMatrix();
    // Model-view is left as the current stack, and visit() relies on that when it pushes and
    // transforms for the stencil node.
    kmGLMatrixMode(KM_GL_MODELVIEW);
    kmGLPopMatrix();
}

void CCClippingNode::visit()
{
    if (!m_bVisible) {
        return;
    }

    // no stencil buffer: nothing can clip
    if (g_sStencilBits < 1) {
        CCNode::visit();
        return;
    }

    // A missing or hidden stencil is an empty mask: nothing shows through it normally, and
    // everything does when inverted.
    if (!m_pStencil || !m_pStencil->isVisible()) {
        if (m_bInverted) {
            CCNode::visit();
        }
        return;
    }

    // every bit in use: the outer levels still clip
    if (s_layer + 1 == g_sStencilBits) {
        static bool once = true;
        if (once) {
            CCLog("Nesting more than %d stencils is not supported. Everything will be drawn without stencil for "
                  "this node and its childs.",
                  g_sStencilBits);
            once = false;
        }
        CCNode::visit();
        return;
    }

    // With one clipping node inside another, the inner one has s_layer 1, so its own bit is 2, the
    // outer bits are 1 and both together are 3.
    s_layer++;
    const GLint mask_layer = 1 << s_layer;
    const GLint mask_layer_l = mask_layer - 1;
    const GLint mask_layer_le = mask_layer | mask_layer_l;

    // The whole stencil state is saved, since an outer clipping node may be in the middle of
    // drawing its content with it.
    GLboolean currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    GLint currentStencilWriteMask = ~0;
    GLint currentStencilFunc = GL_ALWAYS;
    GLint currentStencilRef = 0;
    GLint currentStencilValueMask = ~0;
    GLint currentStencilFail = GL_KEEP;
    GLint currentStencilPassDepthFail = GL_KEEP;
    GLint currentStencilPassDepthPass = GL_KEEP;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &currentStencilWriteMask);
    glGetIntegerv(GL_STENCIL_FUNC, &currentStencilFunc);
    glGetIntegerv(GL_STENCIL_REF, &currentStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &currentStencilValueMask);
    glGetIntegerv(GL_STENCIL_FAIL, &currentStencilFail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &currentStencilPassDepthFail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &currentStencilPassDepthPass);
    // the back faces have a state of their own, which the calls below set too
    GLint back[7] = {~0, GL_ALWAYS, 0, ~0, GL_KEEP, GL_KEEP, GL_KEEP};
    const GLenum backNames[7] = {GL_STENCIL_BACK_WRITEMASK, GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF,
                                 GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_FAIL,
                                 GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS};
    for (int i = 0; i < 7; ++i) {
        glGetIntegerv(backNames[i], &back[i]);
    }

    glEnable(GL_STENCIL_TEST);
    // Only this level's bit can be written from here on, so the outer levels' bits survive both
    // mask passes.
    glStencilMask(static_cast<GLuint>(mask_layer));

    GLboolean currentDepthWriteMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &currentDepthWriteMask);
    glDepthMask(GL_FALSE);

    // clear this level's bit over the whole screen (set it when inverted)
    glStencilFunc(GL_NEVER, mask_layer, static_cast<GLuint>(mask_layer));
    // GL_NEVER makes the stencil test fail for every fragment, so no colour reaches the screen and
    // only the first operation, the one for a failed test, is applied.
    glStencilOp(!m_bInverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
    drawScreenStencil();

    // the stencil writes the bit wherever it draws (clears it when inverted)
    glStencilFunc(GL_NEVER, mask_layer, static_cast<GLuint>(mask_layer));
    glStencilOp(!m_bInverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);

    if (m_fAlphaThreshold < 1) {
        // fragments at or below the threshold are discarded, so they write
        // no bit
        CCGLProgram* program =
            CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
        if (program) {
            const GLint alphaValueLocation =
                glGetUniformLocation(program->getProgram(), kCCUniformAlphaTestValue);
            // The program has to be in use before its uniform is set, because GL writes uniforms
            // to the current program.
            program->use();
            program->setUniformLocationWith1f(alphaValueLocation, m_fAlphaThreshold);
            setProgram(m_pStencil, program);
        }
    }

    kmGLPushMatrix();
    // The stencil is not a child, so this node's transform is applied here by hand to place it in
    // the same space as the content.
    transform();
    m_pStencil->visit();
    kmGLPopMatrix();

    // Depth writes were off only for the mask passes; the content gets the caller's setting back.
    glDepthMask(currentDepthWriteMask);

    // the content shows where this and every outer level's bit is set
    glStencilFunc(GL_EQUAL, mask_layer_le, static_cast<GLuint>(mask_layer_le));
    // Content only tests the mask and leaves it unchanged. For the inner node of two, a pixel
    // passes when its low two bits are both set, that is 3.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

    CCNode::visit();

    // The plain queries above return the front-face values, so front and back are restored
    // separately.
    glStencilFuncSeparate(GL_FRONT, static_cast<GLenum>(currentStencilFunc), currentStencilRef,
                          static_cast<GLuint>(currentStencilValueMask));
    glStencilOpSeparate(GL_FRONT, static_cast<GLenum>(currentStencilFail),
                        static_cast<GLenum>(currentStencilPassDepthFail),
                        static_cast<GLenum>(currentStencilPassDepthPass));
    glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(currentStencilWriteMask));
    glStencilFuncSeparate(GL_BACK, static_cast<GLenum>(back[1]), back[2], static_cast<GLuint>(back[3]));
    glStencilOpSeparate(GL_BACK, static_cast<GLenum>(back[4]), static_cast<GLenum>(back[5]),
                        static_cast<GLenum>(back[6]));
    glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(back[0]));
    if (!currentStencilEnabled) {
        glDisable(GL_STENCIL_TEST);
    }

    // Lowered only after the children are drawn, so that nested nodes and currentLayer() see this
    // level while it is in use.
    s_layer--;
}

NS_CC_END
