// Bitmap-font ".fnt" files, text and XML forms.

#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelBMFont.h"

using namespace stage2d;

// Parses the input as a font configuration inside its own autorelease pool, which frees the result
// before the next input.
STAGE2D_FUZZ_TARGET(bmfont)
{
    const std::string path = fuzz::writeInput("input.fnt", data, size);
    CCPoolManager::sharedPoolManager()->push();
    CCBMFontConfiguration::create(path.c_str());
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}
