#include "GUI/CCEditBox/linux/EditBoxFieldView.h"

#include <algorithm>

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

std::string editBoxBullets(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += "\u25CF";
    }
    return out;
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
    const bool empty = field.text.empty();
    if (empty) {
        m_pLabel->setString(field.placeholder.c_str());
        m_pLabel->setColor(kPlaceholderGrey);
    } else if (field.secureTextEntry) {
        // the field's text is always valid UTF-8
        m_pLabel->setString(editBoxBullets(static_cast<size_t>(cc_utf8_count(field.text.c_str()))).c_str());
        m_pLabel->setColor(field.textColor);
    } else {
        m_pLabel->setString(field.text.c_str());
        m_pLabel->setColor(field.textColor);
    }

    // the whole rendering first: a string that did not change keeps its last cut
    CCRect rect = CCRectZero;
    if (m_pLabel->getTexture()) {
        rect.size = m_pLabel->getTexture()->getContentSize();
    }
    const float room = std::max(0.0f, boxSize.width - 2 * kPadding - kCaretWidth);
    if (rect.size.width > room) {
        // typed text scrolls to keep its end in sight; a placeholder keeps its start
        if (!empty) {
            rect.origin.x = rect.size.width - room;
        }
        rect.size.width = room;
    }
    m_pLabel->setTextureRect(rect);
    m_pLabel->setPosition(ccp(kPadding, boxSize.height / 2));
    m_pLabel->setVisible(true);

    const float x = kPadding + (empty ? 0.0f : rect.size.width);
    const float height = std::min(m_pLabel->getFontSize(), std::max(0.0f, boxSize.height - 2 * kPadding));
    const float bottom = (boxSize.height - height) / 2;
    CCPoint corners[4] = { ccp(x, bottom), ccp(x + kCaretWidth, bottom), ccp(x + kCaretWidth, bottom + height),
                           ccp(x, bottom + height) };
    const ccColor4F colour = ccc4FFromccc3B(field.textColor);
    m_pCaret->clear();
    // a box too low for any text has no room for a caret either
    if (height > 0.0f) {
        m_pCaret->drawPolygon(corners, 4, colour, 0.0f, colour);
    }
    m_pCaret->setVisible(withCaret);
}

void EditBoxFieldView::hide()
{
    m_pLabel->setVisible(false);
    m_pCaret->setVisible(false);
}

} // namespace extension
} // namespace stage2d
