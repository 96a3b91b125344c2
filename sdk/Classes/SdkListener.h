#ifndef MOBILEGAME_SDK_SDKLISTENER_H
#define MOBILEGAME_SDK_SDKLISTENER_H

#include <string>

#include "cocoa/CCObject.h"

// The store kit's results reach the game through these: the platform holds
// one listener per kind of result and calls it when the kit reports.

class SdkCallListener : public stage2d::CCObject {
public:
    virtual void OnCallResult() = 0;
};

class SdkCodeListener : public stage2d::CCObject {
public:
    virtual void OnCallResult(int code) = 0;
};

class SdkCodeStatusListener : public stage2d::CCObject {
public:
    virtual void OnCallResult(int code, int status) = 0;
};

class SdkMsgListener : public stage2d::CCObject {
public:
    virtual void OnCallResult(const std::string& msg) = 0;
};

class SdkCodeMsgListener : public stage2d::CCObject {
public:
    virtual void OnCallResult(int code, const std::string& msg) = 0;
};

#endif
