#ifndef STAGE2D_BASE_NODES_CCNODE_H
#define STAGE2D_BASE_NODES_CCNODE_H

#include "cocoa/CCAffineTransform.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"
#include "script_support/CCScriptSupport.h"

#include "shaders/ccGLStateCache.h"

NS_CC_BEGIN

class CCAction;
class CCActionManager;
class CCArray;
class CCCamera;
class CCComponent;
class CCComponentContainer;
class CCGLProgram;
class CCGridBase;
class CCScheduler;
class CCTouch;

// The tag of a node nobody tagged.
enum {
    kCCNodeTagInvalid = -1,
};

// Node events handed to the script engine.
enum {
    kCCNodeOnEnter,
    kCCNodeOnExit,
    kCCNodeOnEnterTransitionDidFinish,
    kCCNodeOnExitTransitionDidStart,
    kCCNodeOnCleanup
};

// An element of the scene graph. A node owns its children, kept ordered by
// z-order and then by order of arrival, is drawn between its negative-z and
// its other children, and hears when its subtree joins or leaves the running
// scene. It is the target of its actions and scheduled selectors.
//
// A node's child list must not change while that node walks it in a
// life-cycle or removal pass: doing so stops the program on "!m_iteChildren".
// Code that restructures a parent from a child's life-cycle event defers the
// change. A walk reads the children it started with, which the list keeps
// alive; handlers may free what they reach, so an addition or a removal holds
// the child and the parent until the handlers it runs have returned.
class CC_DLL CCNode : public CCObject {
protected:
    // Set while this node walks its own child list in a life-cycle or
    // removal pass.
    bool m_iteChildren;

public:
    CCNode();
    virtual ~CCNode();

    // Allocates, calls init, autoreleases; null when init fails.
    static CCNode* create();

    virtual bool init();

    const char* description();

    // ---- placement
    virtual void setZOrder(int zOrder);
    // Stores the z-order only; the parent is not told.
    virtual void _setZOrder(int z);
    virtual int getZOrder();
    virtual void setVertexZ(float vertexZ);
    virtual float getVertexZ();
    virtual void setScaleX(float fScaleX);
    virtual float getScaleX();
    virtual void setScaleY(float fScaleY);
    virtual float getScaleY();
    virtual void setScale(float scale);
    // The x scale.
    virtual float getScale();
    virtual void setPosition(const CCPoint& position)
    {
        m_obPosition = position;
        m_bTransformDirty = m_bInverseDirty = true;
    }
    virtual const CCPoint& getPosition();
    // These build the point and go through setPosition(const CCPoint&), so an
    // override sees every position change.
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y);
    virtual void setPositionX(float x);
    virtual float getPositionX();
    virtual void setPositionY(float y);
    virtual float getPositionY();
    virtual void setSkewX(float fSkewX);
    virtual float getSkewX();
    virtual void setSkewY(float fSkewY);
    virtual float getSkewY();
    virtual void setAnchorPoint(const CCPoint& anchorPoint);
    virtual const CCPoint& getAnchorPoint();
    virtual const CCPoint& getAnchorPointInPoints();
    virtual void setContentSize(const CCSize& contentSize);
    virtual const CCSize& getContentSize();
    virtual void setVisible(bool visible);
    virtual bool isVisible();
    // Degrees, clockwise on screen; sets both axes.
    virtual void setRotation(float fRotation);
    // The x axis rotation.
    virtual float getRotation();
    virtual void setRotationX(float fRotaionX);
    virtual float getRotationX();
    virtual void setRotationY(float fRotationY);
    virtual float getRotationY();
    virtual void setOrderOfArrival(unsigned int uOrderOfArrival);
    virtual unsigned int getOrderOfArrival();
    virtual void setGLServerState(ccGLServerState glServerState);
    virtual ccGLServerState getGLServerState();
    virtual void ignoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition();

    // ---- tree
    virtual void addChild(CCNode* child);
    virtual void addChild(CCNode* child, int zOrder);
    virtual void addChild(CCNode* child, int zOrder, int tag);
    // Null until the first child arrives.
    virtual CCArray* getChildren();
    unsigned int getChildrenCount() const;
    // The first child in child-list order with that tag, or null.
    CCNode* getChildByTag(int tag);

    // ---- touch routing
    // Whether the point, in this node's own space, lies within
    // (0, 0, content size), edges included.
    virtual bool hitTest(float x, float y);
    // The node under the point (in this node's own space) that takes a touch,
    // or null: later children first, then this node itself unless it passes
    // touches through. No reference is taken.
    virtual CCNode* getTouchedTarget(float x, float y);

    // The link names the node whose child list holds this one, for as long
    // as that node keeps it (until its removal of this one lets it go): only
    // that node's additions and removals set or clear it. Any other call
    // changes nothing; naming the parent it has is no change.
    virtual void setParent(CCNode* parent);
    virtual CCNode* getParent();
    // Whether the node may join this one: it has no parent (a node stays
    // with its parent until that parent lets it go), and it is neither this
    // node nor above it. Additions of any other node change nothing.
    bool canAdopt(CCNode* child);
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(CCNode* child);
    virtual void removeChild(CCNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Gives the child a new z-order and a fresh order of arrival, so it goes
    // after its equal-z siblings.
    virtual void reorderChild(CCNode* child, int zOrder);
    // Stable sort by z-order, then order of arrival; only when a child was
    // added or reordered since the last sort.
    virtual void sortAllChildren();
    // Whether this node is walking its child list in a life-cycle or removal
    // pass right now: adding or removing one of its children, or starting a
    // pass on it, would stop the program. Script bindings ask before such
    // calls (node event handlers run inside these walks).
    bool isWalkingChildren() const { return m_iteChildren; }
    // Whether a removal of this node from its parent is running the node's
    // handlers right now. A removal of it asked for meanwhile is left to
    // that one (a cleanup asked for is added to it); walks of the parent pass
    // over it, as it hears its events from that removal.
    bool isLeavingParent() const { return m_bLeaving; }

    virtual CCGridBase* getGrid();
    virtual void setGrid(CCGridBase* pGrid);
    virtual int getTag() const;
    virtual void setTag(int nTag);
    virtual void* getUserData();
    virtual void setUserData(void* pUserData);
    virtual CCObject* getUserObject();
    virtual void setUserObject(CCObject* pUserObject);
    virtual CCGLProgram* getShaderProgram();
    virtual void setShaderProgram(CCGLProgram* pShaderProgram);
    // Created on first use.
    virtual CCCamera* getCamera();
    virtual bool isRunning();

    // ---- scripts
    virtual void registerScriptHandler(int handler);
    virtual void unregisterScriptHandler();
    int getScriptHandler() const { return m_nScriptHandler; }
    int getUpdateScriptHandler() const { return m_nUpdateScriptHandler; }
    ccScriptType getScriptType() const { return m_eScriptType; }

    // ---- life cycle
    // Children first, then this node: its scheduler and actions resume and the
    // script hears of it.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    // This node first (paused, script told), then its children.
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops actions and selectors, this node before its children.
    virtual void cleanup();

    // ---- drawing
    // Draws this node alone; nothing in the base class.
    virtual void draw();
    virtual void visit();

    // ---- services
    // A different manager first drops this node's actions from the old one.
    virtual void setActionManager(CCActionManager* actionManager);
    virtual CCActionManager* getActionManager();
    // A different scheduler first drops this node's entries from the old one.
    virtual void setScheduler(CCScheduler* scheduler);
    virtual CCScheduler* getScheduler();

    // ---- transforms
    virtual void updateTransform();
    // Node space to parent space; cached until placement changes.
    virtual CCAffineTransform nodeToParentTransform();
    virtual CCAffineTransform parentToNodeTransform();
    virtual CCAffineTransform nodeToWorldTransform();
    virtual CCAffineTransform worldToNodeTransform();

    // ---- components
    virtual bool addComponent(CCComponent* pComponent);
    virtual bool removeComponent(const char* pName);
    virtual void removeAllComponents();

    // Runs the script update handler, then the components.
    virtual void update(float delta) override;

    // ---- actions (through the action manager, with this node as target)
    // Paused when the node is not running.
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(int tag);
    CCAction* getActionByTag(int tag);
    unsigned int numberOfRunningActions();

    // ---- scheduling (paused when the node is not running)
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void scheduleUpdateWithPriorityLua(int nHandler, int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    // ---- touch flags
    bool isTouchEnabled() const { return m_bTouchEnabled; }
    // A change reaches touchEnabledChanged, whichever class the caller
    // reaches it through.
    void setTouchEnabled(bool value);
    bool isTouchChildrenEnabled() const { return m_bTouchChildrenEnabled; }
    void setTouchChildrenEnabled(bool value) { m_bTouchChildrenEnabled = value; }
    bool isTouchPassThrough() const { return m_bTouchPassThrough; }
    void setTouchPassThrough(bool value) { m_bTouchPassThrough = value; }

    // ---- geometry
    // (0, 0, content size) mapped into the parent's space.
    CCRect boundingBox();
    // Multiplies this node's matrix (and its camera) onto the model-view
    // stack.
    void transform();
    // The transforms of every ancestor, root first.
    void transformAncestors();
    CCPoint convertToNodeSpace(const CCPoint& worldPoint);
    CCPoint convertToWorldSpace(const CCPoint& nodePoint);
    // As above, with node points relative to the anchor point.
    CCPoint convertToNodeSpaceAR(const CCPoint& worldPoint);
    CCPoint convertToWorldSpaceAR(const CCPoint& nodePoint);
    // The touch's GL location in this node's space, and relative to the
    // anchor point.
    CCPoint convertTouchToNodeSpace(CCTouch* touch);
    CCPoint convertTouchToNodeSpaceAR(CCTouch* touch);

protected:
    // A new, empty list of child nodes, the caller's reference, kept by its
    // owner: its elements are nodes in the owner's order, and only the owner
    // changes it (through its storage).
    static CCArray* newChildList(unsigned int capacity);
    // Appends the child unsorted and marks the list for sorting.
    void insertChild(CCNode* child, int z);
    // Sets or clears a child's parent link through its setParent: the one
    // way the link changes, for this node's additions (the list holds the
    // child) and removals (letting it go).
    static void setParentOf(CCNode* child, CCNode* parent);
    void detachChild(CCNode* child, bool doCleanup);
    // Calls the function on every child in child-list order, up to a null
    // slot, with the walk's guard set, on the children it started with; one
    // that has left this node or is leaving it meanwhile is passed over.
    template <class Call>
    void walkChildren(Call call);
    // Whether the node has an engine to talk to: a script type at
    // construction and an engine installed now.
    CCScriptEngineProtocol* scriptEngineForEvents() const;
    // The touch switch changed: a node that takes part in touch dispatch
    // follows it while it runs. Nothing here.
    virtual void touchEnabledChanged();

    // What a frame reads and writes for a moving node comes first, so that
    // it shares as few cache lines as it can: the flags, the tree links and
    // the placement with its cached transform.
    bool m_bRunning;
    bool m_bTransformDirty;
    bool m_bInverseDirty;
    bool m_bVisible;
    bool m_bTouchEnabled;
    bool m_bTouchChildrenEnabled;
    bool m_bTouchPassThrough;
    bool m_bIgnoreAnchorPointForPosition;
    bool m_bReorderChildDirty;
    // Set while a removal from the parent runs this node's handlers, and
    // whether that removal cleans the node up.
    bool m_bLeaving;
    bool m_bLeavingCleanup;
    // Set while the parent's addition or removal changes the parent link.
    bool m_bParentChanging;
    CCArray* m_pChildren;
    CCNode* m_pParent;
    float m_fRotationX;
    float m_fRotationY;
    float m_fScaleX;
    float m_fScaleY;
    float m_fVertexZ;
    CCPoint m_obPosition;
    float m_fSkewX;
    float m_fSkewY;
    CCPoint m_obAnchorPointInPoints;
    CCPoint m_obAnchorPoint;
    CCSize m_obContentSize;
    CCAffineTransform m_sTransform;
    CCAffineTransform m_sInverse;
    CCCamera* m_pCamera;
    CCGridBase* m_pGrid;
    int m_nZOrder;
    int m_nTag;
    void* m_pUserData;
    CCObject* m_pUserObject;
    CCGLProgram* m_pShaderProgram;
    ccGLServerState m_eGLServerState;
    unsigned int m_uOrderOfArrival;
    // Counts the additions of this node to a parent, so that an addition
    // tells whether the node left (and came back) during its enter.
    unsigned int m_uJoins;
    CCScheduler* m_pScheduler;
    CCActionManager* m_pActionManager;
    int m_nScriptHandler;
    int m_nUpdateScriptHandler;
    ccScriptType m_eScriptType;
    CCComponentContainer* m_pComponentContainer;
};

NS_CC_END

#endif
