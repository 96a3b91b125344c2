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
    CC_PLATFORM_ASSERT(msg.m_header.msg_type == 0);
    MGNetStream* stream = new MGNetStream(msg.m_body);
    OnRecv(*stream);
    stream->release();
}
