/*
 * Reads "Sprite" and "SpriteBatchNode" elements into prototypes and creates their nodes. A sprite
 * is created empty, and its frame and texture rectangle are applied afterwards as props. A batch
 * node instead needs its texture and capacity at creation, so CCBatchNodeParams stores them in the
 * prototype as plain values and CreateNode reads them there. The parser for the "Frame" child only
 * collects names, which are looked up when the prop is applied.
 */
#include "CCLReader/CCLSpriteElemParser.h"

#include "CCExtCore/CCStrHelper.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ sprite

void CCSpriteClass::DisplayFrameProp::Apply(CCObject* target, CCObject* param)
{
    CCSprite* sprite = CCFastCast<CCSprite>(target);
    if (!sprite) {
        return;
    }
    if (CCSpriteFrame* frame = CreateSpriteFrame()) {
        sprite->setDisplayFrame(frame);
    }
}

void CCSpriteClass::TextureRectProp::Apply(CCObject* target, CCObject* param)
{
    // The rectangle is made absolute on each call from the layout size in param, so a relative
    // rectangle depends on where the sprite is instanced.
    if (CCSprite* sprite = CCFastCast<CCSprite>(target)) {
        sprite->setTextureRect(m_rect.GetAbsRect(CCNodeCreateParam::LayoutSizeOf(param)));
    }
}

CCSpriteClass* CCSpriteClass::create()
{
    return CreateAutoreleased<CCSpriteClass>();
}

CCNode* CCSpriteClass::CreateNode()
{
    return CCSprite::create();
}

// Takes the file first but builds the prop with the sheet first. As both are strings, swapping
// them would still compile and look up the wrong names.
void CCSpriteClass::AddDisplayFrameProp(const std::string& file, const std::string& sheet)
{
    AddNewProp<DisplayFrameProp>(sheet, file);
}

void CCSpriteClass::AddTextureRectProp(const CCURect& rect)
{
    AddNewProp<TextureRectProp>(rect);
}

// ------------------------------------------------------------ batch node

CCSpriteBatchNodeClass* CCSpriteBatchNodeClass::create()
{
    return CreateAutoreleased<CCSpriteBatchNodeClass>();
}

// Runs for each instance and asks the texture cache again each time, so a texture file or capacity
// changed on the prototype affects only the nodes created afterwards.
CCNode* CCSpriteBatchNodeClass::CreateNode()
{
    // a missing texture gives a batch node without texture
    return CCSpriteBatchNode::createWithTexture(LoadTexture(), GetCapacity());
}

// The result tells whether the attribute is one of these two, not whether its value was accepted.
// A refused "capacity" still returns true, so the caller does not offer it to the Node element as
// well, and the earlier capacity stays.
bool CCBatchNodeParams::ParseProp(const CCLNodeElemParser& parser, const CCProp& prop)
{
    int capacity = 0;
    const CCName name(prop.m_strName);
    if (name == "texture") {
        m_strTextureFile = prop.m_strValue;
    } else if (name == "capacity") {
        // The atlas is allocated at creation: a negative or huge number
        // would ask for gigabytes. The atlas grows past it when needed.
        if (parser.ParseIntInRange(prop, 0, CCTextureAtlas::kMaxQuadsFor16BitIndices, capacity)) {
            // The lower bound of 0 lets the cast keep the value; with a 32-bit int, -1 would turn
            // into 4294967295.
            m_uCapacity = static_cast<unsigned int>(capacity);
        }
    } else {
        return false;
    }
    return true;
}

CCTexture2D* CCBatchNodeParams::LoadTexture() const
{
    // An empty name gives null without asking the cache to load anything.
    return m_strTextureFile.empty() ? nullptr : CCTextureCache::sharedTextureCache()->addImage(m_strTextureFile.c_str());
}

// ------------------------------------------------------------ parsers

CCNodeClass* CCLSpriteElemParser::CreateNode(CCPropList& props)
{
    return CCSpriteClass::create();
}

CCXmlElemParser* CCLSpriteElemParser::StartChildElement(const std::string& elemName, CCPropList& props)
{
    const CCName name(elemName);
    if (name == "Frame") {
        SetEndChildHandler(endchildelement_selector(CCLSpriteElemParser::EndFrameElement));
        return CCLSpriteFrameElemParser::Create();
    }
    if (name == "Rect") {
        SetEndChildHandler(endchildelement_selector(CCLSpriteElemParser::EndRectElement));
        return CCURectElemParser::Create();
    }
    return CCLTextureProtocolElemParser::StartChildElement(elemName, props);
}

// A "Frame" child without attributes still adds a prop, with both names empty.
void CCLSpriteElemParser::EndFrameElement(const std::string& name, CCXmlElemParser* child)
{
    CCSpriteClass* cls = CCFastCast<CCSpriteClass>(m_pNodeClass);
    CCLSpriteFrameElemParser* frame = CCFastCast<CCLSpriteFrameElemParser>(child);
    if (cls && frame) {
        cls->AddDisplayFrameProp(frame->GetFile(), frame->GetSheet());
    }
}

void CCLSpriteElemParser::EndRectElement(const std::string& name, CCXmlElemParser* child)
{
    CCSpriteClass* cls = CCFastCast<CCSpriteClass>(m_pNodeClass);
    CCURectElemParser* rect = CCFastCast<CCURectElemParser>(child);
    if (cls && rect) {
        cls->AddTextureRectProp(rect->GetURect());
    }
}

// The "Scale9Sprite" element uses this parser for its "Frame" child too, so a change to what it
// stores affects both elements.
CCLSpriteFrameElemParser* CCLSpriteFrameElemParser::Create()
{
    return CreateAutoreleased<CCLSpriteFrameElemParser>();
}

void CCLSpriteFrameElemParser::ParseProp(CCProp& prop)
{
    const CCName name(prop.m_strName);
    if (name == "file") {
        m_strFile = prop.m_strValue;
    } else if (name == "sheet") {
        m_strSheet = prop.m_strValue;
    } else {
        CCXmlElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLSpriteBatchNodeElemParser::CreateNode(CCPropList& props)
{
    return CCSpriteBatchNodeClass::create();
}

void CCLSpriteBatchNodeElemParser::ParseProp(CCProp& prop)
{
    CCSpriteBatchNodeClass* cls = dynamic_cast<CCSpriteBatchNodeClass*>(m_pNodeClass);
    // The prototype's own parameters are tried first, and whatever they do not claim goes to the
    // Node element. The null test must stay on the left, as the call on its right goes through
    // cls.
    if (!cls || !cls->CCBatchNodeParams::ParseProp(*this, prop)) {
        CCLNodeElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
