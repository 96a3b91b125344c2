#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLNODEELEMPARSERLIBRARY_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLNODEELEMPARSERLIBRARY_H

#include "CCXmlParser/CCXmlElemParser.h"

namespace stage2d {
namespace extension {

// The layout element names and the parsers that read them. Every layout
// read without a state of its own uses the shared library; the script host
// adds its own elements to it at start-up.
class CCLNodeElemParserLibrary : public CCXmlElemParserLibrary {
public:
    // A new autoreleased library holding the built-in elements.
    static CCLNodeElemParserLibrary* CreateDefault();
    static CCLNodeElemParserLibrary* SharedLibrary();
    // After the purge the library cannot be had again.
    static void PurgeSharedLibrary();
};

} // namespace extension
} // namespace stage2d

#endif
