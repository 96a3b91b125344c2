#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCCUSTOMCLASS_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCCUSTOMCLASS_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "CCExtCore/CCFastCast.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

// A new default-constructed T, autoreleased: the create function of the
// prototypes, props and parsers that need no init step.
template <class T>
T* CreateAutoreleased()
{
    T* pRet = new T();
    pRet->autorelease();
    return pRet;
}

class CCCustomClass;

// One setting of a prototype: immutable once made, applied to any number of
// instances.
class CCCustomProp : public CCObject {
public:
    // `param` is what the prototype's CreateInstance was given.
    virtual void Apply(CCObject* target, CCObject* param) = 0;
    // The prototype the prop makes an instance of each time it applies (a
    // clipping node's stencil), whose making is part of its target's; null
    // for most. Asked for every prop when a prototype's instance is
    // counted, so a virtual call rather than a cast.
    virtual CCCustomClass* GetInstancedClass() const { return nullptr; }
};

// A prototype built by a reader: it makes configured instances on request.
class CCCustomClass : public CCObject {
public:
    // The class of the instances, which is also their script type name.
    virtual const char* GetClassType() const = 0;
    // A new autoreleased, configured instance.
    virtual CCObject* CreateInstance(CCObject* param) = 0;

    // Applies every CCCustomProp of the array in index order; null or empty
    // does nothing.
    static void ApplyPropList(CCArray* props, CCObject* target, CCObject* param);
    // Appends to `props`, made (and retained) on first use; null does
    // nothing.
    static void AppendProp(CCArray*& props, CCObject* prop);
    // The length of such a list, 0 before it exists.
    static unsigned int CountOf(const CCArray* list) { return list ? list->count() : 0; }
    // Entry `index` of such a list as T, or null past its end.
    template <class T>
    static T* EntryAt(CCArray* list, unsigned int index)
    {
        return index < CountOf(list) ? static_cast<T*>(list->objectAtIndex(index)) : nullptr;
    }
    // Finishes a new instance: when `param` is a script binding and `id` is
    // not empty, the instance becomes that member of the script object as
    // `typeName`; then the props are applied with `param`.
    static void BindMemberAndApply(CCObject* instance, CCObject* param, const std::string& id, const char* typeName,
                                   CCArray* props);
};

// How many objects one instance of a prototype makes. Prototypes share their
// bases and children, so the count is taken over the prototype graph, each
// prototype once, and kept until any prototype of the same Kind changes.
// Sums saturate; a prototype reached again while its own count is being
// taken (a cycle) counts as the largest number, so it is never instanced.
template <class Kind>
class CCInstanceCount {
public:
    // Some prototype of the kind changed: every kept count is stale.
    static void Invalidate() { ++s_nGeneration; }

    // The kept count, or `count()` taken now.
    template <class CountFn>
    uint64_t Get(CountFn count)
    {
        if (m_nStamp != s_nGeneration) {
            m_nStamp = s_nGeneration;
            m_nValue = UINT64_MAX;
            m_nValue = count();
        }
        return m_nValue;
    }

    static uint64_t Add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

private:
    uint64_t m_nValue = 0;
    uint64_t m_nStamp = 0;
    static inline uint64_t s_nGeneration = 1;
};

// A count taken afresh over a prototype graph for one instancing, each
// prototype once however often it is shared (a prototype reached again
// while its own count is being taken counts as the largest number). For
// counts that reach into prototypes of another kind, such as the layout
// nodes a model's components make, which no kept count could tell changed.
class CCInstanceTally {
public:
    template <class CountFn>
    uint64_t Of(const void* prototype, CountFn count)
    {
        auto found = m_counts.find(prototype);
        if (found != m_counts.end()) {
            return found->second;
        }
        m_counts[prototype] = UINT64_MAX;
        const uint64_t value = count();
        m_counts[prototype] = value;
        return value;
    }

private:
    std::unordered_map<const void*, uint64_t> m_counts;
};

// How deep a prototype reaches (support/ccLoaderLimits.h,
// kPrototypeMaxDepth): one level for itself and one more than the deepest of
// its base, its children and the prototypes its props make. Prototypes are
// linked bottom up (a part is whole before it is linked), so the depth is
// kept at each link rather than counted by a walk. A link that would take a
// prototype past the limit is not made, and the prototype is too deep from
// then on: its instancing is refused, and so is that of every prototype
// linking it.
class CCPrototypeDepth {
public:
    // Whether `part` may be linked below: false (the owner leaves it out)
    // when it is too deep or would take the owner past the limit; the owner
    // is then too deep.
    bool Link(const CCPrototypeDepth& part);
    bool TooDeep() const;
    unsigned int Get() const { return m_nDepth; }

private:
    unsigned int m_nDepth = 1;
};

class CCScriptBind;

// Hands an embedded prototype (retained, may be null) to the script object
// of a binding: as the member `name` typed `typeName` and, keeping it alive
// while the script object lives, as "ref_"+name holding a CCObjectRef whose
// one reference the script side takes over.
class CCEmbedClassPropBase : public CCCustomProp {
public:
    CCEmbedClassPropBase(const std::string& name, CCCustomClass* embedClass);
    virtual ~CCEmbedClassPropBase();

    const std::string& GetName() const { return m_strName; }

protected:
    // Logs `noBindLog` with the name when there is no binding.
    void BindEmbedClass(CCScriptBind* bind, const char* typeName, const char* noBindLog);

    std::string m_strName;
    CCCustomClass* m_pEmbedClass;
};

// A prop that hands its one value to a setter of the target, when the
// target is of that class.
template <class Target, class Value, class Arg, void (Target::*Setter)(Arg)>
class CCSetterProp : public CCCustomProp {
public:
    explicit CCSetterProp(const Value& value) : m_value(value) {}

    virtual void Apply(CCObject* target, CCObject* param) override
    {
        if (Target* t = CCFastCast<Target>(target)) {
            (t->*Setter)(m_value);
        }
    }
    const Value& GetValue() const { return m_value; }

private:
    Value m_value;
};

// The same for a setter taking a C string: the prop keeps its own copy.
template <class Target, void (Target::*Setter)(const char*)>
class CCStringSetterProp : public CCCustomProp {
public:
    explicit CCStringSetterProp(const std::string& value) : m_strValue(value) {}

    virtual void Apply(CCObject* target, CCObject* param) override
    {
        if (Target* t = CCFastCast<Target>(target)) {
            (t->*Setter)(m_strValue.c_str());
        }
    }
    const std::string& GetValue() const { return m_strValue; }

private:
    std::string m_strValue;
};

} // namespace extension
} // namespace stage2d

#endif
