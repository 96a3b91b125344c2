/*
 * Draws a sprite with an optional solid outline, worked out in the fragment shader from the alpha
 * around each pixel. Switching the outline on swaps the node's shader program for one built on
 * first use and then shared through the shader cache; switching it off puts the stock textured
 * program back. Width and colour are kept per sprite and reach the program as uniforms at each
 * outlined draw, since other sprites may use the same program with other values.
 */
#include "extend_nodes/CCOutlineSprite.h"

#include <cmath>
#include <cstddef>

#include "CCDirector.h"
#include "platform/CCGL.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace extension {

namespace {

const char* const kOutlineProgramKey = "ShaderOutline";

// Filled in when the shared program is built; GL ignores a uniform write to location -1.
GLint s_texelWidthLocation = -1;
GLint s_texelHeightLocation = -1;
GLint s_outlineColorLocation = -1;

// The four diagonal sample points are worked out per vertex: they vary linearly, so interpolation
// gives the right point at each pixel.
const char* const kOutlineVert = R"(
attribute vec4 position;
attribute vec4 color;
attribute vec2 inputTextureCoordinate;

uniform highp float texelWidth;
uniform highp float texelHeight;

varying vec4 v_color;
varying vec2 textureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;

void main()
{
    gl_Position = CC_MVPMatrix * position;
    v_color = color;
    textureCoordinate = inputTextureCoordinate;
    topLeftTextureCoordinate = inputTextureCoordinate + vec2(-texelWidth, texelHeight);
    topRightTextureCoordinate = inputTextureCoordinate + vec2(texelWidth, texelHeight);
    bottomLeftTextureCoordinate = inputTextureCoordinate + vec2(-texelWidth, -texelHeight);
    bottomRightTextureCoordinate = inputTextureCoordinate + vec2(texelWidth, -texelHeight);
}
)";

// A pixel with alpha above 0.3 is drawn as usual; a fainter one takes the outline colour if any
// diagonal sample has some alpha. One opaque corner and three clear ones average 0.25, which is
// enough. The outline can appear only inside the sprite's quad, so art that touches the quad's
// edge has no room for it there.
const char* const kOutlineFrag = R"(
precision highp float;

uniform sampler2D CC_Texture0;
uniform vec3 outlineColor;

varying vec4 v_color;
varying vec2 textureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;

void main()
{
    vec4 centerColor = texture2D(CC_Texture0, textureCoordinate);
    if (centerColor.a > 0.3) {
        gl_FragColor = centerColor * v_color;
        return;
    }
    float alpha = (texture2D(CC_Texture0, topLeftTextureCoordinate).a +
                   texture2D(CC_Texture0, topRightTextureCoordinate).a +
                   texture2D(CC_Texture0, bottomLeftTextureCoordinate).a +
                   texture2D(CC_Texture0, bottomRightTextureCoordinate).a) / 4.0;
    if (alpha > 0.0) {
        gl_FragColor = vec4(outlineColor, 255);
    } else {
        gl_FragColor = centerColor * v_color;
    }
}
)";

void logGLError(const char* function, int line)
{
    // glGetError also reports errors left by earlier GL calls, so the line logged is where the
    // error was noticed, not necessarily where it arose.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        CCLog("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, function, line);
    }
}

CCGLProgram* outlineProgram()
{
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    if (CCGLProgram* cached = cache->programForKey(kOutlineProgramKey)) {
        return cached;
    }
    CCGLProgram* program = new CCGLProgram();
    if (!program->initWithVertexShaderByteArray(kOutlineVert, kOutlineFrag)) {
        program->release();
        return nullptr;
    }
    // Attribute locations take effect only at link, so they are bound before it; uniform locations
    // can be read only after it.
    program->addAttribute("position", kCCAttribLocationPosition);
    program->addAttribute("inputTextureCoordinate", kCCAttribLocationTexCoords);
    program->addAttribute("color", kCCAttribLocationColor);
    if (!program->link()) {
        program->release();
        return nullptr;
    }
    s_texelWidthLocation = program->getUniformLocationForName("texelWidth");
    s_texelHeightLocation = program->getUniformLocationForName("texelHeight");
    s_outlineColorLocation = program->getUniformLocationForName("outlineColor");
    program->updateUniforms();
    cache->addProgram(program, kOutlineProgramKey);
    // The cache's reference keeps the program alive from here on; the caller gets a borrowed
    // pointer.
    program->release();
    return program;
}

} // namespace

CCOutlineSprite::CCOutlineSprite() : m_bOutline(false), m_fOutlineWidth(2.0f), m_tOutlineColor(ccBLACK) {}

CCOutlineSprite::~CCOutlineSprite() {}

CCOutlineSprite* CCOutlineSprite::create()
{
    CCOutlineSprite* pRet = new CCOutlineSprite();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

void CCOutlineSprite::SetOutline(bool outline)
{
    if (outline == m_bOutline) {
        return;
    }
    if (outline) {
        CCGLProgram* program = outlineProgram();
        if (!program) {
            return; // the program did not build: stay an ordinary sprite
        }
        setShaderProgram(program);
    } else {
        setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    }
    // Set only once the program is in place: after a failed build the flag stays false, and a
    // later call tries again.
    m_bOutline = outline;
}

void CCOutlineSprite::SetOutlineWidth(float width)
{
    // Written as a negation so that NaN, for which width > 0 is false, is refused too; the old
    // width then stays.
    if (!(width > 0) || !std::isfinite(width)) {
        CCLog("CCOutlineSprite: outline width must be above 0, got %f", width);
        return;
    }
    m_fOutlineWidth = width;
}

CCSize CCOutlineSprite::texelSize() const
{
    if (!m_pobTexture || m_pobTexture->getPixelsWide() == 0 || m_pobTexture->getPixelsHigh() == 0) {
        return CCSizeZero;
    }
    // Texture coordinates run from 0 to 1, so the width in pixels is divided by the texture's
    // size: width 2 on a 100 by 50 texture gives steps of 0.02 and 0.04.
    return CCSize(m_fOutlineWidth / m_pobTexture->getPixelsWide(), m_fOutlineWidth / m_pobTexture->getPixelsHigh());
}

void CCOutlineSprite::draw()
{
    if (!m_pobTexture) {
        return;
    }
    if (m_pobBatchNode) {
        CCLog("If CCSprite is being rendered by CCSpriteBatchNode, CCSprite#draw SHOULD NOT be called");
        return;
    }
    CCGLProgram* program = getShaderProgram();
    if (!program) {
        CCLog("No shader program set for this node");
        return;
    }

    ccGLEnable(m_eGLServerState);
    program->use();
    program->setUniformsForBuiltins();
    ccGLBlendFunc(m_eBlendSrc, m_sBlendFunc.dst);
    ccGLBindTexture2D(m_pobTexture->getName());

    if (m_bOutline) {
        // The colour goes in unscaled (0 .. 255); the GL clamps what is written.
        program->setUniformLocationWith3f(s_outlineColorLocation, m_tOutlineColor.r, m_tOutlineColor.g,
                                          m_tOutlineColor.b);
        const CCSize texel = texelSize();
        program->setUniformLocationWith1f(s_texelWidthLocation, texel.width);
        program->setUniformLocationWith1f(s_texelHeightLocation, texel.height);
        logGLError(__FUNCTION__, __LINE__);
    }

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    pointAttribsAtQuad();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    logGLError(__FUNCTION__, __LINE__);
    ++g_uNumberOfDraws;
}

} // namespace extension
} // namespace stage2d
