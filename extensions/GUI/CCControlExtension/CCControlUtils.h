#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace stage2d {
class CCNode;
class CCSprite;
namespace extension {

// A title colour boxed for a colour table.
class CCColor3bObject : public CCObject {
public:
    explicit CCColor3bObject(ccColor3B s_value) : value(s_value) {}

    ccColor3B value;
};

typedef struct {
    double r; // 0 to 1
    double g;
    double b;
    double a;
} RGBA;

typedef struct {
    double h; // degrees, 0 to below 360; -1 or NaN when undefined
    double s; // 0 to 1
    double v; // 0 to 1
} HSV;

class CCControlUtils {
public:
    // A sprite of the named frame placed on the target; null (nothing added)
    // when the frame is unknown.
    static CCSprite* addSpriteToTargetWithPosAndAnchor(const char* spriteName, CCNode* target, CCPoint pos,
                                                       CCPoint anchor);
    static HSV HSVfromRGB(RGBA value);
    static RGBA RGBfromHSV(HSV value);

    // The smallest rectangle holding both.
    static CCRect CCRectUnion(const CCRect& src1, const CCRect& src2);
};

} // namespace extension
} // namespace stage2d

#endif
