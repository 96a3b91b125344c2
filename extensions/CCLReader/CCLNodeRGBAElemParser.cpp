/*
 * Makes the prototype and parser through which a layout element yields CCNodeRGBA nodes.
 */
#include "CCLReader/CCLNodeRGBAElemParser.h"

namespace stage2d {
namespace extension {

CCNodeRGBAClass* CCNodeRGBAClass::create()
{
    CCNodeRGBAClass* cls = new CCNodeRGBAClass();
    cls->autorelease();
    return cls;
}

CCNode* CCNodeRGBAClass::CreateNode()
{
    return CCNodeRGBA::create();
}

void CCLNodeRGBAElemParser::ParseProp(CCProp& prop)
{
    // The colour mixin is asked first: "opacity" ends there, "tag" goes on to the Node parser.
    if (!CCLRGBAProtocolElemParser::ParseProp(prop)) {
        CCLNodeElemParser::ParseProp(prop);
    }
}

CCNodeClass* CCLNodeRGBAElemParser::CreateNode(CCPropList& props)
{
    return CCNodeRGBAClass::create();
}

} // namespace extension
} // namespace stage2d
