#include "GUI/CCEditBox/linux/EditBoxFieldView.h"

#include <algorithm>
#include <new>

#include "GUI/CCEditBox/linux/CCEditBoxImplIOS.h"
#include "draw_nodes/CCDrawNode.h"
#include "label_nodes/CCLabelTTF.h"
#include "support/ccUTF8.h"
#include "textures/CCTexture2D.h"

namespace stage2d {
namespace extension {

namespace {

// The field's inner padding: 5 native points per GL scale, 5 of the box's.
const float kPadding = 5.0f;
const float kCaretWidth = 2.0f;
// The system draws a field's placeholder in 70% grey.
const ccColor3B kPlaceholderGrey = { 179, 179, 179 };
// Above the box's idle labels (9999), which are hidden while the field shows.
const int kFieldZOrder = 10000;

} // namespace

size_t editBoxLetterCount(const char* text)
{
    long count = text ? cc_utf8_count(text) : 0;
    return count > 0 ? static_cast<size_t>(count) : 0;
}

std::string editBoxBullets(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += "\u25CF";
    }
    return out;
}

void setEditBoxLabelText(CCLabelTTF* pLabel, const std::string& text, bool keepEnd)
{
    pLabel->setString(text.c_str());
    cutEditBoxLabelText(pLabel, text, keepEnd);
}

void cutEditBoxLabelText(CCLabelTTF* pLabel, const std::string& text, bool keepEnd)
{
    // Text wider than the largest texture renders nothing: half of it at a
    // time until a part renders, which is still far wider than any box. (A
    // moment's shortage renders nothing too, but the text is not to blame:
    // it is owed whole, and no cut is kept.)
    long count = cc_utf8_count(text.c_str());
    while (count > 1 && pLabel->textFailedToRender()) {
        count /= 2;
        pLabel->setString(cc_utf8_part(text, count, keepEnd).c_str());
    }
}

void EditBoxFieldView::init(CCNode* pBox, const char* pFontName, float fontSize)
{
    m_pLabel = CCLabelTTF::create("", pFontName, fontSize);
    m_pLabel->setAnchorPoint(ccp(0, 0.5f));
    m_pLabel->setVisible(false);
    pBox->addChild(m_pLabel, kFieldZOrder);

    m_pCaret = CCDrawNode::create();
    m_pCaret->setVisible(false);
    pBox->addChild(m_pCaret, kFieldZOrder);
}

void EditBoxFieldView::setFont(const char* pFontName, float fontSize)
{
    m_pLabel->setFontName(pFontName);
    m_pLabel->setFontSize(fontSize);
}

void EditBoxFieldView::show(const CustomUITextField& field, const CCSize& boxSize, bool withCaret)
{
    // Taken now, drawn once a frame (draw): keys come faster than frames,
    // and a long text costs its length each time it is drawn. (What is
    // shown is made first: refused memory, the view is as it was.)
    const bool empty = field.text.empty();
    std::string shown = empty                   ? field.placeholder
                        : field.secureTextEntry ? editBoxBullets(editBoxLetterCount(field.text.c_str()))
                                                : field.text;
    m_bEmpty = empty;
    m_strShown.swap(shown);
    m_pLabel->setColor(empty ? kPlaceholderGrey : field.textColor);
    m_tBoxSize = boxSize;
    m_caretColour = field.textColor;
    if (!m_bDrawOwed) {
        m_bDrawOwed = true;
        m_pLabel->holdRendering();
    }
    m_pLabel->setVisible(true);
    m_pCaret->setVisible(withCaret);
    // (held: the label stores it and renders nothing yet; draw() gives it
    // again should this be refused)
    m_pLabel->setString(m_strShown.c_str());
}

void EditBoxFieldView::draw()
{
    if (!m_bDrawOwed) {
        return;
    }
    m_bDrawOwed = false;
    try {
        m_pLabel->releaseRendering();
        // (the text again: the last frame's, or a part of it, refused for a
        // moment, or not taken by the label)
        if (m_bShortageOwed || m_strShown != m_pLabel->getString()) {
            m_bShortageOwed = false;
            m_pLabel->setString(m_strShown.c_str());
        }
        // typed text that does not render shows its end, a placeholder its start
        cutEditBoxLabelText(m_pLabel, m_strShown, !m_bEmpty);
    } catch (const std::bad_alloc&) {
        // refused midway: the label owes it, drawn whole at the next frame
        // (kept inside the field meanwhile)
        m_bDrawOwed = true;
        m_bShortageOwed = true;
        m_pLabel->holdRendering();
        place();
        return;
    }
    if (m_pLabel->isRenderingOwedForShortage() && m_pLabel->isVisible()) {
        // drawn whole at the next frame, held till then
        m_bDrawOwed = true;
        m_bShortageOwed = true;
        m_pLabel->holdRendering();
    }
    const float x = place();

    const CCSize& boxSize = m_tBoxSize;
    const float height = std::min(m_pLabel->getFontSize(), std::max(0.0f, boxSize.height - 2 * kPadding));
    const float bottom = (boxSize.height - height) / 2;
    CCPoint corners[4] = {ccp(x, bottom), ccp(x + kCaretWidth, bottom), ccp(x + kCaretWidth, bottom + height),
                          ccp(x, bottom + height)};
    const ccColor4F colour = ccc4FFromccc3B(m_caretColour);
    m_pCaret->clear();
    // a box too low for any text has no room for a caret either
    if (height > 0.0f) {
        try {
            m_pCaret->drawPolygon(corners, 4, colour, 0.0f, colour);
        } catch (const std::bad_alloc&) {
            // (drawn at the next frame)
            if (!m_bDrawOwed) {
                m_bDrawOwed = true;
                m_pLabel->holdRendering();
            }
        }
    }
}

float EditBoxFieldView::place()
{
    // the whole rendering first: a string that did not change keeps its last cut
    CCRect rect = CCRectZero;
    if (m_pLabel->getTexture()) {
        rect.size = m_pLabel->getTexture()->getContentSize();
    }
    const CCSize& boxSize = m_tBoxSize;
    const float room = std::max(0.0f, boxSize.width - 2 * kPadding - kCaretWidth);
    if (rect.size.width > room) {
        // typed text scrolls to keep its end in sight; a placeholder keeps its start
        if (!m_bEmpty) {
            rect.origin.x = rect.size.width - room;
        }
        rect.size.width = room;
    }
    m_pLabel->setTextureRect(rect);
    m_pLabel->setPosition(ccp(kPadding, boxSize.height / 2));
    return kPadding + (m_bEmpty ? 0.0f : rect.size.width);
}

void EditBoxFieldView::hide()
{
    m_pLabel->setVisible(false);
    m_pCaret->setVisible(false);
}

} // namespace extension
} // namespace stage2d
