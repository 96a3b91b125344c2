#ifndef STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEWCELL_H
#define STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEWCELL_H

#include "GUI/CCScrollView/CCSorting.h"
#include "base_nodes/CCNode.h"

namespace stage2d {
namespace extension {

// One row (or column) of a table view; its index doubles as its sort id.
class CCTableViewCell : public CCNode, public CCSortableObject {
public:
    CCTableViewCell() : m_uIdx(0) {}
    static CCTableViewCell* create();

    unsigned int getIdx() { return m_uIdx; }
    void setIdx(unsigned int uIdx) { m_uIdx = uIdx; }
    // Forgets the index (all bits set).
    void reset() { m_uIdx = CC_INVALID_INDEX_CELL; }

    virtual void setObjectID(unsigned int uIdx) override { m_uIdx = uIdx; }
    virtual unsigned int getObjectID() override { return m_uIdx; }

    static constexpr unsigned int CC_INVALID_INDEX_CELL = 0xFFFFFFFFu;

private:
    unsigned int m_uIdx;
};

} // namespace extension
} // namespace stage2d

#endif
