#ifndef STAGE2D_PLATFORM_CCEGLVIEWPROTOCOL_H
#define STAGE2D_PLATFORM_CCEGLVIEWPROTOCOL_H

#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

// How the design area maps onto the frame.
enum ResolutionPolicy : int {
    // scale X and Y kept apart: the design area is stretched over the frame
    kResolutionExactFit = 0,
    // both scales the larger one: the frame is filled, the excess cut off
    kResolutionNoBorder = 1,
    // both scales the smaller one: all visible, borders on two sides
    kResolutionShowAll = 2,
    // scale X := scale Y; the design width follows the frame
    kResolutionFitHeight = 3,
    // scale Y := scale X; the design height follows the frame
    kResolutionFitWidth = 4,
    kResolutionUnKnown = 5,
};

class EGLTouchDelegate;
class CCSet;

// The platform-neutral half of the GL view: the surface size, the design
// resolution and how it maps onto the surface, and the table that turns the
// platform's touches into engine touches.
//
// The frame size and the viewport are in surface pixels; design units are
// surface pixels minus the viewport origin, divided by the scale. Touch points
// keep the platform's top-left origin; viewport and scissor rectangles use
// GL's bottom-left origin (the viewport is centred, so its offset is the same
// from either edge).
class CC_DLL CCEGLViewProtocol {
public:
    CCEGLViewProtocol();
    virtual ~CCEGLViewProtocol();

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool bOpen) = 0;

    virtual const CCSize& getFrameSize() const;
    // frame size := design size := (width, height)
    virtual void setFrameSize(float width, float height);
    // The surface took a new size (its window was resized): the design
    // resolution set last is laid out for it again, with its policy, as if
    // it were set now. As setFrameSize while none is set.
    void resizeFrame(float width, float height);
    // The part of the design area that is on screen: less than the design
    // size only with kResolutionNoBorder.
    virtual CCSize getVisibleSize() const;
    virtual CCPoint getVisibleOrigin() const;
    // A zero width or height changes nothing.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual const CCSize& getDesignResolutionSize() const;
    // Not retained.
    virtual void setTouchDelegate(EGLTouchDelegate* pDelegate);
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    // The current GL scissor box in design units.
    virtual CCRect getScissorRect();
    virtual void setViewName(const char* pszViewName);

    // Platform touches: ids as the platform gives them (stable for a touch's
    // life), points in surface pixels.
    virtual void handleTouchesBegin(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, int ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, int ids[], float xs[], float ys[]);

    const CCRect& getViewPortRect() const;
    float getScaleX() const;
    float getScaleY() const;
    ResolutionPolicy getResolutionPolicy() const { return m_eResolutionPolicy; }
    EGLTouchDelegate* getTouchDelegate() const { return m_pDelegate; }

    // The five slots of the touch table; a touch keeps its slot number as its
    // id from began to end.
    static const int kMaxTouches = 5;

private:
    void getSetOfTouchesEndOrCancel(CCSet& set, int num, int ids[], float xs[], float ys[]);

protected:
    EGLTouchDelegate* m_pDelegate;

    // surface size in pixels
    CCSize m_obScreenSize;
    // the resolution the game is laid out in (adjusted by the fit policies)
    CCSize m_obDesignResolutionSize;
    // the one it was set to, before a policy adjusted it
    CCSize m_obDesignResolutionAsked;
    // where the design area lands on the surface, in pixels
    CCRect m_obViewPortRect;
    char m_szViewName[50];

    float m_fScaleX;
    float m_fScaleY;
    ResolutionPolicy m_eResolutionPolicy;
};

NS_CC_END

#endif
