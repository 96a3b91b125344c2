/*
 * Declares a text entry box that is a button on screen and leaves the typing to a platform
 * implementation behind a pointer. The box keeps copies of settings such as fonts, colours and
 * input mode, so they can be read back without asking the platform. Editing is reported to a
 * delegate, while the input-method base class brings in the keyboard notifications. An instance
 * needs initWithSizeAndBackgroundSprite, which create calls, before there is a field to edit.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCEDITBOX_CCEDITBOX_H
#define STAGE2D_EXTENSIONS_GUI_CCEDITBOX_CCEDITBOX_H

#include <string>

#include "GUI/CCControlExtension/CCControlButton.h"
#include "text_input_node/CCIMEDelegate.h"

namespace stage2d {
namespace extension {

// Any int is a value of these three (scripts pass numbers); the text field
// takes one it does not know as its default.
enum KeyboardReturnType : int {
    kKeyboardReturnTypeDefault = 0,
    kKeyboardReturnTypeDone,
    kKeyboardReturnTypeSend,
    kKeyboardReturnTypeSearch,
    kKeyboardReturnTypeGo
};

// Any and SingleLine have no keyboard of their own in the Linux implementation; both get the
// default one.
enum EditBoxInputMode : int {
    kEditBoxInputModeAny = 0,
    kEditBoxInputModeEmailAddr,
    kEditBoxInputModeNumeric,
    kEditBoxInputModePhoneNumber,
    kEditBoxInputModeUrl,
    kEditBoxInputModeDecimal,
    kEditBoxInputModeSingleLine
};

// Consecutive values, not bits, so they cannot be combined: Sensitive | InitialCapsWord is 1 | 2 =
// 3, which is InitialCapsSentence. Pass one at a time.
enum EditBoxInputFlag : int {
    kEditBoxInputFlagPassword = 0,
    kEditBoxInputFlagSensitive,
    kEditBoxInputFlagInitialCapsWord,
    kEditBoxInputFlagInitialCapsSentence,
    kEditBoxInputFlagInitialCapsAllCharacters
};

class CCEditBox;
// Only declared here, since the implementation's header includes this one.
class CCEditBoxImpl;

// Told about editing; not owned by the box.
class CCEditBoxDelegate {
public:
    virtual ~CCEditBoxDelegate() {}
    // The empty bodies make these three optional; a delegate has to implement only
    // onEditBoxReturn.
    virtual void onEditBoxBegan(CCEditBox* editBox) {}
    virtual void onEditBoxEnded(CCEditBox* editBox) {}
    virtual void onEditBoxChanged(CCEditBox* editBox, const std::string& text) {}
    virtual void onEditBoxReturn(CCEditBox* editBox) = 0;
};

class CCEditBox : public CCControlButton, public CCIMEDelegate {
public:
    CCEditBox();
    virtual ~CCEditBox();

    // Either of the last two sprites may be null, and that state's background is then not set.
    static CCEditBox* create(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg,
                             CCScale9Sprite* pPressed9SpriteBg = nullptr,
                             CCScale9Sprite* pDisabled9SpriteBg = nullptr);

    bool initWithSizeAndBackgroundSprite(const CCSize& size, CCScale9Sprite* pNormal9SpriteBg);

    void setDelegate(CCEditBoxDelegate* pDelegate);
    CCEditBoxDelegate* getDelegate() const { return m_pDelegate; }

    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    // 0 when no handler is registered.
    int getScriptEditBoxHandler() const { return m_nScriptEditBoxHandler; }

    // Null is ignored and leaves the current text, so pass an empty string to clear it.
    void setText(const char* pText);
    const char* getText();
    void setFont(const char* pFontName, int fontSize);
    void setFontName(const char* pFontName);
    void setFontSize(int fontSize);
    void setFontColor(const ccColor3B& color);
    void setPlaceholderFont(const char* pFontName, int fontSize);
    void setPlaceholderFontName(const char* pFontName);
    void setPlaceholderFontSize(int fontSize);
    void setPlaceholderFontColor(const ccColor3B& color);
    void setPlaceHolder(const char* pText);
    const char* getPlaceHolder();
    void setInputMode(EditBoxInputMode inputMode);
    void setInputFlag(EditBoxInputFlag inputFlag);
    void setMaxLength(int maxLength);
    int getMaxLength();
    void setReturnType(KeyboardReturnType returnType);

    // read back for callers that need the stored settings
    EditBoxInputMode getInputMode() const { return m_eEditBoxInputMode; }
    EditBoxInputFlag getInputFlag() const { return m_eEditBoxInputFlag; }
    KeyboardReturnType getReturnType() const { return m_eKeyboardReturnType; }
    const std::string& getFontName() const { return m_strFontName; }
    int getFontSize() const { return m_nFontSize; }
    const std::string& getPlaceholderFontName() const { return m_strPlaceholderFontName; }
    int getPlaceholderFontSize() const { return m_nPlaceholderFontSize; }
    const ccColor3B& getFontColor() const { return m_colText; }
    const ccColor3B& getPlaceholderFontColor() const { return m_colPlaceHolder; }
    float getAdjustHeight() const { return m_fAdjustHeight; }
    // Null until initialisation has run; the box keeps ownership.
    CCEditBoxImpl* getImpl() const { return m_pEditBoxImpl; }

    virtual void setPosition(const CCPoint& pos) override;
    virtual void setVisible(bool visible) override;
    virtual void setContentSize(const CCSize& size) override;
    virtual void setAnchorPoint(const CCPoint& anchorPoint) override;
    virtual void visit() override;
    virtual void onEnter() override;
    virtual void onExit() override;

    virtual void keyboardWillShow(CCIMEKeyboardNotificationInfo& info) override;
    virtual void keyboardDidShow(CCIMEKeyboardNotificationInfo& info) override;
    virtual void keyboardWillHide(CCIMEKeyboardNotificationInfo& info) override;
    virtual void keyboardDidHide(CCIMEKeyboardNotificationInfo& info) override;

    // Public with this signature because it is registered as a control event action.
    void touchDownAction(CCObject* sender, CCControlEvent controlEvent);

    // The box and every ancestor visible, in the running scene: a player
    // can see it.
    bool isShownOnScreen();
    // Whether the box has ever been in a running scene.
    bool hasEntered() const { return m_bHasEntered; }
    // While the box is being edited, checked every frame: a box that can no
    // longer be seen (hidden, or an ancestor hidden) ends its editing.
    void watchWhileEditing(bool bWatch);

protected:
    // The time argument is there for the scheduler's signature and is not used.
    void endEditingWhenHidden(float dt);

    // Owned: created in initWithSizeAndBackgroundSprite and deleted by the destructor.
    CCEditBoxImpl* m_pEditBoxImpl = nullptr;
    CCEditBoxDelegate* m_pDelegate = nullptr;

    EditBoxInputMode m_eEditBoxInputMode = kEditBoxInputModeSingleLine;
    EditBoxInputFlag m_eEditBoxInputFlag = kEditBoxInputFlagInitialCapsAllCharacters;
    KeyboardReturnType m_eKeyboardReturnType = kKeyboardReturnTypeDefault;

    // The last text given to setText; getText does not read it.
    std::string m_strText;
    std::string m_strPlaceHolder;
    std::string m_strFontName;
    std::string m_strPlaceholderFontName;

    // -1 means no size chosen yet, and setFontName then holds the name back from the field. The
    // placeholder size below works alike.
    int m_nFontSize = -1;
    int m_nPlaceholderFontSize = -1;

    ccColor3B m_colText;
    ccColor3B m_colPlaceHolder;

    int m_nMaxLength = 0;
    // The last upward shift computed for the keyboard, in world units, kept so that hiding the
    // keyboard can reverse it.
    float m_fAdjustHeight = 0.0f;
    int m_nScriptEditBoxHandler = 0;
    bool m_bHasEntered = false;
};

} // namespace extension
} // namespace stage2d

#endif
