#ifndef STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCLAYER_H
#define STAGE2D_LAYERS_SCENES_TRANSITIONS_NODES_CCLAYER_H

#include <cstdarg>
#include <vector>

#include "base_nodes/CCBlendProtocol.h"
#include "base_nodes/CCNode.h"
#include "base_nodes/CCRGBACascade.h"
#include "ccTypes.h"
#include "keypad_dispatcher/CCKeypadDelegate.h"
#include "platform/CCAccelerometerDelegate.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

NS_CC_BEGIN

class CCArray;
class CCTouchScriptHandlerEntry;

enum ccTouchesMode {
    kCCTouchesAllAtOnce,
    kCCTouchesOneByOne,
};

// A node that takes input: touches, accelerometer samples and the back and
// menu keys, each of which it can pass to a script handler. Positioned by its
// centre-anchored content, which is the window's size.
//
// A layer does not register for touches itself (only the root scene does).
// It hands each touch to the layer found under the finger when the touch
// begins (distributeTouchEvent) and keeps that layer, per touch id, for the
// later phases of the same touch. A layer is found only where touches can
// stop at it: like any node it passes touches through until told otherwise.
class CC_DLL CCLayer : public CCNode,
                       public CCTouchDelegate,
                       public CCAccelerometerDelegate,
                       public CCKeypadDelegate {
public:
    CCLayer();
    virtual ~CCLayer();

    static CCLayer* create();

    // Content size := the director's window size.
    virtual bool init() override;

    // ---- touches: a script layer hands every phase to its script and
    // takes every touch that begins on it.
    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual void ccTouchesBegan(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesMoved(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesEnded(CCSet* pTouches, CCEvent* pEvent) override;
    virtual void ccTouchesCancelled(CCSet* pTouches, CCEvent* pEvent) override;

    virtual void didAccelerate(CCAcceleration* pAccelerationValue) override;

    // Registers this layer with the director's touch dispatcher, as its
    // script touch handler asks or else by its touch mode and priority.
    virtual void registerWithTouchDispatcher();

    virtual void registerScriptTouchHandler(int nHandler, bool bIsMultiTouches = false, int nPriority = 0,
                                            bool bSwallowsTouches = false);
    virtual void unregisterScriptTouchHandler();

    // Stored only: a registration already made keeps its values.
    virtual void setTouchMode(ccTouchesMode mode);
    virtual int getTouchMode();
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority();

    virtual bool isAccelerometerEnabled();
    virtual void setAccelerometerEnabled(bool value);
    virtual void setAccelerometerInterval(double interval);

    virtual bool isKeypadEnabled();
    virtual void setKeypadEnabled(bool value);

    virtual void keyBackClicked() override;
    virtual void keyMenuClicked() override;

    void registerScriptKeypadHandler(int nHandler);
    void unregisterScriptKeypadHandler();
    void registerScriptAccelerateHandler(int nHandler);
    void unregisterScriptAccelerateHandler();

    CCTouchScriptHandlerEntry* getScriptTouchHandlerEntry() { return m_pScriptTouchHandlerEntry; }
    CCScriptHandlerEntry* getScriptKeypadHandlerEntry() { return m_pScriptKeypadHandlerEntry; }
    CCScriptHandlerEntry* getScriptAccelerateHandlerEntry() { return m_pScriptAccelerateHandlerEntry; }

    virtual void onEnter() override;
    virtual void onExit() override;
    virtual void onEnterTransitionDidFinish() override;

    // ---- distribution to the layer under the finger
    // Routes one phase (0 began, 1 moved, 2 ended, 3 cancelled) of a touch to
    // the layer that holds it, finding that layer when the touch begins.
    // True when a layer took the touch.
    bool distributeTouchEvent(CCTouch* pTouch, CCEvent* pEvent, int phase);
    // The layer the touch belongs to. On began: the deepest touchable layer
    // under the touch other than this one, kept (retained) in the touch's
    // slot in place of whatever was there. Later: the slotted layer while it
    // is running; one that left the tree hears the touch cancelled, is let
    // go, and null is answered.
    CCNode* getDistributeTouchTarget(CCTouch* pTouch, bool bIsBegan);
    // Lets every held target go, without a word (the layer's end).
    void clearDistributeTargets();
    // The layer held for a touch id, or null.
    CCNode* getDistributeTarget(int touchId) const;

    // Touch ids index the per-touch slots; ids outside 0 .. this - 1 find no
    // target.
    static const int kMaxDistributeTouchId = 1024;

protected:
    // Turned off while it runs: the touches held by it or by a node under it
    // (a distributing ancestor's targets) and those it handed on end, each
    // cancelled once.
    virtual void touchEnabledChanged() override;

    bool m_bAccelerometerEnabled;
    bool m_bKeypadEnabled;

    CCTouchScriptHandlerEntry* m_pScriptTouchHandlerEntry;
    CCScriptHandlerEntry* m_pScriptKeypadHandlerEntry;
    CCScriptHandlerEntry* m_pScriptAccelerateHandlerEntry;

    int m_nTouchPriority;
    ccTouchesMode m_eTouchMode;

    // A touch's target and the touch it holds, both retained.
    struct DistributeSlot {
        CCNode* pTarget;
        CCTouch* pTouch;
    };
    // Indexed by touch id; made when first needed.
    std::vector<DistributeSlot>* m_pDistributeTargets;

private:
    // Lets go of the target in the slot of touchId if it is still there.
    void releaseDistributeSlot(int touchId, CCNode* pTarget);
    // Empties the slot (null target); what it held is the caller's to release.
    DistributeSlot takeDistributeSlot(size_t slot);
    // Releases what a taken slot held; with bCancelTouch its target hears
    // the touch cancelled first.
    static void letGoOfSlot(const DistributeSlot& held, bool bCancelTouch);
    // Lets every held target go; with bCancelTouches each hears its touch
    // cancelled first (a layer leaving the tree takes its targets' touches
    // with it).
    void letGoOfDistributeTargets(bool bCancelTouches);
    // Lets the targets at or under pNode go, each hearing its touch
    // cancelled.
    void cancelDistributeTargetsUnder(CCNode* pNode);
};

extern template class CCRGBACascade<CCLayer, kCCCascadeToEveryChild>;

// A layer with a colour and an opacity. Unlike the coloured node, it passes
// its displayed values to every child that has them, whatever the child's
// own cascade flags, and a child added to it keeps its values until the
// layer's colour or opacity is next set.
class CC_DLL CCLayerRGBA : public CCRGBACascade<CCLayer, kCCCascadeToEveryChild> {
public:
    CCLayerRGBA();
    virtual ~CCLayerRGBA();

    static CCLayerRGBA* create();

    virtual bool init() override;
};

// A solid rectangle of the layer's colour and opacity over its content.
// A colour cascaded from a parent changes the displayed values but not the
// drawn colour until the layer's own colour or opacity is next set.
class CC_DLL CCLayerColor : public CCLayerRGBA, public CCBlendProtocol {
public:
    CCLayerColor();
    virtual ~CCLayerColor();

    // Transparent black over the window.
    static CCLayerColor* create();
    static CCLayerColor* create(const ccColor4B& color, GLfloat width, GLfloat height);
    static CCLayerColor* create(const ccColor4B& color);

    virtual bool init() override;
    virtual bool initWithColor(const ccColor4B& color, GLfloat width, GLfloat height);
    // Over the window.
    virtual bool initWithColor(const ccColor4B& color);

    virtual void draw() override;
    virtual void setContentSize(const CCSize& size) override;

    void changeWidthAndHeight(GLfloat w, GLfloat h);
    void changeWidth(GLfloat w);
    void changeHeight(GLfloat h);

    virtual void setColor(const ccColor3B& color) override;
    virtual void setOpacity(GLubyte opacity) override;

    virtual ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }
    virtual void setBlendFunc(ccBlendFunc blendFunc) override { m_tBlendFunc = blendFunc; }

    virtual void setOpacityModifyRGB(bool bValue) override;
    virtual bool isOpacityModifyRGB() override;

    // Vertices in the order (0, 0), (w, 0), (0, h), (w, h).
    const ccVertex2F* getSquareVertices() const { return m_pSquareVertices; }
    const ccColor4F* getSquareColors() const { return m_pSquareColors; }

protected:
    // The four vertex colours := the displayed colour and opacity.
    virtual void updateColor();

    ccBlendFunc m_tBlendFunc;
    ccVertex2F m_pSquareVertices[4];
    ccColor4F m_pSquareColors[4];
};

// A rectangle whose colour changes from the start colour (the layer's own
// colour, with the start opacity) to the end colour along a vector. With
// compressed interpolation, the default, a diagonal vector still reaches
// both full colours at the corners.
class CC_DLL CCLayerGradient : public CCLayerColor {
public:
    CCLayerGradient();

    // Black to black, top to bottom.
    static CCLayerGradient* create();
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end);
    static CCLayerGradient* create(const ccColor4B& start, const ccColor4B& end, const CCPoint& v);

    virtual bool init() override;
    // From the top (start) down to the bottom (end).
    virtual bool initWithColor(const ccColor4B& start, const ccColor4B& end);
    virtual bool initWithColor(const ccColor4B& start, const ccColor4B& end, const CCPoint& v);

    virtual const ccColor3B& getStartColor();
    virtual void setStartColor(const ccColor3B& color);
    virtual const ccColor3B& getEndColor();
    virtual void setEndColor(const ccColor3B& color);
    virtual GLubyte getStartOpacity();
    virtual void setStartOpacity(GLubyte o);
    virtual GLubyte getEndOpacity();
    virtual void setEndOpacity(GLubyte o);
    virtual const CCPoint& getVector();
    virtual void setVector(const CCPoint& v);
    virtual void setCompressedInterpolation(bool bCompressedInterpolation);
    virtual bool isCompressedInterpolation();

protected:
    using CCLayerColor::initWithColor;

    virtual void updateColor() override;

    ccColor3B m_endColor;
    GLubyte m_cStartOpacity;
    GLubyte m_cEndOpacity;
    CCPoint m_AlongVector;
    bool m_bCompressedInterpolation;
};

// Shows one of a list of layers at a time.
class CC_DLL CCLayerMultiplex : public CCLayer {
public:
    CCLayerMultiplex();
    virtual ~CCLayerMultiplex();

    // A multiplex without a layer list.
    static CCLayerMultiplex* create();
    // A null-terminated list of layers; the first one is shown.
    static CCLayerMultiplex* create(CCLayer* layer, ...);
    static CCLayerMultiplex* createWithLayer(CCLayer* layer);
    static CCLayerMultiplex* createWithArray(CCArray* arrayOfLayers);

    bool initWithLayers(CCLayer* layer, va_list params);
    bool initWithArray(CCArray* arrayOfLayers);

    // Does nothing on a multiplex made without layers.
    void addLayer(CCLayer* layer);
    // Shows layer n of the list in place of the current one; an index past
    // the list changes nothing.
    void switchTo(unsigned int n);
    // The same, leaving an empty entry in the list where the current layer
    // was (the list's reference goes).
    void switchToAndReleaseMe(unsigned int n);

    unsigned int getEnabledLayer() const { return m_nEnabledLayer; }
    CCArray* getLayers() { return m_pLayers; }

protected:
    // Entry n of the list, or null.
    CCLayer* layerAt(unsigned int n);

    unsigned int m_nEnabledLayer;
    CCArray* m_pLayers;
};

NS_CC_END

#endif
