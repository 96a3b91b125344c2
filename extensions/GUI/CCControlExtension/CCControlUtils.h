#ifndef STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H
#define STAGE2D_EXTENSIONS_GUI_CCCONTROLEXTENSION_CCCONTROLUTILS_H

#include <memory>

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace stage2d {
class CCNode;
class CCSprite;
namespace extension {

// The end of a create function: the new object, autoreleased, when its init
// succeeded, else null (the object is freed). Written
//     std::unique_ptr<T> object(new T());
//     return ccAutoreleasedIfInitialised(object, object->init...(...));
// so that an init stopped by a script assertion (a Lua error unwinding
// through here) frees the object too.
template <class T>
T* ccAutoreleasedIfInitialised(std::unique_ptr<T>& object, bool initialised)
{
    if (!initialised) {
        return nullptr;
    }
    object->autorelease();
    return object.release();
}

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
