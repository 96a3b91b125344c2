/*
 * Keeps parsed markup as a flat list of symbols, breaks it into rows and draws each row as a node.
 * Rows store half-open index ranges into the symbol list, so removing symbols means shifting the
 * ranges too. A zero-width end symbol closes the list, which leaves even an empty page with one
 * row. New text passes through AppendSymbols, FormatLogicSymbol and CalcPageSize in that order,
 * since each works on the result of the one before. Row nodes are made on first drawing, then
 * reused until the row is deleted or falls outside the visible rectangle.
 */
#include "GUI/CCLabel/FormatString/FSPage.h"

#include <algorithm>
#include <string>

#include "actions/CCAnimate.h"
#include "base_nodes/CCNode.h"
#include "draw_nodes/CCDrawNode.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCPlatformMacros.h"
#include "platform/CCStopRequest.h"
#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCCostBudget.h"
#include "support/CCSaturate.h"

namespace stage2d {
namespace extension {

FSRow::~FSRow()
{
    DestroyDrawNodes();
}

void FSRow::DestroyDrawNodes()
{
    if (!m_pDrawNode) {
        return;
    }
    // A node detached without cleanup has no parent to clean it up, so its actions are stopped
    // here directly. The release then gives up the row's own reference, and the null pointer lets
    // a later Draw build the node afresh.
    if (m_pDrawNode->getParent()) {
        m_pDrawNode->removeFromParentAndCleanup(true);
    } else {
        m_pDrawNode->cleanup();
    }
    m_pDrawNode->release();
    m_pDrawNode = nullptr;
}

// Takes the row's upper edge and places the node by its lower left corner: a top of 100 and a
// height of 20 put it at y 80.
void FSRow::Draw(int x, int64_t top, CCNode* parent)
{
    if (!m_pDrawNode) {
        CreateDrawNodes();
    }
    m_pDrawNode->setPosition(CCPoint((float)x, (float)(top - (int64_t)m_nHeight)));
    if (m_pDrawNode->getParent() != parent) {
        if (m_pDrawNode->getParent()) {
            // Moving to another parent skips cleanup so that running animations survive.
            m_pDrawNode->removeFromParentAndCleanup(false);
        }
        parent->addChild(m_pDrawNode);
    }
}

namespace {

void addUntouchable(CCNode* row, CCNode* child)
{
    child->setTouchEnabled(false);
    row->addChild(child);
}

// what the stop's cut names, where it ends the rows
const char kRichRowsBeingMade[] = "a rich label's rows being made";

ccColor3B colorOf(int32_t c)
{
    // Bits above the low 24 are ignored; 0xFF8000 gives (255, 128, 0).
    return ccc3((GLubyte)((c >> 16) & 0xFF), (GLubyte)((c >> 8) & 0xFF), (GLubyte)(c & 0xFF));
}

} // namespace

void FSRow::CreateDrawNodes()
{
    // The reference from new belongs to the row until DestroyDrawNodes releases it.
    m_pDrawNode = new CCNode();
    m_pDrawNode->init();
    m_pDrawNode->setContentSize(CCSize((float)m_nWidth, (float)m_nHeight));
    m_pDrawNode->setAnchorPoint(CCPoint(0, 0));

    // x is the left edge of the next piece and i the next symbol to consume; every branch below
    // advances i, so the loop ends.
    uint32_t x = 0;
    uint32_t i = m_nStart;
    // a making refused, or the stop's cut, ends the row: it is not shown
    while (i < m_nEnd && !CCCostBudget::makingEnds(kRichRowsBeingMade)) {
        FSDrawSymbol* symbol = m_pPage->GetSymbol(i);
        if (symbol->m_nType == FS_SYMBOL_ANIMATION) {
            FSAnimationSymbol* anim = static_cast<FSAnimationSymbol*>(symbol);
            CCSprite* sprite = CCSprite::create();
            // Sprites are placed by their centre, with their lower edge on the row's bottom: at x
            // 40, a 30 x 20 symbol is centred at (55, 10).
            sprite->setPosition(CCPoint((float)(x + anim->m_nWidth / 2), (float)(anim->m_nHeight / 2)));
            CCAnimation* animation = anim->CreateAnimation();
            // Without an animation the empty sprite is still added and its width still taken, so
            // what follows keeps its place.
            if (animation) {
                sprite->runAction(CCAnimate::create(animation));
            }
            addUntouchable(m_pDrawNode, sprite);
            x += anim->m_nWidth;
            ++i;
            continue;
        }
        if (symbol->m_nType == FS_SYMBOL_IMAGE) {
            FSImageSymbol* image = static_cast<FSImageSymbol*>(symbol);
            CCSprite* sprite = image->CreateSprite();
            if (sprite) {
                sprite->setPosition(CCPoint((float)(x + image->m_nWidth / 2), (float)(image->m_nHeight / 2)));
                addUntouchable(m_pDrawNode, sprite);
            }
            // The width is used up even when no sprite could be made, leaving a gap of the image's
            // size.
            x += image->m_nWidth;
            ++i;
            continue;
        }

        // A run of characters sharing one format record becomes one label.
        FSCharSymbol* first = static_cast<FSCharSymbol*>(symbol);
        // Formats are compared by address, so two records with equal contents still give two
        // labels.
        FSCharFormat* format = first->m_pFormat;
        std::string text;
        uint32_t w = 0;
        while (i < m_nEnd) {
            FSDrawSymbol* s = m_pPage->GetSymbol(i);
            if (s->m_nType != FS_SYMBOL_CHAR || static_cast<FSCharSymbol*>(s)->m_pFormat != format) {
                break;
            }
            FSCharSymbol* c = static_cast<FSCharSymbol*>(s);
            ++i;
            // Zero-width characters, the end symbol among them, are consumed but add no text.
            if (c->m_nWidth != 0) {
                text.append(c->m_szChar, c->CharLength());
                w += c->m_nWidth;
                // The length is tested after a whole character has been added, so no character is
                // split. The rest of a long run becomes another label on the next turn of the
                // outer loop.
                if (text.size() > 251) {
                    break;
                }
            }
        }

        ccColor3B color = colorOf(format->m_nColor);
        const FSCharFont* font = format->m_pFont;
        CCNode* label = nullptr;
        // For a bitmap font, the sum of the symbol widths is the advance. A TTF label replaces it
        // with its own measured width, which can differ from that sum, so that the underline and
        // the next piece follow the text as drawn.
        uint32_t advance = w;
        if (font && font->IsBMFont()) {
            CCLabelBMFont* bm = CCLabelBMFont::create(text.c_str(), font->GetFontName().c_str());
            if (bm) {
                bm->setColor(color);
                float h = bm->getContentSize().height;
                if (h > 0) {
                    // Scales the font's own height to the format's size: a label 32 high at size
                    // 16 is scaled by 0.5. The check above avoids dividing by zero.
                    bm->setScale((float)format->m_nSize / h);
                }
                bm->setPosition(CCPoint((float)(x + w / 2), (float)(first->m_nHeight / 2)));
                label = bm;
            }
        } else {
            CCLabelTTF* ttf = CCLabelTTF::create(text.c_str(), font ? font->GetFontName().c_str() : "",
                                                 (float)format->m_nSize, CCSizeZero, kCCTextAlignmentLeft);
            if (ttf) {
                ttf->setColor(color);
                float cw = ttf->getContentSize().width;
                advance = cw > 0 ? (uint32_t)cw : 0;
                ttf->setPosition(CCPoint((float)(x + advance / 2), (float)(first->m_nHeight / 2)));
                label = ttf;
            }
        }
        // The underline lies just below the row's bottom edge and is added before the label, so
        // the text is drawn over it.
        if (format->m_pLink) {
            CCDrawNode* line = CCDrawNode::create();
            ccColor4F c4 = ccc4f(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f);
            line->drawSegment(CCPoint((float)x, -1), CCPoint((float)(x + advance), -1), 1, c4);
            addUntouchable(m_pDrawNode, line);
        }
        if (label) {
            addUntouchable(m_pDrawNode, label);
        }
        x += advance;
    }
}

FSPage::FSPage() : m_nWidth(0), m_nHeight(0), m_nLineSpace(0), m_nLineWidth(0)
{
    m_rows.reserve(4);
    // The end symbol must exist before the first layout, which would otherwise produce no row.
    m_symbols.push_back(MakeEndSymbol());
    FormatLogicSymbol();
    CalcPageSize();
}

FSPage::~FSPage()
{
    DeleteRows();
    DeleteSymbols();
}

FSCharSymbol* FSPage::MakeEndSymbol()
{
    FSCharSymbol* end = new FSCharSymbol(&m_defaultFormat, "", 0);
    end->m_nWidth = 0;
    // The height is taken from the default size at this moment; changing the default later does
    // not alter an existing end symbol.
    end->m_nHeight = m_defaultFormat.m_nSize;
    return end;
}

void FSPage::DeleteRows()
{
    for (FSRow* row : m_rows) {
        delete row;
    }
    m_rows.clear();
}

void FSPage::DeleteSymbols()
{
    for (FSDrawSymbol* s : m_symbols) {
        delete s;
    }
    m_symbols.clear();
}

void FSPage::AppendSymbols(const char* markup)
{
    // Empty markup adds nothing, but still makes sure that a list just emptied by SetText gets its
    // end symbol.
    if (!markup || !*markup) {
        if (m_symbols.empty()) {
            m_symbols.push_back(MakeEndSymbol());
        }
        return;
    }
    FSDrawSymbol* end = nullptr;
    if (!m_symbols.empty()) {
        // The end symbol is lifted off while the parser appends and then put back, so it stays
        // last and is reused rather than duplicated.
        end = m_symbols.back();
        CCAssert(end->IsSingleCharSymbol(0), "pEndSymbol->IsSingleCharSymbol(0)");
        m_symbols.pop_back();
    }
    FSSymbolParser parser(&m_symbols, &m_defaultFormat);
    parser.Parse(markup);
    m_symbols.push_back(end ? end : MakeEndSymbol());
}

void FSPage::SetText(const char* markup)
{
    // With no rows left, FormatLogicSymbol starts again from symbol 0.
    DeleteRows();
    DeleteSymbols();
    m_nWidth = 0;
    m_nHeight = 0;
    AppendSymbols(markup);
    FormatLogicSymbol();
    CalcPageSize();
}

void FSPage::AppendText(const char* markup)
{
    AppendSymbols(markup);
    // The existing rows are kept on purpose: only the last one is laid out again, so earlier rows
    // keep their nodes.
    FormatLogicSymbol();
    CalcPageSize();
}

void FSPage::Clear()
{
    SetText("");
}

void FSPage::Relayout()
{
    DeleteRows();
    FormatLogicSymbol();
    CalcPageSize();
}

// Returns whether the rows were laid out again, not whether the width changed. A page holding just
// its end symbol stores the new width and returns false. A width of 0 turns wrapping off.
bool FSPage::SetLineWidth(uint32_t width)
{
    if (width == m_nLineWidth) {
        return false;
    }
    m_nLineWidth = width;
    if (m_symbols.size() <= 1) {
        return false;
    }
    Relayout();
    return true;
}

bool FSPage::SetLineSpace(int32_t space)
{
    CCAssert(space >= 0, "nSpace >= 0");
    if (space < 0) {
        space = 0;
    }
    if (space == m_nLineSpace) {
        return false;
    }
    m_nLineSpace = space;
    if (m_rows.size() < 2) {
        return false;
    }
    // Line space does not affect where rows break, so measuring the page again is enough.
    CalcPageSize();
    return true;
}

void FSPage::FormatLogicSymbol()
{
    uint32_t start = 0;
    // The last row may continue with the appended symbols, so it is discarded and rebuilt from its
    // first symbol.
    if (!m_rows.empty()) {
        start = m_rows.back()->m_nStart;
        delete m_rows.back();
        m_rows.pop_back();
    }
    uint32_t count = (uint32_t)m_symbols.size();
    if (start >= count) {
        return;
    }
    FSRow* row = new FSRow(this, start);
    bool prevLineFeed = false;
    for (uint32_t i = start; i < count; ++i) {
        FSDrawSymbol* s = m_symbols[i];
        // A symbol wider than the line width on its own gets a row of its own rather than an empty row.
        bool overflow = m_nLineWidth != 0 && i > row->m_nStart && row->m_nWidth + s->m_nWidth > m_nLineWidth;
        // A line feed stays in the row it ends, and the break comes before the next symbol; text
        // ending in a line feed therefore leaves the end symbol on a row of its own. For overflow,
        // widths 40, 40 and 30 in a line width of 100 reach 80 and then 110, so the third symbol
        // opens a new row.
        if (prevLineFeed || overflow) {
            row->m_nEnd = i;
            m_rows.push_back(row);
            row = new FSRow(this, i);
        }
        // The tallest symbol sets the row's height.
        row->m_nHeight = std::max<uint32_t>(row->m_nHeight, s->m_nHeight);
        row->m_nWidth += s->m_nWidth;
        prevLineFeed = s->IsSingleCharSymbol('\n');
    }
    row->m_nEnd = count;
    m_rows.push_back(row);
}

void FSPage::CalcPageSize()
{
    m_nWidth = 0;
    // Saturates: rows with line spaces near 2^31 pass 32 bits.
    uint64_t height = 0;
    for (FSRow* row : m_rows) {
        m_nWidth = std::max(m_nWidth, row->m_nWidth);
        // Line space is counted after the last row as well: three rows of 20 with a space of 5
        // make 75.
        height += row->m_nHeight + (uint64_t)m_nLineSpace;
    }
    m_nHeight = (uint32_t)std::min<uint64_t>(height, UINT32_MAX);
}

// Takes a point measured from the page's top left, y downwards, and returns a symbol index or -1.
// The space below a row counts as part of it: with rows of 20 and a space of 5, y 30 falls 5 into
// the second row. Zero-width symbols cannot be hit, and a point right of the row's last symbol
// gives -1.
int FSPage::HitSymbol(int x, int y) const
{
    if (x < 0 || y < 0 || m_rows.empty()) {
        return -1;
    }
    for (FSRow* row : m_rows) {
        int rowSpan = m_nLineSpace + (int)row->m_nHeight;
        if (y < rowSpan) {
            for (uint32_t i = row->m_nStart; i < row->m_nEnd; ++i) {
                int w = m_symbols[i]->m_nWidth;
                if (x < w) {
                    return (int)i;
                }
                x -= w;
            }
            return -1;
        }
        y -= rowSpan;
    }
    return -1;
}

// Backwards, it returns the first of the rows just before the given one that together fit the
// height; forwards, the first row that no longer fits, or the row count. Three rows of 20 and a
// height of 50 give 1 backwards from 3, and 2 forwards from 0. An exact fit counts as fitting.
uint32_t FSPage::FindRowInRange(uint32_t row, uint32_t height, bool backward) const
{
    uint32_t rows = GetRows();
    uint64_t sum = 0;
    if (backward) {
        CCAssert(row <= rows, "nRow <= GetRows()");
        if (row > rows) {
            row = rows;
        }
        while (true) {
            if (row == 0) {
                return 0;
            }
            sum += m_rows[row - 1]->m_nHeight + (uint32_t)m_nLineSpace;
            --row;
            if (sum > height) {
                // The row just added is the one that did not fit, so the answer is the row after
                // it, which is the starting row itself when nothing fits.
                return row + 1;
            }
        }
    }
    CCAssert(row < rows, "nRow < GetRows()");
    for (uint32_t n = row; n < rows; ++n) {
        sum += m_rows[n]->m_nHeight + (uint32_t)m_nLineSpace;
        if (sum > height) {
            return n;
        }
    }
    return rows;
}

void FSPage::EraseFrontRows(uint32_t count)
{
    if (count == 0) {
        return;
    }
    if (count >= m_rows.size()) {
        // Clearing leaves the end symbol and its row, which erasing everything here would not.
        Clear();
        return;
    }
    // Rows follow each other without gaps, so the last erased row's end is the first symbol to
    // keep. It is read before that row is deleted.
    uint32_t m = m_rows[count - 1]->m_nEnd;
    for (uint32_t i = 0; i < count; ++i) {
        delete m_rows[i];
    }
    m_rows.erase(m_rows.begin(), m_rows.begin() + count);
    for (uint32_t i = 0; i < m; ++i) {
        delete m_symbols[i];
    }
    m_symbols.erase(m_symbols.begin(), m_symbols.begin() + m);
    // Shifts the remaining ranges to match the shortened list: after erasing [0, 5), a row at [5,
    // 9) becomes [0, 4). Breaks and nodes stay as they were, so only the page size is
    // recalculated.
    for (FSRow* row : m_rows) {
        row->m_nStart -= m;
        row->m_nEnd -= m;
    }
    CalcPageSize();
}

void FSPage::Draw(const FSDrawDevice& device)
{
    // Row tops in 64 bits: a page of rows of 65535 points with line spaces
    // of 2^31 runs far below what an int holds.
    auto span = [this](const FSRow* row) { return (int64_t)row->m_nHeight + m_nLineSpace; };
    int64_t top = device.y;
    if (!device.rect) {
        for (FSRow* row : m_rows) {
            if (CCCostBudget::makingEnds(kRichRowsBeingMade)) {
                return;
            }
            row->Draw(device.x, top, device.parent);
            top -= span(row);
        }
        return;
    }
    // Turns the rectangle's distances from the top into parent coordinates: with y 100 and a
    // rectangle from 30 to 60, upper is 70 and lower is 40.
    const int64_t upper = ccSaturateCast<int64_t>(device.y - device.rect->getMinY());
    const int64_t lower = ccSaturateCast<int64_t>(device.y - device.rect->getMaxY());
    size_t i = 0;
    for (; i < m_rows.size(); ++i) {
        FSRow* row = m_rows[i];
        int64_t bottom = top - span(row);
        // A row whose bottom is at or above the rectangle's top edge is out of view and gives up
        // its nodes. With rows of 20 and the limits 70 and 40, the first row ends at 80 and is
        // dropped, while the second ends at 60 and is drawn.
        if (bottom < upper) {
            break;
        }
        row->DestroyDrawNodes();
        top = bottom;
    }
    for (; i < m_rows.size(); ++i) {
        FSRow* row = m_rows[i];
        // A row whose top exactly meets the lower edge is still drawn.
        if (top < lower || CCCostBudget::makingEnds(kRichRowsBeingMade)) {
            break;
        }
        row->Draw(device.x, top, device.parent);
        top -= span(row);
    }
    // Rows below the rectangle, or left over when making was cut short, release any nodes from
    // earlier drawing.
    for (; i < m_rows.size(); ++i) {
        m_rows[i]->DestroyDrawNodes();
    }
}

} // namespace extension
} // namespace stage2d
