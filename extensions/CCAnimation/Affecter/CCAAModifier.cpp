/*
 * Affecters that rework a value or feed it into another affecter's parameter, with the classes and
 * parsers that build them. A container passes its own copy of the value through its children in
 * order; scale, delta, offset and mul change the value they are given, while the affecter-driven
 * kinds leave it alone and add it to their target's scale or operand. Values, unlike affecters,
 * are not reference counted, so each kept copy has one owner that deletes it. Parsers collect
 * props and child classes, from which CreateInstance builds a fresh tree.
 */
#include "CCAnimation/Affecter/CCAAModifier.h"

#include <cstdlib>
#include <typeinfo>

#include "CCAnimation/CCASupport.h"
#include "CCAnimation/CCAReader/CCAReader.h"
#include "support/CCScopeExit.h"
#include "CCExtCore/CCValue.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCString.h"

namespace stage2d {
namespace extension {

// ------------------------------------------------------------ container

CCAAContainer::CCAAContainer() : m_pChildren(nullptr), m_pValue(nullptr) {}

CCAAContainer::~CCAAContainer()
{
    CC_SAFE_RELEASE(m_pChildren);
    // The working copy belongs to the container alone, while the children may have other holders
    // and are only released.
    delete m_pValue;
}

CCAAContainer* CCAAContainer::Create()
{
    return CCACreate<CCAAContainer>();
}

// A child may change the list or let the container go while it runs.
void CCAAContainer::OnTrackEnter(CCATrack* track)
{
    CCObjectHold self(this);
    // The count is read again on each turn, so a child that shortens the list cannot send the loop
    // past its end.
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        CCAAffecter* child = GetChildAt(i);
        // A child that removes itself may lose the array's reference in the middle of its own
        // call; this one lasts until the turn is over.
        CCObjectHold held(child);
        child->OnTrackEnter(track);
    }
}

void CCAAContainer::OnTrackLeave(CCATrack* track)
{
    CCObjectHold self(this);
    for (unsigned int i = 0; i < GetChildNum(); ++i) {
        CCAAffecter* child = GetChildAt(i);
        CCObjectHold held(child);
        child->OnTrackLeave(track);
    }
}

// Each child sees what the one before it made, but the caller's value is not changed. With
// children that scale by 2 and then add 3, a 5 becomes 10 and then 13 in the copy, while the
// caller still has 5.
void CCAAContainer::ApplyValue(float time, CCValue& value)
{
    if (!m_pChildren) {
        return;
    }
    if (m_pValue && m_pValue->GetType() != value.GetType()) {
        // Only a script can hand one container values of two kinds.
        delete m_pValue;
        // Must be null before the copy below, which fills the object it is given and makes a new
        // one only for null.
        m_pValue = nullptr;
    }
    m_pValue = value.Copy(m_pValue);
    CCObjectHold self(this);
    for (unsigned int i = 0; i < GetChildNum() && m_pValue; ++i) {
        CCAAffecter* child = GetChildAt(i);
        CCObjectHold held(child);
        child->ApplyValue(time, *m_pValue);
    }
}

void CCAAContainer::AddChild(CCAAffecter* child)
{
    // CreateChilds relies on this test, since its cast may yield null.
    if (!child) {
        return;
    }
    if (!m_pChildren) {
        // The array comes autoreleased, so without the retain it would go with the pool while
        // m_pChildren still pointed to it.
        m_pChildren = CCArray::createWithCapacity(2);
        m_pChildren->retain();
    }
    m_pChildren->addObject(child);
}

CCAAffecter* CCAAContainer::GetChildAt(unsigned int index) const
{
    // The range test also covers a container without an array, because its count is 0 and no index
    // is below that.
    return index < GetChildNum() ? static_cast<CCAAffecter*>(m_pChildren->objectAtIndex(index)) : nullptr;
}

void CCAAContainer::RemoveChildAt(unsigned int index)
{
    if (index < GetChildNum()) {
        m_pChildren->removeObjectAtIndex(index);
    }
}

void CCAAContainer::RemoveChild(CCAAffecter* child)
{
    if (m_pChildren && child) {
        m_pChildren->removeObject(child);
    }
}

void CCAAContainer::RemoveAllChild()
{
    if (m_pChildren) {
        m_pChildren->removeAllObjects();
    }
}

CCAAffecter* CCAAContainer::GetFirstChild() const
{
    return GetChildAt(0);
}

CCAAffecter* CCAAContainer::GetLastChild() const
{
    const unsigned int n = GetChildNum();
    // The count is unsigned, so n - 1 would wrap round to the largest index for an empty list.
    return n > 0 ? GetChildAt(n - 1) : nullptr;
}

void CCAAContainer::RemoveLastChild()
{
    const unsigned int n = GetChildNum();
    if (n > 0) {
        RemoveChildAt(n - 1);
    }
}

unsigned int CCAAContainer::GetChildNum() const
{
    return m_pChildren ? m_pChildren->count() : 0;
}

// ------------------------------------------------------------ scale

CCAAScale* CCAAScale::Create()
{
    return CCACreate<CCAAScale>();
}

CCAAScale* CCAAScale::Create(float scale)
{
    CCAAScale* affecter = Create();
    affecter->SetScale(scale);
    return affecter;
}

void CCAAScale::ApplyValue(float time, CCValue& value)
{
    value.Scale(m_fScale);
}

// ------------------------------------------------------------ delta

CCAADelta::~CCAADelta()
{
    // The map owns the copies. m_pLastValue merely points at one of them and must not be deleted
    // as well.
    for (auto& kept : m_values) {
        delete kept.second;
    }
}

CCAADelta* CCAADelta::Create()
{
    return CCACreate<CCAADelta>();
}

void CCAADelta::OnTrackEnter(CCATrack* track)
{
    // Only the pointer is reset: the next value starts a new sequence, and the copy in the map
    // stays to be filled again.
    m_pLastValue = nullptr;
}

// The first value after entry passes whole, and later ones become the difference from the value
// before. The inputs 10, 13, 11 come out as 10, 3, -2. A change of kind starts a new sequence too.
void CCAADelta::ApplyValue(float time, CCValue& value)
{
    if (m_pLastValue && m_pLastValue->GetType() != value.GetType()) {
        m_pLastValue = nullptr;
    }
    if (!m_pLastValue) {
        // One copy is kept for each concrete type. This is a reference into the map, so a copy
        // made below is stored there; a type not seen before starts as null.
        CCValue*& kept = m_values[std::type_index(typeid(value))];
        if (kept) {
            value.Copy(kept);
        } else {
            kept = value.Copy(nullptr);
        }
        m_pLastValue = kept;
        return;
    }
    // The order matters: value becomes the difference, 13 - 10 = 3, and adding that to the last
    // value gives 10 + 3 = 13, the input just received, without another copy.
    value.Sub(*m_pLastValue);
    m_pLastValue->Add(value);
}

// ------------------------------------------------------------ offset and mul

CCAAOperand::~CCAAOperand()
{
    delete m_pValue;
    CC_SAFE_RELEASE(m_pText);
}

// Takes over the operand, which is deleted here or in the destructor. Setting the same pointer
// again must change nothing, or the object would be deleted and then kept. A text still waiting is
// dropped, so it cannot replace the operand later.
void CCAAOperand::SetOperand(CCValue* operand)
{
    if (operand == m_pValue) {
        return;
    }
    delete m_pValue;
    m_pValue = operand;
    CC_SAFE_RELEASE_NULL(m_pText);
}

void CCAAOperand::SetOperandWithString(const std::string& text)
{
    // Made before the old string is released, so this also works when text refers to the string
    // held now.
    CCString* held = new CCString(text);
    CC_SAFE_RELEASE(m_pText);
    m_pText = held;
    // The old operand has to go, because ApplyValue reads the text only while there is no operand.
    delete m_pValue;
    m_pValue = nullptr;
}

void CCAAOperand::ApplyValue(float time, CCValue& value)
{
    // Text alone does not tell its kind, so reading waits for a value. The kind found then stays
    // until a setter runs again.
    if (!m_pValue && m_pText) {
        // Read once, in the kind of the first value; a text the kind cannot
        // read leaves the copy as it is.
        m_pValue = value.Copy(nullptr);
        m_pValue->FromString(m_pText->getCString());
        CC_SAFE_RELEASE_NULL(m_pText);
    }
    // With neither operand nor text the value passes unchanged.
    if (m_pValue) {
        Combine(value, *m_pValue);
    }
}

CCAAOffset* CCAAOffset::Create()
{
    return CCACreate<CCAAOffset>();
}

CCAAOffset* CCAAOffset::Create(CCValue* offset)
{
    CCAAOffset* affecter = Create();
    affecter->SetOffset(offset);
    return affecter;
}

void CCAAOffset::Combine(CCValue& value, CCValue& operand)
{
    value.Add(operand);
}

CCAAMul* CCAAMul::Create()
{
    return CCACreate<CCAAMul>();
}

CCAAMul* CCAAMul::Create(CCValue* factor)
{
    CCAAMul* affecter = Create();
    affecter->SetMul(factor);
    return affecter;
}

void CCAAMul::Combine(CCValue& value, CCValue& operand)
{
    value.Mul(operand);
}

// ------------------------------------------------------------ affecter-driven parameters

CCAAAffecterProp::~CCAAAffecterProp()
{
    CC_SAFE_RELEASE(m_pAffecter);
}

void CCAAAffecterProp::SetAffecter(CCAAffecter* affecter)
{
    // Retained before the old one is released: when both are the same object, the other order
    // could destroy it in between.
    CC_SAFE_RETAIN(affecter);
    CC_SAFE_RELEASE(m_pAffecter);
    m_pAffecter = affecter;
}

namespace {

template <class T>
T* createdWithTarget(CCAAffecter* target)
{
    T* affecter = CCACreate<T>();
    affecter->SetAffecter(target);
    return affecter;
}

// The target's operand accumulates: the first value becomes it, later ones
// of its kind are added to it.
template <class Target>
void accumulate(CCAAffecter* affecter, CCValue& value, const char* wrongTarget, CCValue* (Target::*get)() const,
                void (Target::*set)(CCValue*))
{
    // A missing target is passed over silently, while one of the wrong kind is reported.
    if (!affecter) {
        return;
    }
    Target* target = dynamic_cast<Target*>(affecter);
    if (!target) {
        CCAReportFault(wrongTarget);
        return;
    }
    // Float values 2 and then 3 leave the target's operand at 2 and then 5. The first is stored as
    // a copy, because the target deletes its operand while the value belongs to the caller; later
    // ones are added in place without the setter. A value of another kind leaves the operand as it
    // was.
    CCValue* held = (target->*get)();
    if (!held) {
        (target->*set)(value.Copy(nullptr));
    } else if (held->GetType() != value.GetType()) {
        CCAReportFault("pValue->GetType() == var.GetType()");
    } else {
        held->Add(value);
    }
}

} // namespace

CCAAOffsetOffset* CCAAOffsetOffset::Create(CCAAffecter* target)
{
    return createdWithTarget<CCAAOffsetOffset>(target);
}

void CCAAOffsetOffset::ApplyValue(float time, CCValue& value)
{
    accumulate<CCAAOffset>(m_pAffecter, value, "dynamic_cast<CCAAOffset *>(m_pAffecter) != __null",
                           &CCAAOffset::GetOffset, &CCAAOffset::SetOffset);
}

CCAAMulMul* CCAAMulMul::Create(CCAAffecter* target)
{
    return createdWithTarget<CCAAMulMul>(target);
}

// The factors are summed, not multiplied: 2 and then 3 make a factor of 5, not 6.
void CCAAMulMul::ApplyValue(float time, CCValue& value)
{
    accumulate<CCAAMul>(m_pAffecter, value, "dynamic_cast<CCAAMul *>(m_pAffecter) != __null", &CCAAMul::GetMul,
                        &CCAAMul::SetMul);
}

CCAAScaleScale* CCAAScaleScale::Create(CCAAffecter* target)
{
    return createdWithTarget<CCAAScaleScale>(target);
}

void CCAAScaleScale::ApplyValue(float time, CCValue& value)
{
    if (!m_pAffecter) {
        return;
    }
    CCAAScale* target = dynamic_cast<CCAAScale*>(m_pAffecter);
    if (!target) {
        CCAReportFault("dynamic_cast<CCAAScale *>(m_pAffecter) != __null");
        return;
    }
    if (value.GetType() != EValueType_Float) {
        CCAReportFault("var.GetType() == EValueType_Float");
        return;
    }
    // Unlike an operand, the scale is a plain number that is there from the start, so even the
    // first value is added to it: a scale of 1 fed 0.5 twice becomes 2.
    target->SetScale(target->GetScale() + static_cast<CCValueFloat&>(value).m_value);
}

// ------------------------------------------------------------ prototypes

CCAAContainerClass::~CCAAContainerClass()
{
    CC_SAFE_RELEASE(m_pChildClasses);
}

CCObject* CCAAContainerClass::CreateInstance(CCObject* param)
{
    CCObject* instance = CCAAffecterClass::CreateInstance(param);
    // The cast also gives null when no instance was made, and that null goes back to the caller.
    if (CCAAContainer* container = dynamic_cast<CCAAContainer*>(instance)) {
        CreateChilds(container, param);
    }
    return instance;
}

void CCAAContainerClass::AddChild(CCAAffecterClass* child)
{
    if (!child) {
        return;
    }
    if (!m_pChildClasses) {
        m_pChildClasses = CCArray::createWithCapacity(2);
        m_pChildClasses->retain();
    }
    m_pChildClasses->addObject(child);
}

void CCAAContainerClass::CreateChilds(CCAAContainer* container, CCObject* param)
{
    if (!container || !m_pChildClasses) {
        return;
    }
    for (unsigned int i = 0; i < m_pChildClasses->count(); ++i) {
        CCAAffecterClass* cls = static_cast<CCAAffecterClass*>(m_pChildClasses->objectAtIndex(i));
        // Each container instance gets children of its own, so two instances share no working
        // state such as the last value of a delta. The same param goes to all of them.
        container->AddChild(dynamic_cast<CCAAffecter*>(cls->CreateInstance(param)));
    }
}

void CCAAScaleClass::AddScaleProp(float scale)
{
    AddProp(CCACreate<ScaleProp>(scale));
}

// The text is kept unread, because the kind it must be read in is known only from the first value
// the affecter gets.
void CCAAOffsetClass::AddOffsetProp(const std::string& text)
{
    AddProp(CCACreate<OffsetProp>(text));
}

void CCAAMulClass::AddMulProp(const std::string& text)
{
    AddProp(CCACreate<MulProp>(text));
}

// ------------------------------------------------------------ elements

CCAAffecterClass* CCAAContainerElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAContainerClass>();
}

CCXmlElemParser* CCAAContainerElemParser::StartChildElement(const std::string& name, CCPropList& props)
{
    CCAReaderGlobal* global = dynamic_cast<CCAReaderGlobal*>(GetGlobal());
    if (!global) {
        return nullptr;
    }
    // Registered before the child parser is made, so that its finished class reaches
    // EndAffecterElement. Without the reader's global there is nothing to look the element name up
    // in, and the child is declined.
    SetEndChildHandler(endchildelement_selector(CCAAContainerElemParser::EndAffecterElement));
    return global->CreateAffecterElemParser(name);
}

void CCAAContainerElemParser::EndAffecterElement(const std::string& name, CCXmlElemParser* child)
{
    CCAAffecterElemParser* parser = dynamic_cast<CCAAffecterElemParser*>(child);
    CCAAContainerClass* cls = dynamic_cast<CCAAContainerClass*>(m_pAffecterClass);
    if (parser && cls) {
        // Children are appended as their elements close, and that order is also the one in which
        // the affecters are created and run.
        cls->AddChild(parser->GetAffecterClass());
    }
}

CCAAffecterClass* CCAAScaleElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAScaleClass>();
}

void CCAAScaleElemParser::ParseProp(CCProp& prop)
{
    CCAAScaleClass* cls = dynamic_cast<CCAAScaleClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "scale") {
        // Read as a number at once, unlike the texts of offset and mul, since a scale is a float
        // for every kind of value.
        cls->AddScaleProp(prop.GetFloat());
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

CCAAffecterClass* CCAAOffsetElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAOffsetClass>();
}

void CCAAOffsetElemParser::ParseProp(CCProp& prop)
{
    CCAAOffsetClass* cls = dynamic_cast<CCAAOffsetClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "offset") {
        cls->AddOffsetProp(prop.m_strValue);
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

CCAAffecterClass* CCAAMulElemParser::CreateAffecterClass()
{
    return CCACreate<CCAAMulClass>();
}

void CCAAMulElemParser::ParseProp(CCProp& prop)
{
    CCAAMulClass* cls = dynamic_cast<CCAAMulClass*>(m_pAffecterClass);
    if (cls && prop.m_strName == "mul") {
        // Passed on as text, as for an offset, so one attribute can serve values of different
        // kinds.
        cls->AddMulProp(prop.m_strValue);
        return;
    }
    CCAAffecterElemParser::ParseProp(prop);
}

} // namespace extension
} // namespace stage2d
