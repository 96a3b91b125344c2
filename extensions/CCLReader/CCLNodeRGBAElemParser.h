#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCLNODERGBAELEMPARSER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCLNODERGBAELEMPARSER_H

// The colour and opacity attributes shared by the elements whose nodes have
// the engine's colour protocol ("opacity", "color", "opacityCC",
// "colorCC"), as a mixin for the prototype class and one for its parser,
// and the "NodeRGBA" element built with them.

#include <cstdlib>
#include <type_traits>

#include "CCExtCore/CCStrHelper.h"
#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCNodeClass.h"
#include "base_nodes/CCNodeRGBA.h"

namespace stage2d {
namespace extension {

// Mixin of a prototype class TClass whose instances are TNode nodes. The
// setters are called through the colour protocol, so a node class's own
// override runs.
template <class TClass, class TNode>
class CCRGBAProtocolInterface {
    static_assert(std::is_base_of<CCRGBAProtocol, TNode>::value, "the node must have the colour protocol");

public:
    typedef CCSetterProp<CCRGBAProtocol, GLubyte, GLubyte, &CCRGBAProtocol::setOpacity> OpacityProp;
    typedef CCSetterProp<CCRGBAProtocol, ccColor3B, const ccColor3B&, &CCRGBAProtocol::setColor> ColorProp;
    typedef CCSetterProp<CCRGBAProtocol, bool, bool, &CCRGBAProtocol::setCascadeOpacityEnabled>
        CascadeOpacityEnabledProp;
    typedef CCSetterProp<CCRGBAProtocol, bool, bool, &CCRGBAProtocol::setCascadeColorEnabled>
        CascadeColorEnabledProp;

    void AddOpacityProp(GLubyte opacity) { AddNew<OpacityProp>(opacity); }
    void AddColorProp(const ccColor3B& color) { AddNew<ColorProp>(color); }
    void AddCascadeOpacityEnabledProp(bool enabled) { AddNew<CascadeOpacityEnabledProp>(enabled); }
    void AddCascadeColorEnabledProp(bool enabled) { AddNew<CascadeColorEnabledProp>(enabled); }

private:
    template <class Prop, class Value>
    void AddNew(const Value& value)
    {
        Prop* prop = new Prop(value);
        static_cast<TClass*>(this)->AddProp(prop);
        prop->release();
    }
};

// Mixin of an element parser TParser whose prototypes are TClass.
template <class TParser, class TClass>
class CCLRGBAProtocolElemParser {
public:
    // True when the attribute was one of the four and its prop was added.
    bool ParseProp(CCProp& prop)
    {
        const CCName name(prop.m_strName);
        // Every attribute of the element passes here: the names first.
        if (name != "opacity" && name != "color" && name != "opacityCC" && name != "colorCC") {
            return false;
        }
        TClass* cls = CCFastCast<TClass>(static_cast<TParser*>(this)->GetNodeClass());
        if (!cls) {
            return false;
        }
        if (name == "opacity") {
            // Only the low 8 bits count: 300 is 44.
            cls->AddOpacityProp(static_cast<GLubyte>(atoi(prop.m_strValue.c_str())));
        } else if (name == "color") {
            cls->AddColorProp(CCLNodeElemParser::ParseColor(prop.m_strValue));
        } else if (name == "opacityCC") {
            cls->AddCascadeOpacityEnabledProp(CCLNodeElemParser::ParseBool(prop.m_strValue));
        } else if (name == "colorCC") {
            cls->AddCascadeColorEnabledProp(CCLNodeElemParser::ParseBool(prop.m_strValue));
        } else {
            return false;
        }
        return true;
    }
};

class CCNodeRGBAClass : public CCNodeClass, public CCRGBAProtocolInterface<CCNodeRGBAClass, CCNodeRGBA> {
public:
    static CCNodeRGBAClass* create();

    virtual const char* GetClassType() const override { return "CCNodeRGBA"; }
    virtual CCNode* CreateNode() override;
};

// "NodeRGBA": the Node element and the four colour attributes.
class CCLNodeRGBAElemParser : public CCLNodeElemParser,
                              public CCLRGBAProtocolElemParser<CCLNodeRGBAElemParser, CCNodeRGBAClass> {
public:
    virtual void ParseProp(CCProp& prop) override;
    virtual CCNodeClass* CreateNode(CCPropList& props) override;
};
CC_XML_ELEM_PARSER_FACTORY(CCLNodeRGBAElemParser);

} // namespace extension
} // namespace stage2d

#endif
