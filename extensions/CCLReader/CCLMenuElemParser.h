#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLMENUELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLMENUELEMPARSER_H

// The "Menu" element and the menu-item elements. Items placed in a menu's
// child list become its items: a menu treats its children so.

#include "CCLReader/CCLLayerElemParser.h"
#include "menu_nodes/CCMenuItem.h"

namespace stage2d {
namespace extension {

class CCMenuClass : public CCLayerRGBAClass {
public:
    static CCMenuClass* create();

    virtual const char* GetClassType() const override { return "CCMenu"; }
    virtual CCNode* CreateNode() override;
};

class CCMenuItemClass : public CCNodeRGBAClass {
public:
    typedef CCSetterProp<CCMenuItem, bool, bool, &CCMenuItem::setEnabled> EnabledProp;
    // true selects the item, false unselects it.
    class SelectedProp : public CCCustomProp {
    public:
        explicit SelectedProp(bool selected) : m_bSelected(selected) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        bool m_bSelected;
    };
    typedef ScriptHandlerProp<CCMenuItem, &CCMenuItem::registerScriptTapHandler> TapHandlerProp;

    static CCMenuItemClass* create();

    virtual const char* GetClassType() const override { return "CCMenuItem"; }
    virtual CCNode* CreateNode() override;

    void AddEnabledProp(bool enabled);
    void AddSelectedProp(bool selected);
    void AddTapHandlerProp(const std::string& name);
};

class CCMenuItemImageClass : public CCMenuItemClass {
public:
    // A frame name as CCSpriteFrame::create reads it; a frame that cannot
    // be made leaves the state without an image.
    template <void (CCMenuItemImage::*Setter)(CCSpriteFrame*)>
    class FrameProp : public SpriteFramePropBase {
    public:
        explicit FrameProp(const std::string& frame) : SpriteFramePropBase("", frame) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            CCMenuItemImage* item = dynamic_cast<CCMenuItemImage*>(target);
            if (!item) {
                return;
            }
            if (CCSpriteFrame* frame = CreateSpriteFrame()) {
                (item->*Setter)(frame);
            }
        }
    };
    typedef FrameProp<&CCMenuItemImage::setNormalSpriteFrame> NormalSpriteFrameProp;
    typedef FrameProp<&CCMenuItemImage::setSelectedSpriteFrame> SelectedSpriteFrameProp;
    typedef FrameProp<&CCMenuItemImage::setDisabledSpriteFrame> DisabledSpriteFrameProp;

    static CCMenuItemImageClass* create();

    virtual const char* GetClassType() const override { return "CCMenuItemImage"; }
    virtual CCNode* CreateNode() override;

    void AddNormalSpriteFrameProp(const std::string& frame);
    void AddSelectedSpriteFrameProp(const std::string& frame);
    void AddDisabledSpriteFrameProp(const std::string& frame);
};

class CCMenuItemLabelClass : public CCMenuItemClass {
public:
    // An instance of the prototype, made with the default creation
    // parameter, becomes the item's label.
    class LabelProp : public InstancingProp {
    public:
        explicit LabelProp(CCNodeClass* labelClass);
        virtual ~LabelProp();
        virtual void Apply(CCObject* target, CCObject* param) override;
        virtual CCNodeClass* GetInstancedClass() const override { return m_pLabelClass; }

    private:
        CCNodeClass* m_pLabelClass;
    };

    static CCMenuItemLabelClass* create();

    virtual const char* GetClassType() const override { return "CCMenuItemLabel"; }
    virtual CCNode* CreateNode() override;

    void AddLabelProp(CCNodeClass* labelClass);
};

class CCMenuItemToggleClass : public CCMenuItemClass {
public:
    static CCMenuItemToggleClass* create();

    virtual const char* GetClassType() const override { return "CCMenuItemToggle"; }
    virtual CCNode* CreateNode() override;
};

// "Menu": the colour-layer attributes, the layer's and the node's.
class CCLMenuLayerElemParser : public CCLLayerRGBAElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLMenuLayerElemParser);

// "MenuItem": "enabled", "selected", "tapHandler", then NodeRGBA's.
class CCLMenuItemElemParser : public CCLNodeRGBAElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLMenuItemElemParser);

// "MenuItemImage": "norFile", "selFile", "disFile", then MenuItem's.
class CCLMenuItemImageElemParser : public CCLMenuItemElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLMenuItemImageElemParser);

// "MenuItemLabel": MenuItem's, and a child "Label" read by whatever parser
// the element library of the read has for that name.
class CCLMenuItemLabelElemParser : public CCLMenuItemElemParser {
public:
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndLabelElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLMenuItemLabelElemParser);

class CCLMenuItemToggleElemParser : public CCLMenuItemElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLMenuItemToggleElemParser);

} // namespace extension
} // namespace stage2d

#endif
