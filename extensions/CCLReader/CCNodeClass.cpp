#include "CCLReader/CCNodeClass.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "CCExtCore/CCScriptBind.h"
#include "cocoa/CCArray.h"
#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"
#include "support/ccUTF8.h"

namespace stage2d {
namespace extension {

namespace {

// What one instancing makes is charged to a budget of its own, opened by the
// outermost CreateInstance of a layout; the trees its props and children
// make are part of it.
const char* const kInstanceBudget = "CCNodeClass: one instance";

// The instancing under way has been refused (by its own budget or an
// enclosing one): nothing more is made.
bool instancingRefused()
{
    return CCCostBudget::refusing();
}

// The steps of the layout makings under way on this thread.
thread_local unsigned int s_layoutNesting = 0;

class MakingLayoutFile;
// The innermost file whose root is being made on this thread; each links
// to the one further out. (Plain pointers: a thread-local with a destructor
// is registered as the thread first uses it, which the C library cannot do
// out of memory, and aborts.)
thread_local MakingLayoutFile* s_innermostLayoutFile = nullptr;

// One step of a making: past kInstancingMaxNesting the making is refused.
class LayoutNestedStep {
public:
    LayoutNestedStep() { ++s_layoutNesting; }
    ~LayoutNestedStep() { --s_layoutNesting; }
    LayoutNestedStep(const LayoutNestedStep&) = delete;
    LayoutNestedStep& operator=(const LayoutNestedStep&) = delete;

    // Refuses the making (one line naming the innermost file being made)
    // when it nests too deep.
    static bool TooDeep();
};

// A file's root being made: refused (one line naming the files) when the
// file is being made already further out.
class MakingLayoutFile {
public:
    explicit MakingLayoutFile(const std::string& file) : m_file(file), m_pOuter(s_innermostLayoutFile)
    {
        if (!m_file.empty()) {
            m_subject.emplace("layout", m_file);
            s_innermostLayoutFile = this;
        }
    }
    ~MakingLayoutFile()
    {
        if (s_innermostLayoutFile == this) {
            s_innermostLayoutFile = m_pOuter;
        }
    }
    MakingLayoutFile(const MakingLayoutFile&) = delete;
    MakingLayoutFile& operator=(const MakingLayoutFile&) = delete;

    static bool Again(const std::string& file)
    {
        if (file.empty()) {
            return false;
        }
        const MakingLayoutFile* first = nullptr;
        for (const MakingLayoutFile* making = s_innermostLayoutFile; making; making = making->m_pOuter) {
            if (making->m_file == file) {
                first = making;
            }
        }
        if (!first) {
            return false;
        }
        // the files from the outermost making of it in, in order
        std::string chain = file;
        for (const MakingLayoutFile* making = s_innermostLayoutFile; making != first; making = making->m_pOuter) {
            chain.insert(0, making->m_file + " > ");
        }
        chain.insert(0, first->m_file + " > ");
        CCCostBudget::refuse("CCNodeClass: %s would be made again inside its own making (%s); refused", file.c_str(),
                             chain.c_str());
        return true;
    }

    static const char* Innermost() { return s_innermostLayoutFile ? s_innermostLayoutFile->m_file.c_str() : nullptr; }

private:
    std::string m_file;
    MakingLayoutFile* m_pOuter;
    // names the file in the refusal line of a picture it loads
    std::optional<CCCostBudget::Subject> m_subject;
};

bool LayoutNestedStep::TooDeep()
{
    if (s_layoutNesting <= kInstancingMaxNesting) {
        return false;
    }
    const char* making = MakingLayoutFile::Innermost() ? MakingLayoutFile::Innermost() : "a layout";
    CCCostBudget::refuse("CCNodeClass: one instance would nest its makings more than %u deep (making %s); refused",
                         kInstancingMaxNesting, making);
    return true;
}

CCScriptBindFactory* sharedScriptBindFactory()
{
    CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
    return extend ? extend->GetScriptBindFactory() : nullptr;
}

} // namespace

// ------------------------------------------------------------ create param

CCNodeCreateParam::CCNodeCreateParam(CCScriptBind* bind, const CCSize& layoutSize)
    : m_pScriptBind(bind), m_layoutSize(layoutSize)
{
    CC_SAFE_RETAIN(m_pScriptBind);
}

CCNodeCreateParam::CCNodeCreateParam(CCScriptBind* bind)
    : CCNodeCreateParam(bind, CCDirector::sharedDirector()->getWinSize())
{
}

CCNodeCreateParam::~CCNodeCreateParam()
{
    CC_SAFE_RELEASE(m_pScriptBind);
}

CCNodeCreateParam* CCNodeCreateParam::Create(CCScriptBind* bind, const CCSize& layoutSize)
{
    CCNodeCreateParam* param = new CCNodeCreateParam(bind, layoutSize);
    param->autorelease();
    return param;
}

CCNodeCreateParam* CCNodeCreateParam::Create(CCScriptBind* bind)
{
    CCNodeCreateParam* param = new CCNodeCreateParam(bind);
    param->autorelease();
    return param;
}

CCScriptBind* CCNodeCreateParam::BindOf(CCObject* param)
{
    CCNodeCreateParam* createParam = CCFastCast<CCNodeCreateParam>(param);
    return createParam ? createParam->m_pScriptBind : nullptr;
}

CCSize CCNodeCreateParam::LayoutSizeOf(CCObject* param)
{
    CCNodeCreateParam* createParam = CCFastCast<CCNodeCreateParam>(param);
    return createParam ? createParam->GetLayoutSize() : CCDirector::sharedDirector()->getWinSize();
}

// ------------------------------------------------------------ props

bool CCNodeClass::GetScriptFunction(CCObject* param, const std::string& name, int& handler)
{
    CCScriptBind* bind = CCNodeCreateParam::BindOf(param);
    if (!bind) {
        CCLog("no script binding was made: cannot get the bound function %s", name.c_str());
        return false;
    }
    handler = bind->GetFunction(name);
    return true;
}

CCNodeClass::RelativePosProp::RelativePosProp(const CCUDim* x, const CCUDim* y, const std::string& alignment)
    : m_x(x ? *x : CCUDim()), m_y(y ? *y : CCUDim()), m_bHasX(x != nullptr), m_bHasY(y != nullptr),
      m_strAlignment(alignment)
{
}

CCPoint CCNodeClass::RelativePosProp::CalcRelativePos(const CCSize& size) const
{
    CCPoint pos(m_x.GetAbsValue(size.width), m_y.GetAbsValue(size.height));
    if (m_strAlignment.empty()) {
        return pos;
    }
    // Shifts in halves of the layout size; anything else is "LeftBottom".
    struct Shift {
        const char* keyword;
        int halfW;
        int halfH;
    };
    static const Shift kShifts[] = {
        {"LeftTop", 0, 2}, {"LeftBottom", 0, 0}, {"RightTop", 2, 2}, {"RightBottom", 2, 0}, {"Left", 0, 1},
        {"Right", 2, 1},   {"Top", 1, 2},        {"Bottom", 1, 0},   {"Center", 1, 1},
    };
    for (const Shift& shift : kShifts) {
        if (m_strAlignment == shift.keyword) {
            pos.x += size.width * shift.halfW / 2;
            pos.y += size.height * shift.halfH / 2;
            break;
        }
    }
    return pos;
}

void CCNodeClass::RelativePosProp::Apply(CCObject* target, CCObject* param)
{
    CCNode* node = CCFastCast<CCNode>(target);
    if (!node || (!m_bHasX && !m_bHasY)) {
        return;
    }
    const CCPoint pos = CalcRelativePos(CCNodeCreateParam::LayoutSizeOf(param));
    if (m_bHasX && m_bHasY) {
        node->setPosition(pos.x, pos.y);
    } else if (m_bHasX) {
        node->setPositionX(pos.x);
    } else {
        node->setPositionY(pos.y);
    }
}

void CCNodeClass::RelativeContentSizeProp::Apply(CCObject* target, CCObject* param)
{
    if (CCNode* node = CCFastCast<CCNode>(target)) {
        node->setContentSize(m_size.GetAbsSize(CCNodeCreateParam::LayoutSizeOf(param)));
    }
}

void CCNodeClass::EmbedClassProp::Apply(CCObject* target, CCObject* param)
{
    BindEmbedClass(CCNodeCreateParam::BindOf(param), "CCNodeClass",
                   "the node has no script binding: cannot bind the embedded class %s");
}

CCSpriteFrame* CCNodeClass::SpriteFramePropBase::CreateSpriteFrame()
{
    if (m_strFrame.empty()) {
        return nullptr;
    }
    if (m_strSheet.empty()) {
        return CCSpriteFrame::create(m_strFrame.c_str());
    }
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile(m_strSheet.c_str());
    return cache->spriteFrameByName(m_strFrame.c_str());
}

// ------------------------------------------------------------ class

CCNodeClass::CCNodeClass() : m_pInherit(nullptr) {}

CCNodeClass::~CCNodeClass()
{
    CC_SAFE_RELEASE(m_pInherit);
    for (CCNodeClass* child : m_childClasses) {
        child->release();
    }
    for (CCCustomProp* prop : m_props) {
        prop->release();
    }
}

CCNodeClass* CCNodeClass::create()
{
    CCNodeClass* cls = new CCNodeClass();
    cls->autorelease();
    return cls;
}

CCNode* CCNodeClass::CreateNode()
{
    return CCNode::create();
}

void CCNodeClass::BeginProps(CCNode* node) {}

void CCNodeClass::EndProps(CCNode* node) {}

void CCNodeClass::EndInstance(CCNode* node) {}

void CCNodeClass::SetInherit(CCNodeClass* base)
{
    for (const CCNodeClass* cls = base; cls; cls = cls->m_pInherit) {
        if (cls == this) {
            CCLog("CCNodeClass::SetInherit: the inheritance forms a cycle; ignored");
            return;
        }
    }
    CCInstanceCount<CCNodeClass>::Invalidate();
    if (base && !m_depth.Link(base->m_depth)) {
        return;
    }
    CC_SAFE_RETAIN(base);
    CC_SAFE_RELEASE(m_pInherit);
    m_pInherit = base;
    CCInstanceCount<CCNodeClass>::Invalidate();
}

void CCNodeClass::AddChild(CCNodeClass* child)
{
    if (child && m_depth.Link(child->m_depth)) {
        child->retain();
        m_childClasses.push_back(child);
    }
    CCInstanceCount<CCNodeClass>::Invalidate();
}

template <class CountFn>
uint64_t CCNodeClass::CountInstancingProps(CountFn count) const
{
    uint64_t total = 0;
    for (CCCustomProp* prop : m_props) {
        // a node prototype's props instance node prototypes
        if (CCCustomClass* cls = prop->GetInstancedClass()) {
            total = CCInstanceCount<CCNodeClass>::Add(total, count(static_cast<CCNodeClass*>(cls)));
        }
    }
    return total;
}

uint64_t CCNodeClass::GetInstanceNodeCount()
{
    return m_instanceNodes.Get([this] {
        uint64_t count = m_pInherit ? m_pInherit->GetInstanceNodeCount() : 1;
        count = CCInstanceCount<CCNodeClass>::Add(
            count, CountInstancingProps([](CCNodeClass* cls) { return cls->GetInstanceNodeCount(); }));
        for (unsigned int i = 0; i < GetChildNum(); ++i) {
            count = CCInstanceCount<CCNodeClass>::Add(count, GetChildByIndex(i)->GetInstanceNodeCount());
        }
        return count;
    });
}

uint64_t CCNodeClass::GetInstanceCost()
{
    return m_instanceCost.Get(
        [this] { return CCInstanceCount<CCNodeClass>::Add(GetNodeCost(), GetPartsCost()); });
}

uint64_t CCNodeClass::GetPartsCost()
{
    return m_partsCost.Get([this] {
        uint64_t cost = m_pInherit ? m_pInherit->GetPartsCost() : 0;
        cost = CCInstanceCount<CCNodeClass>::Add(
            cost, CountInstancingProps([](CCNodeClass* cls) { return cls->GetInstanceCost(); }));
        for (unsigned int i = 0; i < GetChildNum(); ++i) {
            cost = CCInstanceCount<CCNodeClass>::Add(cost, GetChildByIndex(i)->GetInstanceCost());
        }
        return cost;
    });
}

uint64_t CCNodeClass::GetNodeCost()
{
    return 1;
}

uint64_t CCNodeClass::TextDrawingCost(const std::string& text, float fontSize, const CCSize& box)
{
    if (text.empty() || !(fontSize > 0.0f)) {
        return 0;
    }
    // Its characters, and those no font draws narrower than a quarter of
    // the size's width: the letters, digits and signs of ASCII, and CJK.
    uint64_t characters = 0;
    size_t wide = 0;
    const char* p = text.c_str();
    for (uint32_t c = 0; cc_utf8_next(&p, &c); ++characters) {
        wide += (c > 0x20 && c < 0x7f) || (c >= 0x4e00 && c <= 0x9fff) ? 1 : 0;
    }
    // text that is not UTF-8 is drawn as nothing
    if (characters == 0 || *p != '\0') {
        return 0;
    }
    // In a box, at least the box's width on a line of the size; without
    // one, at least a quarter of the size's width for each wide character,
    // on a line of the size.
    const double size = fontSize;
    double pixels = 0;
    if (box.width > 0.0f) {
        pixels = static_cast<double>(box.width) * std::max(static_cast<double>(box.height), size);
    } else {
        pixels = static_cast<double>(wide) * size / 4 * size;
    }
    // beyond any picture the engine would make, which is refused all the same
    pixels = std::min(pixels, 1e15);
    const uint64_t shaping = (characters + kCostCharactersPerUnit - 1) / kCostCharactersPerUnit;
    return kLayoutLabelDrawingCost + shaping + static_cast<uint64_t>(pixels / kLayoutLabelPixelsPerCost);
}

void CCNodeClass::AddProp(CCCustomProp* prop)
{
    // a node's cost may follow its props
    CCInstanceCount<CCNodeClass>::Invalidate();
    // a node prototype's props instance node prototypes
    CCNodeClass* made = prop ? static_cast<CCNodeClass*>(prop->GetInstancedClass()) : nullptr;
    if (made && !m_depth.Link(made->m_depth)) {
        return;
    }
    if (prop) {
        if (m_props.empty()) {
            // Room for the few props an element usually sets.
            m_props.reserve(4);
        }
        prop->retain();
        m_props.push_back(prop);
    }
}

unsigned int CCNodeClass::GetChildNum() const
{
    return static_cast<unsigned int>(m_childClasses.size());
}

CCNodeClass* CCNodeClass::GetChildByIndex(unsigned int index) const
{
    return index < m_childClasses.size() ? m_childClasses[index] : nullptr;
}

unsigned int CCNodeClass::GetPropNum() const
{
    return static_cast<unsigned int>(m_props.size());
}

CCCustomProp* CCNodeClass::GetPropByIndex(unsigned int index) const
{
    return index < m_props.size() ? m_props[index] : nullptr;
}

void CCNodeClass::AddZOrderProp(int zOrder)
{
    AddNewProp<ZOrderProp>(zOrder);
}

void CCNodeClass::AddTagProp(int tag)
{
    AddNewProp<TagProp>(tag);
}

void CCNodeClass::AddVisibleProp(bool visible)
{
    AddNewProp<VisibleProp>(visible);
}

void CCNodeClass::AddTouchEnabledProp(bool enabled)
{
    AddNewProp<TouchEnabledProp>(enabled);
}

void CCNodeClass::AddTouchChildrenEnabledProp(bool enabled)
{
    AddNewProp<TouchChildrenEnabledProp>(enabled);
}

void CCNodeClass::AddTouchPassThroughProp(bool passThrough)
{
    AddNewProp<TouchPassThroughProp>(passThrough);
}

void CCNodeClass::AddIgnoreAnchorProp(bool ignore)
{
    AddNewProp<IgnoreAnchorProp>(ignore);
}

void CCNodeClass::AddScaleProp(float scale)
{
    AddNewProp<ScaleProp>(scale);
}

void CCNodeClass::AddScaleXProp(float scale)
{
    AddNewProp<ScaleXProp>(scale);
}

void CCNodeClass::AddScaleYProp(float scale)
{
    AddNewProp<ScaleYProp>(scale);
}

void CCNodeClass::AddRotationProp(float degrees)
{
    AddNewProp<RotationProp>(degrees);
}

void CCNodeClass::AddRotationXProp(float degrees)
{
    AddNewProp<RotationXProp>(degrees);
}

void CCNodeClass::AddRotationYProp(float degrees)
{
    AddNewProp<RotationYProp>(degrees);
}

void CCNodeClass::AddSkewXProp(float degrees)
{
    AddNewProp<SkewXProp>(degrees);
}

void CCNodeClass::AddSkewYProp(float degrees)
{
    AddNewProp<SkewYProp>(degrees);
}

void CCNodeClass::AddAnchorPointProp(const CCPoint& anchor)
{
    AddNewProp<AnchorPointProp>(anchor);
}

void CCNodeClass::AddEnterHandlerProp(const std::string& name)
{
    AddNewProp<EnterHandlerProp>(name);
}

void CCNodeClass::AddRelativePosProp(const CCUDim* x, const CCUDim* y, const std::string& alignment)
{
    AddNewProp<RelativePosProp>(x, y, alignment);
}

void CCNodeClass::AddRelativeContentSizeProp(const CCUSize& size)
{
    AddNewProp<RelativeContentSizeProp>(size);
}

// ------------------------------------------------------------ instancing

CCNode* CCNodeClass::CreateNodeInstance(CCNode* parent, CCNode* owner)
{
    CCScriptBind* ownerBind = nullptr;
    if (owner) {
        if (CCScriptBindFactory* factory = sharedScriptBindFactory()) {
            ownerBind = factory->GetScriptBind(owner, "CCNode");
        }
    }
    CCNodeCreateParam* param =
        parent ? new CCNodeCreateParam(ownerBind, parent->getContentSize()) : new CCNodeCreateParam(ownerBind);
    CCNode* node = dynamic_cast<CCNode*>(CreateInstance(param));
    param->release();
    return node;
}

CCNode* CCNodeClass::CreateNodeInstance(CCNode* parent)
{
    CCNode* owner = nullptr;
    if (CCScriptBindFactory* factory = sharedScriptBindFactory()) {
        for (CCNode* node = parent; node; node = node->getParent()) {
            if (factory->ExistScriptBind(node, "CCNode")) {
                owner = node;
                break;
            }
        }
    }
    return CreateNodeInstance(parent, owner);
}

CCObject* CCNodeClass::CreateInstance(CCObject* param)
{
    const CCCostBudget* open = CCCostBudget::current();
    if (open && open->name() == kInstanceBudget) {
        return MakeInstance(param);
    }
    CCCostBudget budget(kInstanceBudget, kLayoutMaxInstanceCost);
    CCObject* instance = MakeInstance(param);
    // What was made goes with the autorelease pool.
    return budget.refused() ? nullptr : instance;
}

CCObject* CCNodeClass::MakeInstance(CCObject* param)
{
    // refused already (a tree or a table making more): nothing is made
    if (instancingRefused()) {
        return nullptr;
    }
    LayoutNestedStep step;
    if (LayoutNestedStep::TooDeep() || MakingLayoutFile::Again(m_strDocPath)) {
        return nullptr;
    }
    MakingLayoutFile making(m_strDocPath);
    if (m_depth.TooDeep()) {
        CCLog("CCNodeClass: one instance would nest its prototypes more than %u deep; not made", kPrototypeMaxDepth);
        return nullptr;
    }
    if (GetInstanceNodeCount() > kLayoutMaxInstanceNodes) {
        CCLog("CCNodeClass: one instance would make more than %llu nodes; not made",
              static_cast<unsigned long long>(kLayoutMaxInstanceNodes));
        return nullptr;
    }
    if (GetInstanceCost() > kLayoutMaxInstanceCost) {
        CCLog("CCNodeClass: one instance would cost more than %llu bare nodes to make (its labels' text drawn); "
              "not made",
              static_cast<unsigned long long>(kLayoutMaxInstanceCost));
        return nullptr;
    }
    CCNode* node = CreateNode();
    if (!node) {
        // A node that needs a file that is missing: the parent goes on
        // without this subtree.
        return nullptr;
    }
    CCNodeCreateParam* given = CCFastCast<CCNodeCreateParam>(param);
    CCScriptBind* ownerBind = given ? given->GetScriptBind() : nullptr;
    CCScriptBind* ownBind = BindScript(node, ownerBind);

    CCNodeCreateParam* childParam = nullptr;
    BeginProps(node);
    if (given && !ownBind) {
        // The props see the binding and the layout size this node was given:
        // the given param serves them as it is.
        InheritProps(node, given);
    } else {
        childParam = given ? new CCNodeCreateParam(ownBind ? ownBind : ownerBind, given->GetLayoutSize())
                           : new CCNodeCreateParam(ownBind);
        InheritProps(node, childParam);
    }
    EndProps(node);
    // One node in all means no child anywhere in the chain.
    if (GetInstanceNodeCount() > 1) {
        if (childParam) {
            childParam->SetLayoutSize(node->getContentSize());
        } else {
            childParam = new CCNodeCreateParam(ownerBind, node->getContentSize());
        }
        InheritChilds(node, childParam);
    }
    CC_SAFE_RELEASE(childParam);
    if (!instancingRefused()) {
        EndInstance(node);
    }
    return node;
}

CCScriptBind* CCNodeClass::BindScript(CCNode* node, CCScriptBind* ownerBind)
{
    CCScriptBind* ownBind = nullptr;
    for (CCNodeClass* cls = this; cls; cls = cls->m_pInherit) {
        if (cls->m_strBindName.empty()) {
            continue;
        }
        if (CCScriptBindFactory* factory = sharedScriptBindFactory()) {
            ownBind = factory->CreateScriptBind(node, GetClassType(), cls->m_strBindName);
            if (ownBind && ownerBind) {
                ownBind->BindMember("parentDocument", ownerBind->GetObject(), ownerBind->GetTypeName());
            }
        }
        break;
    }
    if (!ownerBind) {
        return ownBind;
    }
    for (CCNodeClass* cls = this; cls; cls = cls->m_pInherit) {
        if (!cls->m_strId.empty()) {
            ownerBind->BindMember(cls->m_strId, node, GetClassType());
            break;
        }
    }
    return ownBind;
}

void CCNodeClass::InheritProps(CCNode* node, CCObject* param)
{
    LayoutNestedStep step;
    if (LayoutNestedStep::TooDeep()) {
        return;
    }
    if (m_pInherit) {
        m_pInherit->InheritProps(node, param);
    }
    // Only AddProp fills the list: every entry is a prop.
    const unsigned int count = GetPropNum();
    for (unsigned int i = 0; i < count; ++i) {
        GetPropByIndex(i)->Apply(node, param);
    }
}

void CCNodeClass::InheritChilds(CCNode* node, CCObject* param)
{
    LayoutNestedStep step;
    if (LayoutNestedStep::TooDeep()) {
        return;
    }
    if (m_pInherit) {
        m_pInherit->InheritChilds(node, param);
    }
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        // the stop's cut, or the instancing was refused: the tree is not
        // going to be shown
        if (ccStopCut()) {
            ccStopNoteCut("a layout being made");
            return;
        }
        if (instancingRefused()) {
            return;
        }
        CCNodeClass* childClass = GetChildByIndex(i);
        if (CCNode* child = CCFastCast<CCNode>(childClass->CreateInstance(param))) {
            node->addChild(child);
        }
    }
}

} // namespace extension
} // namespace stage2d
