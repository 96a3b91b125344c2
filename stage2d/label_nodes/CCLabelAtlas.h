#ifndef STAGE2D_LABEL_NODES_CCLABELATLAS_H
#define STAGE2D_LABEL_NODES_CCLABELATLAS_H

#include <string>

#include "base_nodes/CCAtlasNode.h"
#include "label_nodes/CCLabelProtocol.h"

NS_CC_BEGIN

// Single-byte text drawn from a character map: one image of equally sized
// cells in character-code order from a first character, row after row. One
// quad per byte, drawn in one call. Suits digits and score counters.
class CC_DLL CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
public:
    CCLabelAtlas();
    virtual ~CCLabelAtlas();

    // Autoreleased; null when the map image cannot be loaded.
    static CCLabelAtlas* create(const char* string, const char* charMapFile, unsigned int itemWidth,
                                unsigned int itemHeight, unsigned int startCharMap);
    // From a property list with "textureFilename" (relative to the list's
    // folder), "itemWidth", "itemHeight" (pixels) and "firstChar". Null when
    // the list is missing, lacks a key or names an image that cannot be
    // loaded.
    static CCLabelAtlas* create(const char* string, const char* fntFile);

    bool initWithString(const char* string, const char* charMapFile, unsigned int itemWidth,
                        unsigned int itemHeight, unsigned int startCharMap);
    bool initWithString(const char* string, CCTexture2D* texture, unsigned int itemWidth, unsigned int itemHeight,
                        unsigned int startCharMap);
    bool initWithString(const char* string, const char* fntFile);

    virtual void updateAtlasValues() override;
    virtual void setString(const char* label) override;
    virtual const char* getString() override;

    unsigned int getMapStartChar() const { return m_uMapStartChar; }

protected:
    std::string m_sString;
    unsigned int m_uMapStartChar;
};

NS_CC_END

#endif
