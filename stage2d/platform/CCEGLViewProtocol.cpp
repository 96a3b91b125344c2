/*
 * Maps design units to surface pixels and turns platform touches into engine touches. Setting a
 * design size derives two scales and a centred viewport rectangle from the frame size, so the
 * frame size has to be set first; touch points, viewport and scissor calls convert through those
 * same values. A touch gets a slot and an id mapping when it begins, is updated in place while it
 * moves, and gives both up when it ends or is cancelled, just before the delegate receives it. The
 * touch table is static and has no lock, while scales and viewport belong to each view.
 */
#include "platform/CCEGLViewProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "platform/CCDirectorHooks.h"
#include "platform/CCGL.h"
#include "support/CCSaturate.h"
#include "touch_dispatcher/CCTouch.h"
#include "touch_dispatcher/CCTouchDelegateProtocol.h"

NS_CC_BEGIN

// The touch table, shared by every view (there is only one): a bitmap of the
// slots in use, the touch each slot holds (one reference), and the platform
// id -> slot number map.
static unsigned int s_uIndexBitsUsed = 0;
// A filled entry goes with a set bit and an id mapping: began makes all three, and end or cancel
// undoes them together.
static CCTouch* s_pTouches[CCEGLViewProtocol::kMaxTouches] = {};

static CCDictionary* touchIdMap()
{
    // Lives until the process ends; never destroyed so that no touch outlives it.
    static CCDictionary* s_pMap = new CCDictionary();
    return s_pMap;
}

// Claims the lowest free slot: with slots 0 and 2 in use it returns 1. The bit is already set on
// return, so the caller has to fill the slot.
static int getUnUsedIndex()
{
    for (int i = 0; i < CCEGLViewProtocol::kMaxTouches; ++i) {
        if (!(s_uIndexBitsUsed & (1u << i))) {
            s_uIndexBitsUsed |= (1u << i);
            return i;
        }
    }
    return -1;
}

static void removeUsedIndexBit(int index)
{
    // The range check keeps the shift within the width of the bitmap.
    if (index < 0 || index >= CCEGLViewProtocol::kMaxTouches) {
        return;
    }
    s_uIndexBitsUsed &= ~(1u << index);
}

// The slot a platform id maps to, or -1 when the id has none.
static int slotForId(int id)
{
    CCInteger* pIndex = static_cast<CCInteger*>(touchIdMap()->objectForKey(id));
    if (!pIndex) {
        return -1;
    }
    int slot = pIndex->getValue();
    // A number outside the table counts as no slot, so callers may index s_pTouches with any
    // result that is not negative.
    return (slot >= 0 && slot < CCEGLViewProtocol::kMaxTouches) ? slot : -1;
}

CCEGLViewProtocol::CCEGLViewProtocol()
    : m_pDelegate(nullptr)
    , m_fScaleX(1.0f)
    , m_fScaleY(1.0f)
    , m_eResolutionPolicy(kResolutionUnKnown)
{
    // setViewName ignores empty names, so the buffer has to start as a valid empty string.
    m_szViewName[0] = '\0';
}

CCEGLViewProtocol::~CCEGLViewProtocol()
{
    // Another view may have registered itself since, and its entry must stay.
    if (ccDirectorHooks().view == this) {
        ccDirectorHooks().view = nullptr;
    }
}

void CCEGLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    // resizeFrame starts again from this pair; starting from the adjusted size would carry a width
    // or height fitted to the old frame into the new one.
    m_obDesignResolutionAsked.setSize(width, height);
    m_obDesignResolutionSize.setSize(width, height);

    // A 960 x 640 frame with a 480 x 400 design gives scales 2 and 1.6. No-border takes 2: the
    // viewport is 960 x 800 with its origin at y -80, overhanging the frame. Show-all takes 1.6:
    // 768 x 640, with borders of 96 at the sides. Fit-height makes the design width 600, fit-width
    // makes the design height 320.
    m_fScaleX = m_obScreenSize.width / m_obDesignResolutionSize.width;
    m_fScaleY = m_obScreenSize.height / m_obDesignResolutionSize.height;

    if (resolutionPolicy == kResolutionNoBorder) {
        m_fScaleX = m_fScaleY = std::max(m_fScaleX, m_fScaleY);
    } else if (resolutionPolicy == kResolutionShowAll) {
        m_fScaleX = m_fScaleY = std::min(m_fScaleX, m_fScaleY);
    } else if (resolutionPolicy == kResolutionFitHeight) {
        m_fScaleX = m_fScaleY;
        // Rounded up to whole units so that the area still covers the frame: 1000 pixels at scale
        // 3 give 334 units, which is 1002 pixels and a viewport origin of -1.
        m_obDesignResolutionSize.width = ceilf(m_obScreenSize.width / m_fScaleX);
    } else if (resolutionPolicy == kResolutionFitWidth) {
        m_fScaleY = m_fScaleX;
        m_obDesignResolutionSize.height = ceilf(m_obScreenSize.height / m_fScaleY);
    }

    // the viewport is centred on the frame
    float viewPortW = m_obDesignResolutionSize.width * m_fScaleX;
    float viewPortH = m_obDesignResolutionSize.height * m_fScaleY;
    m_obViewPortRect.setRect((m_obScreenSize.width - viewPortW) / 2, (m_obScreenSize.height - viewPortH) / 2,
                             viewPortW, viewPortH);

    m_eResolutionPolicy = resolutionPolicy;

    // Kept for a director made later, which would otherwise start at 0 x 0.
    ccDirectorHooks().view = this;
    // Called last, so that the hook finds the scales, viewport, policy and design size finished.
    void (*changed)(CCEGLViewProtocol*) = ccDirectorHooks().designResolutionChanged;
    if (changed) {
        changed(this);
    }
}

const CCSize& CCEGLViewProtocol::getDesignResolutionSize() const
{
    return m_obDesignResolutionSize;
}

const CCSize& CCEGLViewProtocol::getFrameSize() const
{
    return m_obScreenSize;
}

void CCEGLViewProtocol::setFrameSize(float width, float height)
{
    // Scales and viewport are not touched here; they follow the new frame once
    // setDesignResolutionSize runs.
    m_obDesignResolutionSize = m_obScreenSize = CCSizeMake(width, height);
    ccDirectorHooks().view = this;
}

void CCEGLViewProtocol::resizeFrame(float width, float height)
{
    // The constructor's policy stands for no design resolution set yet, so there is no asked size
    // to lay out again.
    if (m_eResolutionPolicy == kResolutionUnKnown) {
        setFrameSize(width, height);
        return;
    }
    m_obScreenSize = CCSizeMake(width, height);
    setDesignResolutionSize(m_obDesignResolutionAsked.width, m_obDesignResolutionAsked.height, m_eResolutionPolicy);
}

CCSize CCEGLViewProtocol::getVisibleSize() const
{
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        // At scale 2 a 640 pixel high frame shows 320 of 400 design units.
        return CCSizeMake(m_obScreenSize.width / m_fScaleX, m_obScreenSize.height / m_fScaleY);
    }
    return m_obDesignResolutionSize;
}

CCPoint CCEGLViewProtocol::getVisibleOrigin() const
{
    if (m_eResolutionPolicy == kResolutionNoBorder) {
        // Half of what is cut off: (400 - 320) / 2 puts the visible part 40 units into the design
        // area.
        return CCPointMake((m_obDesignResolutionSize.width - m_obScreenSize.width / m_fScaleX) / 2,
                           (m_obDesignResolutionSize.height - m_obScreenSize.height / m_fScaleY) / 2);
    }
    return CCPointZero;
}

void CCEGLViewProtocol::setTouchDelegate(EGLTouchDelegate* pDelegate)
{
    m_pDelegate = pDelegate;
}

void CCEGLViewProtocol::setViewPortInPoints(float x, float y, float w, float h)
{
    // Only the position takes the viewport offset; width and height are just scaled.
    glViewport(ccSaturateCast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
               ccSaturateCast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y),
               ccSaturateCast<GLsizei>(w * m_fScaleX), ccSaturateCast<GLsizei>(h * m_fScaleY));
}

void CCEGLViewProtocol::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(ccSaturateCast<GLint>(x * m_fScaleX + m_obViewPortRect.origin.x),
              ccSaturateCast<GLint>(y * m_fScaleY + m_obViewPortRect.origin.y),
              ccSaturateCast<GLsizei>(w * m_fScaleX), ccSaturateCast<GLsizei>(h * m_fScaleY));
}

bool CCEGLViewProtocol::isScissorEnabled()
{
    return GL_FALSE != glIsEnabled(GL_SCISSOR_TEST);
}

CCRect CCEGLViewProtocol::getScissorRect()
{
    GLfloat params[4] = { 0, 0, 0, 0 };
    glGetFloatv(GL_SCISSOR_BOX, params);
    // Undoes the conversion of setScissorInPoints. GL keeps the box in whole pixels, so a
    // rectangle set with fractions can come back slightly different.
    float x = (params[0] - m_obViewPortRect.origin.x) / m_fScaleX;
    float y = (params[1] - m_obViewPortRect.origin.y) / m_fScaleY;
    float w = params[2] / m_fScaleX;
    float h = params[3] / m_fScaleY;
    return CCRectMake(x, y, w, h);
}

void CCEGLViewProtocol::setViewName(const char* pszViewName)
{
    if (pszViewName && pszViewName[0] != '\0') {
        // A name of 49 bytes or more gets no terminator from strncpy, so the last byte is set by
        // hand.
        strncpy(m_szViewName, pszViewName, sizeof(m_szViewName) - 1);
        m_szViewName[sizeof(m_szViewName) - 1] = '\0';
    }
}

const CCRect& CCEGLViewProtocol::getViewPortRect() const
{
    return m_obViewPortRect;
}

float CCEGLViewProtocol::getScaleX() const
{
    return m_fScaleX;
}

float CCEGLViewProtocol::getScaleY() const
{
    return m_fScaleY;
}

void CCEGLViewProtocol::handleTouchesBegin(int num, int ids[], float xs[], float ys[])
{
    if (!ids || !xs || !ys) {
        // Missing arrays count as no touches: the loop is skipped and the set stays empty.
        num = 0;
    }
    CCSet* pSet = new CCSet();
    for (int i = 0; i < num; ++i) {
        int id = ids[i];
        // a repeated began for a live touch makes nothing
        if (touchIdMap()->objectForKey(id)) {
            continue;
        }
        int nUnusedIndex = getUnUsedIndex();
        // all slots taken: this touch is ignored for its whole life
        if (nUnusedIndex == -1) {
            continue;
        }
        CCTouch* pTouch = s_pTouches[nUnusedIndex] = new CCTouch();
        // With scale 2 and a viewport origin of (0, -80), pixel (100, 120) becomes design point
        // (50, 100).
        pTouch->setTouchInfo(nUnusedIndex, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                             (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);

        CCInteger* pInterObj = new CCInteger(nUnusedIndex);
        touchIdMap()->setObject(pInterObj, id);
        // The map keeps its own reference, so the one from new is given up.
        pInterObj->release();
        pSet->addObject(pTouch);
    }

    if (pSet->count() > 0 && m_pDelegate) {
        m_pDelegate->touchesBegan(pSet, nullptr);
    }
    pSet->release();
}

void CCEGLViewProtocol::handleTouchesMove(int num, int ids[], float xs[], float ys[])
{
    if (!ids || !xs || !ys) {
        num = 0;
    }
    CCSet* pSet = new CCSet();
    for (int i = 0; i < num; ++i) {
        // An id without a slot, such as a touch that found the table full when it began, is passed
        // over.
        int slot = slotForId(ids[i]);
        if (slot < 0) {
            continue;
        }
        CCTouch* pTouch = s_pTouches[slot];
        if (!pTouch) {
            // an inconsistent table: nothing of this event is dispatched
            pSet->release();
            return;
        }
        // The object made at began is changed in place, so the delegate can recognise a touch by
        // its pointer as well as its id.
        pTouch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                             (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        pSet->addObject(pTouch);
    }

    if (pSet->count() > 0 && m_pDelegate) {
        m_pDelegate->touchesMoved(pSet, nullptr);
    }
    pSet->release();
}

// Collects the finished touches and frees their slots before the delegate is called, so during
// that call their ids and slots are already available again.
void CCEGLViewProtocol::getSetOfTouchesEndOrCancel(CCSet& set, int num, int ids[], float xs[], float ys[])
{
    if (!ids || !xs || !ys) {
        return;
    }
    for (int i = 0; i < num; ++i) {
        int id = ids[i];
        int slot = slotForId(id);
        if (slot < 0) {
            continue;
        }
        CCTouch* pTouch = s_pTouches[slot];
        if (!pTouch) {
            // an inconsistent table: keep what was collected so far
            return;
        }
        pTouch->setTouchInfo(slot, (xs[i] - m_obViewPortRect.origin.x) / m_fScaleX,
                             (ys[i] - m_obViewPortRect.origin.y) / m_fScaleY);
        // Has to come before the release below, which gives up the table's reference and could
        // otherwise destroy the touch.
        set.addObject(pTouch);
        // the set's reference keeps the touch alive through the dispatch
        pTouch->release();
        s_pTouches[slot] = nullptr;
        removeUsedIndexBit(slot);
        // The platform may use the id again for a later touch, which handleTouchesBegin would skip
        // as a repeat if the mapping stayed.
        touchIdMap()->removeObjectForKey(id);
    }
}

void CCEGLViewProtocol::handleTouchesEnd(int num, int ids[], float xs[], float ys[])
{
    CCSet* pSet = new CCSet();
    getSetOfTouchesEndOrCancel(*pSet, num, ids, xs, ys);
    // Unlike began and moved, there is no count check: the delegate is called even with an empty
    // set.
    if (m_pDelegate) {
        m_pDelegate->touchesEnded(pSet, nullptr);
    }
    pSet->release();
}

void CCEGLViewProtocol::handleTouchesCancel(int num, int ids[], float xs[], float ys[])
{
    CCSet* pSet = new CCSet();
    getSetOfTouchesEndOrCancel(*pSet, num, ids, xs, ys);
    // Differs from handleTouchesEnd only in the callback; slots are given up the same way.
    if (m_pDelegate) {
        m_pDelegate->touchesCancelled(pSet, nullptr);
    }
    pSet->release();
}

NS_CC_END
