#ifndef STAGE2D_TEXT_INPUT_NODE_CCIMEDELEGATE_H
#define STAGE2D_TEXT_INPUT_NODE_CCIMEDELEGATE_H

#include "cocoa/CCGeometry.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The keyboard's frame before and after its show or hide animation, in design
// units, and the animation's length in seconds.
struct CCIMEKeyboardNotificationInfo {
    CCRect begin;
    CCRect end;
    float duration = 0.0f;
};

// Anything that takes keyboard text. A delegate is known to the dispatcher
// for its whole life; at most one of them is attached (gets the text) at a
// time, while every one of them hears the keyboard's show/hide notifications.
class CC_DLL CCIMEDelegate {
public:
    virtual ~CCIMEDelegate();

    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class CCIMEDispatcher;

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}

    // text: len bytes of UTF-8, not terminated
    virtual void insertText(const char* text, int len) {}
    virtual void deleteBackward() {}
    virtual const char* getContentText() { return nullptr; }

    virtual void keyboardWillShow(CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(CCIMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(CCIMEKeyboardNotificationInfo& info) {}

    CCIMEDelegate();
};

NS_CC_END

#endif
