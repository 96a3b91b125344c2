#ifndef STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEWBUDGET_H
#define STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCTABLEVIEWBUDGET_H

// Shared by the table view's sources (CCTableView.cpp, CCTableViewReload.cpp,
// CCTableViewRows.cpp).

#include <optional>

#include "GUI/CCScrollView/CCTableViewCell.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

// A cell's index while it shows no row.
constexpr unsigned int kInvalid = CCTableViewCell::CC_INVALID_INDEX_CELL;

// A reload's or a scroll's making, outside any other: a budget of its own,
// of what one instancing may cost.
class MakingBudget {
public:
    MakingBudget()
    {
        if (!CCCostBudget::current()) {
            m_own.emplace("CCTableView: one reload or scroll", kLayoutMaxInstanceCost);
        }
    }

private:
    std::optional<CCCostBudget> m_own;
};

} // namespace extension
} // namespace stage2d

#endif
