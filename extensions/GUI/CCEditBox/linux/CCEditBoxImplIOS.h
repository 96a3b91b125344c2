#ifndef STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_CCEDITBOXIMPLIOS_H
#define STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_CCEDITBOXIMPLIOS_H

#include <string>

#include "GUI/CCEditBox/CCEditBoxImpl.h"
#include "GUI/CCEditBox/linux/EditBoxFieldView.h"
#include "platform/linux/EAGLView.h"

namespace stage2d {

class CCLabelTTF;

namespace extension {

class CCEditBoxImplIOS;

// The native text field: keeps the text while editing and its input traits.
// Keyboard text reaches it through the input-method dispatcher.
class CustomUITextField {
public:
    enum KeyboardType { kKeyboardDefault, kKeyboardEmailAddress, kKeyboardNumbersAndPunctuation, kKeyboardPhonePad,
                        kKeyboardURL, kKeyboardDecimalPad };
    enum Capitalization { kCapsNone, kCapsWords, kCapsSentences, kCapsAllCharacters };
    enum ReturnKey { kReturnDefault, kReturnDone, kReturnSend, kReturnSearch, kReturnGo };

    std::string text;
    std::string placeholder;
    CCRect frame;
    std::string fontName;
    float fontSize = 0.0f;
    ccColor3B textColor = { 255, 255, 255 };
    bool hidden = true;
    bool secureTextEntry = false;
    bool autocorrection = true;
    KeyboardType keyboardType = kKeyboardDefault;
    Capitalization autocapitalization = kCapsSentences;
    ReturnKey returnKeyType = kReturnDefault;
    bool inSuperview = false;

    static float padding();
    CCRect textRectForBounds(const CCRect& bounds) const;
    CCRect editingRectForBounds(const CCRect& bounds) const { return textRectForBounds(bounds); }
};

// Owner and delegate of the text field; over the GL view while open.
class EditBoxImplIOS : public CCIMEDelegate, public EAGLTextFieldView {
public:
    EditBoxImplIOS(const CCRect& frame, CCEditBoxImplIOS* editBox);
    virtual ~EditBoxImplIOS();

    CustomUITextField* textField() { return &m_textField; }
    CCEditBoxImplIOS* editBox() const { return m_pEditBox; }
    bool isEditState() const { return m_bEditState; }
    bool isFirstResponder() const override { return m_bFirstResponder; }
    bool isEditing() const override { return m_bEditState; }
    void endEditingAtTheEnd() override;

    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void setPosition(const CCPoint& pos) { m_textField.frame.origin = pos; }
    void setContentSize(const CCSize& size) { m_textField.frame.size = size; }
    void visit() {}
    void openKeyboard();
    void closeKeyboard();
    void animationSelector();

    // text-field callbacks
    bool textFieldShouldBeginEditing();
    bool textFieldShouldEndEditing();
    bool textFieldShouldReturn();
    bool shouldChangeCharactersInRange(int location16, int length16, const char* replacement, int replacementLen);
    void textChanged();

    bool becomeFirstResponder();
    bool resignFirstResponder() override;
    // Between "began" and the field taking the keyboard (the began
    // handlers run then).
    bool isBeginning() const { return m_bBeginning; }
    // The box came into a scene again: a leaving while it was being opened
    // was a move, not a close.
    void boxEntered();

protected:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void didDetachWithIME() override;
    void insertText(const char* text, int len) override;
    void deleteBackward() override;
    const char* getContentText() override { return m_textField.text.c_str(); }

private:
    void insertPlain(const char* text, int len);
    void leaveSuperview();
    void sendScriptEvent(const char* name);
    CCEditBox* box() const;
    // What the handlers of an opening left: false when it must end.
    bool openingStillWanted();
    // Not hidden or gone from the scene since it was opened.
    bool stillShown();
    // The keys of a box the player can no longer see end its editing.
    bool takesKeys();

    CustomUITextField m_textField;
    CCEditBoxImplIOS* m_pEditBox;
    bool m_bEditState = false;
    bool m_bFirstResponder = false;
    bool m_bResigning = false;
    bool m_bBeginning = false;
    // closed while being opened
    bool m_bCloseAsked = false;
    // the player could see the box when its opening began
    bool m_bShownWhenOpened = false;
    // the dispatcher is handing the keyboard to another field
    bool m_bSwitchedAway = false;
};

class CCEditBoxImplIOS : public CCEditBoxImpl {
public:
    explicit CCEditBoxImplIOS(CCEditBox* pEditText);
    virtual ~CCEditBoxImplIOS();

    bool initWithSize(const CCSize& size) override;
    void setFont(const char* pFontName, int fontSize) override;
    void setFontColor(const ccColor3B& color) override;
    void setPlaceholderFont(const char* pFontName, int fontSize) override;
    void setPlaceholderFontColor(const ccColor3B& color) override;
    void setInputMode(EditBoxInputMode inputMode) override;
    void setInputFlag(EditBoxInputFlag inputFlag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override;
    void setReturnType(KeyboardReturnType returnType) override;
    bool isEditing() override;
    void setText(const char* pText) override;
    const char* getText() override;
    void setPlaceHolder(const char* pText) override;
    void doAnimationWhenKeyboardMove(float duration, float distance) override;
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const CCPoint& pos) override;
    void setVisible(bool visible) override;
    void setContentSize(const CCSize& size) override;
    void setAnchorPoint(const CCPoint& anchorPoint) override;
    void visit() override;
    void onEnter() override;
    void onEndEditing() override;

    void initInactiveLabels(const CCSize& size);
    void placeInactiveLabels();
    // Shows the text on the idle label, inside the box; what a moment's
    // shortage refuses of it is shown at a later frame (visit), the label
    // held meanwhile.
    void setInactiveText(const char* pText);
    void adjustTextFieldPosition();
    // Redraws the open text field as it now is; nothing while it is hidden.
    void updateTextField();

    CCLabelTTF* getLabel() const { return m_pLabel; }
    CCLabelTTF* getLabelPlaceHolder() const { return m_pLabelPlaceHolder; }
    EditBoxImplIOS* getSystemControl() const { return m_systemControl; }
    const EditBoxFieldView& getTextFieldView() const { return m_fieldView; }

private:
    CCSize nativeSize(const CCSize& size) const;
    // Clips an idle label's rendering to the box (no allocation).
    void keepInside(CCLabelTTF* pLabel);
    // Shows the text (or one bullet a letter of it) on an idle label, inside
    // the box, its rendering owed (`owed`) or not: whether it is owed now,
    // the label held, for a moment's shortage.
    bool showOnIdleLabel(CCLabelTTF* pLabel, bool owed, const char* pText, bool bullets);
    // The field's placeholder on the idle placeholder label, as above.
    void showPlaceHolder();
    // The field's font given to the labels, and the texts drawn anew in it.
    void showFont();

    CCLabelTTF* m_pLabel = nullptr;
    CCLabelTTF* m_pLabelPlaceHolder = nullptr;
    EditBoxFieldView m_fieldView;
    CCSize m_tContentSize;
    CCPoint m_obPosition;
    CCPoint m_obAnchorPoint;
    EditBoxImplIOS* m_systemControl = nullptr;
    int m_nMaxTextLength = -1;
    bool m_bInRetinaMode = false;
    // the idle label's text was refused for a moment: held, shown at a
    // later frame
    bool m_bInactiveOwed = false;
    // the open field's showing was refused for a moment: shown at the next
    // frame
    bool m_bFieldOwed = false;
    // the same for the placeholder label, and for the labels' font
    bool m_bPlaceHolderOwed = false;
    bool m_bFontOwed = false;
    // the labels' font size, in the box's points
    float m_fLabelFontSize = 10.0f;
};

} // namespace extension
} // namespace stage2d

#endif
