/*
 * Ties a frame's body size to its header's length field, in both directions.
 */
#include "MGNetMsg.h"

#include <cstring>

MGNetMsg::MGNetMsg()
{
    std::memset(&m_header, 0, sizeof(m_header));
}

bool MGNetMsg::DecodeHeader()
{
    const uint32_t length = m_header.msg_len;
    // A length of exactly 0x100000 passes; 0x100001 is refused.
    if (length > kMaxBodyLength) {
        return false;
    }
    if (length > 0) {
        m_body.assign(length, '\0');
    }
    return true;
}

void MGNetMsg::EncodeHeader()
{
    m_header.msg_len = static_cast<uint32_t>(m_body.size());
}
