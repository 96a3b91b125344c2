/*
 * Implements the typed values and the manager that makes them. Each family template holds the
 * copying, number-list and arithmetic code its kinds share, while text parsing is either shared,
 * as for the integers, or written per class. CCValueManager owns one prototype per kind code, and
 * a new value is a copy of the prototype, over which text may then be parsed. The shared manager
 * is built on first use, and SharedManager must not be called once it has been purged.
 */
#include "CCExtCore/CCValue.h"

#include <cstdint>
#include <cstdlib>

#include "platform/CCCommon.h"
#include "platform/CCPlatformAssert.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCSaturate.h"

namespace stage2d {
namespace extension {

namespace {

// Copy and the arithmetic expect a value of the same kind; scripts can hand
// in any kind, so another kind is ignored rather than misread.
template <class T>
T* sameKind(CCValue* value)
{
    // The pointer form of the cast yields null on a mismatch, which callers test; the reference
    // form would throw.
    return dynamic_cast<T*>(value);
}

template <class T>
CCValue* copyInto(const T& self, CCValue* target)
{
    if (!target) {
        return new T(self);
    }
    // The kind code needs no update here, since both objects are of the same class and carry the
    // same code.
    if (T* same = sameKind<T>(target)) {
        *same = self;
    }
    return target;
}

// Positions of the first `count` commas; false when the text has fewer.
bool findCommas(const std::string& text, std::string::size_type* commas, int count)
{
    // The text "1,2,3,4" with count 3 gives positions 1, 3 and 5. On failure some entries are
    // already written, so callers may use the array only after a true result.
    std::string::size_type from = 0;
    for (int i = 0; i < count; ++i) {
        commas[i] = text.find(',', from);
        if (commas[i] == std::string::npos) {
            return false;
        }
        from = commas[i] + 1;
    }
    return true;
}

// An empty or non-numeric part reads as 0: for ",5" this gives 0 and floatAfter gives 5.
float floatBefore(const std::string& text, std::string::size_type end)
{
    return static_cast<float>(atof(text.substr(0, end).c_str()));
}

// atof stops at the next comma.
float floatAfter(const std::string& text, std::string::size_type comma)
{
    // With a trailing comma, comma + 1 is the position of the terminating zero, so atof sees an
    // empty string and gives 0.
    return static_cast<float>(atof(text.c_str() + comma + 1));
}

} // namespace

// ------------------------------------------------------------ integer kinds

template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::FromString(const std::string& text)
{
    // The parsed int is cut to the width of T, so "300" becomes 44 in an unsigned char. Text
    // without a leading number sets 0 rather than keeping the old value.
    m_value = static_cast<T>(atoi(text.c_str()));
}

template <class Derived, typename T, EValueType Code>
CCValue* CCValueInteger<Derived, T, Code>::Copy(CCValue* target)
{
    return copyInto(static_cast<const Derived&>(*this), target);
}

template <class Derived, typename T, EValueType Code>
std::vector<float> CCValueInteger<Derived, T, Code>::GetNumberList() const
{
    // A float holds 24 significant bits, so large int values are rounded here: 16777217 becomes
    // 16777216.
    return std::vector<float>(1, static_cast<float>(m_value));
}

template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::SetNumberList(std::vector<float>& numbers)
{
    if (!numbers.empty()) {
        // A plain cast from a float outside the range of T is undefined in C++, hence the helper.
        // Only the first number is used, and an empty list leaves the value alone.
        m_value = ccSaturateLowBits<T>(numbers[0]);
    }
}

// Integer arithmetic in 32-bit unsigned: its low bits are those of the
// exact result, and nothing overflows.
template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::Add(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        // For an unsigned char, 250 + 10 is 260, and the cast back keeps 4.
        m_value = static_cast<T>(static_cast<uint32_t>(m_value) + static_cast<uint32_t>(o->m_value));
    }
}

template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::Sub(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        // Going below zero wraps as well: 3 - 5 in an unsigned char gives 254.
        m_value = static_cast<T>(static_cast<uint32_t>(m_value) - static_cast<uint32_t>(o->m_value));
    }
}

template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::Mul(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        // Without the casts, two unsigned shorts would be promoted to int, and 65535 * 65535 would
        // overflow it. In uint32_t the product is 0xFFFE0001, whose low 16 bits are 1.
        m_value = static_cast<T>(static_cast<uint32_t>(m_value) * static_cast<uint32_t>(o->m_value));
    }
}

template <class Derived, typename T, EValueType Code>
void CCValueInteger<Derived, T, Code>::Scale(float factor)
{
    // The fraction is lost at each call, so steps do not combine: 7 scaled by 0.5 gives 3, and
    // scaling that by 2 gives 6, not 7.
    m_value = ccSaturateLowBits<T>(static_cast<float>(m_value) * factor);
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. A new integer kind needs its own line.
template class CCValueInteger<CCValueChar, signed char, EValueType_Char>;
template class CCValueInteger<CCValueUChar, unsigned char, EValueType_UChar>;
template class CCValueInteger<CCValueShort, short, EValueType_Short>;
template class CCValueInteger<CCValueUShort, unsigned short, EValueType_UShort>;
template class CCValueInteger<CCValueInt, int, EValueType_Int>;
template class CCValueInteger<CCValueUInt, unsigned int, EValueType_UInt>;

// ------------------------------------------------------------ float kinds

template <class Derived, int N, EValueType Code>
CCValue* CCValueFloats<Derived, N, Code>::Copy(CCValue* target)
{
    return copyInto(static_cast<const Derived&>(*this), target);
}

template <class Derived, int N, EValueType Code>
std::vector<float> CCValueFloats<Derived, N, Code>::GetNumberList() const
{
    // Component is a non-const method that returns a writable reference, so constness is cast
    // away; the loop only reads through it.
    Derived& self = const_cast<Derived&>(static_cast<const Derived&>(*this));
    std::vector<float> numbers(N);
    for (int i = 0; i < N; ++i) {
        numbers[i] = self.Component(i);
    }
    return numbers;
}

template <class Derived, int N, EValueType Code>
void CCValueFloats<Derived, N, Code>::SetNumberList(std::vector<float>& numbers)
{
    Derived& self = static_cast<Derived&>(*this);
    // Both bounds matter: a rect given {5, 6} gets a new origin and keeps its size, and numbers
    // beyond N are ignored.
    for (int i = 0; i < N && static_cast<size_t>(i) < numbers.size(); ++i) {
        self.Component(i) = numbers[i];
    }
}

template <class Derived, int N, EValueType Code>
void CCValueFloats<Derived, N, Code>::Add(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        for (int i = 0; i < N; ++i) {
            // The other value may be this same object: each component is handled on its own, so
            // adding a value to itself doubles it.
            static_cast<Derived&>(*this).Component(i) += o->Component(i);
        }
    }
}

template <class Derived, int N, EValueType Code>
void CCValueFloats<Derived, N, Code>::Sub(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        for (int i = 0; i < N; ++i) {
            static_cast<Derived&>(*this).Component(i) -= o->Component(i);
        }
    }
}

template <class Derived, int N, EValueType Code>
void CCValueFloats<Derived, N, Code>::Mul(CCValue& other)
{
    if (Derived* o = sameKind<Derived>(&other)) {
        for (int i = 0; i < N; ++i) {
            // This is a product per component, not a dot product: (2, 3) times (4, 5) gives (8,
            // 15).
            static_cast<Derived&>(*this).Component(i) *= o->Component(i);
        }
    }
}

template <class Derived, int N, EValueType Code>
void CCValueFloats<Derived, N, Code>::Scale(float factor)
{
    for (int i = 0; i < N; ++i) {
        // Nothing is rounded or clamped, so a colour channel of 200 scaled by 2 is held as 400,
        // and scaling it by 0.5 brings back 200.
        static_cast<Derived&>(*this).Component(i) *= factor;
    }
}

template class CCValueFloats<CCValueFloat, 1, EValueType_Float>;
template class CCValueFloats<CCValuePoint, 2, EValueType_Point>;
template class CCValueFloats<CCValueSize, 2, EValueType_Size>;
template class CCValueFloats<CCValueRect, 4, EValueType_Rect>;
template class CCValueFloats<CCValueColor, 3, EValueType_Color>;

void CCValueFloat::FromString(const std::string& text)
{
    m_value = static_cast<float>(atof(text.c_str()));
}

// ------------------------------------------------------------ bool, string

template <class Derived, typename T, EValueType Code>
CCValue* CCValueNoNumbers<Derived, T, Code>::Copy(CCValue* target)
{
    return copyInto(static_cast<const Derived&>(*this), target);
}

template class CCValueNoNumbers<CCValueBool, bool, EValueType_Bool>;
template class CCValueNoNumbers<CCValueString, std::string, EValueType_String>;

void CCValueBool::FromString(const std::string& text)
{
    // The comparison is exact, so "True", "1" and " true" all set false, whatever the value was
    // before.
    m_value = text == "true";
}

void CCValueString::FromString(const std::string& text)
{
    m_value = text;
}

// ------------------------------------------------------------ geometry, colour

void CCValuePoint::FromString(const std::string& text)
{
    std::string::size_type comma;
    if (!findCommas(text, &comma, 1)) {
        return;
    }
    // Text after a second comma is ignored: "1,2,3" gives (1, 2).
    m_value.x = floatBefore(text, comma);
    m_value.y = floatAfter(text, comma);
}

void CCValueSize::FromString(const std::string& text)
{
    std::string::size_type comma;
    if (!findCommas(text, &comma, 1)) {
        CCLog("CCValueSize::SetValue Invalid Value %s", text.c_str());
        return;
    }
    m_value.width = floatBefore(text, comma);
    m_value.height = floatAfter(text, comma);
}

void CCValueRect::FromString(const std::string& text)
{
    std::string::size_type commas[3];
    if (!findCommas(text, commas, 3)) {
        CCLog("CCValueRect::SetValue Invalid Value %s", text.c_str());
        return;
    }
    // For "10,20,30,40" the commas are at 2, 5 and 8, which gives origin (10, 20) and size (30,
    // 40).
    m_value.origin.x = floatBefore(text, commas[0]);
    m_value.origin.y = floatAfter(text, commas[0]);
    m_value.size.width = floatAfter(text, commas[1]);
    m_value.size.height = floatAfter(text, commas[2]);
}

// This order is the layout of the number list and matches the text form, so all three must change
// together. Any index above 2 gives the height; the template loops stay within 0 to 3.
float& CCValueRect::Component(int i)
{
    switch (i) {
    case 0: return m_value.origin.x;
    case 1: return m_value.origin.y;
    case 2: return m_value.size.width;
    default: return m_value.size.height;
    }
}

void CCValueColor::FromString(const std::string& text)
{
    std::string::size_type commas[2];
    if (!findCommas(text, commas, 2)) {
        CCLog("CCValueColor::SetValue Invalid Value %s", text.c_str());
        return;
    }
    // Channels are read as integers, so "1.5" gives 1, and they are not limited to a byte:
    // "300,0,0" stores 300 in r.
    r = static_cast<float>(atoi(text.substr(0, commas[0]).c_str()));
    g = static_cast<float>(atoi(text.c_str() + commas[0] + 1));
    b = static_cast<float>(atoi(text.c_str() + commas[1] + 1));
}

void CCValueColor::SetColor(const ccColor3B& color)
{
    r = color.r;
    g = color.g;
    b = color.b;
}

ccColor3B CCValueColor::GetColor() const
{
    // Only the returned bytes are narrowed, the stored floats stay: a channel of 400 comes out as
    // 144.
    return ccc3(ccSaturateLowBits<GLubyte>(r), ccSaturateLowBits<GLubyte>(g), ccSaturateLowBits<GLubyte>(b));
}

// ------------------------------------------------------------ manager

static CCValueManager* s_pSharedValueManager = nullptr;
// Nothing resets this flag, so a late SharedManager call meets the assert there.
static bool s_bValueManagerPurged = false;

CCValueManager::CCValueManager() {}

CCValueManager::~CCValueManager()
{
    // The map holds raw owning pointers, so pointers handed out by GetValue end with the manager.
    for (auto& entry : m_mapValues) {
        delete entry.second;
    }
}

CCValueManager* CCValueManager::Create()
{
    CCValueManager* pRet = new CCValueManager();
    pRet->autorelease();
    return pRet;
}

CCValueManager* CCValueManager::CreateDefault()
{
    CCValueManager* pRet = Create();
    pRet->RegistValue(new CCValueChar());
    pRet->RegistValue(new CCValueUChar());
    pRet->RegistValue(new CCValueShort());
    pRet->RegistValue(new CCValueUShort());
    pRet->RegistValue(new CCValueInt());
    pRet->RegistValue(new CCValueUInt());
    pRet->RegistValue(new CCValueFloat());
    pRet->RegistValue(new CCValueBool());
    pRet->RegistValue(new CCValueString());
    pRet->RegistValue(new CCValuePoint());
    pRet->RegistValue(new CCValueSize());
    pRet->RegistValue(new CCValueRect());
    pRet->RegistValue(new CCValueColor());
    return pRet;
}

CCValueManager* CCValueManager::SharedManager()
{
    CCScriptAssert(!s_bValueManagerPurged, "CCValueManager::SharedManager Purged");
    if (!s_pSharedValueManager) {
        s_pSharedValueManager = CreateDefault();
        // Create returns an autoreleased object; this reference keeps it alive beyond the pool and
        // is given back in PurgeSharedManager.
        s_pSharedValueManager->retain();
    }
    return s_pSharedValueManager;
}

void CCValueManager::PurgeSharedManager()
{
    CC_SAFE_RELEASE_NULL(s_pSharedValueManager);
    s_bValueManagerPurged = true;
}

void CCValueManager::RegistValue(CCValue* pValue)
{
    if (!pValue) {
        return;
    }
    // Overwriting an entry would lose the only owning pointer to the old prototype, so a code must
    // be unregistered before it is used again.
    CC_PLATFORM_ASSERT(m_mapValues.find(pValue->GetType()) == m_mapValues.end());
    m_mapValues[pValue->GetType()] = pValue;
}

void CCValueManager::UnregistValue(CCValue* pValue)
{
    if (pValue) {
        UnregistValue(static_cast<char>(pValue->GetType()));
    }
}

void CCValueManager::UnregistValue(char code)
{
    // Whether plain char is signed depends on the platform; the cast gives the type of the map's
    // keys.
    auto it = m_mapValues.find(static_cast<signed char>(code));
    if (it != m_mapValues.end()) {
        // The value passed in may be the prototype itself: erase first.
        CCValue* prototype = it->second;
        m_mapValues.erase(it);
        delete prototype;
    }
}

CCValue* CCValueManager::GetValue(char code)
{
    // Uses find because operator[] would insert a null entry for an unknown code, which
    // ValueTypeFromString would then dereference.
    auto it = m_mapValues.find(static_cast<signed char>(code));
    return it == m_mapValues.end() ? nullptr : it->second;
}

CCValue* CCValueManager::CreateValue(char code)
{
    CCValue* prototype = GetValue(code);
    // The virtual Copy gives the new value the prototype's class and current contents, so changing
    // a prototype obtained from GetValue changes the values created later.
    return prototype ? prototype->Copy(nullptr) : nullptr;
}

CCValue* CCValueManager::CreateValueFromString(char code, const std::string& text)
{
    CCValue* value = CreateValue(code);
    if (value) {
        // Text the kind rejects leaves the copied contents: a colour made from "red" has no commas
        // and stays white with the default prototypes.
        value->FromString(text);
    }
    return value;
}

char CCValueManager::ValueTypeFromString(const std::string& name)
{
    // A linear, case-sensitive search over the registered prototypes in order of their codes.
    for (auto& entry : m_mapValues) {
        if (name == entry.second->GetTypeString()) {
            return static_cast<char>(entry.first);
        }
    }
    CCLog("CCValueManager::ValueTypeFromString: no value type %s", name.c_str());
    // The result alone does not tell an unknown name from "int", and in a manager without an int
    // prototype CreateValue still gives null for this code.
    return EValueType_Int;
}

} // namespace extension
} // namespace stage2d
