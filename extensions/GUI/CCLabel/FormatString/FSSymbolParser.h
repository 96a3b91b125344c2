#ifndef STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOLPARSER_H
#define STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOLPARSER_H

#include <vector>

#include "GUI/CCLabel/FormatString/FSSymbol.h"

namespace tinyxml2 {
class XMLElement;
}

namespace stage2d {
namespace extension {

typedef std::vector<FSDrawSymbol*> FSSymbolList;

// Reads one markup document and appends its symbols to a list it does not own.
class FSSymbolParser {
public:
    FSSymbolParser(FSSymbolList* output, FSCharFormat* defaultFormat);
    ~FSSymbolParser();

    bool Parse(const char* markup);
    void ParseChildElem(const tinyxml2::XMLElement* elem);
    void ParseTextElem(const tinyxml2::XMLElement* elem);
    void ParseImageElem(const tinyxml2::XMLElement* elem);
    void ParseAnimationElem(const tinyxml2::XMLElement* elem);
    void ParseTextString(const char* text);
    void ClearCharFormat();

private:
    FSSymbolList* m_pSymbols;
    FSCharFormat* m_pDefaultFormat;
    std::vector<FSCharFormat*> m_stackCharFormat;
};

} // namespace extension
} // namespace stage2d

#endif
