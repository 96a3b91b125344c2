/*
 * Implements the entries of a menu: a base item that carries a target, a selector and a script
 * handler, and variants drawn with a text label, with up to three images, or as a rotating set of
 * other items. Calls to selected() and unselected() change the look, while activation ends in
 * CCMenuItem::activate(), which notifies the target first and the script engine second. The
 * variants run initWithTarget() before attaching content, because the constructor leaves an item
 * disabled. Labels and images are kept alive by the child list, with plain pointers beside it,
 * whereas the toggle also retains an array of its sub-items.
 */
#include "menu_nodes/CCMenuItem.h"

#include <climits>

#include "actions/CCActionInterval.h"
#include "base_nodes/CCRGBAProtocol.h"
#include "cocoa/CCArray.h"
#include "label_nodes/CCLabelAtlas.h"
#include "label_nodes/CCLabelProtocol.h"
#include "label_nodes/CCLabelTTF.h"
#include "script_support/CCScriptSupport.h"
#include "sprite_nodes/CCSprite.h"

NS_CC_BEGIN

// Both tags are 32-bit patterns kept in the signed tag field.
const int CCMenuItemLabel::kZoomActionTag = static_cast<int>(0xC0C05002u);
const int CCMenuItemToggle::kCurrentItemTag = static_cast<int>(0xC0C05001u);

namespace {

// Defaults shared by the font items. An item copies them when it is initialised, so a later change
// reaches new items and leaves existing ones alone.
unsigned int s_globalFontSize = 32;
// The name lives inside a function so that it is constructed on first use, which lets static
// initialisers elsewhere call in before this unit's own globals are set up.
std::string& globalFontName()
{
    static std::string name("Marker Felt");
    return name;
}
bool s_globalFontNameRelease = false;

} // namespace

// ------------------------------------------------------------------ CCMenuItem

CCMenuItem::CCMenuItem()
    : m_bSelected(false)
    , m_bEnabled(false)
    , m_pListener(nullptr)
    , m_pfnSelector(nullptr)
    , m_nScriptTapHandler(0)
{
}

CCMenuItem::~CCMenuItem()
{
    unregisterScriptTapHandler();
}

CCMenuItem* CCMenuItem::create()
{
    return CCMenuItem::create(nullptr, nullptr);
}

// The result is autoreleased: the caller must retain it or add it to a parent for it to outlive
// the current pool.
CCMenuItem* CCMenuItem::create(CCObject* rec, SEL_MenuHandler selector)
{
    CCMenuItem* pRet = new CCMenuItem();
    pRet->initWithTarget(rec, selector);
    pRet->autorelease();
    return pRet;
}

// Turns a constructed item into a usable one. The constructor leaves m_bEnabled false, and
// activate() does nothing until this has run. The centred anchor set here is also what the toggle
// counts on when it places a sub-item at the middle of its own area.
bool CCMenuItem::initWithTarget(CCObject* rec, SEL_MenuHandler selector)
{
    setAnchorPoint(ccp(0.5f, 0.5f));
    m_pListener = rec;
    m_pfnSelector = selector;
    m_bEnabled = true;
    m_bSelected = false;
    return true;
}

void CCMenuItem::setTarget(CCObject* rec, SEL_MenuHandler selector)
{
    m_pListener = rec;
    m_pfnSelector = selector;
}

// The anchor is a fraction of the size, so position (100, 50), size 40 x 20 and anchor (0.5, 0.5)
// give the origin (80, 40). Scale plays no part, so the label zoom leaves the result unchanged.
CCRect CCMenuItem::rect()
{
    const CCPoint& pos = getPosition();
    const CCPoint& anchor = getAnchorPoint();
    const CCSize& size = getContentSize();
    return CCRect(pos.x - size.width * anchor.x, pos.y - size.height * anchor.y, size.width, size.height);
}

// A disabled item notifies nobody. Otherwise the target hears first and the script engine second,
// both receiving this item. Overrides do their own work and then call this one, so the target sees
// the item in its updated state.
void CCMenuItem::activate()
{
    if (!m_bEnabled) {
        return;
    }
    // the target may let the item go before its script handler is heard
    CCObjectHold hold(this);
    // Both halves are needed for the call; an item without a target still goes on to the script
    // engine below.
    if (m_pListener && m_pfnSelector) {
        (m_pListener->*m_pfnSelector)(this);
    }
    if (m_eScriptType != kScriptTypeNone) {
        // the engine may have been taken away since this item was made
        if (CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            pEngine->executeMenuItemEvent(this);
        }
    }
}

void CCMenuItem::selected()
{
    m_bSelected = true;
}

void CCMenuItem::unselected()
{
    m_bSelected = false;
}

// One handler is held at a time, so the earlier one is handed back to the engine before its id is
// overwritten and lost.
void CCMenuItem::registerScriptTapHandler(int nHandler)
{
    unregisterScriptTapHandler();
    m_nScriptTapHandler = nHandler;
}

// Zero stands for no handler, which makes repeated calls harmless, including the one from the
// destructor. The id is cleared even when there is no engine left to tell.
void CCMenuItem::unregisterScriptTapHandler()
{
    if (m_nScriptTapHandler) {
        if (CCScriptEngineProtocol* pEngine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            pEngine->removeScriptHandler(m_nScriptTapHandler);
        }
        m_nScriptTapHandler = 0;
    }
}

bool CCMenuItem::isEnabled()
{
    return m_bEnabled;
}

void CCMenuItem::setEnabled(bool value)
{
    m_bEnabled = value;
}

bool CCMenuItem::isSelected()
{
    return m_bSelected;
}

// ------------------------------------------------------------- CCMenuItemLabel

CCMenuItemLabel::CCMenuItemLabel()
    : m_tDisabledColor(ccc3(0, 0, 0))
    , m_pLabel(nullptr)
    , m_tColorBackup(ccc3(0, 0, 0))
    , m_fOriginalScale(0.0f)
{
}

CCMenuItemLabel::~CCMenuItemLabel()
{
}

CCMenuItemLabel* CCMenuItemLabel::create(CCNode* label, CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItemLabel* pRet = new CCMenuItemLabel();
    pRet->initWithLabel(label, target, selector);
    pRet->autorelease();
    return pRet;
}

CCMenuItemLabel* CCMenuItemLabel::create(CCNode* label)
{
    return create(label, nullptr, nullptr);
}

// The backup colour and the disabled colour are set before the label arrives. The cascade flags
// make a colour or opacity set on the item carry down to its label.
bool CCMenuItemLabel::initWithLabel(CCNode* label, CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItem::initWithTarget(target, selector);
    m_fOriginalScale = 1.0f;
    m_tColorBackup = ccWHITE;
    setDisabledColor(ccc3(126, 126, 126));
    setLabel(label);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

const ccColor3B& CCMenuItemLabel::getDisabledColor()
{
    return m_tDisabledColor;
}

void CCMenuItemLabel::setDisabledColor(const ccColor3B& color)
{
    m_tDisabledColor = color;
}

CCNode* CCMenuItemLabel::getLabel()
{
    return m_pLabel;
}

// Replaces the label and sizes the item to the new one. Passing the current label must return
// early, since the steps below would otherwise add it and then remove it as the old one. A null
// label removes the current one and leaves the content size as it was.
void CCMenuItemLabel::setLabel(CCNode* label)
{
    // a label another node holds stays with it
    if (label == m_pLabel || (label && !canAdopt(label))) {
        return;
    }
    if (label) {
        addChild(label);
        // With its anchor at the lower left corner and the default position, the label covers
        // exactly the content area that the item takes over on the next line.
        label->setAnchorPoint(ccp(0, 0));
        setContentSize(label->getContentSize());
    }
    // The pointer is not retained, so removing the old label from the child list may destroy it.
    // It must not be used after this, and m_pLabel is redirected straight away.
    if (m_pLabel) {
        removeChild(m_pLabel, true);
    }
    m_pLabel = label;
}

// Does nothing when there is no label or when the label is not a text label. The size is read
// again because new text usually has another width.
void CCMenuItemLabel::setString(const char* label)
{
    if (CCLabelProtocol* pText = dynamic_cast<CCLabelProtocol*>(m_pLabel)) {
        pText->setString(label);
        setContentSize(m_pLabel->getContentSize());
    }
}

// Any zoom still running is dropped and the resting scale restored at once, so the target is
// called with the item at its normal size and no action left to change the scale afterwards.
void CCMenuItemLabel::activate()
{
    if (m_bEnabled) {
        stopAllActions();
        setScale(m_fOriginalScale);
        CCMenuItem::activate();
    }
}

// Starts the growing zoom. With a resting scale of 2.0 the goal is 2.4. If the item is selected
// again while a zoom is passing 2.2, m_fOriginalScale stays 2.0 and the goal is still 2.4, where
// reading the current scale would have given 2.64.
void CCMenuItemLabel::selected()
{
    if (!m_bEnabled) {
        return;
    }
    CCMenuItem::selected();
    // the zoom stopped may be all that holds this item
    CCObjectHold hold(this);

    if (CCAction* pRunning = getActionByTag(kZoomActionTag)) {
        // an unfinished zoom: keep the scale it started from, so repeated
        // selection never compounds
        stopAction(pRunning);
    } else {
        m_fOriginalScale = getScale();
    }
    CCAction* pZoom = CCScaleTo::create(0.1f, m_fOriginalScale * 1.2f);
    // The shrinking zoom in unselected() carries the same tag, so a selection that interrupts
    // either direction is recognised as starting from an unfinished zoom.
    pZoom->setTag(kZoomActionTag);
    runAction(pZoom);
}

void CCMenuItemLabel::unselected()
{
    if (!m_bEnabled) {
        return;
    }
    CCMenuItem::unselected();
    // the zoom stopped may be all that holds this item
    CCObjectHold hold(this);
    // The growing zoom has to stop first, or two actions would write the scale in the same frames.
    stopActionByTag(kZoomActionTag);
    CCAction* pZoom = CCScaleTo::create(0.1f, m_fOriginalScale);
    pZoom->setTag(kZoomActionTag);
    runAction(pZoom);
}

// The colour is swapped just on a real change of state. Without that test, disabling twice would
// store the disabled colour as the backup, and enabling could no longer bring back the label's own
// colour.
void CCMenuItemLabel::setEnabled(bool enabled)
{
    if (m_bEnabled != enabled) {
        // a label without colour cannot be greyed; it stays as it is
        if (CCRGBAProtocol* pColoured = dynamic_cast<CCRGBAProtocol*>(m_pLabel)) {
            if (!enabled) {
                m_tColorBackup = pColoured->getColor();
                pColoured->setColor(m_tDisabledColor);
            } else {
                pColoured->setColor(m_tColorBackup);
            }
        }
    }
    CCMenuItem::setEnabled(enabled);
}

// --------------------------------------------------------- CCMenuItemAtlasFont

CCMenuItemAtlasFont* CCMenuItemAtlasFont::create(const char* value, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startCharMap)
{
    return create(value, charMapFile, itemWidth, itemHeight, startCharMap, nullptr, nullptr);
}

CCMenuItemAtlasFont* CCMenuItemAtlasFont::create(const char* value, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startCharMap, CCObject* target,
                                                 SEL_MenuHandler selector)
{
    CCMenuItemAtlasFont* pRet = new CCMenuItemAtlasFont();
    pRet->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, target, selector);
    pRet->autorelease();
    return pRet;
}

// The label is created with a count of one, which autorelease() balances; once setLabel() has
// added it, the child list keeps it alive.
bool CCMenuItemAtlasFont::initWithString(const char* value, const char* charMapFile, int itemWidth,
                                         int itemHeight, char startCharMap, CCObject* target,
                                         SEL_MenuHandler selector)
{
    CCLabelAtlas* label = new CCLabelAtlas();
    label->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    label->autorelease();
    return initWithLabel(label, target, selector);
}

// -------------------------------------------------------------- CCMenuItemFont

CCMenuItemFont::CCMenuItemFont()
    : m_uFontSize(0)
{
}

CCMenuItemFont::~CCMenuItemFont()
{
}

void CCMenuItemFont::setFontSize(unsigned int s)
{
    s_globalFontSize = s;
}

unsigned int CCMenuItemFont::fontSize()
{
    return s_globalFontSize;
}

void CCMenuItemFont::setFontName(const char* name)
{
    globalFontName() = name ? name : "";
    s_globalFontNameRelease = true;
}

// The pointer refers to the shared string's own buffer, so it is valid only until the next
// setFontName(). Copy the text to keep it longer.
const char* CCMenuItemFont::fontName()
{
    return globalFontName().c_str();
}

CCMenuItemFont* CCMenuItemFont::create(const char* value)
{
    return create(value, nullptr, nullptr);
}

CCMenuItemFont* CCMenuItemFont::create(const char* value, CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItemFont* pRet = new CCMenuItemFont();
    pRet->initWithString(value, target, selector);
    pRet->autorelease();
    return pRet;
}

// The item keeps its own copy of the name and size, since recreateLabel() needs them later, when
// the class-wide values may have changed.
bool CCMenuItemFont::initWithString(const char* value, CCObject* target, SEL_MenuHandler selector)
{
    m_strFontName = globalFontName();
    m_uFontSize = s_globalFontSize;
    CCLabelTTF* label = CCLabelTTF::create(value, m_strFontName.c_str(), static_cast<float>(m_uFontSize));
    return initWithLabel(label, target, selector);
}

// Builds a fresh label from the item's own font name and size and the text now shown. An item
// whose label holds no text gets an empty one. The swap goes through setLabel(), which also
// updates the content size.
void CCMenuItemFont::recreateLabel()
{
    CCLabelProtocol* pText = dynamic_cast<CCLabelProtocol*>(m_pLabel);
    const char* text = pText ? pText->getString() : "";
    // copy the text: the old label goes away in setLabel
    std::string copy(text ? text : "");
    CCLabelTTF* label = CCLabelTTF::create(copy.c_str(), m_strFontName.c_str(), static_cast<float>(m_uFontSize));
    setLabel(label);
}

void CCMenuItemFont::setFontSizeObj(unsigned int s)
{
    m_uFontSize = s;
    recreateLabel();
}

unsigned int CCMenuItemFont::fontSizeObj()
{
    return m_uFontSize;
}

void CCMenuItemFont::setFontNameObj(const char* name)
{
    m_strFontName = name ? name : "";
    recreateLabel();
}

// Points into the item's own string, so it goes stale when setFontNameObj() is called or the item
// is destroyed.
const char* CCMenuItemFont::fontNameObj()
{
    return m_strFontName.c_str();
}

// ------------------------------------------------------------ CCMenuItemSprite

CCMenuItemSprite::CCMenuItemSprite()
    : m_pNormalImage(nullptr)
    , m_pSelectedImage(nullptr)
    , m_pDisabledImage(nullptr)
{
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite)
{
    return create(normalSprite, selectedSprite, disabledSprite, nullptr, nullptr);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                           SEL_MenuHandler selector)
{
    return create(normalSprite, selectedSprite, nullptr, target, selector);
}

CCMenuItemSprite* CCMenuItemSprite::create(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                                           CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItemSprite* pRet = new CCMenuItemSprite();
    pRet->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, target, selector);
    pRet->autorelease();
    return pRet;
}

// The base initialiser has to come first: it enables the item, and each image setter then chooses
// what to show from that flag. In the other order the disabled image would be shown at the end.
bool CCMenuItemSprite::initWithNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                                            CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItem::initWithTarget(target, selector);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    if (m_pNormalImage) {
        setContentSize(m_pNormalImage->getContentSize());
    }
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

CCNode* CCMenuItemSprite::getNormalImage()
{
    return m_pNormalImage;
}

CCNode* CCMenuItemSprite::getSelectedImage()
{
    return m_pSelectedImage;
}

CCNode* CCMenuItemSprite::getDisabledImage()
{
    return m_pDisabledImage;
}

// Attaches the new image before detaching the old, then sizes the item to it. The normal image
// alone decides the item's size; the selected and disabled images do not affect it. With null the
// old image goes and the last size remains.
void CCMenuItemSprite::setNormalImage(CCNode* pImage)
{
    // an image another node holds (this item's other images too) stays
    // with it
    if (pImage == m_pNormalImage || (pImage && !canAdopt(pImage))) {
        return;
    }
    if (pImage) {
        addChild(pImage, 0, kNormalTag);
        // The images all hang from their lower left corner, so they share one origin and swapping
        // them does not shift the picture.
        pImage->setAnchorPoint(ccp(0, 0));
    }
    if (m_pNormalImage) {
        removeChild(m_pNormalImage, true);
    }
    m_pNormalImage = pImage;
    if (m_pNormalImage) {
        setContentSize(m_pNormalImage->getContentSize());
    }
    updateImagesVisibility();
}

// Works like setNormalImage() but leaves the content size alone. Null takes the current selected
// image away, after which selected() keeps showing the normal one.
void CCMenuItemSprite::setSelectedImage(CCNode* pImage)
{
    if (pImage == m_pNormalImage || pImage == m_pSelectedImage || (pImage && !canAdopt(pImage))) {
        return;
    }
    if (pImage) {
        addChild(pImage, 0, kSelectedTag);
        pImage->setAnchorPoint(ccp(0, 0));
    }
    if (m_pSelectedImage) {
        removeChild(m_pSelectedImage, true);
    }
    m_pSelectedImage = pImage;
    updateImagesVisibility();
}

void CCMenuItemSprite::setDisabledImage(CCNode* pImage)
{
    if (pImage == m_pNormalImage || pImage == m_pDisabledImage || (pImage && !canAdopt(pImage))) {
        return;
    }
    if (pImage) {
        addChild(pImage, 0, kDisableTag);
        pImage->setAnchorPoint(ccp(0, 0));
    }
    if (m_pDisabledImage) {
        removeChild(m_pDisabledImage, true);
    }
    m_pDisabledImage = pImage;
    updateImagesVisibility();
}

// Shows the selected image in place of the normal one, or keeps the normal one when there is no
// selected image. Without a normal image just the flag changes and no image is touched.
void CCMenuItemSprite::selected()
{
    CCMenuItem::selected();
    if (!m_pNormalImage) {
        return;
    }
    if (m_pDisabledImage) {
        m_pDisabledImage->setVisible(false);
    }
    if (m_pSelectedImage) {
        m_pNormalImage->setVisible(false);
        m_pSelectedImage->setVisible(true);
    } else {
        m_pNormalImage->setVisible(true);
    }
}

void CCMenuItemSprite::unselected()
{
    CCMenuItem::unselected();
    if (!m_pNormalImage) {
        return;
    }
    m_pNormalImage->setVisible(true);
    if (m_pSelectedImage) {
        m_pSelectedImage->setVisible(false);
    }
    if (m_pDisabledImage) {
        m_pDisabledImage->setVisible(false);
    }
}

// The flag must change before the refresh, because updateImagesVisibility() reads it.
void CCMenuItemSprite::setEnabled(bool bEnabled)
{
    if (m_bEnabled != bEnabled) {
        CCMenuItem::setEnabled(bEnabled);
        updateImagesVisibility();
    }
}

// Chooses between the normal and the disabled image from the enabled flag. A disabled item without
// a disabled image goes on showing the normal one. The selected image is hidden in each case, so
// replacing an image or changing the enabled state during a selection drops the highlight until
// selected() is called again.
void CCMenuItemSprite::updateImagesVisibility()
{
    const bool showDisabled = !m_bEnabled && m_pDisabledImage;
    if (m_pNormalImage) {
        m_pNormalImage->setVisible(!showDisabled);
    }
    if (m_pSelectedImage) {
        m_pSelectedImage->setVisible(false);
    }
    if (m_pDisabledImage) {
        m_pDisabledImage->setVisible(showDisabled);
    }
}

// ------------------------------------------------------------- CCMenuItemImage

namespace {

// Keeps a missing file name as a null node, which the image setters take to mean that there is no
// such image.
CCNode* spriteOrNull(const char* file)
{
    return file ? CCSprite::create(file) : nullptr;
}

} // namespace

CCMenuItemImage* CCMenuItemImage::create()
{
    CCMenuItemImage* pRet = new CCMenuItemImage();
    pRet->init();
    pRet->autorelease();
    return pRet;
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage)
{
    return create(normalImage, selectedImage, nullptr, nullptr, nullptr);
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage,
                                         const char* disabledImage)
{
    return create(normalImage, selectedImage, disabledImage, nullptr, nullptr);
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage, CCObject* target,
                                         SEL_MenuHandler selector)
{
    return create(normalImage, selectedImage, nullptr, target, selector);
}

CCMenuItemImage* CCMenuItemImage::create(const char* normalImage, const char* selectedImage,
                                         const char* disabledImage, CCObject* target, SEL_MenuHandler selector)
{
    CCMenuItemImage* pRet = new CCMenuItemImage();
    pRet->initWithNormalImage(normalImage, selectedImage, disabledImage, target, selector);
    pRet->autorelease();
    return pRet;
}

// An image item may start empty. Its pictures can then be supplied one by one through the sprite
// frame setters.
bool CCMenuItemImage::init()
{
    return initWithNormalImage(nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool CCMenuItemImage::initWithNormalImage(const char* normalImage, const char* selectedImage,
                                          const char* disabledImage, CCObject* target, SEL_MenuHandler selector)
{
    return initWithNormalSprite(spriteOrNull(normalImage), spriteOrNull(selectedImage),
                                spriteOrNull(disabledImage), target, selector);
}

// Wraps the frame in a new sprite and hands it to the ordinary setter, so adoption, size and
// visibility follow the same path as for images loaded from files.
void CCMenuItemImage::setNormalSpriteFrame(CCSpriteFrame* frame)
{
    setNormalImage(CCSprite::createWithSpriteFrame(frame));
}

void CCMenuItemImage::setSelectedSpriteFrame(CCSpriteFrame* frame)
{
    setSelectedImage(CCSprite::createWithSpriteFrame(frame));
}

void CCMenuItemImage::setDisabledSpriteFrame(CCSpriteFrame* frame)
{
    setDisabledImage(CCSprite::createWithSpriteFrame(frame));
}

// ------------------------------------------------------------ CCMenuItemToggle

CCMenuItemToggle::CCMenuItemToggle()
    : m_uSelectedIndex(0)
    , m_pSubItems(nullptr)
{
}

CCMenuItemToggle::~CCMenuItemToggle()
{
    CC_SAFE_RELEASE(m_pSubItems);
}

CCMenuItemToggle* CCMenuItemToggle::create()
{
    return create(nullptr);
}

CCMenuItemToggle* CCMenuItemToggle::create(CCMenuItem* item)
{
    CCMenuItemToggle* pRet = new CCMenuItemToggle();
    pRet->initWithItem(item);
    pRet->autorelease();
    return pRet;
}

// Starts with no target; setTarget() supplies one afterwards.
bool CCMenuItemToggle::initWithItem(CCMenuItem* item)
{
    CCMenuItem::initWithTarget(nullptr, nullptr);
    setSubItems(CCArray::create());
    if (item) {
        m_pSubItems->addObject(item);
    }
    // The constructor leaves the index at 0, and setSelectedIndex(0) would then return early as if
    // nothing had changed. UINT_MAX matches no sub-item, so the first one really gets shown. With
    // no item given the index stays at UINT_MAX, for which selectedItem() returns null.
    m_uSelectedIndex = UINT_MAX;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

// Appends to the list without showing anything. In a toggle created empty, the new sub-item
// appears at the next activation or call to setSelectedIndex().
void CCMenuItemToggle::addSubItem(CCMenuItem* item)
{
    if (!item) {
        return;
    }
    if (!m_pSubItems) {
        setSubItems(CCArray::create());
    }
    m_pSubItems->addObject(item);
}

CCMenuItem* CCMenuItemToggle::selectedItem()
{
    if (!m_pSubItems || m_uSelectedIndex >= m_pSubItems->count()) {
        return nullptr;
    }
    // the list may have been filled by a script
    return dynamic_cast<CCMenuItem*>(m_pSubItems->objectAtIndex(m_uSelectedIndex));
}

unsigned int CCMenuItemToggle::getSelectedIndex()
{
    return m_uSelectedIndex;
}

// Swaps the shown child for the sub-item at index. The index is stored after the new child is in
// place, so an early return leaves it unchanged.
void CCMenuItemToggle::setSelectedIndex(unsigned int index)
{
    if (index == m_uSelectedIndex || !m_pSubItems || m_pSubItems->count() == 0 || index >= m_pSubItems->count()) {
        return;
    }
    // the list may have been filled by a script: only items are shown
    CCMenuItem* item = dynamic_cast<CCMenuItem*>(m_pSubItems->objectAtIndex(index));
    if (!item) {
        return;
    }
    // the index follows the shown child: a change refused while the toggle
    // walks its children (a script error) leaves both as they were; the
    // shown item's exit handler may let the toggle or the item go, or give
    // the item a parent
    CCObjectHold holdThis(this);
    CCObjectHold holdItem(item);
    if (CCNode* pShown = getChildByTag(kCurrentItemTag)) {
        // No cleanup is asked for, because the hidden sub-item stays in the list and should keep
        // its actions and schedules for when it is shown again.
        removeChild(pShown, false);
    }
    // This test has to follow the removal: when the same item sits at two neighbouring indexes, it
    // is still a child of this toggle until the line above has run.
    if (item->getParent()) {
        return;
    }
    addChild(item, 0, kCurrentItemTag);
    m_uSelectedIndex = index;
    // The toggle takes the size of what it shows. A sub-item of 80 x 20 is placed at (40, 10), and
    // with its centred anchor it fills the toggle's area exactly.
    const CCSize s = item->getContentSize();
    setContentSize(s);
    item->setPosition(ccp(s.width / 2, s.height / 2));
}

CCArray* CCMenuItemToggle::getSubItems()
{
    return m_pSubItems;
}

// Retaining before releasing keeps the array alive when the same one is passed in again. Only the
// list is exchanged here; the index and the shown child are not touched.
void CCMenuItemToggle::setSubItems(CCArray* items)
{
    CC_SAFE_RETAIN(items);
    CC_SAFE_RELEASE(m_pSubItems);
    m_pSubItems = items;
}

// Moves on first and notifies second, so the target reads the new index. An enabled toggle without
// sub-items returns without calling its target, and a disabled one is turned away by the base
// method.
void CCMenuItemToggle::activate()
{
    // the item it hides may be all that held the toggle (its exit handler)
    CCObjectHold hold(this);
    if (m_bEnabled) {
        const unsigned int count = m_pSubItems ? m_pSubItems->count() : 0;
        if (count == 0) {
            // nothing to cycle through
            return;
        }
        // The remainder wraps the end of the list to the start: with three sub-items, index 2
        // gives 3 % 3 = 0. An index of UINT_MAX overflows to 0 in unsigned arithmetic and so picks
        // the first sub-item. With a single sub-item the index stays 0 and the target is still
        // called.
        setSelectedIndex((m_uSelectedIndex + 1) % count);
    }
    CCMenuItem::activate();
}

// The toggle draws nothing itself, so the highlight is passed on to the sub-item at the current
// index, if there is one.
void CCMenuItemToggle::selected()
{
    CCMenuItem::selected();
    if (CCMenuItem* item = selectedItem()) {
        item->selected();
    }
}

void CCMenuItemToggle::unselected()
{
    CCMenuItem::unselected();
    if (CCMenuItem* item = selectedItem()) {
        item->unselected();
    }
}

// The state goes to the whole list and not just to the shown sub-item, so that the ones brought up
// later already match the toggle. Entries that are not menu items are skipped.
void CCMenuItemToggle::setEnabled(bool enabled)
{
    if (m_bEnabled != enabled) {
        CCMenuItem::setEnabled(enabled);
        if (m_pSubItems) {
            CCObject* pObj = nullptr;
            CCARRAY_FOREACH(m_pSubItems, pObj) {
                if (CCMenuItem* pItem = dynamic_cast<CCMenuItem*>(pObj)) {
                    pItem->setEnabled(enabled);
                }
            }
        }
    }
}

NS_CC_END
