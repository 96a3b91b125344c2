#ifndef STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOLPARSER_H
#define STAGE2D_EXTENSIONS_GUI_CCLABEL_FORMATSTRING_FSSYMBOLPARSER_H

#include <string>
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
    // The attributes images and animations share: "f" (the file), a second
    // name under secondKey, "w" and "h" (sizes; a missing one comes from the
    // content) and "l" (a link; without one the enclosing text's link).
    void ParseMediaElem(const tinyxml2::XMLElement* elem, const char* kind, FSMediaSymbol* symbol, std::string& file,
                        char secondKey, std::string& second);
    // Before a symbol is made: the symbols a page holds are charged to the
    // cost budgets open on this thread, a unit for each
    // kCostRichSymbolsPerUnit of them; false, and no symbol made from then
    // on, when that is refused.
    bool TakeSymbol();

    unsigned long m_nMade = 0;
    bool m_bRefused = false;

    FSSymbolList* m_pSymbols;
    FSCharFormat* m_pDefaultFormat;
    std::vector<FSCharFormat*> m_stackCharFormat;
};

} // namespace extension
} // namespace stage2d

#endif
