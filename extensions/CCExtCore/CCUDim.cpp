#include "CCExtCore/CCUDim.h"

#include <cstdlib>

namespace stage2d {
namespace extension {

void CCUDim::ParseString(const std::string& text)
{
    m_fScale = 0.0f;
    m_fOffset = 0.0f;
    const std::string::size_type percent = text.find('%');
    if (percent == std::string::npos) {
        m_fOffset = static_cast<float>(atof(text.c_str()));
        return;
    }
    m_fScale = static_cast<float>(atof(text.substr(0, percent).c_str())) / 100.0f;
    m_fOffset = static_cast<float>(atof(text.c_str() + percent + 1));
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
