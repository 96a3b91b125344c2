#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLLAYERELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLLAYERELEMPARSER_H

// The "Layer", "LayerColor" and "Scene" elements, and the layer parsers the
// menu, control, scroll-view and window elements build on.

#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

namespace stage2d {
namespace extension {

class CCLayerClass : public CCNodeClass {
public:
    // The layer's touches go to the function: not multi-touch, priority
    // INT_MIN, not swallowing.
    class TouchHandlerProp : public CCCustomProp {
    public:
        explicit TouchHandlerProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strName;
    };
    typedef CCSetterProp<CCLayer, bool, bool, &CCLayer::setAccelerometerEnabled> AccEnabledProp;
    typedef CCSetterProp<CCLayer, bool, bool, &CCLayer::setKeypadEnabled> KeyPadEnabledProp;
    typedef CCSetterProp<CCLayer, ccTouchesMode, ccTouchesMode, &CCLayer::setTouchMode> TouchModeProp;
    typedef CCSetterProp<CCLayer, int, int, &CCLayer::setTouchPriority> PriorityProp;
    typedef ScriptHandlerProp<CCLayer, &CCLayer::registerScriptAccelerateHandler> AccHandlerProp;
    typedef ScriptHandlerProp<CCLayer, &CCLayer::registerScriptKeypadHandler> KeyHandlerProp;

    static CCLayerClass* create();

    virtual const char* GetClassType() const override { return "CCLayer"; }
    virtual CCNode* CreateNode() override;

    void AddTouchHandlerProp(const std::string& name);
    void AddAccEnabledProp(bool enabled);
    void AddKeyPadEnabledProp(bool enabled);
    void AddTouchModeProp(ccTouchesMode mode);
    void AddPriorityProp(int priority);
    void AddAccHandlerProp(const std::string& name);
    void AddKeyHandlerProp(const std::string& name);
};

// Only a base: the colour layers, the menu and the controls.
class CCLayerRGBAClass : public CCLayerClass, public CCRGBAProtocolInterface<CCLayerRGBAClass, CCLayerRGBA> {};

class CCLayerColorClass : public CCLayerRGBAClass {
public:
    static CCLayerColorClass* create();

    virtual const char* GetClassType() const override { return "CCLayerColor"; }
    // Window-sized, black and transparent until its props apply.
    virtual CCNode* CreateNode() override;
};

class CCSceneClass : public CCNodeClass {
public:
    static CCSceneClass* create();

    virtual const char* GetClassType() const override { return "CCScene"; }
    virtual CCNode* CreateNode() override;
};

// "Layer": the Node element plus the layer's input switches and handlers,
// and the child "TouchScript".
class CCLLayerElemParser : public CCLNodeElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;

    void EndTouchScriptElement(const std::string& name, CCXmlElemParser* child);
};
CC_XML_ELEM_PARSER_FACTORY(CCLLayerElemParser);

// The layer with the four colour attributes, tested first.
class CCLLayerRGBAElemParser : public CCLLayerElemParser,
                               public CCLRGBAProtocolElemParser<CCLLayerRGBAElemParser, CCLayerRGBAClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
};

class CCLLayerColorElemParser : public CCLLayerRGBAElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLLayerColorElemParser);

// "Scene": the Node element only.
class CCLSceneElemParser : public CCLNodeElemParser {
public:
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLSceneElemParser);

// "TouchScript" inside a layer: "touchHandler"; "multiTouches",
// "priority" and "swallowsTouches" are accepted and have no effect.
class CCLLayerTouchScriptElemParser : public CCXmlElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;

    const std::string& GetTouchHandler() const { return m_strTouchHandler; }

private:
    std::string m_strTouchHandler;
};

} // namespace extension
} // namespace stage2d

#endif
