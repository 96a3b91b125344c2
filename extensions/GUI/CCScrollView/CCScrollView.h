#ifndef STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCSCROLLVIEW_H
#define STAGE2D_EXTENSIONS_GUI_CCSCROLLVIEW_CCSCROLLVIEW_H

#include "actions/CCActionTween.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

#include <vector>

namespace stage2d {
namespace extension {

enum CCScrollViewDirection {
    kCCScrollViewDirectionNone = -1,
    kCCScrollViewDirectionHorizontal = 0,
    kCCScrollViewDirectionVertical,
    kCCScrollViewDirectionBoth
};

// Lock bits an enclosing view hands down with a forwarded move.
enum { kCCScrollLockHorizontal = 1, kCCScrollLockVertical = 2 };

class CCScrollView;

// A view does not keep its delegate alive, so the two know each other: a
// delegate that dies first leaves its views without a delegate instead of
// with a dangling one.
class CCScrollViewDelegate {
public:
    CCScrollViewDelegate() = default;
    // a copy serves no view yet
    CCScrollViewDelegate(const CCScrollViewDelegate&) {}
    CCScrollViewDelegate& operator=(const CCScrollViewDelegate&) { return *this; }
    virtual ~CCScrollViewDelegate();
    virtual void scrollViewDidScroll(CCScrollView* view) = 0;
    virtual void scrollViewDidZoom(CCScrollView* view) = 0;

private:
    friend class CCScrollView;
    std::vector<CCScrollView*> m_servedViews;
};

// A clipped window of the view size onto a larger container layer. A drag
// moves the container (with deceleration and an elastic edge), two fingers
// zoom it. The view is itself the touch target; it hands began, ended and
// cancelled to the layers inside the container, and moves only to nested
// scroll views, which arbitrate by direction.
class CCScrollView : public CCLayer, public CCActionTweenDelegate {
    friend class CCScrollViewDelegate;

public:
    CCScrollView();
    virtual ~CCScrollView();

    static CCScrollView* create();
    static CCScrollView* create(CCSize size, CCNode* container = nullptr);

    virtual bool init() override;
    bool initWithViewSize(CCSize size, CCNode* container = nullptr);

    void setContentOffset(CCPoint offset, bool animated = false);
    CCPoint getContentOffset();
    void setContentOffsetInDuration(CCPoint offset, float dt);

    void setZoomScale(float s);
    void setZoomScale(float s, bool animated);
    float getZoomScale();
    void setZoomScaleInDuration(float s, float dt);

    CCPoint minContainerOffset();
    CCPoint maxContainerOffset();

    bool isNodeVisible(CCNode* node);

    void pause(CCObject* sender);
    void resume(CCObject* sender);

    bool isDragging() { return m_bDragging; }
    bool isTouchMoved() { return m_bTouchMoved; }
    bool isTouchDistributed() { return m_bTouchDistributed; }
    bool isBounceable() { return m_bBounceable; }
    void setBounceable(bool b) { m_bBounceable = b; }
    bool isClippingToBounds() { return m_bClippingToBounds; }
    void setClippingToBounds(bool b) { m_bClippingToBounds = b; }
    bool isScrollingEnabled() { return m_bScrollingEnabled; }
    void setScrollingEnabled(bool b) { m_bScrollingEnabled = b; }
    bool isDeaccelerateScrollingEnabled() { return m_bDeaccelerateScrollingEnabled; }
    void SetDeaccelerateScrollingEnabled(bool b);

    CCSize getViewSize() { return m_tViewSize; }
    void setViewSize(CCSize size);

    CCNode* getContainer() { return m_pContainer; }
    void setContainer(CCNode* pContainer);

    CCScrollViewDirection getDirection() { return m_eDirection; }
    virtual void setDirection(CCScrollViewDirection eDirection) { m_eDirection = eDirection; }

    CCScrollViewDelegate* getDelegate() { return m_pDelegate; }
    void setDelegate(CCScrollViewDelegate* pDelegate);

    // Turning touches off also forgets the held touches and the drag.
    void setTouchEnabled(bool e);
    // A view that leaves the tree mid-touch forgets the touch as a cancel
    // would: the next touch, once it is back, starts afresh.
    virtual void onExit() override;

    virtual void registerWithTouchDispatcher() override;

    virtual bool ccTouchBegan(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchMoved(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchEnded(CCTouch* pTouch, CCEvent* pEvent) override;
    virtual void ccTouchCancelled(CCTouch* pTouch, CCEvent* pEvent) override;

    virtual void setContentSize(const CCSize& size) override;
    virtual const CCSize& getContentSize() override;

    void updateInset();

    virtual void addChild(CCNode* child, int zOrder, int tag) override;
    virtual void addChild(CCNode* child, int zOrder) override;
    virtual void addChild(CCNode* child) override;

    virtual bool hitTest(float x, float y) override;
    virtual CCNode* getTouchedTarget(float x, float y) override;

    virtual void visit() override;

    // The tween of "zoomScale" lands here.
    virtual void updateTweenAction(float value, const char* key) override;

    static void setScrollDirectionAdjust(float r);
    static float getScrollDirectionAdjust() { return s_fScrollDirectionAdjust; }

    // Lock bits handed down by the enclosing view for one forwarded move.
    unsigned int getLockMask() const { return m_uLockMask; }
    bool isDescendantMoved() const { return m_bDescendantMoved; }
    CCPoint getScrollDistance() const { return m_tScrollDistance; }

    void relocateContainer(bool animated);

protected:
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll(CCNode* node);
    // Ends the animated scroll under way, if any, where it is.
    void stopAnimatedScroll();
    void beforeDraw();
    void afterDraw();
    CCRect getViewRect();
    unsigned int ownLockBits() const;
    // No touch held, no drag, no zoom under way.
    void forgetTouches();

    static float s_fScrollDirectionAdjust;

    CCScrollViewDelegate* m_pDelegate;
    CCScrollViewDirection m_eDirection;
    bool m_bDragging;
    bool m_bDeaccelerateScrollingEnabled;
    CCNode* m_pContainer;
    bool m_bTouchMoved;
    bool m_bTouchDistributed;
    bool m_bScrollingEnabled;
    bool m_bDescendantMoved;
    unsigned int m_uLockMask;
    CCPoint m_fMaxInset;
    CCPoint m_fMinInset;
    bool m_bBounceable;
    bool m_bClippingToBounds;
    CCPoint m_tScrollDistance;
    CCPoint m_tTouchPoint;
    float m_fTouchLength;
    CCArray* m_pTouches;
    CCSize m_tViewSize;
    float m_fMinScale;
    float m_fMaxScale;
    CCRect m_tParentScissorRect;
    bool m_bScissorRestored;
    // the animated scroll under way takes the content back within its bounds
    bool m_bSettling;
    // an animated scroll was started and not yet seen to end
    bool m_bAnimatedScroll;
    // the content's size changed while it ran
    bool m_bBoundsMovedInScroll;
    // a released drag's glide under way
    bool m_bGliding;
    // a press held now stopped a glide, maybe past an end: the release
    // takes the content back within its bounds, as a drag's end does
    bool m_bGlideStopped;
};

} // namespace extension
} // namespace stage2d

#endif
