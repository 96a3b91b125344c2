/*
 * Turns a time line description into running CCATimeLine instances. A description holds props,
 * tracks, creaters and child descriptions, and may inherit from another, whose parts are applied
 * before its own. CreateInstance tests the depth and the object and node counts of the whole tree
 * once, then MakeInstance recurses through the children without testing again. For each line it
 * binds the script, applies props, tracks and creaters, settles the duration and only then makes
 * the children, because each step uses what the one before left. Structural changes invalidate the
 * cached object counts.
 */
#include "CCAnimation/CCATimeLineClass.h"

#include <cfloat>

#include "CCAnimation/Binder/CCABinder.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/Creater/CCACreater.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCExtCore/CCScriptBind.h"
#include "cocoa/CCArray.h"
#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "script_support/CCScriptSupport.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

CCScriptBindFactory* sharedScriptBindFactory()
{
    CCScriptExtend* extend = CCScriptExtend::SharedScriptExtend();
    return extend ? extend->GetScriptBindFactory() : nullptr;
}

// A null param, or one of another type, gives no binding, so the callers need only the one null
// test.
CCScriptBind* bindOf(CCObject* param)
{
    CCATimeLineCreateParam* createParam = dynamic_cast<CCATimeLineCreateParam*>(param);
    return createParam ? createParam->m_pScriptBind : nullptr;
}

// The notification centre keeps one script observer per target and name; a
// handler it does not take is released here rather than left behind.
void observe(CCATimeLine* timeLine, CCScriptBind* bind, int handler, const char* name)
{
    // Zero stands for no function: there is nothing to register and nothing to release.
    if (handler == 0) {
        return;
    }
    if (timeLine->observerExisted(bind->GetObject(), name)) {
        if (CCScriptEngineProtocol* engine = CCScriptEngineManager::sharedManager()->getScriptEngine()) {
            engine->removeScriptHandler(handler);
        }
        return;
    }
    timeLine->registerScriptObserver(bind->GetObject(), handler, name);
}

} // namespace

CCATimeLineCreateParam* CCATimeLineCreateParam::Create(CCScriptBind* bind, float parentDuration)
{
    CCATimeLineCreateParam* param = new CCATimeLineCreateParam(bind, parentDuration);
    param->autorelease();
    return param;
}

// ------------------------------------------------------------ props

void CCATimeLineClass::HandlerProp::Apply(CCObject* target, CCObject* param)
{
    CCATimeLine* timeLine = dynamic_cast<CCATimeLine*>(target);
    if (!timeLine) {
        return;
    }
    CCScriptBind* bind = bindOf(param);
    if (!bind) {
        CCLog("the time line has no script binding: cannot get the bound function %s", m_strName.c_str());
        return;
    }
    // The name is looked up when the prop is applied, so the line's script binding has to exist
    // before its props run.
    const int handler = bind->GetFunction(m_strName);
    if (handler == 0) {
        CCLog("the time line's script binding has no function %s", m_strName.c_str());
        return;
    }
    observe(timeLine, bind, handler, "Enter");
    // The function is fetched a second time because observe takes over the handler it is given and
    // may release it. With one handler for both names, a release for "Leave" could remove the one
    // "Enter" is registered with.
    observe(timeLine, bind, bind->GetFunction(m_strName), "Leave");
}

CCATimeLineClass::BinderProp::BinderProp(CCCustomClass* binderClass) : m_pBinderClass(binderClass)
{
    // The prop keeps its own reference until its destructor, since each instancing of the time
    // line uses the class again.
    CC_SAFE_RETAIN(m_pBinderClass);
}

CCATimeLineClass::BinderProp::~BinderProp()
{
    CC_SAFE_RELEASE(m_pBinderClass);
}

void CCATimeLineClass::BinderProp::Apply(CCObject* target, CCObject* param)
{
    CCATimeLine* timeLine = dynamic_cast<CCATimeLine*>(target);
    if (!timeLine || !m_pBinderClass) {
        return;
    }
    // An instance that is not a CCABinder is ignored, and the time line keeps the binder it had.
    if (CCABinder* binder = dynamic_cast<CCABinder*>(m_pBinderClass->CreateInstance(nullptr))) {
        timeLine->SetBinder(binder);
    }
}

void CCATimeLineClass::EmbedClassProp::Apply(CCObject* target, CCObject* param)
{
    BindEmbedClass(bindOf(param), "CCATimeLineClass",
                   "the time line has no script binding: cannot bind the embedded class %s");
}

// ------------------------------------------------------------ class

CCATimeLineClass::CCATimeLineClass()
    : m_pInherit(nullptr), m_pChilds(nullptr), m_pTracks(nullptr), m_pCreaters(nullptr), m_pProps(nullptr)
{
}

// Gives back the reference SetInherit took on the base, along with the lists. A description that
// never got a base or some of the lists still has null there, which the macro skips.
CCATimeLineClass::~CCATimeLineClass()
{
    CC_SAFE_RELEASE(m_pInherit);
    CC_SAFE_RELEASE(m_pChilds);
    CC_SAFE_RELEASE(m_pTracks);
    CC_SAFE_RELEASE(m_pCreaters);
    CC_SAFE_RELEASE(m_pProps);
}

// The result is autoreleased: a caller that wants it past the current pool has to retain it.
CCATimeLineClass* CCATimeLineClass::Create()
{
    CCATimeLineClass* cls = new CCATimeLineClass();
    cls->autorelease();
    return cls;
}

void CCATimeLineClass::SetInherit(CCATimeLineClass* pInherit)
{
    CC_PLATFORM_ASSERT(m_pInherit == __null);
    CC_PLATFORM_ASSERT(pInherit);
    // Instancing walks the chain: it must end.
    for (const CCATimeLineClass* cls = pInherit; cls; cls = cls->m_pInherit) {
        // If A inherits B and B is then asked to inherit A, the walk goes from A to B, meets this
        // object and leaves B without a base. Inheriting from itself is caught at the first step.
        if (cls == this) {
            CCLog("CCATimeLineClass::SetInherit: the inheritance forms a cycle; ignored");
            return;
        }
    }
    CCInstanceCount<CCATimeLineClass>::Invalidate();
    // A refused link returns before the pointer is set, so no base is held that the depth record
    // does not know of.
    if (!m_depth.Link(pInherit->m_depth)) {
        return;
    }
    m_pInherit = pInherit;
    m_pInherit->retain();
}

void CCATimeLineClass::AddChild(CCATimeLineClass* child)
{
    CCInstanceCount<CCATimeLineClass>::Invalidate();
    // A null child, or one whose link is refused, is not added to the list.
    if (child && m_depth.Link(child->m_depth)) {
        AppendProp(m_pChilds, child);
    }
}

void CCATimeLineClass::AddTrack(CCATrackClass* track)
{
    AppendProp(m_pTracks, track);
    CCInstanceCount<CCATimeLineClass>::Invalidate();
}

void CCATimeLineClass::AddCreater(CCACreaterClass* creater)
{
    AppendProp(m_pCreaters, creater);
    CCInstanceCount<CCATimeLineClass>::Invalidate();
}

// Only the root of an inheritance chain contributes the 1 for the time line itself, since base and
// derived descriptions build one line together. A base with two tracks counts 3; a derived one
// that adds a creater and a bare child counts 3 + 0 + 1 + 1 = 5.
uint64_t CCATimeLineClass::GetInstanceObjectCount()
{
    return m_instanceObjects.Get([this] {
        typedef CCInstanceCount<CCATimeLineClass> Count;
        uint64_t count = m_pInherit ? m_pInherit->GetInstanceObjectCount() : 1;
        count = Count::Add(count, CountOf(m_pTracks));
        count = Count::Add(count, CountOf(m_pCreaters));
        for (unsigned int i = 0; i < GetChildNum(); ++i) {
            count = Count::Add(count, GetChildByIndex(i)->GetInstanceObjectCount());
        }
        return count;
    });
}

uint64_t CCATimeLineClass::GetInstanceNodeCount()
{
    CCInstanceTally tally;
    return CountInstanceNodes(tally);
}

// Starts from 0, unlike the object count, as a time line is no layout node; only creaters add any.
// The one tally goes down through bases and children. A base creater of 10 nodes and a child of 5
// listed twice give 10 + 5 + 5 = 20.
uint64_t CCATimeLineClass::CountInstanceNodes(CCInstanceTally& tally)
{
    return tally.Of(this, [this, &tally] {
        typedef CCInstanceCount<CCATimeLineClass> Count;
        uint64_t count = m_pInherit ? m_pInherit->CountInstanceNodes(tally) : 0;
        for (unsigned int i = 0; i < GetCreaterNum(); ++i) {
            count = Count::Add(count, EntryAt<CCACreaterClass>(m_pCreaters, i)->GetInstanceNodeCount());
        }
        for (unsigned int i = 0; i < GetChildNum(); ++i) {
            count = Count::Add(count, GetChildByIndex(i)->CountInstanceNodes(tally));
        }
        return count;
    });
}

void CCATimeLineClass::AddProp(CCCustomProp* prop)
{
    AppendProp(m_pProps, prop);
}

// Expands to several statements that declare a local named prop, so it fits once in a function
// body and not after an if without braces.
#define CC_ATIMELINE_ADD_PROP(PropClass, value) \
    PropClass* prop = new PropClass(value);     \
    prop->autorelease();                        \
    AddProp(prop)

void CCATimeLineClass::AddDurationProp(float duration)
{
    CC_ATIMELINE_ADD_PROP(DurationProp, duration);
}

void CCATimeLineClass::AddOffsetProp(float offset)
{
    CC_ATIMELINE_ADD_PROP(OffsetProp, offset);
}

void CCATimeLineClass::AddLoopProp(bool loop)
{
    CC_ATIMELINE_ADD_PROP(LoopProp, loop);
}

void CCATimeLineClass::AddHandlerProp(const std::string& name)
{
    CC_ATIMELINE_ADD_PROP(HandlerProp, name);
}

void CCATimeLineClass::AddBinderProp(CCCustomClass* binderClass)
{
    CC_ATIMELINE_ADD_PROP(BinderProp, binderClass);
}

void CCATimeLineClass::AddScaleProp(float scale)
{
    CC_ATIMELINE_ADD_PROP(ScaleProp, scale);
}

void CCATimeLineClass::AddScaleDurationProp(float duration)
{
    CC_ATIMELINE_ADD_PROP(ScaleDurationProp, duration);
}

#undef CC_ATIMELINE_ADD_PROP

unsigned int CCATimeLineClass::GetChildNum() const
{
    return m_pChilds ? m_pChilds->count() : 0;
}

// A list not made yet counts as 0, so each index is then out of range and gives null. The
// unchecked cast relies on AddChild being given only time line descriptions.
CCATimeLineClass* CCATimeLineClass::GetChildByIndex(unsigned int index) const
{
    return index < GetChildNum() ? static_cast<CCATimeLineClass*>(m_pChilds->objectAtIndex(index)) : nullptr;
}

unsigned int CCATimeLineClass::GetTrackNum() const
{
    return m_pTracks ? m_pTracks->count() : 0;
}

CCATrackClass* CCATimeLineClass::GetTrackByIndex(unsigned int index) const
{
    return index < GetTrackNum() ? static_cast<CCATrackClass*>(m_pTracks->objectAtIndex(index)) : nullptr;
}

unsigned int CCATimeLineClass::GetCreaterNum() const
{
    return m_pCreaters ? m_pCreaters->count() : 0;
}

unsigned int CCATimeLineClass::GetPropNum() const
{
    return m_pProps ? m_pProps->count() : 0;
}

CCCustomProp* CCATimeLineClass::GetPropByIndex(unsigned int index) const
{
    return index < GetPropNum() ? static_cast<CCCustomProp*>(m_pProps->objectAtIndex(index)) : nullptr;
}

// ------------------------------------------------------------ instancing

CCATimeLine* CCATimeLineClass::CreateTimeLine(CCATimeLine* parent, CCATimeLine* owner)
{
    // The parent lends only its duration here: the new line is not added to it, which is left to
    // the caller. The owner supplies the script binding that the line's id is entered in.
    CCATimeLineCreateParam* param = CCATimeLineCreateParam::Create();
    if (parent) {
        param->m_fParentDuration = parent->GetDuration();
    }
    if (owner) {
        if (CCScriptBindFactory* factory = sharedScriptBindFactory()) {
            param->m_pScriptBind = factory->GetScriptBind(owner, "CCATimeLine");
        }
    }
    // Null when CreateInstance refuses the tree for its size or depth.
    return static_cast<CCATimeLine*>(CreateInstance(param));
}

CCObject* CCATimeLineClass::CreateInstance(CCObject* param)
{
    // Depth is tested first, before the two counts that recurse through bases and children.
    if (m_depth.TooDeep()) {
        CCLog("CCATimeLineClass: one instance would nest its time lines more than %u deep; not made",
              kPrototypeMaxDepth);
        return nullptr;
    }
    // The count covers the whole subtree, so testing it here is enough for the children too. A
    // tree of exactly the limit is still made.
    if (GetInstanceObjectCount() > kTimeLineMaxInstanceObjects) {
        CCLog("CCATimeLineClass: one instance would make more than %llu time lines, tracks and creaters; not made",
              static_cast<unsigned long long>(kTimeLineMaxInstanceObjects));
        return nullptr;
    }
    // Each node creater instances a layout of its own limit's size: the
    // creaters of one tree, all entered at once at worst, are held to that
    // limit together.
    if (GetInstanceNodeCount() > kLayoutMaxInstanceNodes) {
        CCLog("CCATimeLineClass: one instance would make more than %llu layout nodes; not made",
              static_cast<unsigned long long>(kLayoutMaxInstanceNodes));
        return nullptr;
    }
    CCATimeLine* timeLine = MakeInstance(dynamic_cast<CCATimeLineCreateParam*>(param));
    // Only the line made by this call gets the path; the children come from MakeInstance, which
    // does not set it.
    if (timeLine && !m_strDocPath.empty()) {
        timeLine->GetTreeBudget()->file = m_strDocPath;
    }
    return timeLine;
}

CCATimeLine* CCATimeLineClass::MakeInstance(CCATimeLineCreateParam* given)
{
    CCATimeLine* timeLine = CCATimeLine::Create();
    CCScriptBind* parentBind = given ? given->m_pScriptBind : nullptr;
    const float parentDuration = given ? given->m_fParentDuration : 0.0f;

    CCScriptBind* bind = BindScript(timeLine, parentBind);
    // A line without a binding of its own uses its parent's, so its handlers and its children's
    // ids resolve in the nearest bound line above.
    if (!bind) {
        bind = parentBind;
    }
    // The duration passed on starts at 0 because the line's own is not known until its props have
    // run; it is filled in below, before the children read it.
    CCATimeLineCreateParam* own = CCATimeLineCreateParam::Create(bind, 0.0f);
    InheritProps(timeLine, own);

    // A child without a duration of its own ends with its parent.
    if (timeLine->GetDuration() < FLT_EPSILON) {
        // The rest is in the parent's clock and the duration in the line's own, hence the factor.
        // With a parent of 10, a start of 4 and a speed of 2, the rest is 6 and the duration 12,
        // which plays in 6 of the parent's units. A line that starts at or after its parent's end
        // keeps its duration.
        const float rest = parentDuration - timeLine->GetTimeStart();
        if (rest > FLT_EPSILON) {
            timeLine->SetDuration(rest * timeLine->GetSpeed());
        }
    }
    own->m_fParentDuration = timeLine->GetDuration();
    InheritChilds(timeLine, own);
    return timeLine;
}

CCScriptBind* CCATimeLineClass::BindScript(CCATimeLine* timeLine, CCScriptBind* parentBind)
{
    CCScriptBind* bind = nullptr;
    // The most derived description with a bind name decides. The search ends there even when no
    // binding could be made, so a base's name is not tried in its place.
    for (CCATimeLineClass* cls = this; cls; cls = cls->m_pInherit) {
        if (cls->m_strBindName.empty()) {
            continue;
        }
        if (CCScriptBindFactory* factory = sharedScriptBindFactory()) {
            bind = factory->CreateScriptBind(timeLine, "CCATimeLine", cls->m_strBindName);
            if (bind && parentBind) {
                bind->BindMember("parentDocument", parentBind->GetObject(), parentBind->GetTypeName());
            }
        }
        break;
    }
    if (parentBind) {
        // The id is searched for separately, so it may come from another description in the chain
        // than the bind name. It is entered in the parent's binding even when the line has none of
        // its own.
        for (CCATimeLineClass* cls = this; cls; cls = cls->m_pInherit) {
            if (!cls->m_strId.empty()) {
                parentBind->BindMember(cls->m_strId, timeLine, "CCATimeLine");
                break;
            }
        }
    }
    return bind;
}

void CCATimeLineClass::InheritProps(CCATimeLine* timeLine, CCATimeLineCreateParam* param)
{
    // The base goes first, so this description's props are applied to a line that already has the
    // base's props, tracks and creaters.
    if (m_pInherit) {
        m_pInherit->InheritProps(timeLine, param);
    }
    ApplyPropList(m_pProps, timeLine, param);
    CCScriptBind* bind = param ? param->m_pScriptBind : nullptr;
    for (unsigned int i = 0; i < GetTrackNum(); ++i) {
        // Tracks and creaters are given the binding itself, not the create param, and it may be
        // null.
        CCCustomClass* trackClass = static_cast<CCCustomClass*>(m_pTracks->objectAtIndex(i));
        timeLine->AddTrack(dynamic_cast<CCATrack*>(trackClass->CreateInstance(bind)));
    }
    for (unsigned int i = 0; i < GetCreaterNum(); ++i) {
        CCCustomClass* createrClass = static_cast<CCCustomClass*>(m_pCreaters->objectAtIndex(i));
        timeLine->AddCreater(dynamic_cast<CCACreater*>(createrClass->CreateInstance(bind)));
    }
}

// Kept apart from InheritProps because a child may take its duration from this line's, which is
// settled only after the props of the whole chain have run. Children of the base are added before
// those of this description.
void CCATimeLineClass::InheritChilds(CCATimeLine* timeLine, CCATimeLineCreateParam* param)
{
    if (m_pInherit) {
        m_pInherit->InheritChilds(timeLine, param);
    }
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        CCATimeLineClass* childClass = static_cast<CCATimeLineClass*>(m_pChilds->objectAtIndex(i));
        // The children share one param but do not alter it: MakeInstance builds a new one for each
        // line to hand further down.
        timeLine->AddChild(childClass->MakeInstance(param));
    }
}

} // namespace extension
} // namespace stage2d
