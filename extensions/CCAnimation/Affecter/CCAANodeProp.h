#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAANODEPROP_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAANODEPROP_H

// Affecters that write each value into one property of a node.

#include <string>

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {

class CCNode;

namespace extension {

// Base of the node affecters: the node is given directly, or found at each
// track entry through the nearest "Node" binder (the bound node itself, or
// the member of that node's script object named by the node id) and let go
// at the exit. Values are increments by default, absolute values with
// apply-with-delta off. A value of the wrong kind is reported in the log
// and not applied; without a node nothing is applied.
class CCAANodeProp : public CCAAffecter {
public:
    CCAANodeProp();
    virtual ~CCAANodeProp();

    virtual void OnTrackEnter(CCATrack* track) override;
    virtual void OnTrackLeave(CCATrack* track) override;

    // A node set here stays for the affecter's life; no binding is tried
    // while it is set.
    void SetNode(CCNode* node);
    CCNode* GetNode() const { return m_pNode; }
    void SetNodeID(const std::string& id) { m_strNodeID = id; }
    const std::string& GetNodeID() const { return m_strNodeID; }
    void SetAutoBind(bool autoBind) { m_bAutoBind = autoBind; }
    bool IsAutoBind() const { return m_bAutoBind; }
    void SetApplyWithDelta(bool delta) { m_bApplyWithDelta = delta; }
    bool IsApplyWithDelta() const { return m_bApplyWithDelta; }

protected:
    // Writes one float property; false when the value is not a float.
    bool ApplyFloat(CCValue& value, void (CCNode::*setter)(float), float (CCNode::*getter)());

    std::string m_strNodeID;
    CCNode* m_pNode;
    bool m_bBinded;
    bool m_bAutoBind;
    bool m_bApplyWithDelta;
};

// Declares a node affecter with nothing of its own beyond ApplyValue, its
// prototype and its element parser.
#define CCAA_NODE_PROP(Affecter)                                                  \
    class Affecter : public CCAANodeProp {                                       \
    public:                                                                      \
        static Affecter* Create(CCNode* node);                                   \
        virtual void ApplyValue(float time, CCValue& value) override;            \
    };                                                                           \
    CCAA_SIMPLE_ELEMENT(Affecter, CCAANodePropClass, CCAANodePropElemParser, nullptr)

class CCAANodePropClass : public CCAAffecterClass {
public:
    typedef CCSetterProp<CCAANodeProp, bool, bool, &CCAANodeProp::SetApplyWithDelta> ApplyWithDeltaProp;
    typedef CCSetterProp<CCAANodeProp, std::string, const std::string&, &CCAANodeProp::SetNodeID> NodeIDProp;
    typedef CCSetterProp<CCAANodeProp, bool, bool, &CCAANodeProp::SetAutoBind> AutoBindProp;

    void AddApplyWithDeltaProp(bool delta);
    void AddNodeIDProp(const std::string& id);
    void AddAutoBindProp(bool autoBind);
};

// "delta", "node", "bind", and "id" of the base.
class CCAANodePropElemParser : public CCAAffecterElemParser {
public:
    virtual void ParseProp(CCProp& prop) override;
};

CCAA_NODE_PROP(CCAANodePos);
CCAA_NODE_PROP(CCAANodePosX);
CCAA_NODE_PROP(CCAANodePosY);
CCAA_NODE_PROP(CCAANodeRotation);
CCAA_NODE_PROP(CCAANodeRotationX);
CCAA_NODE_PROP(CCAANodeRotationY);
CCAA_NODE_PROP(CCAANodeScale);
CCAA_NODE_PROP(CCAANodeScaleX);
CCAA_NODE_PROP(CCAANodeScaleY);
CCAA_NODE_PROP(CCAANodeSkewX);
CCAA_NODE_PROP(CCAANodeSkewY);
CCAA_NODE_PROP(CCAANodeVisible);
CCAA_NODE_PROP(CCAANodeInstant);

// Opacity of a node with the colour protocol (others are skipped). As
// increments, fractions gather in a remainder that lives as long as the
// affecter.
class CCAANodeOpacity : public CCAANodeProp {
public:
    CCAANodeOpacity() : m_fRemainder(0.0f) {}

    static CCAANodeOpacity* Create(CCNode* node);
    virtual void ApplyValue(float time, CCValue& value) override;

private:
    float m_fRemainder;
};
CCAA_SIMPLE_ELEMENT(CCAANodeOpacity, CCAANodePropClass, CCAANodePropElemParser, nullptr);

// Colour of a CCNodeRGBA (others are reported). As increments, fractions
// gather per channel as with opacity.
class CCAANodeColor : public CCAANodeProp {
public:
    CCAANodeColor() : m_pRemainder(nullptr) {}
    virtual ~CCAANodeColor();

    static CCAANodeColor* Create(CCNode* node);
    virtual void ApplyValue(float time, CCValue& value) override;

private:
    CCValue* m_pRemainder;
};
CCAA_SIMPLE_ELEMENT(CCAANodeColor, CCAANodePropClass, CCAANodePropElemParser, nullptr);

// Maps a point from the source node's space to the target node's space
// (either may be missing: from or to the world; neither: unchanged).
class CCAANodeTransformPos : public CCAAffecter {
public:
    CCAANodeTransformPos() : m_pSourceNode(nullptr), m_pTargetNode(nullptr) {}
    virtual ~CCAANodeTransformPos();

    static CCAANodeTransformPos* Create(CCNode* source, CCNode* target);
    virtual void ApplyValue(float time, CCValue& value) override;

    void SetSourceNode(CCNode* node);
    CCNode* GetSourceNode() const { return m_pSourceNode; }
    void SetTargetNode(CCNode* node);
    CCNode* GetTargetNode() const { return m_pTargetNode; }

private:
    CCNode* m_pSourceNode;
    CCNode* m_pTargetNode;
};
CCAA_SIMPLE_ELEMENT(CCAANodeTransformPos, CCAAffecterClass, CCAAffecterElemParser, nullptr, nullptr);

} // namespace extension
} // namespace stage2d

#endif
