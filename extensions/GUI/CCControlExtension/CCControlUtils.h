#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

// A title colour boxed for a colour table.
class CCColor3bObject : public CCObject {
public:
    explicit CCColor3bObject(ccColor3B s_value) : value(s_value) {}

    ccColor3B value;
};

class CCControlUtils {
public:
    // The smallest rectangle holding both.
    static CCRect CCRectUnion(const CCRect& src1, const CCRect& src2);
};

} // namespace extension
} // namespace stage2d

#endif
