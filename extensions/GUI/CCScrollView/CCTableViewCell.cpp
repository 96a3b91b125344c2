/*
 * Creates autoreleased table cells, so whoever wants to keep one must retain it.
 */
#include "GUI/CCScrollView/CCTableViewCell.h"

namespace stage2d {
namespace extension {

CCTableViewCell* CCTableViewCell::create()
{
    CCTableViewCell* cell = new CCTableViewCell();
    cell->autorelease();
    return cell;
}

} // namespace extension
} // namespace stage2d
