#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLCONTROLELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLCONTROLELEMPARSER_H

// The control layer shared by control elements and the "Button" element:
// per-state titles and backgrounds ("Normal", "Active", "Disable",
// "Selected"), a preferred size, margins, and "Event" children that connect
// control events to member functions of the script object the button is
// bound into.

#include <string>

#include "CCLReader/CCLLayerElemParser.h"
#include "GUI/CCControlExtension/CCControlButton.h"

namespace stage2d {
namespace extension {

class CCControlClass : public CCLayerRGBAClass {
public:
    typedef CCSetterProp<CCControl, bool, bool, &CCControl::setEnabled> EnabledProp;
    typedef CCSetterProp<CCControl, bool, bool, &CCControl::setSelected> SelectedProp;
    typedef CCSetterProp<CCControl, bool, bool, &CCControl::setHighlighted> HighlightedProp;

    void AddEnabledProp(bool enabled);
    void AddSelectedProp(bool selected);
    void AddHighlightedProp(bool highlighted);
};

class CCControlButtonClass : public CCControlClass {
public:
    typedef CCSetterProp<CCControlButton, bool, bool, &CCControlButton::setZoomOnTouchDown> ZoomOnTouchDownProp;
    typedef CCSetterProp<CCControlButton, bool, bool, &CCControlButton::setAdjustBackgroundImage>
        AdjustBackgroundImageProp;
    typedef CCSetterProp<CCControlButton, CCSize, CCSize, &CCControlButton::setPreferredSize> PreferredSizeProp;

    // One value for one control state.
    template <class Value>
    class StateProp : public CCCustomProp {
    public:
        StateProp(CCControlState state, const Value& value) : m_uState(state), m_value(value) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            if (CCControlButton* button = dynamic_cast<CCControlButton*>(target)) {
                ApplyToState(button, m_uState, m_value);
            }
        }
        CCControlState GetState() const { return m_uState; }
        const Value& GetValue() const { return m_value; }

    private:
        CCControlState m_uState;
        Value m_value;
    };

    // The values of the state props and what each does to its state.
    struct Title {
        std::string text;
    };
    struct TitleBMFont {
        std::string file;
    };
    struct TitleTTFSize {
        float size;
    };
    struct TitleColor {
        ccColor3B color;
    };
    struct BackgroundSpriteFrame {
        std::string frame;
    };
    static void ApplyToState(CCControlButton* button, CCControlState state, const Title& value);
    // A font that does not load is logged and left out.
    static void ApplyToState(CCControlButton* button, CCControlState state, const TitleBMFont& value);
    static void ApplyToState(CCControlButton* button, CCControlState state, const TitleTTFSize& value);
    static void ApplyToState(CCControlButton* button, CCControlState state, const TitleColor& value);
    // A frame that cannot be made leaves the state's background as it is.
    static void ApplyToState(CCControlButton* button, CCControlState state, const BackgroundSpriteFrame& value);

    typedef StateProp<Title> StateTitleProp;
    typedef StateProp<TitleBMFont> StateTitleBMFontProp;
    typedef StateProp<TitleTTFSize> StateTitleTTFSizeProp;
    typedef StateProp<TitleColor> StateTitleColorProp;
    typedef StateProp<BackgroundSpriteFrame> StateBackgroundSpriteFrameProp;

    // The margins, truncated toward zero.
    class CCControlButtonMargin : public CCCustomProp {
    public:
        CCControlButtonMargin(float horizontal, float vertical) : m_fHorizontal(horizontal), m_fVertical(vertical) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        float m_fHorizontal;
        float m_fVertical;
    };

    // Connects the events of the mask to a member function of the walk's
    // owner binding; the handler object becomes a member of that script
    // object ("__event_handler_<n>", n counted over the whole process), which
    // keeps it alive. Without a binding nothing happens.
    class ControlEventHandlerProp : public CCCustomProp {
    public:
        ControlEventHandlerProp(unsigned int mask, const std::string& name) : m_uMask(mask), m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        unsigned int m_uMask;
        std::string m_strName;
    };

    static CCControlButtonClass* create();

    virtual const char* GetClassType() const override { return "CCControlButton"; }
    // The button, and each drawing of its title the chain's props make.
    virtual uint64_t GetNodeCost() override;
    // An empty title label over an empty nine-slice background.
    virtual CCNode* CreateNode() override;

    void AddZoomOnTouchDownProp(bool zoom);
    void AddAdjustBackgroundImageProp(bool adjust);
    void AddStateTitleProp(CCControlState state, const std::string& title);
    void AddStateTitleBMFontProp(CCControlState state, const std::string& file);
    void AddStateTitleTTFSizeProp(CCControlState state, float size);
    void AddStateTitleColorProp(CCControlState state, const ccColor3B& color);
    void AddStateBackgroundSpriteFrameProp(CCControlState state, const std::string& frame);
    void AddPreferredSizeProp(const CCSize& size);
    void AddMarginProp(float horizontal, float vertical);
    void AddControlEventHandlerProp(unsigned int mask, const std::string& name);
};

// The control attributes "enabled", "selected", "highLighted", then the
// colour layer's.
class CCLControlElemParser : public CCLLayerRGBAElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
};

// "Button": "zoomEnabled", "adjust", the control's; children "Normal",
// "Active", "Disable", "Selected", "PreSize", "Margin", "Event", then the
// layer element's.
class CCLControlButtonElemParser : public CCLControlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndPreSizeElement(const std::string& name, CCXmlElemParser* child);
    void EndMarginElement(const std::string& name, CCXmlElemParser* child);
    void EndEventElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLControlButtonElemParser);

// A state child: each of "text", "fntFile", "fontSize", "color", "file"
// adds its prop for the state to the enclosing button's prototype while it
// is read; "anchorPoint" is accepted and does nothing.
class CCLButtonStateElemParser : public CCXmlElemParser {
public:
    explicit CCLButtonStateElemParser(CCControlState state) : m_uState(state) {}
    virtual void ParseProp(CCProp& prop) override;

    CCControlState GetState() const { return m_uState; }

private:
    CCControlState m_uState;
};

// "PreSize" and "Margin" of a button, and "PreSize" of a nine-slice
// sprite: "w" and "h", 0 when not given.
class CCLButtonPreSizeElemParser : public CCXmlElemParser {
public:
    CCLButtonPreSizeElemParser() : m_bWidthGiven(false), m_fWidth(0.0f), m_bHeightGiven(false), m_fHeight(0.0f) {}
    virtual void ParseProp(CCProp& prop) override;

    bool m_bWidthGiven;
    float m_fWidth;
    bool m_bHeightGiven;
    float m_fHeight;
};
typedef CCLButtonPreSizeElemParser CCLButtonMarginElemParser;

// "Event": "value" (the event mask, 0 when not given) and "handler".
class CCLButtonEventElemParser : public CCXmlElemParser {
public:
    CCLButtonEventElemParser() : m_uMask(0) {}
    virtual void ParseProp(CCProp& prop) override;

    unsigned int m_uMask;
    std::string m_strHandler;
};

} // namespace extension
} // namespace stage2d

#endif
