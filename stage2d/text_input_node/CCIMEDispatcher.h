#ifndef STAGE2D_TEXT_INPUT_NODE_CCIMEDISPATCHER_H
#define STAGE2D_TEXT_INPUT_NODE_CCIMEDISPATCHER_H

#include <vector>

#include "text_input_node/CCIMEDelegate.h"

NS_CC_BEGIN

// Routes keyboard text to the attached delegate and keyboard notifications to
// every delegate. Main thread only. Delegates are not owned.
class CC_DLL CCIMEDispatcher {
public:
    static CCIMEDispatcher* sharedDispatcher();

    // Newest first; null and delegates already listed are ignored.
    void addDelegate(CCIMEDelegate* pDelegate);
    // Clears the attachment without callbacks when it is the attached one.
    void removeDelegate(CCIMEDelegate* pDelegate);

    bool attachDelegateWithIME(CCIMEDelegate* pDelegate);
    bool detachDelegateWithIME(CCIMEDelegate* pDelegate);

    // Text that is empty, holds a NUL byte or is not valid UTF-8 is dropped.
    void dispatchInsertText(const char* pText, int nLen);
    void dispatchDeleteBackward();
    // The attached delegate's text, or null.
    const char* getContentText();

    void dispatchKeyboardWillShow(CCIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(CCIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(CCIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(CCIMEKeyboardNotificationInfo& info);

    CCIMEDelegate* getAttachedDelegate() const { return m_pAttached; }
    bool hasDelegate(CCIMEDelegate* pDelegate) const;
    int getDelegateCount() const { return static_cast<int>(m_delegates.size()); }

    // Whether len bytes are well-formed UTF-8 (no overlong forms, surrogates
    // or code points past U+10FFFF) without a NUL byte.
    static bool isValidUTF8(const char* pText, int nLen);

    ~CCIMEDispatcher();

private:
    CCIMEDispatcher() {}
    CCIMEDispatcher(const CCIMEDispatcher&) = delete;
    CCIMEDispatcher& operator=(const CCIMEDispatcher&) = delete;

    typedef void (CCIMEDelegate::*KeyboardHandler)(CCIMEKeyboardNotificationInfo&);
    void broadcast(KeyboardHandler handler, CCIMEKeyboardNotificationInfo& info);

    std::vector<CCIMEDelegate*> m_delegates;
    CCIMEDelegate* m_pAttached = nullptr;
};

NS_CC_END

#endif
