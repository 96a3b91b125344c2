/*
 * Turns a track's string values into pictures on a sprite. The element parser puts the sheet name
 * on the class as a prop, the class makes affecters without a node, and ApplyValue picks the
 * source of the frame by whether a sheet is set. The node must have been set by the time a value
 * arrives, or the value has no effect.
 */
#include "CCAnimation/Affecter/CCAASpriteFrame.h"

#include <cstdint>
#include <new>

#include "CCAnimation/CCASupport.h"
#include "CCExtCore/CCValue.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCFailedContent.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

CCAASpriteFrame* CCAASpriteFrame::Create(CCSprite* sprite, const std::string& sheet)
{
    CCAASpriteFrame* affecter = CCACreate<CCAASpriteFrame>();
    affecter->SetNode(sprite);
    affecter->SetSheetFile(sheet);
    return affecter;
}

CCAASpriteFrame* CCAASpriteFrame::Create(CCSprite* sprite)
{
    return Create(sprite, std::string());
}

void CCAASpriteFrame::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_String) {
        CCLog("CCAASpriteFrame::ApplyValue invalid value type %s,expected string", value.GetTypeString());
        return;
    }
    // A missing node is passed over in silence, unlike a node of the wrong kind below.
    if (!m_pNode) {
        return;
    }
    CCSprite* sprite = dynamic_cast<CCSprite*>(m_pNode);
    if (!sprite) {
        CCAReportFault("SpriteFrame Affecter Must Apply with Sprite Node");
        return;
    }
    const std::string& name = static_cast<CCValueString&>(value).m_value;
    // Taken before any loading, so that the check at the end counts the failures of this step and
    // not earlier ones.
    const uint64_t systemBefore = CCFailedContent::systemFailures();
    CCSpriteFrame* frame = nullptr;
    if (!m_strSheetFile.empty()) {
        // The cache reads each sheet once.
        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        cache->addSpriteFramesWithFile(m_strSheetFile.c_str());
        // The lookup goes by the frame name alone; the sheet only had to be loaded before it.
        frame = cache->spriteFrameByName(name.c_str());
    } else if (CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(name.c_str())) {
        // An image of 64 by 32 gives the rectangle (0, 0, 64, 32), so the whole picture is shown.
        const CCSize size = texture->getContentSize();
        frame = CCSpriteFrame::createWithTexture(texture, CCRect(0, 0, size.width, size.height));
    }
    if (frame) {
        sprite->setDisplayFrame(frame);
    } else if (CCFailedContent::shortageSince(systemBefore)) {
        // A picture the system could not load for a moment (its line said
        // by the loading) is owed: the step is refused as one refused memory
        // is, and the track names it again at the next.
        throw std::bad_alloc();
    }
}

CCAAffecter* CCAASpriteFrameClass::CreateAffecter()
{
    return CCAASpriteFrame::Create(nullptr);
}

void CCAASpriteFrameClass::AddSheetProp(const std::string& sheet)
{
    AddProp(CCACreate<SheetProp>(sheet));
}

CCAAffecterClass* CCAASpriteFrameElemParser::CreateAffecterClass()
{
    return CCACreate<CCAASpriteFrameClass>();
}

// The base parser is not called, so even "id", which CCAAffecterElemParser would store, has no
// effect here.
void CCAASpriteFrameElemParser::ParseProp(CCProp& prop)
{
    CCAASpriteFrameClass* cls = dynamic_cast<CCAASpriteFrameClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "sheet") {
        cls->AddSheetProp(prop.m_strValue);
    }
}

} // namespace extension
} // namespace stage2d
