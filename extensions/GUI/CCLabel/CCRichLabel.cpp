/*
 * Shows marked-up text as a layer whose rows are laid out by an FSPage and turned into nodes only
 * when the label is next visited. Changing the text trims the page to the label's height,
 * recomputes the content size and raises a redraw flag, which updateRows later consumes. The font
 * setters only alter the page's default format, so they go before the text they should affect. The
 * page and the visible rectangle count y downwards from the top while nodes count it upwards from
 * the bottom, and drawing and touch handling convert between the two.
 */
#include "GUI/CCLabel/CCRichLabel.h"

#include <cfloat>

#include "label_nodes/CCLabelTTF.h"
#include "support/CCSaturate.h"
#include "touch_dispatcher/CCTouch.h"

namespace stage2d {
namespace extension {

CCRichLabel::CCRichLabel()
    : m_pContainer(nullptr), m_bRedraw(false), m_bAutoSize(true), m_bAutoContentWidth(false),
      m_bAutoContentHeight(false), m_visibleRect(0, 0, 0, 0), m_bHasVisibleRect(false), m_pDelegate(nullptr)
{
    FSCharFormat& f = m_page.GetDefaultFormat();
    f.m_nColor = 0;
    f.m_nSize = 12;
    f.m_pFont->SetFont(CCLabelTTF::getDefaultFontName());
}

CCRichLabel::~CCRichLabel()
{
    delete m_pDelegate;
    // The page's row nodes go with the page; the container goes with the children.
}

CCRichLabel* CCRichLabel::create()
{
    CCRichLabel* label = new CCRichLabel();
    if (label->init()) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

CCRichLabel* CCRichLabel::create(const char* text, const char* fontName, float fontSize, const CCSize& dimensions)
{
    CCRichLabel* label = create();
    if (!label) {
        return nullptr;
    }
    // Font and width are set first, so the markup is parsed with that font and its rows break
    // once, at the right width.
    label->setFontName(fontName);
    label->setFontSize(fontSize);
    label->setDimensions(dimensions);
    label->setString(text);
    return label;
}

bool CCRichLabel::init()
{
    if (!CCLayer::init()) {
        return false;
    }
    // The check keeps a repeated init from adding a second container.
    if (!m_pContainer) {
        m_pContainer = CCNode::create();
        m_pContainer->setTouchEnabled(false);
        m_pContainer->setAnchorPoint(CCPoint(0, 0));
        m_pContainer->ignoreAnchorPointForPosition(false);
        addChild(m_pContainer);
    }
    setTouchEnabled(true);
    setTouchPassThrough(false);
    updateContentSize();
    return true;
}

void CCRichLabel::trim()
{
    // A height of zero or less means no limit. With three rows of 20 and a height of 50, the two
    // newest rows fit, so keep is 1 and the oldest row goes. If even the newest row is too tall,
    // keep equals the row count and the page is cleared.
    float h = m_dimensions.height;
    if (h > FLT_EPSILON && h < (float)m_page.GetHeight()) {
        uint32_t keep = m_page.FindRowInRange(m_page.GetRows(), (uint32_t)h, true);
        m_page.EraseFrontRows(keep);
    }
}

void CCRichLabel::updateContentSize()
{
    bool wOk = m_dimensions.width > FLT_EPSILON;
    bool hOk = m_dimensions.height > FLT_EPSILON;
    // A missing dimension forces automatic sizing, after which each axis is chosen on its own:
    // dimensions of 200 x 0 over a page of 180 x 60 give 200 x 60, or 180 x 60 with automatic
    // width on.
    if (!wOk || !hOk || m_bAutoContentWidth) {
        m_bAutoSize = true;
    } else {
        m_bAutoSize = m_bAutoContentHeight;
    }
    if (!m_bAutoSize) {
        setContentSize(m_dimensions);
    } else {
        float w = (wOk && !m_bAutoContentWidth) ? m_dimensions.width : (float)m_page.GetWidth();
        float h = (hOk && !m_bAutoContentHeight) ? m_dimensions.height : (float)m_page.GetHeight();
        setContentSize(CCSize(w, h));
    }
    // Rows are placed down from the content height, so they must be positioned again whenever the
    // size is worked out.
    m_bRedraw = true;
}

void CCRichLabel::setString(const char* markup)
{
    m_page.SetText(markup ? markup : "");
    // Trimming comes before sizing because dropping rows changes the page's measurements.
    trim();
    updateContentSize();
}

void CCRichLabel::appendString(const char* markup)
{
    if (!markup) {
        return;
    }
    m_page.AppendText(markup);
    trim();
    updateContentSize();
}

void CCRichLabel::updateLayout()
{
    // Breaks the rows again from the symbols already parsed; the markup itself is not read again.
    m_page.Relayout();
    trim();
    updateContentSize();
}

void CCRichLabel::setFontName(const char* name)
{
    if (name) {
        m_page.GetDefaultFormat().m_pFont->SetFont(name);
    }
}

const char* CCRichLabel::getFontName()
{
    return m_page.GetDefaultFormat().m_pFont->GetFontName().c_str();
}

// Zero, negative and NaN sizes become 0, and 12.7 becomes 12.
void CCRichLabel::setFontSize(float size)
{
    // Truncated to the 16-bit size the format stores; out-of-range values saturate.
    uint16_t s = size <= 0 || size != size ? 0 : (size >= 65535.0f ? 0xFFFF : (uint16_t)size);
    m_page.GetDefaultFormat().m_nSize = s;
}

float CCRichLabel::getFontSize()
{
    return (float)m_page.GetDefaultFormat().m_nSize;
}

void CCRichLabel::setFontFillColor(int color)
{
    m_page.GetDefaultFormat().m_nColor = color;
}

void CCRichLabel::setFontFillColor(const ccColor3B& color)
{
    // Packs the channels as 0xRRGGBB, so (255, 128, 0) becomes 0xFF8000.
    setFontFillColor((color.r << 16) | (color.g << 8) | color.b);
}

void CCRichLabel::setDimensions(const CCSize& dim)
{
    m_dimensions = dim;
    float w = dim.width;
    // Zero, negative and NaN widths become 0, which the page takes as no wrapping. The upper bound
    // is tested before the cast because converting an out-of-range float is undefined.
    uint32_t lw = (w > 0 && w == w) ? (w >= 4294967295.0f ? 0xFFFFFFFFu : (uint32_t)w) : 0;
    if (m_page.SetLineWidth(lw)) {
        trim();
        m_bRedraw = true;
    }
    updateContentSize();
}

void CCRichLabel::setLineSpace(float space)
{
    // 2147483520 is the largest float below 2^31, so the cast stays in range. NaN, and fractions
    // between -1 and 0, give 0.
    int n = (space > -1.0f && space == space) ? (space >= 2147483520.0f ? 2147483520 : (int)space) : 0;
    if (space <= -1.0f) {
        // Negative spaces are refused; the page holds no negative line space.
        return;
    }
    if (m_page.SetLineSpace(n)) {
        trim();
        updateContentSize();
    }
}

void CCRichLabel::setVisibleRect(const CCRect& rect)
{
    // The flag, not an empty rectangle, says whether clipping is on, so a first rectangle redraws
    // even if it equals the stored one.
    if (!m_bHasVisibleRect) {
        m_bHasVisibleRect = true;
        m_visibleRect = rect;
        m_bRedraw = true;
        return;
    }
    if (!m_visibleRect.equals(rect)) {
        m_visibleRect = rect;
        m_bRedraw = true;
    }
}

void CCRichLabel::clearVisibleRect()
{
    m_bHasVisibleRect = false;
    m_visibleRect = CCRect(0, 0, 0, 0);
    m_bRedraw = true;
}

void CCRichLabel::autoContentWidth(bool on)
{
    if (on != m_bAutoContentWidth) {
        m_bAutoContentWidth = on;
        updateContentSize();
    }
}

void CCRichLabel::autoContentHeight(bool on)
{
    if (on != m_bAutoContentHeight) {
        m_bAutoContentHeight = on;
        updateContentSize();
    }
}

void CCRichLabel::setDelegate(CCRichLabelDelegate* delegate)
{
    // Without this return, setting the same delegate again would delete it and then keep the dead
    // pointer.
    if (delegate == m_pDelegate) {
        return;
    }
    // a delegate has one owner: another label that holds it lets it go
    if (delegate && delegate->m_pOwnerLabel) {
        delegate->m_pOwnerLabel->m_pDelegate = nullptr;
    }
    delete m_pDelegate;
    m_pDelegate = delegate;
    if (delegate) {
        delegate->m_pOwnerLabel = this;
    }
}

void CCRichLabel::updateRows()
{
    if (!m_bRedraw) {
        return;
    }
    m_bRedraw = false;
    // Each row holds its own reference to its node, so detaching does not destroy it. Draw adds
    // back the rows that are to be shown, and skipping cleanup lets their animations carry on.
    m_pContainer->removeAllChildrenWithCleanup(false);
    FSDrawDevice device;
    device.x = 0;
    // The page's top edge is the content height in node coordinates; rows are stacked downwards
    // from it.
    device.y = ccSaturateInt(getContentSize().height);
    device.rect = m_bHasVisibleRect ? &m_visibleRect : nullptr;
    device.parent = m_pContainer;
    m_page.Draw(device);
}

void CCRichLabel::visit()
{
    // A hidden label builds nothing and keeps its redraw flag until it is shown.
    if (!isVisible()) {
        return;
    }
    updateRows();
    CCLayer::visit();
}

void CCRichLabel::ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent)
{
    CCPoint p = convertTouchToNodeSpace(pTouch);
    const CCSize& size = getContentSize();
    if (p.x >= 0 && p.y >= 0 && p.x <= size.width && p.y <= size.height) {
        // At a content height of 100, a touch at y 70 lies 30 below the top, which is what the
        // page and the visible rectangle expect.
        float fromTop = size.height - p.y;
        bool inside = !m_bHasVisibleRect || m_visibleRect.containsPoint(CCPoint(p.x, fromTop));
        if (inside) {
            int index = m_page.HitSymbol((int)p.x, (int)fromTop);
            if (index >= 0) {
                FSLinkFormat* link = m_page.GetSymbol((uint32_t)index)->GetLink();
                if (link && m_pDelegate) {
                    // The base handler still runs after this callback, so the label must be alive
                    // when it returns.
                    m_pDelegate->onClickLink(this, link->GetLink());
                }
            }
        }
    }
    CCLayer::ccTouchEnded(pTouch, pEvent);
}

} // namespace extension
} // namespace stage2d
