/*
 * Holds the laid-out state of a rich text: a flat list of symbols taken from markup, and the rows
 * set over it. The page keeps both lists as raw pointers, next to the line width, line space and
 * default format. A row points back to its page and carries its own draw node, so nodes can be
 * made and dropped while the symbols stay.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSPAGE_H
#define STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSPAGE_H

#include <cstdint>
#include <vector>

#include "GUI/CCLabel/FormatString/FSSymbol.h"
#include "GUI/CCLabel/FormatString/FSSymbolParser.h"
#include "cocoa/CCGeometry.h"

namespace stage2d {
class CCNode;

namespace extension {

class FSPage;

struct FSDrawDevice {
    int x;
    int y;            // top of the first row in the parent's space
    const CCRect* rect; // visible rect from the label's top-left, y down; null = all
    CCNode* parent;
};

class FSRow {
public:
    // Start and end begin equal, so a new row is an empty span with no size and no draw node.
    FSRow(FSPage* page, uint32_t start) : m_nStart(start), m_nEnd(start), m_nHeight(0), m_nWidth(0), m_pPage(page), m_pDrawNode(nullptr) {}
    ~FSRow();
    // A copy would share the raw draw node pointer with the original.
    FSRow(const FSRow&) = delete;
    FSRow& operator=(const FSRow&) = delete;

    void Draw(int x, int64_t top, CCNode* parent);
    void CreateDrawNodes();
    void DestroyDrawNodes();

    uint32_t m_nStart;
    uint32_t m_nEnd;
    uint32_t m_nHeight;
    uint32_t m_nWidth;
    FSPage* m_pPage;
    CCNode* m_pDrawNode;
};

class FSPage {
public:
    FSPage();
    ~FSPage();
    FSPage(const FSPage&) = delete;
    FSPage& operator=(const FSPage&) = delete;

    void SetText(const char* markup);
    void AppendText(const char* markup);
    void Clear();
    void Relayout();
    bool SetLineWidth(uint32_t width);
    bool SetLineSpace(int32_t space);
    int HitSymbol(int x, int y) const;
    void EraseFrontRows(uint32_t count);
    uint32_t FindRowInRange(uint32_t row, uint32_t height, bool backward) const;
    void Draw(const FSDrawDevice& device);

    uint32_t GetRows() const { return (uint32_t)m_rows.size(); }
    // The index is not range-checked; it must be below GetRows().
    const FSRow* GetRow(uint32_t i) const { return m_rows[i]; }
    uint32_t GetSymbolCount() const { return (uint32_t)m_symbols.size(); }
    FSDrawSymbol* GetSymbol(uint32_t i) const { return m_symbols[i]; }
    uint32_t GetWidth() const { return m_nWidth; }
    uint32_t GetHeight() const { return m_nHeight; }
    int32_t GetLineSpace() const { return m_nLineSpace; }
    uint32_t GetLineWidth() const { return m_nLineWidth; }
    FSCharFormat& GetDefaultFormat() { return m_defaultFormat; }

private:
    void AppendSymbols(const char* markup);
    FSCharSymbol* MakeEndSymbol();
    void FormatLogicSymbol();
    void CalcPageSize();
    void DeleteRows();
    void DeleteSymbols();

    FSSymbolList m_symbols;
    std::vector<FSRow*> m_rows;
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    int32_t m_nLineSpace;
    uint32_t m_nLineWidth;
    // A plain member rather than a heap object: FSCharFormat::Release deletes at zero, so holders
    // must pair their Retain and Release.
    FSCharFormat m_defaultFormat;
};

} // namespace extension
} // namespace stage2d

#endif
