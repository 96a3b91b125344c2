// Rich-text markup: the symbol parser, and the label that lays the symbols
// out in rows.

#include <string>

#include "FuzzTarget.h"
#include "GUI/CCLabel/CCRichLabel.h"
#include "GUI/CCLabel/FormatString/FSSymbolParser.h"
#include "cocoa/CCAutoreleasePool.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::extension;

// Feeds the same markup first to the bare symbol parser and then to a whole label, which is built
// both outside and inside a scheduler update.
STAGE2D_FUZZ_TARGET(richtext)
{
    fuzz::ensureGL();
    // The copy adds the terminator that c_str() needs; parsing ends at the first zero byte in the
    // input.
    const std::string markup(reinterpret_cast<const char*>(data), size);
    FSCharFormat format;
    FSSymbolList symbols;
    {
        // The block ends the parser before the symbols are deleted, as it was given pointers to
        // the list.
        FSSymbolParser parser(&symbols, &format);
        parser.Parse(markup.c_str());
    }
    // The list holds plain pointers, so the symbols are deleted one by one here.
    for (FSDrawSymbol* symbol : symbols) {
        delete symbol;
    }
    const auto make = [&markup] {
        CCPoolManager::sharedPoolManager()->push();
        CCRichLabel::create(markup.c_str(), "Arial", 12, CCSizeMake(200, 120));
        CCPoolManager::sharedPoolManager()->pop();
    };
    make();
    fuzz::insideSchedulerUpdate(make);
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
