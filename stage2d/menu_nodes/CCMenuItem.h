#ifndef STAGE2D_MENU_NODES_CCMENUITEM_H
#define STAGE2D_MENU_NODES_CCMENUITEM_H

#include <string>

#include "base_nodes/CCNodeRGBA.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "ccTypes.h"

NS_CC_BEGIN

class CCArray;
class CCSpriteFrame;

// A node a menu selects while a finger rests on it and activates when the
// finger lifts over it. Activation calls the target's selector and, when a
// script engine is installed, lets the engine run the item's tap handler.
// The target is not retained: whoever sets it keeps it alive.
class CC_DLL CCMenuItem : public CCNodeRGBA {
public:
    CCMenuItem();
    virtual ~CCMenuItem();

    static CCMenuItem* create();
    static CCMenuItem* create(CCObject* rec, SEL_MenuHandler selector);
    bool initWithTarget(CCObject* rec, SEL_MenuHandler selector);

    // (0, 0, content size) placed by position and anchor, in the parent's
    // space.
    CCRect rect();

    virtual void activate();
    virtual void selected();
    virtual void unselected();

    virtual void registerScriptTapHandler(int nHandler);
    virtual void unregisterScriptTapHandler();
    int getScriptTapHandler() { return m_nScriptTapHandler; }

    virtual bool isEnabled();
    virtual void setEnabled(bool value);
    virtual bool isSelected();

    // Items draw their own images: the colour is never premultiplied here.
    virtual void setOpacityModifyRGB(bool bValue) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    void setTarget(CCObject* rec, SEL_MenuHandler selector);

protected:
    bool m_bSelected;
    bool m_bEnabled;
    CCObject* m_pListener;
    SEL_MenuHandler m_pfnSelector;
    int m_nScriptTapHandler;
};

// An item showing a label node (a CCLabelProtocol with colour and opacity).
// It zooms to 1.2 times its resting scale while selected and greys its label
// while disabled.
class CC_DLL CCMenuItemLabel : public CCMenuItem {
public:
    CCMenuItemLabel();
    virtual ~CCMenuItemLabel();

    static CCMenuItemLabel* create(CCNode* label, CCObject* target, SEL_MenuHandler selector);
    static CCMenuItemLabel* create(CCNode* label);
    bool initWithLabel(CCNode* label, CCObject* target, SEL_MenuHandler selector);

    // The label's text; the item takes the label's new size.
    void setString(const char* label);

    virtual const ccColor3B& getDisabledColor();
    virtual void setDisabledColor(const ccColor3B& color);
    virtual CCNode* getLabel();
    virtual void setLabel(CCNode* label);

    virtual void activate() override;
    virtual void selected() override;
    virtual void unselected() override;
    virtual void setEnabled(bool enabled) override;

    // The tag of the zoom action.
    static const int kZoomActionTag;

protected:
    ccColor3B m_tDisabledColor;
    CCNode* m_pLabel;
    ccColor3B m_tColorBackup;
    float m_fOriginalScale;
};

// A label item on a character-map label.
class CC_DLL CCMenuItemAtlasFont : public CCMenuItemLabel {
public:
    static CCMenuItemAtlasFont* create(const char* value, const char* charMapFile, int itemWidth, int itemHeight,
                                       char startCharMap);
    static CCMenuItemAtlasFont* create(const char* value, const char* charMapFile, int itemWidth, int itemHeight,
                                       char startCharMap, CCObject* target, SEL_MenuHandler selector);
    bool initWithString(const char* value, const char* charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, CCObject* target, SEL_MenuHandler selector);
};

// A label item on a system-font label. New items take the class-wide font
// name and size; each item can change its own afterwards.
class CC_DLL CCMenuItemFont : public CCMenuItemLabel {
public:
    CCMenuItemFont();
    virtual ~CCMenuItemFont();

    static void setFontSize(unsigned int s);
    static unsigned int fontSize();
    static void setFontName(const char* name);
    static const char* fontName();

    static CCMenuItemFont* create(const char* value);
    static CCMenuItemFont* create(const char* value, CCObject* target, SEL_MenuHandler selector);
    bool initWithString(const char* value, CCObject* target, SEL_MenuHandler selector);

    // Each rebuilds the label, which starts again from its own defaults.
    void setFontSizeObj(unsigned int s);
    unsigned int fontSizeObj();
    void setFontNameObj(const char* name);
    const char* fontNameObj();

protected:
    void recreateLabel();

    unsigned int m_uFontSize;
    std::string m_strFontName;
};

// An item showing one of three nodes: the normal image, the selected image
// while selected, the disabled image while disabled.
class CC_DLL CCMenuItemSprite : public CCMenuItem {
public:
    CCMenuItemSprite();

    static CCMenuItemSprite* create(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite = nullptr);
    static CCMenuItemSprite* create(CCNode* normalSprite, CCNode* selectedSprite, CCObject* target,
                                    SEL_MenuHandler selector);
    static CCMenuItemSprite* create(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                                    CCObject* target, SEL_MenuHandler selector);
    bool initWithNormalSprite(CCNode* normalSprite, CCNode* selectedSprite, CCNode* disabledSprite,
                              CCObject* target, SEL_MenuHandler selector);

    virtual CCNode* getNormalImage();
    virtual void setNormalImage(CCNode* image);
    virtual CCNode* getSelectedImage();
    virtual void setSelectedImage(CCNode* image);
    virtual CCNode* getDisabledImage();
    virtual void setDisabledImage(CCNode* image);

    virtual void selected() override;
    virtual void unselected() override;
    virtual void setEnabled(bool bEnabled) override;

    virtual void setOpacityModifyRGB(bool bValue) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    static const int kNormalTag = 0x1;
    static const int kSelectedTag = 0x2;
    static const int kDisableTag = 0x3;

protected:
    virtual void updateImagesVisibility();

    CCNode* m_pNormalImage;
    CCNode* m_pSelectedImage;
    CCNode* m_pDisabledImage;
};

// A sprite item made from image files or sprite frames.
class CC_DLL CCMenuItemImage : public CCMenuItemSprite {
public:
    static CCMenuItemImage* create();
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage);
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage, const char* disabledImage);
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage, CCObject* target,
                                   SEL_MenuHandler selector);
    static CCMenuItemImage* create(const char* normalImage, const char* selectedImage, const char* disabledImage,
                                   CCObject* target, SEL_MenuHandler selector);

    virtual bool init() override;
    bool initWithNormalImage(const char* normalImage, const char* selectedImage, const char* disabledImage,
                             CCObject* target, SEL_MenuHandler selector);

    void setNormalSpriteFrame(CCSpriteFrame* frame);
    void setSelectedSpriteFrame(CCSpriteFrame* frame);
    void setDisabledSpriteFrame(CCSpriteFrame* frame);
};

// An item that shows one of its sub-items and moves on to the next one each
// time it is activated. Only the shown sub-item is a child; all are kept in
// the sub-item array.
class CC_DLL CCMenuItemToggle : public CCMenuItem {
public:
    CCMenuItemToggle();
    virtual ~CCMenuItemToggle();

    static CCMenuItemToggle* create();
    static CCMenuItemToggle* create(CCMenuItem* item);

    bool initWithItem(CCMenuItem* item);

    void addSubItem(CCMenuItem* item);
    // The shown sub-item; null when the index lies past the sub-items.
    CCMenuItem* selectedItem();

    virtual unsigned int getSelectedIndex();
    // Shows the sub-item at index; an index past the sub-items changes
    // nothing.
    virtual void setSelectedIndex(unsigned int index);
    virtual CCArray* getSubItems();
    virtual void setSubItems(CCArray* items);

    virtual void activate() override;
    virtual void selected() override;
    virtual void unselected() override;
    virtual void setEnabled(bool var) override;

    virtual void setOpacityModifyRGB(bool bValue) override {}
    virtual bool isOpacityModifyRGB() override { return false; }

    // The tag of the shown sub-item.
    static const int kCurrentItemTag;

protected:
    unsigned int m_uSelectedIndex;
    CCArray* m_pSubItems;
};

NS_CC_END

#endif
