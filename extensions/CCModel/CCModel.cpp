/*
 * Builds trees of models from prototypes and passes activation through them. A model class first
 * measures what an instance would hold and cost, then fills a model from itself and its bases,
 * making child models by the same route. Models own their children and components through
 * dictionaries keyed by name, while the links upward are plain pointers that the target tracks in
 * sets and clears on its death. Component handlers may change the tree in the middle of a walk, so
 * the code goes by lists of names, looks entries up again and holds objects across calls. The end
 * of the outermost walk also lets the manager run a root switch that was put off.
 */
#include "CCModel/CCModel.h"

#include "CCModel/CCModelManager.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCScopeExit.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

namespace {

const signed char kNoRequest = -1;

// A missing dictionary counts as an empty one, since the dictionaries are made on first addition.
// The cast is unchecked, so a dictionary must hold objects of one kind.
template <class T>
T* entryOf(CCDictionary* dict, const std::string& name)
{
    return dict ? static_cast<T*>(dict->objectForKey(name)) : nullptr;
}

} // namespace

// Walks under way over all models, nested ones included: a root walking a child that walks its own
// child counts 3. Back at 0, the outermost walk has ended.
int CCModel::s_nActivateWalks = 0;

// ------------------------------------------------------------ model

CCModel::CCModel()
    : m_pParent(nullptr), m_pComponents(nullptr), m_pChildren(nullptr), m_pModelClass(nullptr),
      m_bActivated(false), m_activateState(EActivate_None), m_nQueuedActivate(kNoRequest)
{
}

CCModel::~CCModel()
{
    CCScriptAssert(m_activateState == EActivate_None, "m_activateState == EActivate_None");
    // Whoever still holds a child, a component or anything else linked here
    // must not reach this model through it.
    for (CCModel* model : m_linkedModels) {
        // Written directly, because SetParent would erase from m_linkedModels while this loop
        // iterates over it.
        model->m_pParent = nullptr;
    }
    for (CCModelComponent* component : m_linkedComponents) {
        component->m_pModel = nullptr;
    }
    // Without this the parent's set would keep a dangling pointer, and the parent's own destructor
    // would write through it.
    if (m_pParent) {
        m_pParent->m_linkedModels.erase(this);
    }
    CC_SAFE_RELEASE(m_pComponents);
    CC_SAFE_RELEASE(m_pChildren);
    CC_SAFE_RELEASE(m_pModelClass);
}

// Keeps the pointer and the parent's set in step. It touches neither the child dictionaries nor
// activation; AddChild and RemoveChild do that around it.
void CCModel::SetParent(CCModel* parent)
{
    if (m_pParent) {
        m_pParent->m_linkedModels.erase(this);
    }
    m_pParent = parent;
    if (m_pParent) {
        m_pParent->m_linkedModels.insert(this);
    }
}

void CCModel::SetName(const std::string& name)
{
    // The name is the key in the parent's dictionary. Renaming an attached model would leave its
    // entry under the old key, where GetChild and RemoveChild could no longer find it by its name.
    CCScriptAssert(m_pParent == nullptr, "m_pParent == __null");
    m_strName = name;
}

void CCModel::SetModelClass(CCModelClass* cls)
{
    // An earlier class is not released here, which is why the class may be set just once.
    CCScriptAssert(m_pModelClass == nullptr, "m_pModelClass == NULL");
    CC_SAFE_RETAIN(cls);
    m_pModelClass = cls;
}

// Goes up the tree, and at each model down the chain of bases until a path turns up. A child
// described inside its parent's file has a class without a path of its own, so it gets the
// parent's file.
std::string CCModel::GetOwnerDocument() const
{
    for (const CCModel* model = this; model; model = model->m_pParent) {
        const CCModelClass* cls = model->m_pModelClass;
        if (!cls) {
            continue;
        }
        while (cls->GetDocumentPath().empty() && cls->GetInherit()) {
            cls = cls->GetInherit();
        }
        if (!cls->GetDocumentPath().empty()) {
            return cls->GetDocumentPath();
        }
    }
    return std::string();
}

CCModel* CCModel::GetChild(const std::string& name) const
{
    return entryOf<CCModel>(m_pChildren, name);
}

CCModelComponent* CCModel::GetComponent(const std::string& name) const
{
    return entryOf<CCModelComponent>(m_pComponents, name);
}

CCModelComponent* CCModel::GetComponentByType(const std::string& type) const
{
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pComponents, element)
    {
        CCModelComponent* component = static_cast<CCModelComponent*>(element->getObject());
        if (type == component->GetType()) {
            return component;
        }
    }
    return nullptr;
}

// Takes one step per call and recurses on the rest. From a model, "a/b" splits into head "a" and
// rest "b", so child a is asked for "b"; "a/" has an empty rest and gives a itself. At the root
// ".." gives null, as there is no parent.
CCModel* CCModel::FindModel(const std::string& path)
{
    if (path.empty()) {
        return this;
    }
    if (path[0] == MODEL_SPLIT_CHAR) {
        CCModel* root = this;
        while (root->m_pParent) {
            root = root->m_pParent;
        }
        // The leading separator is cut off, so the root treats the remainder as a relative path;
        // for "/" alone that is empty and the root returns itself.
        return root->FindModel(path.substr(1));
    }
    const size_t split = path.find(MODEL_SPLIT_CHAR);
    const std::string head = split == std::string::npos ? path : path.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : path.substr(split + 1);
    CCModel* next = head == ".." ? m_pParent : GetChild(head);
    if (!next || rest.empty()) {
        return next;
    }
    return next->FindModel(rest);
}

CCModelComponent* CCModel::FindModelComponent(const std::string& path, const std::string& name)
{
    CCModel* model = FindModel(path);
    return model ? model->GetComponent(name) : nullptr;
}

CCModelComponent* CCModel::FindModelComponentByType(const std::string& path, const std::string& type)
{
    CCModel* model = FindModel(path);
    return model ? model->GetComponentByType(type) : nullptr;
}

void CCModel::AddChild(CCModel* child)
{
    if (!child || child->m_pParent == this) {
        return;
    }
    // Starts at this model, so adding it to itself is refused as well. A cycle would make the
    // loops that climb m_pParent run forever.
    for (CCModel* model = this; model; model = model->m_pParent) {
        if (model == child) {
            CCLog("CCModel::AddChild: cannot add the model itself or an ancestor: %s", child->m_strName.c_str());
            return;
        }
    }
    // Removal from the old parent may drop the last reference, so the child is held until the new
    // dictionary has it.
    CCObjectHold hold(child);
    if (child->m_pParent) {
        // Moved: it keeps what it holds.
        child->m_pParent->RemoveChild(child->m_strName, false);
    }
    // The replaced child keeps its own content, as it is removed without cleanup; someone else may
    // still hold it.
    if (GetChild(child->m_strName)) {
        RemoveChild(child->m_strName, false);
    }
    if (!m_pChildren) {
        m_pChildren = new CCDictionary();
    }
    child->SetParent(this);
    m_pChildren->setObject(child, child->m_strName);
    if (!m_bActivated) {
        return;
    }
    if (child->m_activateState != EActivate_None) {
        // Moved from inside its own walk: its queued deactivation is
        // overridden, it stays active.
        child->ActivateRecurse(true);
        return;
    }
    CCScriptAssert(!child->IsActivate(), "!pModel->IsActivate()");
    // While components are being activated the child is left alone, since the walk lists the
    // children only afterwards and will reach it. While children are being activated the list is
    // already taken, so the new child must be activated here. During a deactivation m_bActivated
    // is already false and the code returned above.
    if (m_activateState == EActivate_None || m_activateState == EActivate_ActivateChildren) {
        child->ActivateRecurse(true);
    }
}

void CCModel::RemoveChild(const std::string& name, bool cleanup)
{
    CCModel* child = GetChild(name);
    if (!child) {
        return;
    }
    // The dictionary may have held the last reference, and the child is still needed for
    // deactivation and cleanup.
    CCObjectHold hold(child);
    m_pChildren->removeObjectForKey(name);
    // The link is cut before deactivation, so the child's components no longer see this model as
    // parent when they are told. RemoveComponent does it the other way round.
    child->SetParent(nullptr);
    if (m_bActivated) {
        child->ActivateRecurse(false);
    }
    if (cleanup) {
        child->Cleanup();
    }
}

// Removes with cleanup, so the model loses its children and components too. To move a model with
// its content, pass it to the new parent's AddChild instead.
void CCModel::RemoveFromParent()
{
    if (m_pParent) {
        m_pParent->RemoveChild(m_strName, true);
    }
}

void CCModel::AddComponent(CCModelComponent* component)
{
    if (!component || component->GetModel() == this) {
        return;
    }
    // RemoveFromModel takes the component out of the old model's dictionary, which may hold the
    // last reference.
    CCObjectHold hold(component);
    if (component->GetModel()) {
        component->RemoveFromModel();
    }
    if (GetComponent(component->GetName())) {
        RemoveComponent(component->GetName());
    }
    if (!m_pComponents) {
        m_pComponents = new CCDictionary();
    }
    m_pComponents->setObject(component, component->GetName());
    // Linked before activation, so that the component can reach its model and its siblings from
    // Activate. An inactive model leaves it untold until its own walk.
    component->SetModel(this);
    if (m_bActivated) {
        component->Activate(true);
    }
}

void CCModel::RemoveComponent(const std::string& name)
{
    CCModelComponent* component = GetComponent(name);
    if (!component) {
        return;
    }
    CCObjectHold hold(component);
    m_pComponents->removeObjectForKey(name);
    // The component is out of the dictionary but still linked, so its Activate(false) can use
    // GetModel while a lookup by name no longer finds it.
    if (m_bActivated) {
        component->Activate(false);
    }
    // Activate may have moved it elsewhere already.
    if (component->GetModel() == this) {
        component->SetModel(nullptr);
    }
}

// Gives a separate list of names, so handlers may add or remove entries while a caller goes
// through it. Null for an empty dictionary is what ends the loops in RemoveAllChild and
// RemoveAllComponent.
CCArray* CCModel::KeysOf(CCDictionary* dict)
{
    return dict && dict->count() > 0 ? dict->allKeys() : nullptr;
}

void CCModel::RemoveAllChild()
{
    CCObjectHold hold(this);
    // Repeats until nothing is left, because a deactivated component may add children during the
    // pass. RemoveChild ignores a name that has gone in the meantime.
    while (CCArray* names = KeysOf(m_pChildren)) {
        for (unsigned int i = 0; i < names->count(); ++i) {
            RemoveChild(static_cast<CCString*>(names->objectAtIndex(i))->getCString(), true);
        }
    }
}

void CCModel::RemoveAllComponent()
{
    // A handler run by a removal may drop the last outside reference to this model, and the loop
    // still reads its members.
    CCObjectHold hold(this);
    while (CCArray* names = KeysOf(m_pComponents)) {
        for (unsigned int i = 0; i < names->count(); ++i) {
            RemoveComponent(static_cast<CCString*>(names->objectAtIndex(i))->getCString());
        }
    }
}

void CCModel::Cleanup()
{
    CCScriptAssert(m_activateState == EActivate_None, "m_activateState == EActivate_None");
    // Children go before components, the same order as in deactivation.
    RemoveAllChild();
    RemoveAllComponent();
}

CCModel* CCModel::CreateChild(const std::string& path, const std::string& name)
{
    if (path.empty()) {
        return nullptr;
    }
    std::string file = path;
    // A relative path is joined to the folder of the owner document: with "ui/main.xml", the path
    // "item" becomes "ui/item", and the manager adds the ending. A document without a separator
    // gives an empty folder, so "item" stays as it is.
    if (path[0] != MODEL_SPLIT_CHAR) {
        std::string folder = GetOwnerDocument();
        const size_t slash = folder.rfind(MODEL_SPLIT_CHAR);
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        file = folder + path;
    }
    CCModel* model = CCModelManager::SharedManager()->CreateModel(file);
    if (model) {
        // Must come before AddChild: the name becomes the dictionary key and is fixed once there
        // is a parent. It replaces the name given by the class.
        model->SetName(name);
        AddChild(model);
    }
    return model;
}

// Goes by names taken at the start of each stage and looks each one up again, so an entry removed
// by an earlier handler is skipped. The second list is taken after the first stage has run, so it
// includes what that stage added. m_bActivated equals the argument throughout, since requests made
// during the walk are queued.
void CCModel::ActivateWalk(bool activate)
{
    if (activate) {
        if (CCArray* names = KeysOf(m_pComponents)) {
            m_activateState = EActivate_ActivateComponents;
            for (unsigned int i = 0; i < names->count(); ++i) {
                if (CCModelComponent* c = GetComponent(static_cast<CCString*>(names->objectAtIndex(i))->getCString())) {
                    c->Activate(m_bActivated);
                }
            }
        }
        if (CCArray* names = KeysOf(m_pChildren)) {
            m_activateState = EActivate_ActivateChildren;
            for (unsigned int i = 0; i < names->count(); ++i) {
                if (CCModel* child = GetChild(static_cast<CCString*>(names->objectAtIndex(i))->getCString())) {
                    child->ActivateRecurse(m_bActivated);
                }
            }
        }
    } else {
        if (CCArray* names = KeysOf(m_pChildren)) {
            m_activateState = EActivate_DeactivateChildren;
            for (unsigned int i = 0; i < names->count(); ++i) {
                if (CCModel* child = GetChild(static_cast<CCString*>(names->objectAtIndex(i))->getCString())) {
                    child->ActivateRecurse(m_bActivated);
                }
            }
        }
        if (CCArray* names = KeysOf(m_pComponents)) {
            m_activateState = EActivate_DeactivateComponents;
            for (unsigned int i = 0; i < names->count(); ++i) {
                if (CCModelComponent* c = GetComponent(static_cast<CCString*>(names->objectAtIndex(i))->getCString())) {
                    c->Activate(m_bActivated);
                }
            }
        }
    }
}

// Sets the flag, walks, then settles what was asked for meanwhile. The queue holds one request and
// the last one wins: if a component asks for false during an activation, 0 is queued and a
// deactivation follows; if true is asked for after that, 1 matches the flag and nothing more runs.
void CCModel::ActivateRecurse(bool activate)
{
    if (m_activateState != EActivate_None) {
        // Runs, when it still changes something, as this walk ends.
        m_nQueuedActivate = activate ? 1 : 0;
        return;
    }
    if (activate == m_bActivated) {
        return;
    }
    // Keeps the model alive to the end of this call, through handlers that remove it and through a
    // root switch that releases it.
    CCObjectHold hold(this);
    ++s_nActivateWalks;
    // Set before the walk, so that AddChild and AddComponent called from a handler already act on
    // the new state.
    m_bActivated = activate;
    {
        // The walk ends however it is left (a component that throws).
        CCScopeExit walk([this] {
            m_activateState = EActivate_None;
            --s_nActivateWalks;
        });
        ActivateWalk(activate);
    }

    // Taken and cleared before it is run, so that the next walk starts with an empty queue and can
    // take requests of its own.
    const signed char queued = m_nQueuedActivate;
    m_nQueuedActivate = kNoRequest;
    if (queued != kNoRequest && (queued == 1) != m_bActivated) {
        ActivateRecurse(queued == 1);
    }
    // Reached with a count above 0 in the nested calls for children, so a root switch waits for
    // the outermost walk and does not take the tree apart under it.
    if (s_nActivateWalks == 0) {
        CCModelManager::RunQueuedRootSwitch();
    }
}

// ------------------------------------------------------------ component

CCModelComponent::CCModelComponent() : m_pModel(nullptr) {}

// The component does not own its model. It takes itself out of the model's set, so that the
// model's destructor does not write to a dead component.
CCModelComponent::~CCModelComponent()
{
    if (m_pModel) {
        m_pModel->m_linkedComponents.erase(this);
    }
}

// Moves the back link between the sets of the two models. Dictionary entries and activation are
// left to AddComponent and RemoveComponent.
void CCModelComponent::SetModel(CCModel* model)
{
    if (m_pModel) {
        m_pModel->m_linkedComponents.erase(this);
    }
    m_pModel = model;
    if (m_pModel) {
        m_pModel->m_linkedComponents.insert(this);
    }
}

void CCModelComponent::SetName(const std::string& name)
{
    // The name is the key in the model's dictionary, and RemoveFromModel relies on it to find the
    // entry.
    CCScriptAssert(m_pModel == nullptr, "m_pModel == __null");
    m_strName = name;
}

// Needs a model, unlike the lookups below, which return null without one.
CCModelComponent* CCModelComponent::GetComponent(const std::string& name) const
{
    CCScriptAssert(m_pModel, "m_pModel");
    return m_pModel->GetComponent(name);
}

CCModelComponent* CCModelComponent::GetParentComponent(const std::string& name) const
{
    CCModel* parent = m_pModel ? m_pModel->GetParent() : nullptr;
    return parent ? parent->GetComponent(name) : nullptr;
}

void CCModelComponent::RemoveFromModel()
{
    if (m_pModel) {
        m_pModel->RemoveComponent(m_strName);
    }
}

CCModel* CCModelComponent::FindModel(const std::string& path)
{
    return m_pModel ? m_pModel->FindModel(path) : nullptr;
}

CCModelComponent* CCModelComponent::FindModelComponent(const std::string& path, const std::string& name)
{
    return m_pModel ? m_pModel->FindModelComponent(path, name) : nullptr;
}

CCModelComponent* CCModelComponent::FindModelComponentByType(const std::string& path, const std::string& type)
{
    return m_pModel ? m_pModel->FindModelComponentByType(path, type) : nullptr;
}

// ------------------------------------------------------------ component class

void CCModelComponentClass::ApplyComponentProps(CCModelComponent* component)
{
    // InheritModel also applies parameter prototypes to components already in the model. Renaming
    // those would part them from their dictionary key, so the name is left as it is.
    if (component && !component->GetModel()) {
        component->SetName(GetName());
    }
}

const std::string& CCModelComponentClass::GetName()
{
    if (m_strName.empty()) {
        m_strName = GetDefaultName();
    }
    return m_strName;
}

// ------------------------------------------------------------ model class

CCModelClass::CCModelClass()
    : m_pInherit(nullptr), m_pComponents(nullptr), m_pChildren(nullptr), m_pComponentParams(nullptr)
{
}

CCModelClass::~CCModelClass()
{
    CC_SAFE_RELEASE(m_pInherit);
    CC_SAFE_RELEASE(m_pComponents);
    CC_SAFE_RELEASE(m_pChildren);
    CC_SAFE_RELEASE(m_pComponentParams);
}

// The class comes back autoreleased, so a caller that keeps it must retain it.
CCModelClass* CCModelClass::create()
{
    CCModelClass* cls = new CCModelClass();
    cls->autorelease();
    return cls;
}

// Checks the whole tree before making any of it, then makes it without further checks of these
// counts. The budget stays open over both parts, so a refusal during the making also turns the
// result into null.
CCObject* CCModelClass::CreateInstance(CCObject* param)
{
    // What the components' layouts make is charged as it is made, all of
    // them together, and so is what the counts below read (a layout file
    // is read once for the making); the model goes with the autorelease
    // pool when refused.
    CCCostBudget budget("CCModelClass: one instance", kLayoutMaxInstanceCost);
    // Comes before the counts, which recurse through bases and children.
    if (m_depth.TooDeep()) {
        CCLog("CCModelClass: one instance would nest its models more than %u deep; not made", kPrototypeMaxDepth);
        return nullptr;
    }
    if (GetInstanceObjectCount() > kModelMaxInstanceObjects) {
        CCLog("CCModelClass: one instance would make more than %llu models and components; not made",
              static_cast<unsigned long long>(kModelMaxInstanceObjects));
        return nullptr;
    }
    // Each layout component instances a layout of its own limit's size: a
    // tree of many of them is held to that limit together.
    if (GetInstanceNodeCount() > kLayoutMaxInstanceNodes) {
        CCLog("CCModelClass: one instance would make more than %llu layout nodes; not made",
              static_cast<unsigned long long>(kLayoutMaxInstanceNodes));
        return nullptr;
    }
    if (GetInstanceCost() > kLayoutMaxInstanceCost) {
        CCLog("CCModelClass: one instance's layouts would cost more than %llu bare nodes to make; not made",
              static_cast<unsigned long long>(kLayoutMaxInstanceCost));
        return nullptr;
    }
    CCModel* model = MakeInstance();
    return budget.refused() ? nullptr : model;
}

CCModel* CCModelClass::MakeInstance()
{
    CCModel* model = new CCModel();
    model->autorelease();
    // The model has no parent yet, which the SetName calls inside require. It is inactive too, so
    // adding components and children activates nothing.
    InheritModel(model);
    // Just the class being instanced is recorded, not its bases; GetOwnerDocument finds those
    // through GetInherit.
    model->SetModelClass(this);
    return model;
}

// Runs from the derived class to its bases for components, and from the bases back for the name,
// parameters and children. With c in the derived class and c and d in the base, the derived c is
// made first, the base skips its own c and adds d.
void CCModelClass::InheritModel(CCModel* model)
{
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(m_pComponents, element)
    {
        if (model->GetComponent(element->getKey())) {
            continue;
        }
        CCModelComponentClass* cls = static_cast<CCModelComponentClass*>(element->getObject());
        // If the count has risen after the call, the failure was already reported and the message
        // below is left out.
        const uint64_t failuresBefore = CCFailedContent::failuresMet();
        if (CCModelComponent* component = dynamic_cast<CCModelComponent*>(cls->CreateInstance(nullptr))) {
            model->AddComponent(component);
        } else if (CCFailedContent::failuresMet() == failuresBefore) {
            // (a file of its own that failed was said once for the run)
            CCLog("making the component %s of the model \"%s\" failed", element->getStrKey(), model->GetName().c_str());
        }
    }
    if (m_pInherit) {
        m_pInherit->InheritModel(model);
    }
    // Comes after the base has set its name, so the name of the most derived class stays.
    model->SetName(m_strName);
    // Applied once the components of this class and its bases exist, so a class can adjust an
    // inherited component without redefining it. Parameters of a base are applied earlier and can
    // be overridden here.
    CCDICT_FOREACH(m_pComponentParams, element)
    {
        CCModelComponent* component = model->GetComponent(element->getKey());
        if (!component) {
            CCLog("component not found: %s; its parameters are not applied", element->getStrKey());
            continue;
        }
        static_cast<CCModelComponentClass*>(element->getObject())->ApplyComponentProps(component);
    }
    // The base's children are in place by now, so a child of this class with the same name
    // replaces the inherited one.
    CCDICT_FOREACH(m_pChildren, element)
    {
        CCModelClass* cls = static_cast<CCModelClass*>(element->getObject());
        model->AddChild(cls->MakeInstance());
    }
}

void CCModelClass::SetInherit(CCModelClass* base)
{
    // Starts with the base itself, so a class cannot inherit from itself. A cycle would keep the
    // walks along m_pInherit from ending. A null base skips the loop and clears the inheritance.
    for (const CCModelClass* cls = base; cls; cls = cls->m_pInherit) {
        if (cls == this) {
            CCLog("CCModelClass::SetInherit: the inheritance forms a cycle; ignored");
            return;
        }
    }
    CCInstanceCount<CCModelClass>::Invalidate();
    if (base && !m_depth.Link(base->m_depth)) {
        return;
    }
    // Retained before the old base is released, so that setting the same base again cannot free it
    // in between.
    CC_SAFE_RETAIN(base);
    CC_SAFE_RELEASE(m_pInherit);
    m_pInherit = base;
}

// The last base in the chain contributes 1 for the model itself, as a base adds content but no
// second model. A base with 2 components gives 3; a class on it with 1 component and a child
// counting 2 gives 6. A component that overrides an inherited one is counted in both classes, so
// the result can be higher than what is made.
uint64_t CCModelClass::GetInstanceObjectCount()
{
    return m_instanceObjects.Get([this] {
        typedef CCInstanceCount<CCModelClass> Count;
        uint64_t count = m_pInherit ? m_pInherit->GetInstanceObjectCount() : 1;
        count = Count::Add(count, m_pComponents ? m_pComponents->count() : 0);
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(m_pChildren, element)
        {
            count = Count::Add(count, static_cast<CCModelClass*>(element->getObject())->GetInstanceObjectCount());
        }
        return count;
    });
}

uint64_t CCModelClass::GetInstanceNodeCount()
{
    // One tally goes through the whole recursion, and a fresh one is used per call, so no figure
    // is carried over to a later count.
    CCInstanceTally tally;
    return CountInstanceNodes(tally);
}

uint64_t CCModelClass::CountInstanceNodes(CCInstanceTally& tally)
{
    return tally.Of(this, [this, &tally] {
        typedef CCInstanceCount<CCModelClass> Count;
        // Starts from 0, not 1, because a model by itself makes no layout nodes.
        uint64_t count = m_pInherit ? m_pInherit->CountInstanceNodes(tally) : 0;
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(m_pComponents, element)
        {
            count = Count::Add(count, static_cast<CCModelComponentClass*>(element->getObject())->GetInstanceNodeCount());
        }
        CCDICT_FOREACH(m_pChildren, element)
        {
            count = Count::Add(count, static_cast<CCModelClass*>(element->getObject())->CountInstanceNodes(tally));
        }
        return count;
    });
}

uint64_t CCModelClass::GetInstanceCost()
{
    CCInstanceTally tally;
    return CountInstanceCost(tally);
}

uint64_t CCModelClass::CountInstanceCost(CCInstanceTally& tally)
{
    return tally.Of(this, [this, &tally] {
        typedef CCInstanceCount<CCModelClass> Count;
        uint64_t cost = m_pInherit ? m_pInherit->CountInstanceCost(tally) : 0;
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(m_pComponents, element)
        {
            cost = Count::Add(cost, static_cast<CCModelComponentClass*>(element->getObject())->GetInstanceCost());
        }
        CCDICT_FOREACH(m_pChildren, element)
        {
            cost = Count::Add(cost, static_cast<CCModelClass*>(element->getObject())->CountInstanceCost(tally));
        }
        return cost;
    });
}

namespace {

// Takes the dictionary pointer by reference, so the first entry creates it in the caller's member.
// A null object is ignored.
void putEntry(CCDictionary*& dict, const std::string& name, CCObject* object)
{
    if (!object) {
        return;
    }
    if (!dict) {
        dict = new CCDictionary();
    }
    dict->setObject(object, name);
    // Not tied to one class: a new entry here also changes the counts of classes that inherit from
    // this one or have it as a child.
    CCInstanceCount<CCModelClass>::Invalidate();
}

} // namespace

void CCModelClass::AddComponent(const std::string& name, CCModelComponentClass* cls)
{
    putEntry(m_pComponents, name, cls);
}

void CCModelClass::AddComponentParam(const std::string& name, CCModelComponentClass* cls)
{
    putEntry(m_pComponentParams, name, cls);
}

void CCModelClass::AddChild(const std::string& name, CCModelClass* cls)
{
    // Depth is linked before the child is stored, and a refused child is not stored. A null child
    // passes through to putEntry, which ignores it.
    if (cls && !m_depth.Link(cls->m_depth)) {
        CCInstanceCount<CCModelClass>::Invalidate();
        return;
    }
    putEntry(m_pChildren, name, cls);
}

CCModelComponentClass* CCModelClass::GetComponentClass(const std::string& name) const
{
    // Looks at this class's own entries; those of its bases are not searched. The same holds for
    // the parameters and children below.
    return entryOf<CCModelComponentClass>(m_pComponents, name);
}

CCModelComponentClass* CCModelClass::GetComponentParam(const std::string& name) const
{
    return entryOf<CCModelComponentClass>(m_pComponentParams, name);
}

CCModelClass* CCModelClass::GetChildClass(const std::string& name) const
{
    return entryOf<CCModelClass>(m_pChildren, name);
}

} // namespace extension
} // namespace stage2d
