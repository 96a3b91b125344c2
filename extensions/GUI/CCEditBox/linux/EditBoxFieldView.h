#ifndef STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_EDITBOXFIELDVIEW_H
#define STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_EDITBOXFIELDVIEW_H

#include <cstddef>
#include <string>

#include "cocoa/CCGeometry.h"
#include "ccTypes.h"

namespace stage2d {

class CCDrawNode;
class CCLabelTTF;
class CCNode;

namespace extension {

class CustomUITextField;

// What a secure entry shows for `count` letters of its text.
std::string editBoxBullets(size_t count);
// The letters (code points) of UTF-8 text; 0 for text that is not UTF-8.
size_t editBoxLetterCount(const char* text);
// Shows the text on the label; when the whole of it is wider than the
// largest texture, as much of its start, or of its end, as renders. A
// moment's shortage leaves the label owing the whole text, or a part
// (isRenderingOwedForShortage): the caller shows the text again later.
void setEditBoxLabelText(CCLabelTTF* pLabel, const std::string& text, bool keepEnd);
// The same for the text the label was just given and has rendered.
void cutEditBoxLabelText(CCLabelTTF* pLabel, const std::string& text, bool keepEnd);

// What the open text field shows over its edit box: the text in the field's
// font and colour (one bullet per character in secure entry), its
// placeholder in the system's grey while the text is empty, and a steady
// caret after the text; text wider than the field shows its end, where the
// caret is. The system draws its own field; here two nodes on the box do.
class EditBoxFieldView {
public:
    // Adds the nodes to the box, hidden, above its idle labels.
    void init(CCNode* pBox, const char* pFontName, float fontSize);
    // The field's font at its size in the box's points.
    void setFont(const char* pFontName, float fontSize);
    // Shows the field as it now is within a box of the given size; the caret
    // only while the field takes the typing. Its text is drawn by draw(),
    // once however many times it changed since.
    void show(const CustomUITextField& field, const CCSize& boxSize, bool withCaret);
    // Draws what was shown last, before the box's nodes are drawn; what a
    // moment's shortage refuses of it is drawn whole at the next frame (the
    // label held, inside the field, meanwhile).
    void draw();
    void hide();

    CCLabelTTF* getLabel() const { return m_pLabel; }
    CCDrawNode* getCaret() const { return m_pCaret; }

private:
    // Puts the label's rendering inside the field (no allocation); where
    // the caret goes.
    float place();

    // children of the box, which owns them
    CCLabelTTF* m_pLabel = nullptr;
    CCDrawNode* m_pCaret = nullptr;
    // what show() took, for draw(); the label's rendering is held meanwhile
    bool m_bDrawOwed = false;
    // the last draw was refused for a moment: the text is drawn again
    bool m_bShortageOwed = false;
    bool m_bEmpty = true;
    std::string m_strShown;
    CCSize m_tBoxSize;
    ccColor3B m_caretColour = { 255, 255, 255 };
};

} // namespace extension
} // namespace stage2d

#endif
