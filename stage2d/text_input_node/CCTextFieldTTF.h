#ifndef STAGE2D_TEXT_INPUT_NODE_CCTEXTFIELDTTF_H
#define STAGE2D_TEXT_INPUT_NODE_CCTEXTFIELDTTF_H

#include <string>

#include "label_nodes/CCLabelTTF.h"
#include "text_input_node/CCIMEDelegate.h"

NS_CC_BEGIN

class CCTextFieldTTF;

// Hears a text field's input and may take it over: true means "handled or
// refused", and the field then skips its own handling.
class CC_DLL CCTextFieldDelegate {
public:
    virtual ~CCTextFieldDelegate() {}

    virtual bool vetoAttachWithIME(CCTextFieldTTF* sender) { return false; }
    virtual bool vetoDetachWithIME(CCTextFieldTTF* sender) { return false; }
    // text: the len bytes about to be appended ("\n" for the return key)
    virtual bool vetoInsertText(CCTextFieldTTF* sender, const char* text, int len) { return false; }
    // delText: the len bytes of the last character, about to go
    virtual bool vetoDeleteBackward(CCTextFieldTTF* sender, const char* delText, int len) { return false; }
    virtual bool vetoDraw(CCTextFieldTTF* sender) { return false; }
};

// An editable system-font label: shows the typed text, or the placeholder in
// the placeholder colour while nothing is typed. Attaching it opens the
// keyboard; the return key detaches it and closes the keyboard.
class CC_DLL CCTextFieldTTF : public CCLabelTTF, public CCIMEDelegate {
public:
    CCTextFieldTTF();
    virtual ~CCTextFieldTTF();

    // Autoreleased, or null when the label cannot be made.
    static CCTextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const CCSize& dimensions,
                                                    CCTextAlignment alignment, const char* fontName, float fontSize);
    static CCTextFieldTTF* textFieldWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);

    bool initWithPlaceHolder(const char* placeholder, const CCSize& dimensions, CCTextAlignment alignment,
                             const char* fontName, float fontSize);
    bool initWithPlaceHolder(const char* placeholder, const char* fontName, float fontSize);

    // The typed text (never the placeholder or the bullets). Text that is
    // not valid UTF-8 is refused and the input stays as it was.
    virtual void setString(const char* text) override;
    virtual const char* getString() override;
    virtual void draw() override;

    virtual bool attachWithIME() override;
    virtual bool detachWithIME() override;

    virtual CCTextFieldDelegate* getDelegate() { return m_pDelegate; }
    virtual void setDelegate(CCTextFieldDelegate* pDelegate) { m_pDelegate = pDelegate; }
    // UTF-8 characters of the typed text
    virtual int getCharCount() { return m_nCharCount; }
    virtual const ccColor3B& getColorSpaceHolder() { return m_ColorSpaceHolder; }
    virtual void setColorSpaceHolder(const ccColor3B& color) { m_ColorSpaceHolder = color; }
    // null stores an empty placeholder
    virtual void setPlaceHolder(const char* text);
    virtual const char* getPlaceHolder();
    // Shows one bullet per byte of the typed text.
    virtual void setSecureTextEntry(bool value);
    virtual bool isSecureTextEntry() { return m_bSecureTextEntry; }

    virtual bool canAttachWithIME() override;
    virtual bool canDetachWithIME() override;
    // Text that holds a NUL byte or is not valid UTF-8 is refused whole.
    virtual void insertText(const char* text, int len) override;
    virtual void deleteBackward() override;
    virtual const char* getContentText() override;

protected:
    void clearInputAfterLabelInit();

    CCTextFieldDelegate* m_pDelegate = nullptr;
    int m_nCharCount = 0;
    std::string* m_pInputText;
    std::string* m_pPlaceHolder;
    ccColor3B m_ColorSpaceHolder;
    bool m_bSecureTextEntry = false;
};

NS_CC_END

#endif
