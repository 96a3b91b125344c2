/*
 * Gives a push's body to OnRecv through a temporary stream, released whether the handler returns
 * or throws.
 */
#include "MGNetReceiver.h"

#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "platform/CCPlatformAssert.h"

MGNetReceiver::MGNetReceiver(int msgType)
    : m_nRecvMsgType(msgType)
{
}

void MGNetReceiver::OnRecv(MGNetStream& stream)
{
}

void MGNetReceiver::DoRecv(MGNetMsg& msg)
{
    MGNetStream* stream = NewRecvStream(msg);
    try {
        OnRecv(*stream);
    } catch (...) {
        stream->release();
        // Rethrown so that the connection learns of MGNetHandOverRefused and keeps the push.
        throw;
    }
    stream->release();
}

MGNetStream* MGNetReceiver::NewRecvStream(const MGNetMsg& msg)
{
    CC_PLATFORM_ASSERT(msg.m_header.msg_type == 0);
    return new MGNetStream(msg.m_body);
}
