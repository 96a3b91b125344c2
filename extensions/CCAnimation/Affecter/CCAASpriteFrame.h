#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAASPRITEFRAME_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAASPRITEFRAME_H

#include <string>

#include "CCAnimation/Affecter/CCAANodeProp.h"

namespace stage2d {

class CCSprite;

namespace extension {

// Shows a picture on the sprite for each string value: a frame name of the
// sheet, or, without a sheet, an image file shown whole. Another kind of
// value, or a node that is no sprite, is reported in the log; a name that
// finds nothing leaves the sprite as it is. A picture the system could not
// load for a moment (out of memory) throws std::bad_alloc, so that the step
// asks for it again.
class CCAASpriteFrame : public CCAANodeProp {
public:
    static CCAASpriteFrame* Create(CCSprite* sprite, const std::string& sheet);
    // Frames named by image file.
    static CCAASpriteFrame* Create(CCSprite* sprite);

    virtual void ApplyValue(float time, CCValue& value) override;

    void SetSheetFile(const std::string& sheet) { m_strSheetFile = sheet; }
    const std::string& GetSheetFile() const { return m_strSheetFile; }

private:
    std::string m_strSheetFile;
};

class CCAASpriteFrameClass : public CCAANodePropClass {
public:
    typedef CCSetterProp<CCAASpriteFrame, std::string, const std::string&, &CCAASpriteFrame::SetSheetFile> SheetProp;

    virtual const char* GetClassType() const override { return "CCAASpriteFrame"; }
    virtual CCAAffecter* CreateAffecter() override;
    void AddSheetProp(const std::string& sheet);
};

// "SpriteFrame": "sheet"; every other attribute is ignored without a word,
// so the instances always draw on the time line's bound node.
class CCAASpriteFrameElemParser : public CCAANodePropElemParser {
public:
    virtual CCAAffecterClass* CreateAffecterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

CC_XML_ELEM_PARSER_FACTORY(CCAASpriteFrameElemParser);

} // namespace extension
} // namespace stage2d

#endif
