/*
 * Joins each kind of store result to a script function through two bases: the Sdk listener is the
 * interface that gets called with the result, and MGScriptHandlerOwner is given the handler id by
 * the constructor. The classes differ only in the values their OnCallResult takes.
 */
#ifndef MOBILEGAME_SDK_LUASDKCOMMONLISTENER_H
#define MOBILEGAME_SDK_LUASDKCOMMONLISTENER_H

#include "MGScriptHandler.h"
#include "SdkListener.h"

// The scripts' listeners: each owns one script function (handler id, 0 for
// none), calls it with the result's values in order, and gives it back when
// it goes. Create returns an autoreleased listener.

class LuaSdkCallListener : public SdkCallListener, public MGScriptHandlerOwner {
public:
    static LuaSdkCallListener* Create(int nHandler);
    virtual void OnCallResult() override;

private:
    // Private, so outside code has to go through Create; a reference-counted object made on the
    // stack would be destroyed whatever its count.
    explicit LuaSdkCallListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

class LuaSdkCodeListener : public SdkCodeListener, public MGScriptHandlerOwner {
public:
    static LuaSdkCodeListener* Create(int nHandler);
    virtual void OnCallResult(int code) override;

private:
    explicit LuaSdkCodeListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

class LuaSdkCodeStatusListener : public SdkCodeStatusListener, public MGScriptHandlerOwner {
public:
    static LuaSdkCodeStatusListener* Create(int nHandler);
    // A result of code 0 and status 2 calls the script function with 0, then 2.
    virtual void OnCallResult(int code, int status) override;

private:
    explicit LuaSdkCodeStatusListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

class LuaSdkMsgListener : public SdkMsgListener, public MGScriptHandlerOwner {
public:
    static LuaSdkMsgListener* Create(int nHandler);
    virtual void OnCallResult(const std::string& msg) override;

private:
    explicit LuaSdkMsgListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

class LuaSdkCodeMsgListener : public SdkCodeMsgListener, public MGScriptHandlerOwner {
public:
    static LuaSdkCodeMsgListener* Create(int nHandler);
    // The script function gets the number first and the text second.
    virtual void OnCallResult(int code, const std::string& msg) override;

private:
    explicit LuaSdkCodeMsgListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

#endif
