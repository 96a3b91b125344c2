#include "CCLReader/CCLNodeElemParserLibrary.h"

#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLMenuElemParser.h"
#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

namespace {

CCLNodeElemParserLibrary* s_instance = nullptr;
bool s_purged = false;

template <class Factory>
CCXmlElemParserFactory* createFactory()
{
    return Factory::Create();
}

struct BuiltInElement {
    const char* name;
    CCXmlElemParserFactory* (*createFactory)();
};

// One line per element kind, in registration order.
const BuiltInElement kBuiltInElements[] = {
    {"Node", &createFactory<CCLNodeElemParserFactory>},
    {"NodeRGBA", &createFactory<CCLNodeRGBAElemParserFactory>},
    {"Layer", &createFactory<CCLLayerElemParserFactory>},
    {"LayerColor", &createFactory<CCLLayerColorElemParserFactory>},
    {"Scene", &createFactory<CCLSceneElemParserFactory>},
    {"Menu", &createFactory<CCLMenuLayerElemParserFactory>},
    {"MenuItem", &createFactory<CCLMenuItemElemParserFactory>},
    {"MenuItemImage", &createFactory<CCLMenuItemImageElemParserFactory>},
    {"MenuItemToggle", &createFactory<CCLMenuItemToggleElemParserFactory>},
    {"MenuItemLabel", &createFactory<CCLMenuItemLabelElemParserFactory>},
};

} // namespace

CCLNodeElemParserLibrary* CCLNodeElemParserLibrary::CreateDefault()
{
    CCLNodeElemParserLibrary* library = new CCLNodeElemParserLibrary();
    library->autorelease();
    for (const BuiltInElement& element : kBuiltInElements) {
        library->RegistElemParserFactory(element.name, element.createFactory());
    }
    return library;
}

CCLNodeElemParserLibrary* CCLNodeElemParserLibrary::SharedLibrary()
{
    CCScriptAssert(!s_purged, "CCLNodeElemParserLibrary::SharedLibrary Purged");
    if (!s_instance) {
        s_instance = CreateDefault();
        s_instance->retain();
    }
    return s_instance;
}

void CCLNodeElemParserLibrary::PurgeSharedLibrary()
{
    CCLNodeElemParserLibrary* instance = s_instance;
    s_instance = nullptr;
    s_purged = true;
    CC_SAFE_RELEASE(instance);
}

} // namespace extension
} // namespace stage2d
