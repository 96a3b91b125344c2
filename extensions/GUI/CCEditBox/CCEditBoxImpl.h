/*
 * The interface through which an edit box drives a platform's text field. The box creates one
 * through the factory at the end, calls initWithSize, then passes on its settings, node changes
 * and keyboard requests. Control also runs back, as the implementation holds a pointer to its box.
 */
#ifndef STAGE2D_EXTENSIONS_GUI_CCEDITBOX_CCEDITBOXIMPL_H
#define STAGE2D_EXTENSIONS_GUI_CCEDITBOX_CCEDITBOXIMPL_H

#include "GUI/CCEditBox/CCEditBox.h"

namespace stage2d {
namespace extension {

// What the edit box asks of the platform's text field.
class CCEditBoxImpl {
public:
    explicit CCEditBoxImpl(CCEditBox* pEditBox) : m_pDelegate(nullptr), m_pEditBox(pEditBox) {}
    // Virtual because the box deletes the implementation through this base type.
    virtual ~CCEditBoxImpl() {}

    virtual bool initWithSize(const CCSize& size) = 0;
    virtual void setFont(const char* pFontName, int fontSize) = 0;
    virtual void setFontColor(const ccColor3B& color) = 0;
    virtual void setPlaceholderFont(const char* pFontName, int fontSize) = 0;
    virtual void setPlaceholderFontColor(const ccColor3B& color) = 0;
    virtual void setInputMode(EditBoxInputMode inputMode) = 0;
    virtual void setInputFlag(EditBoxInputFlag inputFlag) = 0;
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setReturnType(KeyboardReturnType returnType) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const char* pText) = 0;
    virtual const char* getText() = 0;
    virtual void setPlaceHolder(const char* pText) = 0;
    // A positive distance uncovers the box when the keyboard appears; a negative one takes the
    // move back.
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const CCPoint& pos) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const CCSize& size) = 0;
    virtual void setAnchorPoint(const CCPoint& anchorPoint) = 0;
    virtual void visit() = 0;
    virtual void onEnter() = 0;
    // The Linux version hides the field and shows the idle labels again, also when the keyboard
    // did not open.
    virtual void onEndEditing() = 0;

    void setDelegate(CCEditBoxDelegate* pDelegate) { m_pDelegate = pDelegate; }
    CCEditBoxDelegate* getDelegate() const { return m_pDelegate; }
    CCEditBox* getCCEditBox() const { return m_pEditBox; }

protected:
    CCEditBoxDelegate* m_pDelegate;
    // Not owned; the box outlives its implementation, which it deletes in its own destructor.
    CCEditBox* m_pEditBox;
};

// The implementation for the running platform.
CCEditBoxImpl* __createSystemEditBox(CCEditBox* pEditBox);

} // namespace extension
} // namespace stage2d

#endif
