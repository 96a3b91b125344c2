#include "GUI/CCControlExtension/CCControlUtils.h"

#include <algorithm>

namespace stage2d {
namespace extension {

CCRect CCControlUtils::CCRectUnion(const CCRect& src1, const CCRect& src2)
{
    const float x1 = std::min(src1.getMinX(), src2.getMinX());
    const float y1 = std::min(src1.getMinY(), src2.getMinY());
    const float x2 = std::max(src1.getMaxX(), src2.getMaxX());
    const float y2 = std::max(src1.getMaxY(), src2.getMaxY());
    return CCRect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace extension
} // namespace stage2d
