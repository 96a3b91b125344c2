#ifndef STAGE2D_EXTENSIONS_CCPROP_CCPROP_H
#define STAGE2D_EXTENSIONS_CCPROP_CCPROP_H

#include <cstdlib>
#include <string>
#include <vector>

namespace stage2d {
namespace extension {

// One XML attribute, copied from the reader's strings.
class CCProp {
public:
    CCProp() {}
    CCProp(const std::string& name, const std::string& value) : m_strName(name), m_strValue(value) {}

    const std::string& GetName() const { return m_strName; }
    const std::string& GetValue() const { return m_strValue; }
    // The value as a number, read as atof reads it (0 for none).
    float GetFloat() const { return static_cast<float>(atof(m_strValue.c_str())); }

    std::string m_strName;
    std::string m_strValue;
};

// The attributes of one element in document order, walked with an iterator
// whose before-first and past-last positions are the same: the list's end.
//   list.ResetIterator();
//   while (list.NextIterator()) { CCProp& prop = list.GetProp(); ... }
class CCPropList {
public:
    CCPropList();
    // Pairs of name and value up to the first null name; null gives an
    // empty list.
    explicit CCPropList(const char** attributes);
    // A copy starts with its iterator at the end.
    CCPropList(const CCPropList& other);
    CCPropList& operator=(const CCPropList& other);

    // Replaces the attributes as the constructor would, reusing the storage
    // of the ones before; the iterator is at the end.
    void Assign(const char** attributes);

    void ResetIterator();
    // Moves to the next attribute (from the end to the first); false when it
    // has passed the last one.
    bool NextIterator();
    // The attribute under the iterator; at the end the program stops.
    CCProp& GetProp();

private:
    // The list's end: m_props may hold spare entries past it.
    std::vector<CCProp>::iterator End();

    std::vector<CCProp> m_props;
    size_t m_count;
    std::vector<CCProp>::iterator m_ite;
};

} // namespace extension
} // namespace stage2d

#endif
