#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H

#include "cocoa/CCGeometry.h"

namespace stage2d {
namespace extension {

class CCControlUtils {
public:
    // The smallest rectangle holding both.
    static CCRect CCRectUnion(const CCRect& src1, const CCRect& src2);
};

} // namespace extension
} // namespace stage2d

#endif
