/*
 * Helpers for the controls: placing a sprite from a named frame, converting colours between RGB
 * and HSV, and joining rectangles. They keep no state of their own. The two conversions depend on
 * each other's markers for an undefined hue: black leaves HSVfromRGB with hue -1 and grey with
 * NaN, and RGBfromHSV tells them apart by that.
 */
#include "GUI/CCControlExtension/CCControlUtils.h"

#include <algorithm>
#include <cmath>

#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrameCache.h"

namespace stage2d {
namespace extension {

CCSprite* CCControlUtils::addSpriteToTargetWithPosAndAnchor(const char* spriteName, CCNode* target, CCPoint pos,
                                                            CCPoint anchor)
{
    if (!spriteName || !target) {
        return nullptr;
    }
    CCSprite* sprite = CCSprite::createWithSpriteFrameName(spriteName);
    if (!sprite) {
        return nullptr;
    }
    sprite->setPosition(pos);
    sprite->setAnchorPoint(anchor);
    // The target now holds the sprite, so the returned pointer is good for as long as the target
    // keeps this child.
    target->addChild(sprite);
    return sprite;
}

HSV CCControlUtils::HSVfromRGB(RGBA value)
{
    HSV out;
    double min = value.r < value.g ? value.r : value.g;
    min = min < value.b ? min : value.b;
    double max = value.r > value.g ? value.r : value.g;
    max = max > value.b ? max : value.b;
    out.v = max;
    // Black would divide by zero below; written as a negated test, a NaN maximum is caught too.
    if (!(max > 0.0)) {
        out.s = 0.0;
        out.h = -1;
        return out;
    }
    const double delta = max - min;
    out.s = delta / max;
    // a grey has no hue: 0 / 0 leaves NaN, which RGBfromHSV reads as such
    if (value.r >= max) {
        out.h = (value.g - value.b) / delta;
    } else if (value.g >= max) {
        // Each primary starts its own 120 degree stretch. For (0.5, 0.25, 0.75) blue is largest
        // and delta is 0.5, so the hue is 4 + 0.25 / 0.5 = 4.5, or 270 degrees.
        out.h = 2.0 + (value.b - value.r) / delta;
    } else {
        out.h = 4.0 + (value.r - value.g) / delta;
    }
    out.h *= 60.0;
    // Red with more blue than green lands below zero: (1, 0, 0.5) gives -30, which becomes 330.
    if (out.h < 0.0) {
        out.h += 360.0;
    }
    return out;
}

RGBA CCControlUtils::RGBfromHSV(HSV value)
{
    RGBA out;
    out.a = 1;
    if (!(value.s > 0.0)) {
        if (std::isnan(value.h)) {
            out.r = value.v;
            out.g = value.v;
            out.b = value.v;
        } else {
            out.r = 0.0;
            out.g = 0.0;
            out.b = 0.0;
        }
        return out;
    }
    double hh = value.h;
    if (!std::isfinite(hh) || hh >= 360.0) {
        hh = 0.0;
    }
    // Splits the circle into six sectors of 60 degrees. Hue 270 with s 2/3 and v 0.75 gives sector
    // 4 and ff 0.5, so p is 0.25, t is 0.5 and the colour is (0.5, 0.25, 0.75).
    hh /= 60.0;
    const long i = static_cast<long>(hh);
    const double ff = hh - i;
    const double p = value.v * (1.0 - value.s);
    const double q = value.v * (1.0 - (value.s * ff));
    const double t = value.v * (1.0 - (value.s * (1.0 - ff)));
    switch (i) {
    case 0: out.r = value.v; out.g = t; out.b = p; break;
    case 1: out.r = q; out.g = value.v; out.b = p; break;
    case 2: out.r = p; out.g = value.v; out.b = t; break;
    case 3: out.r = p; out.g = q; out.b = value.v; break;
    case 4: out.r = t; out.g = p; out.b = value.v; break;
    default: out.r = value.v; out.g = p; out.b = q; break;
    }
    return out;
}

CCRect CCControlUtils::CCRectUnion(const CCRect& src1, const CCRect& src2)
{
    // A gap between the two is covered as well: (0, 0, 2, 2) and (5, 5, 1, 1) give (0, 0, 6, 6).
    const float x1 = std::min(src1.getMinX(), src2.getMinX());
    const float y1 = std::min(src1.getMinY(), src2.getMinY());
    const float x2 = std::max(src1.getMaxX(), src2.getMaxX());
    const float y2 = std::max(src1.getMaxY(), src2.getMaxY());
    return CCRect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace extension
} // namespace stage2d
