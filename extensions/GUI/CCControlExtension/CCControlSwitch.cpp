/*
 * Draws an on/off switch whose two faces slide behind a mask, and turns taps and drags into its
 * state. The sprite class renders both faces and their labels into a texture at the current slider
 * offset, then draws it through a shader together with the mask texture. The control class keeps
 * the on flag, moves the offset under the finger and, through setOn, settles it at one of two end
 * positions and notifies. The flag changes at once, while the picture may still be sliding.
 */
#include "GUI/CCControlExtension/CCControlSwitch.h"

#include <cmath>
#include <cstddef>

#include "CCDirector.h"
#include "GUI/CCControlExtension/CCControlUtils.h"
#include "label_nodes/CCLabelTTF.h"
#include "misc_nodes/CCRenderTexture.h"
#include "platform/CCGL.h"
#include "script_support/CCScriptSupport.h"
#include "shaders/CCGLProgram.h"
#include "shaders/ccGLStateCache.h"
#include "shaders/ccShaders.h"
#include "textures/CCTexture2D.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

namespace {

void logGLError(const char* function, int line)
{
    // Reading the error also clears it, so each call reports what went wrong since the call
    // before; the line number tells which step it was.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        CCLog("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, function, line);
    }
}

} // namespace

// --------------------------------------------------------------- the sprite

CCControlSwitchSprite::CCControlSwitchSprite()
    : m_fSliderXPosition(0)
    , m_fOnPosition(0)
    , m_fOffPosition(0)
    , m_pMaskTexture(nullptr)
    , m_uTextureLocation(0)
    , m_uMaskLocation(0)
    , m_pOnSprite(nullptr)
    , m_pOffSprite(nullptr)
    , m_ThumbSprite(nullptr)
    , m_pOnLabel(nullptr)
    , m_pOffLabel(nullptr)
{
}

CCControlSwitchSprite::~CCControlSwitchSprite()
{
    CC_SAFE_RELEASE(m_pOnSprite);
    CC_SAFE_RELEASE(m_pOffSprite);
    CC_SAFE_RELEASE(m_ThumbSprite);
    CC_SAFE_RELEASE(m_pOnLabel);
    CC_SAFE_RELEASE(m_pOffLabel);
    CC_SAFE_RELEASE(m_pMaskTexture);
}

bool CCControlSwitchSprite::initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                               CCSprite* thumbSprite, CCLabelTTF* onLabel, CCLabelTTF* offLabel)
{
    if (!CCSprite::initWithTexture(maskSprite->getTexture())) {
        return false;
    }
    m_fOnPosition = 0;
    // The offset runs from here up to 0. With an on face 100 wide and a thumb 40 wide this is -80,
    // and the thumb, centred at the face's width plus the offset, stands at x 20 for off and x 100
    // for on.
    m_fOffPosition = -onSprite->getContentSize().width + thumbSprite->getContentSize().width / 2;
    m_fSliderXPosition = m_fOnPosition;

    setOnSprite(onSprite);
    setOffSprite(offSprite);
    setThumbSprite(thumbSprite);
    setOnLabel(onLabel);
    setOffLabel(offLabel);
    // The thumb alone becomes a child and is drawn over the masked picture. Faces and labels stay
    // outside the tree, as needsLayout draws them into the texture.
    addChild(m_ThumbSprite);

    setMaskTexture(maskSprite->getTexture());

    CCGLProgram* program = new CCGLProgram();
    program->initWithVertexShaderByteArray(ccPositionTextureColor_vert, ccExSwitchMask_frag);
    setShaderProgram(program);
    // Drops the reference from new; from here on the node's own reference keeps the program usable
    // below.
    program->release();
    logGLError(__func__, __LINE__);
    // Attribute locations take effect at the next link, so they must be bound before it.
    program->addAttribute(kCCAttributeNamePosition, kCCAttribLocationPosition);
    program->addAttribute(kCCAttributeNameColor, kCCAttribLocationColor);
    program->addAttribute(kCCAttributeNameTexCoord, kCCAttribLocationTexCoords);
    logGLError(__func__, __LINE__);
    program->link();
    logGLError(__func__, __LINE__);
    program->updateUniforms();
    logGLError(__func__, __LINE__);
    // Known only after linking. A missing uniform gives -1, which the casts here and in draw carry
    // through, and OpenGL ignores a write to location -1.
    m_uTextureLocation = static_cast<unsigned int>(glGetUniformLocation(program->getProgram(), "u_texture"));
    m_uMaskLocation = static_cast<unsigned int>(glGetUniformLocation(program->getProgram(), "u_mask"));
    logGLError(__func__, __LINE__);

    if (m_pMaskTexture) {
        setContentSize(m_pMaskTexture->getContentSize());
    }
    // Comes last because it needs the faces, the thumb and the mask set above.
    needsLayout();
    return true;
}

void CCControlSwitchSprite::setMaskTexture(CCTexture2D* texture)
{
    // Retain before release, here as in the setters below, so that setting the same object again
    // does not free it.
    CC_SAFE_RETAIN(texture);
    CC_SAFE_RELEASE(m_pMaskTexture);
    m_pMaskTexture = texture;
}

void CCControlSwitchSprite::setOnSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pOnSprite);
    m_pOnSprite = sprite;
}

void CCControlSwitchSprite::setOffSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_pOffSprite);
    m_pOffSprite = sprite;
}

void CCControlSwitchSprite::setThumbSprite(CCSprite* sprite)
{
    CC_SAFE_RETAIN(sprite);
    CC_SAFE_RELEASE(m_ThumbSprite);
    m_ThumbSprite = sprite;
}

void CCControlSwitchSprite::setOnLabel(CCLabelTTF* label)
{
    CC_SAFE_RETAIN(label);
    CC_SAFE_RELEASE(m_pOnLabel);
    m_pOnLabel = label;
}

void CCControlSwitchSprite::setOffLabel(CCLabelTTF* label)
{
    CC_SAFE_RETAIN(label);
    CC_SAFE_RELEASE(m_pOffLabel);
    m_pOffLabel = label;
}

// Called by the running tween with each new value. The key is only logged: the value goes to the
// slider position whatever the key says.
void CCControlSwitchSprite::updateTweenAction(float value, const char* key)
{
    CCLog("key = %s, value = %f", key, value);
    setSliderXPosition(value);
}

// Holds the offset between the two ends: with -80 for off, 15 becomes 0 and -95 becomes -80. NaN
// is dropped, as it would pass both comparisons. Each accepted call renders the texture again.
void CCControlSwitchSprite::setSliderXPosition(float sliderXPosition)
{
    if (std::isnan(sliderXPosition)) {
        return;
    }
    if (sliderXPosition <= m_fOffPosition) {
        sliderXPosition = m_fOffPosition;
    } else if (sliderXPosition >= m_fOnPosition) {
        sliderXPosition = m_fOnPosition;
    }
    m_fSliderXPosition = sliderXPosition;
    needsLayout();
}

// Lays the faces side by side with the thumb over their joint, all shifted by the offset. With
// both faces 100 wide and an offset of -80, the on face is centred at -30, the off face at 70 and
// the thumb at 20.
void CCControlSwitchSprite::needsLayout()
{
    const float x = m_fSliderXPosition;
    const CCSize onSize = m_pOnSprite->getContentSize();
    const CCSize offSize = m_pOffSprite->getContentSize();
    const CCSize thumbSize = m_ThumbSprite->getContentSize();
    const CCSize maskSize = m_pMaskTexture ? m_pMaskTexture->getContentSize() : getContentSize();

    m_pOnSprite->setPosition(CCPoint(onSize.width / 2 + x, onSize.height / 2));
    m_pOffSprite->setPosition(CCPoint(onSize.width + offSize.width / 2 + x, offSize.height / 2));
    m_ThumbSprite->setPosition(CCPoint(onSize.width + x, maskSize.height / 2));
    // Each label moves a sixth of the thumb's width away from the joint, since the thumb covers
    // part of both faces there.
    if (m_pOnLabel) {
        m_pOnLabel->setPosition(
            CCPoint(m_pOnSprite->getPositionX() - thumbSize.width / 6, onSize.height / 2));
    }
    if (m_pOffLabel) {
        m_pOffLabel->setPosition(
            CCPoint(m_pOffSprite->getPositionX() + thumbSize.width / 6, offSize.height / 2));
    }

    const int w = static_cast<int>(maskSize.width);
    const int h = static_cast<int>(maskSize.height);
    // Without an area there is nothing to render into; the texture set earlier stays in use.
    if (w <= 0 || h <= 0) {
        return;
    }
    CCRenderTexture* rt = CCRenderTexture::create(w, h);
    if (!rt) {
        return;
    }
    // Drawing between begin and end lands in the texture. The nodes have no parent to draw them,
    // so they are visited by hand, labels after the faces to lie on top.
    rt->begin();
    m_pOnSprite->visit();
    m_pOffSprite->visit();
    if (m_pOnLabel) {
        m_pOnLabel->visit();
    }
    if (m_pOffLabel) {
        m_pOffLabel->visit();
    }
    rt->end();

    setTexture(rt->getSprite()->getTexture());
    // A rendered texture has its rows the other way up from a loaded image, so it is drawn
    // flipped.
    setFlipY(true);
}

void CCControlSwitchSprite::draw()
{
    CCGLProgram* program = getShaderProgram();
    CCScriptAssert(program != nullptr, "No shader program set for this node");
    if (!program) {
        return;
    }
    // The uniform writes below go to the program in use, so this has to come first.
    program->use();
    program->setUniformsForBuiltins();

    ccGLEnableVertexAttribs(kCCAttribFlagPosition | kCCAttribFlagColor | kCCAttribFlagTexCoords);
    ccGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program->setUniformsForBuiltins();

    ccGLBindTexture2DN(0, getTexture() ? getTexture()->getName() : 0);
    glUniform1i(static_cast<GLint>(m_uTextureLocation), 0);

    // The mask goes to unit 1, beside the picture in unit 0, so that the shader can read both at
    // once.
    ccGLBindTexture2DN(1, m_pMaskTexture ? m_pMaskTexture->getName() : 0);
    glUniform1i(static_cast<GLint>(m_uMaskLocation), 1);

    pointAttribsAtQuad();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Makes unit 0 the active one again after the mask was bound to unit 1, for the drawing that
    // follows.
    glActiveTexture(GL_TEXTURE0);
    ++g_uNumberOfDraws;
}

// --------------------------------------------------------------- the switch

CCControlSwitch::CCControlSwitch()
    : m_pSwitchSprite(nullptr)
    , m_fInitialTouchXPosition(0)
    , m_bMoved(false)
    , m_bOn(false)
    , m_bTracking(false)
{
}

CCControlSwitch::~CCControlSwitch()
{
    CC_SAFE_RELEASE(m_pSwitchSprite);
}

CCControlSwitch* CCControlSwitch::create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite)
{
    return create(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

CCControlSwitch* CCControlSwitch::create(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite, CCLabelTTF* onLabel, CCLabelTTF* offLabel)
{
    std::unique_ptr<CCControlSwitch> sw(new CCControlSwitch());
    return ccAutoreleasedIfInitialised(
        sw, sw->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel));
}

bool CCControlSwitch::initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite)
{
    return initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, nullptr, nullptr);
}

bool CCControlSwitch::initWithMaskSprite(CCSprite* maskSprite, CCSprite* onSprite, CCSprite* offSprite,
                                         CCSprite* thumbSprite, CCLabelTTF* onLabel, CCLabelTTF* offLabel)
{
    if (!CCControl::init()) {
        return false;
    }
    CCScriptAssert(maskSprite != nullptr, "Mask must not be nil.");
    CCScriptAssert(onSprite != nullptr, "onSprite must not be nil.");
    CCScriptAssert(offSprite != nullptr, "offSprite must not be nil.");
    CCScriptAssert(thumbSprite != nullptr, "thumbSprite must not be nil.");
    setTouchEnabled(true);
    // Matches the sprite, which starts at its on position, so no setOn is needed and no event is
    // sent during the init.
    m_bOn = true;

    // a second init replaces the parts of the first
    if (m_pSwitchSprite) {
        m_pSwitchSprite->removeFromParentAndCleanup(true);
        CC_SAFE_RELEASE_NULL(m_pSwitchSprite);
    }
    m_pSwitchSprite = new CCControlSwitchSprite();
    if (!m_pSwitchSprite->initWithMaskSprite(maskSprite, onSprite, offSprite, thumbSprite, onLabel, offLabel)) {
        // Back to null, which the other methods take as a switch without parts.
        CC_SAFE_RELEASE_NULL(m_pSwitchSprite);
        return false;
    }
    const CCSize size = m_pSwitchSprite->getContentSize();
    m_pSwitchSprite->setPosition(CCPoint(size.width / 2, size.height / 2));
    addChild(m_pSwitchSprite);

    ignoreAnchorPointForPosition(false);
    setAnchorPoint(CCPoint(0.5f, 0.5f));
    setContentSize(size);
    return true;
}

void CCControlSwitch::setOn(bool isOn)
{
    setOn(isOn, false);
}

// A switch made without init has no parts: it keeps its flag, moves
// nothing and takes no touch.
void CCControlSwitch::setOn(bool isOn, bool animated)
{
    m_bOn = isOn;
    if (!m_pSwitchSprite) {
        sendActionsForControlEvents(CCControlEventValueChanged);
        return;
    }
    const float target = m_bOn ? m_pSwitchSprite->getOnPosition() : m_pSwitchSprite->getOffPosition();
    if (animated) {
        // Starts from the present offset, so a thumb let go halfway, say at -30, glides on from
        // there without a jump.
        m_pSwitchSprite->runAction(
            CCActionTween::create(0.2f, "sliderXPosition", m_pSwitchSprite->getSliderXPosition(), target));
    } else {
        m_pSwitchSprite->setSliderXPosition(target);
    }
    // Sent right away, not at the end of the slide, and also when the state is the same as before.
    sendActionsForControlEvents(CCControlEventValueChanged);
}

void CCControlSwitch::setEnabled(bool enabled)
{
    m_bEnabled = enabled;
    if (m_pSwitchSprite) {
        m_pSwitchSprite->setOpacity(enabled ? 255 : 128);
    }
}

CCPoint CCControlSwitch::locationFromTouch(CCTouch* touch)
{
    return convertToNodeSpace(touch->getLocation());
}

bool CCControlSwitch::ccTouchBegan(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    // Returning false declines the touch.
    if (!m_pSwitchSprite) {
        return false;
    }
    CCPoint location = locationFromTouch(pTouch);
    touchBegins();
    m_bMoved = false;
    m_bTracking = true;
    // Keeps the distance between finger and offset, so the thumb does not jump to the finger. Off
    // at -80 and touched at x 30 this is 110; a move to x 70 then gives an offset of -40.
    m_fInitialTouchXPosition = location.x - m_pSwitchSprite->getSliderXPosition();
    m_pSwitchSprite->getThumbSprite()->setColor(ccc3(166, 166, 166));
    m_pSwitchSprite->needsLayout();
    return true;
}

void CCControlSwitch::ccTouchMoved(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    if (!m_pSwitchSprite || !m_bTracking || !touchActs()) {
        return;
    }
    CCPoint location = locationFromTouch(pTouch);
    // One move event is enough to make this a drag, which touchFinished settles differently from a
    // tap.
    m_bMoved = true;
    m_pSwitchSprite->setSliderXPosition(location.x - m_fInitialTouchXPosition);
}

// Settles the switch at one end. After a drag the finger's half decides, not the thumb: on a
// switch 120 wide, x 59 means off and x 60 means on. A tap flips the state wherever it lands.
void CCControlSwitch::touchFinished(CCTouch* pTouch)
{
    // (a touch the switch let go of, as it left the stage or was disabled
    // or hidden since the press, ends without a change)
    const bool bActs = touchActs();
    touchEnds();
    if (!m_pSwitchSprite || !m_bTracking || !bActs) {
        return;
    }
    // Cleared before setOn, whose handlers may do anything: a forgetTouch run from there finds no
    // touch to undo and leaves the slide alone.
    m_bTracking = false;
    CCPoint location = locationFromTouch(pTouch);
    m_pSwitchSprite->getThumbSprite()->setColor(ccc3(255, 255, 255));
    if (m_bMoved) {
        setOn(!(location.x < m_pSwitchSprite->getContentSize().width / 2), true);
    } else {
        setOn(!m_bOn, true);
    }
}

void CCControlSwitch::ccTouchEnded(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchFinished(pTouch);
}

void CCControlSwitch::ccTouchCancelled(CCTouch* pTouch, CCEvent* /*pEvent*/)
{
    touchFinished(pTouch);
}

// The base cleanup stops running actions, which can leave a slide halfway. Moving to the end that
// belongs to m_bOn afterwards keeps the picture true to the state.
void CCControlSwitch::cleanup()
{
    CCControl::cleanup();
    if (m_pSwitchSprite) {
        m_pSwitchSprite->setSliderXPosition(m_bOn ? m_pSwitchSprite->getOnPosition()
                                                  : m_pSwitchSprite->getOffPosition());
    }
}

// Takes back a drag: the thumb returns to the end that m_bOn still names, at once and without an
// event. Without a tracked touch nothing happens, so a slide that is running is not cut short.
void CCControlSwitch::forgetTouch()
{
    if (!m_bTracking || !m_pSwitchSprite) {
        return;
    }
    m_bTracking = false;
    m_bMoved = false;
    m_pSwitchSprite->getThumbSprite()->setColor(ccc3(255, 255, 255));
    m_pSwitchSprite->setSliderXPosition(m_bOn ? m_pSwitchSprite->getOnPosition() : m_pSwitchSprite->getOffPosition());
}

} // namespace extension
} // namespace stage2d
