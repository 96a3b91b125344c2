#ifndef MOBILEGAME_NET_MGNETRECEIVER_H
#define MOBILEGAME_NET_MGNETRECEIVER_H

#include "cocoa/CCObject.h"

class MGNetMsg;
class MGNetStream;

// Stands for every push with one message id while it is registered with a
// connection. Subclasses implement OnRecv.
class MGNetReceiver : public stage2d::CCObject {
public:
    explicit MGNetReceiver(int msgType);

    // Reads a push. MGNetHandOverRefused (MGNetMsg.h) out of it: nothing
    // was heard, and the connection hands the push again at a later frame.
    virtual void OnRecv(MGNetStream& stream);

    int GetRecvMsgType() const { return m_nRecvMsgType; }

    // Hands a push to OnRecv through a stream of its own over the body, so
    // every receiver reads from the first byte.
    void DoRecv(MGNetMsg& msg);
    // That stream, made before OnRecv is called: the one reference is the
    // caller's to release.
    static MGNetStream* NewRecvStream(const MGNetMsg& msg);

protected:
    const int m_nRecvMsgType;
};

#endif
