/*
 * Renders a string with the platform's font renderer into a new texture and shows that texture as
 * a sprite. A setter that finds a real difference stores the value and goes through updateTexture,
 * which asks _prepareTextDefinition for the look and then swaps the texture. While rendering is
 * held, those calls only leave a debt, paid once when the last hold is let go. A rendering that
 * fails stays marked as failed, and visit counts frames down until it tries again.
 */
#include "label_nodes/CCLabelTTF.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "CCDirector.h"
#include "shaders/CCGLProgram.h"
#include "shaders/CCShaderCache.h"
#include "platform/CCCommon.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCSaturate.h"
#include "support/ccUTF8.h"
#include "textures/CCTexture2D.h"

NS_CC_BEGIN

std::string CCLabelTTF::m_defFontName = "Helvetica";

CCLabelTTF::CCLabelTTF()
    : m_tDimensions(CCSizeZero)
    , m_hAlignment(kCCTextAlignmentCenter)
    , m_vAlignment(kCCVerticalTextAlignmentTop)
    , m_pFontName(nullptr)
    , m_fFontSize(0.0f)
    , m_string("")
    , m_shadowEnabled(false)
    , m_shadowOffset(CCSizeZero)
    , m_shadowOpacity(0.0f)
    , m_shadowBlur(0.0f)
    , m_strokeEnabled(false)
    , m_strokeColor(ccBLACK)
    , m_strokeSize(0.0f)
    , m_textFillColor(ccWHITE)
    , m_uRenderHolds(0)
    , m_bRenderOwed(false)
    , m_bContentSizeSet(false)
    , m_bRenderFailed(false)
    , m_bRenderShortage(false)
    , m_uFramesToRender(0)
    , m_uRenderFailures(0)
{
}

CCLabelTTF::~CCLabelTTF()
{
    CC_SAFE_DELETE(m_pFontName);
}

CCLabelTTF* CCLabelTTF::create()
{
    CCLabelTTF* pRet = new CCLabelTTF();
    if (pRet->init()) {
        // The reference from new passes to the autorelease pool, so a caller that wants to keep
        // the label has to retain it or add it to a parent.
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLabelTTF* CCLabelTTF::create(const char* string, const char* fontName, float fontSize)
{
    return create(string, fontName, fontSize, CCSizeZero, kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::create(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                               CCTextAlignment hAlignment)
{
    return create(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop);
}

CCLabelTTF* CCLabelTTF::create(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                               CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment)
{
    // (refused memory midway, it goes)
    std::unique_ptr<CCLabelTTF> pRet(new CCLabelTTF());
    if (!pRet->initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        return nullptr;
    }
    pRet->autorelease();
    // The pool owns the reference by now; without this release the unique_ptr would delete the
    // label a second time.
    return pRet.release();
}

bool CCLabelTTF::init()
{
    // The default name is read at this moment and copied, so a later setDefaultFontName leaves
    // labels already made as they are.
    return initWithString("", m_defFontName.c_str(), 12, CCSizeZero, kCCTextAlignmentLeft,
                          kCCVerticalTextAlignmentTop);
}

bool CCLabelTTF::initWithString(const char* string, const char* fontName, float fontSize)
{
    return initWithString(string, fontName, fontSize, CCSizeZero, kCCTextAlignmentLeft,
                          kCCVerticalTextAlignmentTop);
}

bool CCLabelTTF::initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                                CCTextAlignment hAlignment)
{
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, kCCVerticalTextAlignmentTop);
}

bool CCLabelTTF::initWithString(const char* string, const char* fontName, float fontSize, const CCSize& dimensions,
                                CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment)
{
    if (!CCSprite::init()) {
        return false;
    }
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));

    m_tDimensions = CCSizeMake(dimensions.width, dimensions.height);
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    CC_SAFE_DELETE(m_pFontName);
    // The label owns this string; the destructor, setFontName and another initialisation delete
    // it.
    m_pFontName = new std::string(fontName ? fontName : "");
    m_fFontSize = fontSize;

    // This comes last because any text other than the stored one renders at once and needs the
    // font, size, box and alignments in place. On a new label the empty text equals the stored
    // one, so nothing is rendered.
    setString(string ? string : "");
    return true;
}

void CCLabelTTF::setString(const char* string)
{
    if (!string) {
        // as the other labels: no text is the empty text
        string = "";
    }
    // (the same text again renders it when its last rendering failed)
    if (m_string.compare(string) || m_bRenderFailed) {
        // Stored before the rendering: if memory is refused on the way, the later try finds the
        // new text here.
        m_string = string;
        // Unlike the setters of the look, this also renders the empty text, since the texture of
        // the old text has to be replaced.
        updateTexture();
    }
}

const char* CCLabelTTF::getString()
{
    // The pointer leads into m_string and holds only until the text changes or the label is
    // destroyed.
    return m_string.c_str();
}

void CCLabelTTF::setHorizontalAlignment(CCTextAlignment alignment)
{
    if (alignment != m_hAlignment) {
        m_hAlignment = alignment;
        // An empty text has nothing to redraw. The stored value is used when a text is next
        // rendered, as _prepareTextDefinition reads all the fields afresh.
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setVerticalAlignment(CCVerticalTextAlignment verticalAlignment)
{
    if (verticalAlignment != m_vAlignment) {
        m_vAlignment = verticalAlignment;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setDimensions(const CCSize& dim)
{
    if (dim.width != m_tDimensions.width || dim.height != m_tDimensions.height) {
        m_tDimensions = dim;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setFontSize(float fontSize)
{
    if (m_fFontSize != fontSize) {
        m_fFontSize = fontSize;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setFontName(const char* fontName)
{
    // Null keeps the current font here, whereas initWithString turns null into an empty name.
    if (!fontName) {
        return;
    }
    if (!m_pFontName || m_pFontName->compare(fontName)) {
        // (made first: refused memory, the label keeps its font)
        std::string* name = new std::string(fontName);
        delete m_pFontName;
        m_pFontName = name;
        if (!m_string.empty()) {
            updateTexture();
        }
    }
}

void CCLabelTTF::holdRendering()
{
    // Holds nest, and only the outermost one clears the flags; an inner hold that did so would
    // forget a rendering already owed. Each hold needs its own releaseRendering.
    if (m_uRenderHolds++ == 0) {
        m_bRenderOwed = false;
        m_bContentSizeSet = false;
    }
}

void CCLabelTTF::releaseRendering()
{
    // The order of the tests matters. A release without a hold stops before the unsigned count
    // could wrap, an inner release only counts down (from 2 to 1, say), and the last one goes on
    // only when a rendering is owed.
    if (m_uRenderHolds == 0 || --m_uRenderHolds > 0 || !m_bRenderOwed) {
        return;
    }
    m_bRenderOwed = false;
    const bool keepSize = m_bContentSizeSet;
    // A copy, taken before updateTexture puts the size of the new texture in its place.
    const CCSize size = getContentSize();
    updateTexture();
    if (keepSize) {
        setContentSize(size);
    }
}

void CCLabelTTF::setContentSize(const CCSize& contentSize)
{
    // The later of the two wins. While held, setContentSize followed by a new font size ends with
    // the texture's size, because updateTexture clears this flag; in the opposite order the given
    // size is kept.
    if (m_uRenderHolds > 0) {
        m_bContentSizeSet = true;
    }
    CCSprite::setContentSize(contentSize);
}

// Returns true whenever it returns, also for a rendering that was put off or failed; the outcome
// is in m_bRenderFailed. Refused memory leaves as an exception, with the label already marked for
// another try.
bool CCLabelTTF::updateTexture()
{
    if (m_uRenderHolds > 0) {
        m_bRenderOwed = true;
        m_bContentSizeSet = false;
        return true;
    }
    // (owed until it is rendered: memory refused on the way, the next naming
    // or frame renders it)
    const bool owedForShortage = m_bRenderFailed && m_bRenderShortage;
    m_bRenderFailed = true;
    m_bRenderShortage = true;
    // With 1 here, the next visit counts down to zero and renders.
    m_uFramesToRender = 1;
    // The count before this try, against which shortageSince judges whether a failure came from
    // the system.
    const uint64_t systemBefore = CCFailedContent::systemFailures();
    CCTexture2D* tex = new CCTexture2D();
    bool rendered = false;
    try {
        ccFontDefinition texDef = _prepareTextDefinition(true);
        rendered = tex->initWithString(m_string.c_str(), &texDef);
    } catch (...) {
        // Only this function holds the new texture so far, so it has to be freed here. The sprite
        // still has its old one.
        tex->release();
        throw;
    }

    // a failed rendering leaves the empty texture: the label shows nothing
    // until a rendering succeeds
    setTexture(tex);
    // The sprite keeps its own reference; this gives back the one from new.
    tex->release();

    CCRect rect = CCRectZero;
    // The rectangle starts at the origin and covers the whole texture, and the label takes its
    // content size from it.
    rect.size = m_pobTexture->getContentSize();
    setTextureRect(rect);

    // A text that does not render is tried again later, a frame after its
    // first failure and ever fewer times after that, unless a making's
    // budget refused it (the making is refused whole).
    if (rendered || m_string.empty() || CCCostBudget::refusing()) {
        // An empty text counts as done whatever the renderer answered. Clearing the flag also
        // keeps visit from trying a text the budget refused.
        m_bRenderFailed = false;
        m_bRenderShortage = false;
        m_uRenderFailures = 0;
        // Only a label that was itself owed for a shortage reports the end of one, and only when
        // its text really rendered.
        if (rendered && owedForShortage) {
            sayRendering(false, true);
        }
    } else {
        m_bRenderShortage = CCFailedContent::shortageSince(systemBefore);
        // (its tries again are not said)
        if (m_uRenderFailures == 0) {
            sayRendering(true, m_bRenderShortage);
        }
        // The wait doubles with each failure: 1 frame after the first, 2 after the second, 4 after
        // the third. The shift stops at 6, so from the seventh failure on it stays at 64.
        m_uFramesToRender = 1u << std::min(m_uRenderFailures, 6u);
        ++m_uRenderFailures;
    }
    return true;
}

void CCLabelTTF::sayRendering(bool failed, bool shortage)
{
    // A shortage is said as one for all labels, whatever their texts (a
    // score made anew each frame, a list's rows): one line while it lasts,
    // the namings counted, and it passes when a label it refused renders.
    // A text's own failure (too large for any texture) is said once for
    // each text, known as a file is, by its start, font and size, however
    // many labels show it or however it grows (typed into a box). A line
    // refused memory is not said.
    static const char* const kLabels = "a label's text";
    try {
        if (!failed) {
            CCFailedContent::madePast(kLabels);
        } else if (shortage) {
            CCFailedContent::sayLasting(kLabels, CCFailedContent::systemReasonMet(), "rendered",
                                        "it is rendered again at a later frame");
        } else {
            const std::string what = "the text \"" + cc_utf8_part(m_string, 40) + "\" of a label (" + getFontName() +
                                     ", " + std::to_string(static_cast<int>(m_fFontSize)) + ")";
            CCFailedContent::sayLasting(what, "label", "rendered", "it is rendered again at a later frame", false);
        }
    } catch (const std::bad_alloc&) {
    }
}

void CCLabelTTF::visit()
{
    // The countdown stands last, so it moves only in visits where the label is failed, visible and
    // not held; a hidden label's wait stands still. updateTexture leaves at least 1 in the counter
    // whenever it leaves the label failed, so the decrement does not wrap.
    if (m_bRenderFailed && m_bVisible && m_uRenderHolds == 0 && --m_uFramesToRender == 0) {
        try {
            updateTexture();
        } catch (const std::bad_alloc&) {
            // (still owed: tried again a frame later)
        }
    }
    CCSprite::visit();
}

void CCLabelTTF::enableShadow(const CCSize& shadowOffset, float shadowOpacity, float shadowBlur,
                              bool updateTextureNow)
{
    bool valueChanged = false;
    if (!m_shadowEnabled) {
        m_shadowEnabled = true;
        valueChanged = true;
    }
    if (m_shadowOffset.width != shadowOffset.width || m_shadowOffset.height != shadowOffset.height) {
        m_shadowOffset = shadowOffset;
        valueChanged = true;
    }
    if (m_shadowOpacity != shadowOpacity) {
        m_shadowOpacity = shadowOpacity;
        valueChanged = true;
    }
    if (m_shadowBlur != shadowBlur) {
        m_shadowBlur = shadowBlur;
        valueChanged = true;
    }
    // Values stored without an update are drawn by the next rendering, whatever causes it.
    // Repeating the same values with the flag set finds no change and renders nothing.
    if (valueChanged && updateTextureNow) {
        updateTexture();
    }
}

void CCLabelTTF::disableShadow(bool updateTextureNow)
{
    if (m_shadowEnabled) {
        // Offset, opacity and blur stay stored. Enabling the same shadow again still counts as a
        // change, because the flag itself turns.
        m_shadowEnabled = false;
        if (updateTextureNow) {
            updateTexture();
        }
    }
}

void CCLabelTTF::enableStroke(const ccColor3B& strokeColor, float strokeSize, bool updateTextureNow)
{
    bool valueChanged = false;
    if (!m_strokeEnabled) {
        m_strokeEnabled = true;
        valueChanged = true;
    }
    if (m_strokeColor.r != strokeColor.r || m_strokeColor.g != strokeColor.g || m_strokeColor.b != strokeColor.b) {
        m_strokeColor = strokeColor;
        valueChanged = true;
    }
    if (m_strokeSize != strokeSize) {
        m_strokeSize = strokeSize;
        valueChanged = true;
    }
    if (valueChanged && updateTextureNow) {
        updateTexture();
    }
}

void CCLabelTTF::disableStroke(bool updateTextureNow)
{
    if (m_strokeEnabled) {
        m_strokeEnabled = false;
        if (updateTextureNow) {
            updateTexture();
        }
    }
}

void CCLabelTTF::setFontFillColor(const ccColor3B& tintColor, bool updateTextureNow)
{
    if (m_textFillColor.r != tintColor.r || m_textFillColor.g != tintColor.g || m_textFillColor.b != tintColor.b) {
        // The colour is part of the font definition, so it shows only once a new texture is
        // rendered.
        m_textFillColor = tintColor;
        if (updateTextureNow) {
            updateTexture();
        }
    }
}

ccFontDefinition CCLabelTTF::_prepareTextDefinition(bool adjustForResolution)
{
    ccFontDefinition texDef;
    const float C = adjustForResolution ? CCDirector::sharedDirector()->getContentScaleFactor() : 1.0f;

    // Multiplied as a double and then brought into the range of int. A size of 12.5 gives 25 at a
    // scale factor of 2, and 12 when unscaled.
    texDef.m_fontSize = ccSaturateInt(static_cast<double>(m_fFontSize) * C);
    texDef.m_fontName = m_pFontName ? *m_pFontName : std::string();
    texDef.m_alignment = m_hAlignment;
    texDef.m_vertAlignment = m_vAlignment;
    texDef.m_dimensions = CCSizeMake(m_tDimensions.width * C, m_tDimensions.height * C);

    if (m_strokeEnabled) {
        texDef.m_stroke.m_strokeEnabled = true;
        texDef.m_stroke.m_strokeColor = m_strokeColor;
        texDef.m_stroke.m_strokeSize = m_strokeSize * C;
    } else {
        texDef.m_stroke.m_strokeEnabled = false;
    }

    if (m_shadowEnabled) {
        texDef.m_shadow.m_shadowEnabled = true;
        texDef.m_shadow.m_shadowBlur = m_shadowBlur;
        texDef.m_shadow.m_shadowOpacity = m_shadowOpacity;
        texDef.m_shadow.m_shadowOffset = CCSizeMake(m_shadowOffset.width * C, m_shadowOffset.height * C);
    } else {
        texDef.m_shadow.m_shadowEnabled = false;
    }

    texDef.m_fontFillColor = m_textFillColor;
    return texDef;
}

void CCLabelTTF::setDefaultFontName(const char* fontName)
{
    // One name shared by all labels; null is stored as the empty name.
    m_defFontName = fontName ? fontName : "";
}

const char* CCLabelTTF::getDefaultFontName()
{
    return m_defFontName.c_str();
}

NS_CC_END
