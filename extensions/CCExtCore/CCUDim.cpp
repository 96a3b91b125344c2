/*
 * Reads a length from text into a scale and an offset, and resolves such lengths against a
 * parent's size.
 */
#include "CCExtCore/CCUDim.h"

#include "CCExtCore/CCStrHelper.h"

namespace stage2d {
namespace extension {

void CCUDim::ParseString(const std::string& text)
{
    m_fScale = 0.0f;
    m_fOffset = 0.0f;
    const std::string::size_type percent = text.find('%');
    if (percent == std::string::npos) {
        m_fOffset = CCStrHelper::ToFloat(text);
        return;
    }
    const char* start = text.data();
    // "50%-20" gives 50 / 100 = 0.5 and -20, so an extent of 200 resolves to 80. In "100%" nothing
    // follows the sign, and the empty range reads as 0.
    m_fScale = CCStrHelper::ToFloat(start, start + percent) / 100.0f;
    m_fOffset = CCStrHelper::ToFloat(start + percent + 1, start + text.size());
}

CCSize CCUSize::GetAbsSize(const CCSize& parent) const
{
    return CCSize(m_width.GetAbsValue(parent.width), m_height.GetAbsValue(parent.height));
}

CCRect CCURect::GetAbsRect(const CCSize& parent) const
{
    return CCRect(m_x.GetAbsValue(parent.width), m_y.GetAbsValue(parent.height), m_width.GetAbsValue(parent.width),
                  m_height.GetAbsValue(parent.height));
}

} // namespace extension
} // namespace stage2d
