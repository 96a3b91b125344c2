/*
 * Builds the table of layout element names and the parser factories behind them, and keeps one
 * process-wide copy of it. CreateDefault walks the built-in table and registers a freshly made
 * factory for each row. SharedLibrary calls it on first use and holds the result in a file static
 * until PurgeSharedLibrary lets it go. The purge is final: a flag beside the static records it,
 * and nothing here clears that flag again.
 */
#include "CCLReader/CCLNodeElemParserLibrary.h"

#include "CCLReader/CCLControlElemParser.h"
#include "CCLReader/CCLDrawElemParser.h"
#include "CCLReader/CCLEditBoxElemParser.h"
#include "CCLReader/CCLEffectNodeElemParser.h"
#include "CCLReader/CCLLabelElemParser.h"
#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLMenuElemParser.h"
#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCLNodeRGBAElemParser.h"
#include "CCLReader/CCLParticleElemParser.h"
#include "CCLReader/CCLRichLabelElemParser.h"
#include "CCLReader/CCLScale9SpriteElemParser.h"
#include "CCLReader/CCLScrollViewElemParser.h"
#include "CCLReader/CCLSpriteElemParser.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

namespace {

// Owns one reference from the first SharedLibrary call until the purge; null before and after.
CCLNodeElemParserLibrary* s_instance = nullptr;
// Tells a purged library from one not made yet, as s_instance is null in both cases.
bool s_purged = false;

// Gives each factory class a function of one and the same type, so that the table can hold them
// side by side whatever pointer type Factory::Create itself returns.
template <class Factory>
CCXmlElemParserFactory* createFactory()
{
    return Factory::Create();
}

// Holds a function, not a factory: nothing is made until a library is filled, and each library
// calls it anew.
struct BuiltInElement {
    const char* name;
    CCXmlElemParserFactory* (*createFactory)();
};

// One line per element kind, in registration order.
const BuiltInElement kBuiltInElements[] = {
    {"Node", &createFactory<CCLNodeElemParserFactory>},
    {"NodeRGBA", &createFactory<CCLNodeRGBAElemParserFactory>},
    {"Sprite", &createFactory<CCLSpriteElemParserFactory>},
    {"ProgressTimer", &createFactory<CCLProgressTimerElemParserFactory>},
    {"Layer", &createFactory<CCLLayerElemParserFactory>},
    {"LayerColor", &createFactory<CCLLayerColorElemParserFactory>},
    {"Scene", &createFactory<CCLSceneElemParserFactory>},
    {"LabelBMFont", &createFactory<CCLLabelBMFontElemParserFactory>},
    {"LabelTTF", &createFactory<CCLLabelTTFElemParserFactory>},
    {"TextTTF", &createFactory<CCLTextFieldTTFElemParserFactory>},
    {"ScrollView", &createFactory<CCLScrollViewElemParserFactory>},
    {"TableViewCell", &createFactory<CCLTableViewCellElemParserFactory>},
    {"Scale9Sprite", &createFactory<CCLScale9SpriteElemParserFactory>},
    {"Button", &createFactory<CCLControlButtonElemParserFactory>},
    {"EditBox", &createFactory<CCLEditBoxElemParserFactory>},
    {"Menu", &createFactory<CCLMenuLayerElemParserFactory>},
    {"MenuItem", &createFactory<CCLMenuItemElemParserFactory>},
    {"MenuItemImage", &createFactory<CCLMenuItemImageElemParserFactory>},
    {"MenuItemToggle", &createFactory<CCLMenuItemToggleElemParserFactory>},
    {"MenuItemLabel", &createFactory<CCLMenuItemLabelElemParserFactory>},
    {"Win", &createFactory<CCLWinElemParserFactory>},
    {"DrawNode", &createFactory<CCLDrawNodeElemParserFactory>},
    {"ClippingNode", &createFactory<CCLClippingNodeElemParserFactory>},
    {"OutlineSprite", &createFactory<CCLOutlineSpriteElemParserFactory>},
    {"MotionStreak", &createFactory<CCLMotionStreakElemParserFactory>},
    {"ScreenBorder", &createFactory<CCLScreenBorderElemParserFactory>},
    {"SpriteBatchNode", &createFactory<CCLSpriteBatchNodeElemParserFactory>},
    {"ParticleSystem", &createFactory<CCLParticleSystemElemParserFactory>},
    {"ParticleSystemQuad", &createFactory<CCLParticleSystemQuadElemParserFactory>},
    {"ParticleBatchNode", &createFactory<CCLParticleBatchNodeElemParserFactory>},
    {"RichLabel", &createFactory<CCLRichLabelElemParserFactory>},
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
    // Checked before the null test, which alone would take a purged library for a first call and
    // build another.
    CCScriptAssert(!s_purged, "CCLNodeElemParserLibrary::SharedLibrary Purged");
    if (!s_instance) {
        s_instance = CreateDefault();
        // CreateDefault hands back an autoreleased object; without this reference the static would
        // dangle once the pool drains.
        s_instance->retain();
    }
    return s_instance;
}

void CCLNodeElemParserLibrary::PurgeSharedLibrary()
{
    // The static is cleared and the flag set before the release, so code run by the library's
    // destruction cannot reach it through s_instance. With no library made yet, only the flag
    // changes.
    CCLNodeElemParserLibrary* instance = s_instance;
    s_instance = nullptr;
    s_purged = true;
    CC_SAFE_RELEASE(instance);
}

} // namespace extension
} // namespace stage2d
