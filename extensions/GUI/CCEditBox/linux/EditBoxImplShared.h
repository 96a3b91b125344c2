#ifndef STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_EDITBOXIMPLSHARED_H
#define STAGE2D_EXTENSIONS_GUI_CCEDITBOX_LINUX_EDITBOXIMPLSHARED_H

// What the edit box's side and its system control both use
// (CCEditBoxImplIOS.cpp and EditBoxImplIOS.cpp).

namespace stage2d {

class CCEGLView;

namespace extension {

// The text field's own font when none is named.
extern const char* const kSystemFontName;

CCEGLView* editBoxView();

bool acceptableText(const char* text, int len);

} // namespace extension
} // namespace stage2d

#endif
