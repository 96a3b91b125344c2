#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCUDIM_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCUDIM_H

#include <string>

#include "cocoa/CCGeometry.h"

namespace stage2d {
namespace extension {

// A length given as a fraction of the parent's extent plus points:
// scale * extent + offset.
class CCUDim {
public:
    CCUDim() : m_fScale(0.0f), m_fOffset(0.0f) {}
    CCUDim(float scale, float offset) : m_fScale(scale), m_fOffset(offset) {}

    // "100%" is the whole extent, "50%-20" half of it less 20 points, "30"
    // 30 points; what is not a number reads as 0.
    void ParseString(const std::string& text);

    float GetAbsValue(float extent) const { return m_fScale * extent + m_fOffset; }

    float m_fScale;
    float m_fOffset;
};

class CCUSize {
public:
    CCSize GetAbsSize(const CCSize& parent) const;

    CCUDim m_width;
    CCUDim m_height;
};

// x and width scale with the parent's width, y and height with its height.
class CCURect {
public:
    CCRect GetAbsRect(const CCSize& parent) const;

    CCUDim m_x;
    CCUDim m_y;
    CCUDim m_width;
    CCUDim m_height;
};

} // namespace extension
} // namespace stage2d

#endif
