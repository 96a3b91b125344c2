/*
 * Moves values coming down an animation track into properties of a scene node. OnTrackEnter
 * settles which node is used, ApplyValue then checks the kind of each value and writes it, and
 * OnTrackLeave drops a node that was found rather than given. The subclasses share that node and
 * the delta flag; plain float properties go through ApplyFloat, while the rest do their own
 * checking and writing. The point transform stands apart: it writes to no node and rewrites the
 * value itself, using two nodes as coordinate spaces. At the end, element attributes are turned
 * into setter props on the prototype.
 */
#include "CCAnimation/Affecter/CCAANodeProp.h"

#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCExtCore/CCValue.h"
#include "base_nodes/CCNode.h"
#include "base_nodes/CCNodeRGBA.h"
#include "base_nodes/CCRGBAProtocol.h"
#include "cocoa/CCAffineTransform.h"
#include "support/CCSaturate.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ base

CCAANodeProp::CCAANodeProp() : m_pNode(nullptr), m_bBinded(false), m_bAutoBind(true), m_bApplyWithDelta(true) {}

CCAANodeProp::~CCAANodeProp()
{
    CC_SAFE_RELEASE(m_pNode);
}

// Passing null clears the node, which lets the next track entry try to bind one again.
void CCAANodeProp::SetNode(CCNode* node)
{
    // Retain comes before release so that setting the node already held cannot destroy it in
    // between.
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pNode);
    m_pNode = node;
    // Marks the node as given, so OnTrackLeave keeps it even if it replaces one that had been
    // bound.
    m_bBinded = false;
}

// A failure on the way leaves m_pNode null, so values are not applied for this pass and the next
// entry tries again.
void CCAANodeProp::OnTrackEnter(CCATrack* track)
{
    // A node still held, whether given or bound by an earlier entry, is kept and not looked up
    // again.
    if (m_pNode || !m_bAutoBind || !track || !track->GetTimeLine()) {
        return;
    }
    CCABinder* binder = track->GetTimeLine()->GetValidBinder(CCABNode::BINDER_TYPE);
    CCObject* bound = binder ? binder->GetBindObject() : nullptr;
    if (!bound) {
        return;
    }
    CCNode* node = nullptr;
    if (m_strNodeID.empty()) {
        // With no id the bound object itself is the target; if it is not a CCNode the cast gives
        // null and the affecter stays without a node, with no log line.
        node = dynamic_cast<CCNode*>(bound);
    } else {
        // Only the bound node's own script object is searched.
        CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
        CCScriptBindFactory* factory = extend ? extend->GetScriptBindFactory() : nullptr;
        if (!factory || !factory->ExistScriptBind(bound, "CCNode")) {
            CCLog("CCAANodeProp: the parent Node object is not a valid binding");
            return;
        }
        CCScriptBind* bind = factory->GetScriptBind(bound, "CCNode");
        if (!bind) {
            return;
        }
        node = dynamic_cast<CCNode*>(bind->GetMember(m_strNodeID, "CCNode"));
        if (!node) {
            CCLog("CCAANodeProp::OnTrackEnter: cannot bind the Node object %s: no such object", m_strNodeID.c_str());
            return;
        }
    }
    if (node) {
        // The affecter holds its own reference until the track is left; m_bBinded records that
        // this reference is to be given up there.
        node->retain();
        m_pNode = node;
        m_bBinded = true;
    }
}

void CCAANodeProp::OnTrackLeave(CCATrack* track)
{
    if (m_pNode && m_bBinded) {
        // Nulling the pointer matters as much as the release: OnTrackEnter skips the lookup while
        // m_pNode is set.
        CC_SAFE_RELEASE_NULL(m_pNode);
    }
}

// Shared by the single-float properties, which pass their setter and getter as member pointers.
// With the property at 10 and a value of 3, delta mode writes 13 and absolute mode writes 3.
bool CCAANodeProp::ApplyFloat(CCValue& value, void (CCNode::*setter)(float), float (CCNode::*getter)())
{
    if (value.GetType() != EValueType_Float) {
        return false;
    }
    if (m_pNode) {
        const float v = static_cast<CCValueFloat&>(value).m_value;
        (m_pNode->*setter)(m_bApplyWithDelta ? (m_pNode->*getter)() + v : v);
    }
    // A missing node still counts as success, so callers report a fault only for a value of the
    // wrong kind.
    return true;
}

// ------------------------------------------------------------ members

#define CCAA_NODE_PROP_CREATE(Affecter)                \
    Affecter* Affecter::Create(CCNode* node)           \
    {                                                  \
        Affecter* affecter = CCACreate<Affecter>();    \
        affecter->SetNode(node);                       \
        return affecter;                               \
    }

// Each of these accepts a null node; the affecter then relies on binding at track entry, which the
// constructor leaves switched on.
CCAA_NODE_PROP_CREATE(CCAANodePos)
CCAA_NODE_PROP_CREATE(CCAANodePosX)
CCAA_NODE_PROP_CREATE(CCAANodePosY)
CCAA_NODE_PROP_CREATE(CCAANodeRotation)
CCAA_NODE_PROP_CREATE(CCAANodeRotationX)
CCAA_NODE_PROP_CREATE(CCAANodeRotationY)
CCAA_NODE_PROP_CREATE(CCAANodeScale)
CCAA_NODE_PROP_CREATE(CCAANodeScaleX)
CCAA_NODE_PROP_CREATE(CCAANodeScaleY)
CCAA_NODE_PROP_CREATE(CCAANodeSkewX)
CCAA_NODE_PROP_CREATE(CCAANodeSkewY)
CCAA_NODE_PROP_CREATE(CCAANodeVisible)
CCAA_NODE_PROP_CREATE(CCAANodeInstant)
CCAA_NODE_PROP_CREATE(CCAANodeOpacity)
CCAA_NODE_PROP_CREATE(CCAANodeColor)

void CCAANodePos::ApplyValue(float time, CCValue& value)
{
    // The kind is checked before the node, so a wrong value is reported even while nothing is
    // bound.
    if (value.GetType() != EValueType_Point) {
        CCAReportFault("invalid node pos data value");
        return;
    }
    if (!m_pNode) {
        return;
    }
    const CCPoint& p = static_cast<CCValuePoint&>(value).m_value;
    if (m_bApplyWithDelta) {
        const CCPoint& at = m_pNode->getPosition();
        m_pNode->setPosition(CCPoint(at.x + p.x, at.y + p.y));
    } else {
        m_pNode->setPosition(p);
    }
}

void CCAANodePosX::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setPositionX, &CCNode::getPositionX)) {
        CCAReportFault("invalid node posx data value");
    }
}

void CCAANodePosY::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setPositionY, &CCNode::getPositionY)) {
        CCAReportFault("invalid node posy data value");
    }
}

namespace {

// An increment of both axes keeps a difference between them; equal axes
// go through the one setter.
void addToBoth(CCNode* node, float v, void (CCNode::*setBoth)(float), void (CCNode::*setX)(float),
               void (CCNode::*setY)(float), float (CCNode::*getX)(), float (CCNode::*getY)())
{
    // Both axes are read before either is written. Adding 10 to 30/30 makes one call with 40;
    // adding 10 to 30/45 gives 40/55.
    const float x = (node->*getX)();
    const float y = (node->*getY)();
    if (x == y) {
        (node->*setBoth)(x + v);
    } else {
        (node->*setX)(x + v);
        (node->*setY)(y + v);
    }
}

} // namespace

void CCAANodeRotation::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Float) {
        CCAReportFault("invalid node rotation data value");
        return;
    }
    if (!m_pNode) {
        return;
    }
    const float v = static_cast<CCValueFloat&>(value).m_value;
    if (m_bApplyWithDelta) {
        addToBoth(m_pNode, v, &CCNode::setRotation, &CCNode::setRotationX, &CCNode::setRotationY,
                  &CCNode::getRotationX, &CCNode::getRotationY);
    } else {
        // An absolute value goes to both axes at once, so a difference between them is not kept,
        // unlike in the delta branch.
        m_pNode->setRotation(v);
    }
}

void CCAANodeRotationX::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setRotationX, &CCNode::getRotationX)) {
        CCAReportFault("invlaid node rotationx data value");
    }
}

void CCAANodeRotationY::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setRotationY, &CCNode::getRotationY)) {
        CCAReportFault("invlaid node rotationy data value");
    }
}

void CCAANodeScale::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Float) {
        CCAReportFault("invalid node scale data value");
        return;
    }
    if (!m_pNode) {
        return;
    }
    const float v = static_cast<CCValueFloat&>(value).m_value;
    // The increment is added to the scale, not multiplied: 0.5 on a scale of 2 gives 2.5.
    if (m_bApplyWithDelta) {
        addToBoth(m_pNode, v, &CCNode::setScale, &CCNode::setScaleX, &CCNode::setScaleY, &CCNode::getScaleX,
                  &CCNode::getScaleY);
    } else {
        m_pNode->setScale(v);
    }
}

void CCAANodeScaleX::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setScaleX, &CCNode::getScaleX)) {
        CCAReportFault("invalid node scalex data value");
    }
}

void CCAANodeScaleY::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setScaleY, &CCNode::getScaleY)) {
        CCAReportFault("invalid node scaley data value");
    }
}

void CCAANodeSkewX::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setSkewX, &CCNode::getSkewX)) {
        CCAReportFault("invalid node skewx data value");
    }
}

void CCAANodeSkewY::ApplyValue(float time, CCValue& value)
{
    if (!ApplyFloat(value, &CCNode::setSkewY, &CCNode::getSkewY)) {
        CCAReportFault("invalid node skewy data value");
    }
}

// A bool has no increment, so the delta flag plays no part here.
void CCAANodeVisible::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Bool) {
        CCAReportFault("invalid node visible data value");
        return;
    }
    const bool visible = static_cast<CCValueBool&>(value).m_value;
    // The setter is called only on a real change, so a track repeating the same state does not
    // touch the node.
    if (m_pNode && m_pNode->isVisible() != visible) {
        m_pNode->setVisible(visible);
    }
}

// Takes the exact, case-sensitive words "show" and "hide". A value that is not a string is skipped
// silently, and unknown text is reported only when there is a node.
void CCAANodeInstant::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_String || !m_pNode) {
        return;
    }
    const std::string& text = static_cast<CCValueString&>(value).m_value;
    if (text == "show") {
        m_pNode->setVisible(true);
    } else if (text == "hide") {
        m_pNode->setVisible(false);
    } else {
        CCAReportFault("invalid node instant data value");
    }
}

void CCAANodeOpacity::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Float || !m_pNode) {
        return;
    }
    // The colour protocol is a separate interface from CCNode, so support for it has to be found
    // at run time.
    CCRGBAProtocol* rgba = dynamic_cast<CCRGBAProtocol*>(m_pNode);
    if (!rgba) {
        return;
    }
    const float v = static_cast<CCValueFloat&>(value).m_value;
    if (!m_bApplyWithDelta) {
        rgba->setOpacity(ccSaturateLowBits<GLubyte>(v));
        return;
    }
    // Opacity is stored in whole levels, so small increments would be lost if converted one by
    // one. Here the sum is converted and what was not written is carried on: four increments of
    // 0.25 raise the opacity by 1 in total.
    m_fRemainder += v;
    const int whole = ccSaturateInt(m_fRemainder);
    rgba->setOpacity(static_cast<GLubyte>(rgba->getOpacity() + whole));
    m_fRemainder -= static_cast<float>(whole);
}

CCAANodeColor::~CCAANodeColor()
{
    // The remainder belongs to this affecter alone; it is null if no colour increment was ever
    // applied.
    delete m_pRemainder;
}

void CCAANodeColor::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Color) {
        CCAReportFault("invalid node color data value");
        return;
    }
    if (!m_pNode) {
        return;
    }
    CCNodeRGBA* rgba = dynamic_cast<CCNodeRGBA*>(m_pNode);
    if (!rgba) {
        CCAReportFault("NodeColor Affecter Must Apply with NodeRGBA Node");
        return;
    }
    CCValueColor& colour = static_cast<CCValueColor&>(value);
    if (!m_bApplyWithDelta) {
        rgba->setColor(colour.GetColor());
        return;
    }
    // Made on the first increment, so an affecter used with absolute colours never allocates it.
    // The channels must start at zero, or the first write would add a stray amount.
    if (!m_pRemainder) {
        CCValueColor* zero = new CCValueColor();
        zero->r = zero->g = zero->b = 0.0f;
        m_pRemainder = zero;
    }
    // The cast needs no check because the block above is where the pointer gets its object, a
    // CCValueColor.
    CCValueColor& rest = static_cast<CCValueColor&>(*m_pRemainder);
    rest.Add(colour);
    ccColor3B now = rgba->getColor();
    // Pairs r, g and b with components 0, 1 and 2 so one loop can serve all three channels.
    GLubyte* channels[3] = { &now.r, &now.g, &now.b };
    for (int i = 0; i < 3; ++i) {
        const int whole = ccSaturateInt(rest.Component(i));
        *channels[i] = static_cast<GLubyte>(*channels[i] + whole);
        // Takes off just what was written, leaving the part still owed to this channel for the
        // next value.
        rest.Component(i) -= static_cast<float>(whole);
    }
    // The colour is set once, after all three channels are updated, so the node never shows a
    // half-changed one.
    rgba->setColor(now);
}

// ------------------------------------------------------------ point transform

CCAANodeTransformPos::~CCAANodeTransformPos()
{
    CC_SAFE_RELEASE(m_pSourceNode);
    CC_SAFE_RELEASE(m_pTargetNode);
}

// Either node may be null. Unlike the property affecters, this one does no binding at track entry,
// so a missing node stays missing until it is set.
CCAANodeTransformPos* CCAANodeTransformPos::Create(CCNode* source, CCNode* target)
{
    CCAANodeTransformPos* affecter = CCACreate<CCAANodeTransformPos>();
    affecter->SetSourceNode(source);
    affecter->SetTargetNode(target);
    return affecter;
}

void CCAANodeTransformPos::SetSourceNode(CCNode* node)
{
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pSourceNode);
    m_pSourceNode = node;
}

void CCAANodeTransformPos::SetTargetNode(CCNode* node)
{
    CC_SAFE_RETAIN(node);
    CC_SAFE_RELEASE(m_pTargetNode);
    m_pTargetNode = node;
}

// The matrices are fetched anew for each value, so nodes that move during the animation are
// followed.
void CCAANodeTransformPos::ApplyValue(float time, CCValue& value)
{
    if (value.GetType() != EValueType_Point || (!m_pSourceNode && !m_pTargetNode)) {
        return;
    }
    CCAffineTransform transform;
    if (m_pSourceNode) {
        transform = m_pSourceNode->nodeToWorldTransform();
        if (m_pTargetNode) {
            // The order matters: source to world first, then world to target. With unrotated,
            // unscaled nodes whose origins lie at (100, 0) and (30, 0) in the world, the point (5,
            // 5) becomes (105, 5) and then (75, 5).
            transform = CCAffineTransformConcat(transform, m_pTargetNode->worldToNodeTransform());
        }
    } else {
        transform = m_pTargetNode->worldToNodeTransform();
    }
    // Bound by reference so that the result replaces the point inside the value, where affecters
    // run later on the same value will find it.
    CCPoint& p = static_cast<CCValuePoint&>(value).m_value;
    p = CCPointApplyAffineTransform(p, transform);
}

// ------------------------------------------------------------ prototype and element

void CCAANodePropClass::AddApplyWithDeltaProp(bool delta)
{
    AddProp(CCACreate<ApplyWithDeltaProp>(delta));
}

void CCAANodePropClass::AddNodeIDProp(const std::string& id)
{
    AddProp(CCACreate<NodeIDProp>(id));
}

void CCAANodePropClass::AddAutoBindProp(bool autoBind)
{
    AddProp(CCACreate<AutoBindProp>(autoBind));
}

// Names not handled here, and all names when the prototype is of another class, go on to the base
// parser.
void CCAANodePropElemParser::ParseProp(CCProp& prop)
{
    CCAANodePropClass* cls = dynamic_cast<CCAANodePropClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "delta") {
        // Only the exact text "true" switches the flag on; "1" or "True" counts as false, which
        // here means absolute values.
        cls->AddApplyWithDeltaProp(prop.m_strValue == "true");
    } else if (cls && prop.m_strName == "node") {
        cls->AddNodeIDProp(prop.m_strValue);
    } else if (cls && prop.m_strName == "bind") {
        cls->AddAutoBindProp(prop.m_strValue == "true");
    } else {
        CCAAffecterElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
