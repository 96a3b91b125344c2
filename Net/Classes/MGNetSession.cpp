#include "MGNetSession.h"

#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "platform/CCPlatformAssert.h"

MGNetSession::MGNetSession(int msgType, char tag)
    : m_nMsgType(msgType)
    , m_cTag(tag)
    , m_bWriteFailed(false)
{
}

void MGNetSession::OnSend(MGNetStream& stream)
{
}

void MGNetSession::OnRecv(uint32_t msgType, MGNetStream& stream)
{
}

bool MGNetSession::DoSend(MGNetMsg& msg)
{
    msg.m_header.msg_id = static_cast<uint32_t>(m_nMsgType);
    msg.m_header.msg_type = EMGNetMsgType_Request;
    msg.m_header.msg_tag = m_cTag;

    // The stream lives for the handler call; a handler that kept a reference
    // keeps it alive rather than dangling.
    MGNetStream* stream = new MGNetStream();
    m_bWriteFailed = false;
    try {
        OnSend(*stream);
        // every byte written, wherever the handler left the cursor
        msg.m_body = stream->GetBuffer();
    } catch (...) {
        stream->release();
        throw;
    }
    msg.EncodeHeader();
    stream->release();
    return !m_bWriteFailed;
}

void MGNetSession::DoRecv(MGNetMsg& msg)
{
    MGNetStream* stream = NewRecvStream(msg);
    try {
        OnRecv(msg.m_header.msg_id, *stream);
    } catch (...) {
        stream->release();
        throw;
    }
    stream->release();
}

MGNetStream* MGNetSession::NewRecvStream(const MGNetMsg& msg)
{
    CC_PLATFORM_ASSERT(msg.m_header.msg_type == 2);
    return new MGNetStream(msg.m_body);
}
