#ifndef STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXXMLPARSER_H
#define STAGE2D_TILEMAP_PARALLAX_NODES_CCTMXXMLPARSER_H

#include <map>
#include <string>

#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "platform/CCSAXParser.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;

enum {
    CCTMXOrientationOrtho = 0,
    CCTMXOrientationHex = 1,
    CCTMXOrientationIso = 2,
};

enum {
    TMXLayerAttribNone = 1 << 0,
    TMXLayerAttribBase64 = 1 << 1,
    TMXLayerAttribGzip = 1 << 2,
    TMXLayerAttribZlib = 1 << 3,
};

enum {
    TMXPropertyNone,
    TMXPropertyMap,
    TMXPropertyLayer,
    TMXPropertyObjectGroup,
    TMXPropertyObject,
    TMXPropertyTile,
};

typedef enum ccTMXTileFlags_ {
    kCCTMXTileHorizontalFlag = 0x80000000,
    kCCTMXTileVerticalFlag = 0x40000000,
    kCCTMXTileDiagonalFlag = 0x20000000,
    kCCFlipedAll = (kCCTMXTileHorizontalFlag | kCCTMXTileVerticalFlag | kCCTMXTileDiagonalFlag),
    kCCFlippedMask = ~(kCCFlipedAll),
} ccTMXTileFlags;

// One tile layer as read from the file.
class CC_DLL CCTMXLayerInfo : public CCObject {
public:
    CCTMXLayerInfo();
    virtual ~CCTMXLayerInfo();

    virtual CCDictionary* getProperties() { return m_pProperties; }
    virtual void setProperties(CCDictionary* properties);

    // The number of cells, or 0 when the layer size is not a usable whole
    // number of cells (negative, fractional, huge).
    unsigned int cellCount() const;

    CCDictionary* m_pProperties;
    std::string m_sName;
    CCSize m_tLayerSize;
    // cellCount() words, or null when the data was missing or unusable.
    unsigned int* m_pTiles;
    bool m_bVisible;
    unsigned char m_cOpacity;
    bool m_bOwnTiles;
    CCPoint m_tOffset;
};

// One tileset: where its tiles lie in its image.
class CC_DLL CCTMXTilesetInfo : public CCObject {
public:
    CCTMXTilesetInfo();
    virtual ~CCTMXTilesetInfo();

    // The tile's rect in the image, in pixels.
    CCRect rectForGID(unsigned int gid);
    // Tiles per image row and column, from the image size; 0 when the image
    // holds no whole tile or the geometry is unusable.
    unsigned int columns() const;
    unsigned int rows() const;
    unsigned int tileCount() const;

    std::string m_sName;
    unsigned int m_uFirstGid;
    CCSize m_tTileSize;
    unsigned int m_uSpacing;
    unsigned int m_uMargin;
    std::string m_sSourceImage;
    CCSize m_tImageSize;
};

// The parse result of a TMX document.
class CC_DLL CCTMXMapInfo : public CCObject, public CCSAXDelegator {
public:
    CCTMXMapInfo();
    virtual ~CCTMXMapInfo();

    static CCTMXMapInfo* formatWithTMXFile(const char* tmxFile);
    static CCTMXMapInfo* formatWithXML(const char* tmxString, const char* resourcePath);

    bool initWithTMXFile(const char* tmxFile);
    bool initWithXML(const char* tmxString, const char* resourcePath);
    bool parseXMLFile(const char* xmlFilename);
    bool parseXMLString(const char* xmlString);

    virtual int getOrientation() { return m_nOrientation; }
    virtual void setOrientation(int orientation) { m_nOrientation = orientation; }
    virtual const CCSize& getMapSize() { return m_tMapSize; }
    virtual void setMapSize(const CCSize& size) { m_tMapSize = size; }
    virtual const CCSize& getTileSize() { return m_tTileSize; }
    virtual void setTileSize(const CCSize& size) { m_tTileSize = size; }
    virtual CCArray* getLayers() { return m_pLayers; }
    virtual void setLayers(CCArray* layers);
    virtual CCArray* getTilesets() { return m_pTilesets; }
    virtual void setTilesets(CCArray* tilesets);
    virtual CCArray* getObjectGroups() { return m_pObjectGroups; }
    virtual void setObjectGroups(CCArray* groups);
    virtual int getParentElement() { return m_nParentElement; }
    virtual void setParentElement(int element) { m_nParentElement = element; }
    virtual unsigned int getParentGID() { return m_uParentGID; }
    virtual void setParentGID(unsigned int gid) { m_uParentGID = gid; }
    virtual int getLayerAttribs() { return m_nLayerAttribs; }
    virtual void setLayerAttribs(int attribs) { m_nLayerAttribs = attribs; }
    virtual bool getStoringCharacters() { return m_bStoringCharacters; }
    virtual void setStoringCharacters(bool storing) { m_bStoringCharacters = storing; }
    virtual CCDictionary* getProperties() { return m_pProperties; }
    virtual void setProperties(CCDictionary* properties);

    virtual void startElement(void* ctx, const char* name, const char** atts) override;
    virtual void endElement(void* ctx, const char* name) override;
    virtual void textHandler(void* ctx, const char* ch, int len) override;

    CCDictionary* getTileProperties() { return m_pTileProperties; }
    void setTileProperties(CCDictionary* tileProperties);
    const char* getCurrentString() { return m_sCurrentString.c_str(); }
    void setCurrentString(const char* currentString) { m_sCurrentString = currentString ? currentString : ""; }
    const char* getTMXFileName() { return m_sTMXFileName.c_str(); }
    void setTMXFileName(const char* fileName) { m_sTMXFileName = fileName ? fileName : ""; }

    // The attribute's value, or "" when absent.
    static std::string valueForKey(const char* key, const std::map<std::string, std::string>& attributes);

protected:
    // An element's attributes; value("name") is "" for an absent one.
    struct TMXAttributes {
        std::map<std::string, std::string> values;
        std::string operator()(const char* key) const { return valueForKey(key, values); }
    };
    // One reader per element the map file holds.
    void startMap(const TMXAttributes& value);
    void startTileset(const TMXAttributes& value);
    void startTile(const TMXAttributes& value);
    void startLayer(const TMXAttributes& value);
    void startObjectGroup(const TMXAttributes& value);
    void startImage(const TMXAttributes& value);
    void startData(const TMXAttributes& value);
    void startObject(const TMXAttributes& value);
    void startProperty(const TMXAttributes& value);
    void startPolygon(const TMXAttributes& value);

    void internalInit(const char* tmxFileName, const char* resourcePath);
    // The directory texts are resolved against ("" or ending in "/").
    std::string baseDirectory() const;
    void finishData();
    // Reads the tileset file named by a map's "tileset" element.
    void parseExternalTileset(const std::string& source, unsigned int firstGid);
    // Whether an element of an external tileset file is one a tileset holds;
    // notes its depth in that file.
    bool acceptExternalElement(const std::string& name);

    int m_nOrientation;
    CCSize m_tMapSize;
    CCSize m_tTileSize;
    CCArray* m_pLayers;
    CCArray* m_pTilesets;
    CCArray* m_pObjectGroups;
    int m_nParentElement;
    unsigned int m_uParentGID;
    int m_nLayerAttribs;
    bool m_bStoringCharacters;
    CCDictionary* m_pProperties;
    std::string m_sTMXFileName;
    std::string m_sResources;
    std::string m_sCurrentString;
    CCDictionary* m_pTileProperties;
    unsigned int m_uCurrentFirstGID;
    // The current data element is comma-separated text.
    bool m_bCSVData;
    // External tileset files being read; they may not nest.
    int m_nExternalDepth;
    // Elements open in the external tileset file being read, and the level
    // of the element being left out with its contents (-1: none).
    int m_nExternalLevel;
    int m_nExternalSkipLevel;
    // Bytes of external tileset files read for this map.
    unsigned long m_uExternalBytes;
    // Cells of all layers read so far, as their sizes declare them.
    double m_dMapCells;
    // The document broke a limit or named itself as a tileset: the rest is
    // ignored and the parse fails.
    bool m_bRefused;
};

NS_CC_END

#endif
