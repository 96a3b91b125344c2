#ifndef MOBILEGAME_NET_MGNETSESSION_H
#define MOBILEGAME_NET_MGNETSESSION_H

#include <cstdint>

#include "cocoa/CCObject.h"

class MGNetMsg;
class MGNetStream;

// One request and its response. The connection gives the session a serial,
// lets it write the request body (OnSend) and later hands it the response
// (OnRecv). Subclasses implement the two handlers.
class MGNetSession : public stage2d::CCObject {
public:
    MGNetSession(int msgType, char tag);

    // Writes the request body into the stream.
    virtual void OnSend(MGNetStream& stream);
    // Reads the response; msgType is the response's own message id.
    // MGNetHandOverRefused (MGNetMsg.h) out of it: nothing was heard, and
    // the connection hands the response again at a later frame.
    virtual void OnRecv(uint32_t msgType, MGNetStream& stream);

    // Fills a request whose serial is already set: id, type, tag and the body
    // OnSend writes. False when OnSend said its writing failed
    // (WriteFailed): the body is cut short, and the request is not to be
    // sent.
    bool DoSend(MGNetMsg& msg);
    // Hands a response to OnRecv through a stream over its body.
    void DoRecv(MGNetMsg& msg);
    // That stream, made before OnRecv is called: the one reference is the
    // caller's to release.
    static MGNetStream* NewRecvStream(const MGNetMsg& msg);

protected:
    // For OnSend: the body could not be written whole (a script writer
    // raised an error), so the request is not sent.
    void WriteFailed() { m_bWriteFailed = true; }

    int m_nMsgType;
    char m_cTag;

private:
    bool m_bWriteFailed;
};

#endif
