// Network frames: an 18-byte header whose length is checked, then a body
// read field by field, the field types taken from the frame's own bytes.

#include <cstring>
#include <string>

#include "FuzzTarget.h"
#include "MGNetMsg.h"
#include "MGNetStream.h"
#include "cocoa/CCAutoreleasePool.h"

STAGE2D_FUZZ_TARGET(netframe)
{
    if (size < sizeof(MGNetMsgHeader)) {
        return 0;
    }
    MGNetMsg msg;
    memcpy(&msg.m_header, data, sizeof(MGNetMsgHeader));
    if (!msg.DecodeHeader()) {
        return 0;
    }
    const size_t rest = size - sizeof(MGNetMsgHeader);
    const size_t length = msg.m_body.size() < rest ? msg.m_body.size() : rest;
    msg.m_body.assign(reinterpret_cast<const char*>(data) + sizeof(MGNetMsgHeader), length);

    stage2d::CCPoolManager::sharedPoolManager()->push();
    MGNetStream* stream = new MGNetStream(msg.m_body);
    // The tag byte seeds the order of reads.
    unsigned op = static_cast<unsigned char>(msg.m_header.msg_tag);
    for (int i = 0; i < 64 && stream->GetLeftLength() > 0; ++i) {
        switch (op % 12) {
        case 0: stream->ReadChar(); break;
        case 1: stream->ReadUChar(); break;
        case 2: stream->ReadShort(); break;
        case 3: stream->ReadUShort(); break;
        case 4: stream->ReadInt(); break;
        case 5: stream->ReadUInt(); break;
        case 6: stream->ReadInt64(); break;
        case 7: stream->ReadFloat(); break;
        case 8: stream->ReadDouble(); break;
        case 9: stream->ReadString(); break;
        case 10: stream->ReadStream(stream->ReadUChar()); break;
        default: stream->SetPos(stream->ReadUShort()); break;
        }
        op = op * 7 + stream->GetPos() + 1;
    }
    stream->release();
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    return 0;
}
