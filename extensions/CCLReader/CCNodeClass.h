#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCNODECLASS_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCNODECLASS_H

// A node prototype read from a layout element: the props its element set,
// its child prototypes, an optional base prototype, the script class its
// instances get and the member name under which an instance is handed to
// the script object of the document holding it. Any number of live node
// trees are instanced from one prototype.

#include <string>
#include <vector>

#include "CCExtCore/CCCustomClass.h"
#include "CCExtCore/CCUDim.h"
#include "base_nodes/CCNode.h"

namespace stage2d {

class CCArray;
class CCSpriteFrame;

namespace extension {

class CCScriptBind;

// What travels down an instancing walk: the script object ids bind into
// (the owner binding, retained, may be null) and the size relative
// positions and sizes refer to.
class CCNodeCreateParam : public CCObject {
public:
    CCNodeCreateParam(CCScriptBind* bind, const CCSize& layoutSize);
    // The layout size is the window size.
    explicit CCNodeCreateParam(CCScriptBind* bind);
    virtual ~CCNodeCreateParam();

    static CCNodeCreateParam* Create(CCScriptBind* bind, const CCSize& layoutSize);
    static CCNodeCreateParam* Create(CCScriptBind* bind);

    CCScriptBind* GetScriptBind() const { return m_pScriptBind; }
    const CCSize& GetLayoutSize() const { return m_layoutSize; }
    void SetLayoutSize(const CCSize& size) { m_layoutSize = size; }

    // The owner binding `param` carries, or null.
    static CCScriptBind* BindOf(CCObject* param);
    // The layout size `param` carries; the window size without one.
    static CCSize LayoutSizeOf(CCObject* param);

private:
    CCScriptBind* m_pScriptBind;
    CCSize m_layoutSize;
};

class CCNodeClass : public CCCustomClass {
public:
    typedef CCSetterProp<CCNode, int, int, &CCNode::setZOrder> ZOrderProp;
    typedef CCSetterProp<CCNode, int, int, &CCNode::setTag> TagProp;
    typedef CCSetterProp<CCNode, bool, bool, &CCNode::setVisible> VisibleProp;
    typedef CCSetterProp<CCNode, bool, bool, &CCNode::setTouchEnabled> TouchEnabledProp;
    typedef CCSetterProp<CCNode, bool, bool, &CCNode::setTouchChildrenEnabled> TouchChildrenEnabledProp;
    typedef CCSetterProp<CCNode, bool, bool, &CCNode::setTouchPassThrough> TouchPassThroughProp;
    typedef CCSetterProp<CCNode, bool, bool, &CCNode::ignoreAnchorPointForPosition> IgnoreAnchorProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setScale> ScaleProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setScaleX> ScaleXProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setScaleY> ScaleYProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setRotation> RotationProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setRotationX> RotationXProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setRotationY> RotationYProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setSkewX> SkewXProp;
    typedef CCSetterProp<CCNode, float, float, &CCNode::setSkewY> SkewYProp;
    typedef CCSetterProp<CCNode, CCPoint, const CCPoint&, &CCNode::setAnchorPoint> AnchorPointProp;

    // A script function, named in the layout, of the owner binding that
    // the walk carries, registered with the target as its handler. Without
    // a binding the name is logged and nothing is registered.
    template <class Target, void (Target::*Register)(int)>
    class ScriptHandlerProp : public CCCustomProp {
    public:
        explicit ScriptHandlerProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override
        {
            Target* t = dynamic_cast<Target*>(target);
            int handler = 0;
            if (t && GetScriptFunction(param, m_strName, handler)) {
                (t->*Register)(handler);
            }
        }
        const std::string& GetName() const { return m_strName; }

    private:
        std::string m_strName;
    };

    // The node's events ("enter", "exit", ...) go to the function.
    typedef ScriptHandlerProp<CCNode, &CCNode::registerScriptHandler> EnterHandlerProp;

    // A position measured from a corner, an edge midpoint or the centre of
    // the layout size; each coordinate only when given.
    class RelativePosProp : public CCCustomProp {
    public:
        RelativePosProp(const CCUDim* x, const CCUDim* y, const std::string& alignment);
        virtual void Apply(CCObject* target, CCObject* param) override;

        // The position for a layout size; the flags say which coordinates
        // are given.
        CCPoint CalcRelativePos(const CCSize& size) const;
        bool HasX() const { return m_bHasX; }
        bool HasY() const { return m_bHasY; }

    private:
        CCUDim m_x;
        CCUDim m_y;
        bool m_bHasX;
        bool m_bHasY;
        std::string m_strAlignment;
    };

    class RelativeContentSizeProp : public CCCustomProp {
    public:
        explicit RelativeContentSizeProp(const CCUSize& size) : m_size(size) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCUSize m_size;
    };

    // Hands a document's embedded prototype to the owner binding's script
    // object: as the member itself and, holding it alive, as "ref_"+name.
    class EmbedClassProp : public CCEmbedClassPropBase {
    public:
        EmbedClassProp(const std::string& name, CCNodeClass* embedClass) : CCEmbedClassPropBase(name, embedClass) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

        CCNodeClass* GetEmbedClass() const { return static_cast<CCNodeClass*>(m_pEmbedClass); }
    };

    // Base of the props that make a tree of a prototype of their own each
    // time they apply (a progress timer's sprite, a clipping node's stencil,
    // a menu item's label): what that tree makes and costs is the node's.
    // Each gives its node prototype as GetInstancedClass().
    class InstancingProp : public CCCustomProp {};

    // Base of the props of other elements that name a sprite frame.
    class SpriteFramePropBase : public CCCustomProp {
    public:
        SpriteFramePropBase(const std::string& sheet, const std::string& frame) : m_strSheet(sheet), m_strFrame(frame) {}

        // Null for an empty frame name. Without a sheet the name is read as
        // "sheet?frame" or an image file; with one, the sheet's frames are
        // loaded and the frame looked up.
        CCSpriteFrame* CreateSpriteFrame();

    protected:
        std::string m_strSheet;
        std::string m_strFrame;
    };

    CCNodeClass();
    virtual ~CCNodeClass();

    static CCNodeClass* create();

    virtual const char* GetClassType() const override { return "CCNode"; }
    // A new autoreleased node tree; `param` is a CCNodeCreateParam or null
    // (no owner binding, window size). Null when the node itself cannot be
    // made, or (logged) when the tree would have more nodes than the loader
    // limit allows, would cost more by the estimate below, or, as it is made,
    // charges more than the cost limit (support/CCCostBudget.h: a budget of
    // its own, nested in any open one), makes a file's root inside its own
    // making, or nests its makings deeper than kInstancingMaxNesting.
    virtual CCObject* CreateInstance(CCObject* param) override;
    // The nodes one instance makes: its own, its bases' children and its
    // children's trees, and the trees its chain's props make.
    uint64_t GetInstanceNodeCount();
    // What making one instance costs at least, in units of a bare node's
    // making (the early refusal; what it makes is charged as it is made):
    // its own node's cost, and the costs of its bases' children, its
    // children's trees and the trees its chain's props make.
    uint64_t GetInstanceCost();
    // What making this prototype's own node costs (with the props of its
    // chain applied): 1 for a bare node; a kind that does more for each of
    // its nodes (a label drawing its text) counts that.
    virtual uint64_t GetNodeCost();
    // What one drawing of a text costs at least, in the same units: the
    // drawing and its texture, its characters shaped, and the picture it
    // fills, estimated from the text's letters (a quarter of the size's
    // width at least for each, on a line of the size) or the text box;
    // nothing for an empty text or size. The instancing is charged what the
    // drawing really makes.
    static uint64_t TextDrawingCost(const std::string& text, float fontSize, const CCSize& box);
    // fn(prop) for every prop of the chain, the bases' first.
    template <class Fn>
    void ForEachChainProp(Fn&& fn)
    {
        if (m_pInherit) {
            m_pInherit->ForEachChainProp(fn);
        }
        for (CCCustomProp* prop : m_props) {
            fn(prop);
        }
    }
    // The bare engine node of the prototype's kind, autoreleased.
    virtual CCNode* CreateNode();
    // Around the props of the chain (the bases' first) on a new instance: a
    // kind whose props each redraw what it shows (a label's text, box and
    // look) holds that from BeginProps and draws once, as they leave it, in
    // EndProps, before its children are made in its size. None by default.
    virtual void BeginProps(CCNode* node);
    virtual void EndProps(CCNode* node);
    // After the instance's children, when nothing was refused: a kind that
    // makes more from all of them (a table's cells) makes it here, within
    // the instancing. None by default.
    virtual void EndInstance(CCNode* node);

    // Neither adds the new node to the parent. The owner's script object
    // receives the ids; without an owner the one-argument form takes the
    // nearest node with a script object from the parent up.
    CCNode* CreateNodeInstance(CCNode* parent, CCNode* owner);
    CCNode* CreateNodeInstance(CCNode* parent);

    // The steps of CreateInstance: the tree, inside the instancing's budget.
    CCObject* MakeInstance(CCObject* param);
    CCScriptBind* BindScript(CCNode* node, CCScriptBind* ownerBind);
    void InheritProps(CCNode* node, CCObject* param);
    void InheritChilds(CCNode* node, CCObject* param);

    // A base whose chain leads back to this prototype is refused (logged):
    // instancing walks the chain. A base, child or prop's prototype that
    // would take this one past kPrototypeMaxDepth is left out, and this
    // prototype is then refused when instanced.
    void SetInherit(CCNodeClass* base);
    CCNodeClass* GetInherit() const { return m_pInherit; }
    void SetBindName(const std::string& name) { m_strBindName = name; }
    const std::string& GetBindName() const { return m_strBindName; }
    void SetId(const std::string& id) { m_strId = id; }
    const std::string& GetId() const { return m_strId; }
    // The layout file whose root this is (its normalised path), empty for
    // any other prototype. A file's root made again inside its own making
    // (a table's cells of the file holding the table, directly or through
    // other files) is refused with a line naming the files.
    void SetDocumentPath(const std::string& path) { m_strDocPath = path; }
    const std::string& GetDocumentPath() const { return m_strDocPath; }
    const CCPrototypeDepth& GetDepth() const { return m_depth; }

    void AddChild(CCNodeClass* child);
    void AddProp(CCCustomProp* prop);
    unsigned int GetChildNum() const;
    CCNodeClass* GetChildByIndex(unsigned int index) const;
    unsigned int GetPropNum() const;
    CCCustomProp* GetPropByIndex(unsigned int index) const;

    void AddZOrderProp(int zOrder);
    void AddTagProp(int tag);
    void AddVisibleProp(bool visible);
    void AddTouchEnabledProp(bool enabled);
    void AddTouchChildrenEnabledProp(bool enabled);
    void AddTouchPassThroughProp(bool passThrough);
    void AddIgnoreAnchorProp(bool ignore);
    void AddScaleProp(float scale);
    void AddScaleXProp(float scale);
    void AddScaleYProp(float scale);
    void AddRotationProp(float degrees);
    void AddRotationXProp(float degrees);
    void AddRotationYProp(float degrees);
    void AddSkewXProp(float degrees);
    void AddSkewYProp(float degrees);
    void AddAnchorPointProp(const CCPoint& anchor);
    void AddEnterHandlerProp(const std::string& name);
    // A null dimension is a coordinate not given.
    void AddRelativePosProp(const CCUDim* x, const CCUDim* y, const std::string& alignment);
    void AddRelativeContentSizeProp(const CCUSize& size);

    // For the handler props: the handler id of the script function `name` of
    // the owner binding that `param` carries (0 when it is not a function);
    // false, logged, when there is no binding.
    static bool GetScriptFunction(CCObject* param, const std::string& name, int& handler);

protected:
    // Constructs and appends a prop, the list its only owner.
    template <class Prop, class... Args>
    void AddNewProp(Args&&... args)
    {
        Prop* prop = new Prop(static_cast<Args&&>(args)...);
        AddProp(prop);
        prop->release();
    }

private:
    std::string m_strBindName;
    std::string m_strId;
    std::string m_strDocPath;
    CCNodeClass* m_pInherit;
    CCPrototypeDepth m_depth;
    // Each entry retained; prototypes are many and small, so plain vectors.
    std::vector<CCNodeClass*> m_childClasses;
    std::vector<CCCustomProp*> m_props;
    CCInstanceCount<CCNodeClass> m_instanceNodes;
    CCInstanceCount<CCNodeClass> m_instanceCost;
    // the trees along the chain beside its node (the bases' included):
    // children's and props'
    CCInstanceCount<CCNodeClass> m_partsCost;
    uint64_t GetPartsCost();
    // what the props of this prototype alone make
    template <class CountFn>
    uint64_t CountInstancingProps(CountFn count) const;
};

} // namespace extension
} // namespace stage2d

#endif
