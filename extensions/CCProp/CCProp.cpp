/*
 * Fills an attribute list from the reader's flat name/value array and walks it with one iterator
 * kept in the list itself. m_count, not the vector's size, bounds the live entries, so storage
 * survives from one element to the next. Whatever refills the list puts the iterator back to the
 * end, because a reallocation would leave the old one dangling.
 */
#include "CCProp/CCProp.h"

#include "platform/CCPlatformAssert.h"

namespace stage2d {
namespace extension {

CCPropList::CCPropList() : m_count(0), m_ite(m_props.end()) {}

CCPropList::CCPropList(const char** attributes) : m_count(0)
{
    Assign(attributes);
}

void CCPropList::Assign(const char** attributes)
{
    size_t count = 0;
    if (attributes) {
        // Names sit at even indexes: {"x", "1", "y", "2", null} stops at index 4 with a count of
        // 2.
        while (attributes[2 * count]) {
            ++count;
        }
    }
    // Entries past the count stay for the next element's attributes.
    if (m_props.size() < count) {
        m_props.resize(count);
    }
    m_count = count;
    for (size_t i = 0; i < count; ++i) {
        const char* value = attributes[2 * i + 1];
        m_props[i].m_strName.assign(attributes[2 * i]);
        m_props[i].m_strValue.assign(value ? value : "");
    }
    m_ite = End();
}

CCPropList::CCPropList(const CCPropList& other)
    : m_props(other.m_props.begin(), other.m_props.begin() + static_cast<std::ptrdiff_t>(other.m_count)),
      m_count(other.m_count), m_ite(m_props.end())
{
}

CCPropList& CCPropList::operator=(const CCPropList& other)
{
    if (this != &other) {
        m_props.assign(other.m_props.begin(), other.m_props.begin() + static_cast<std::ptrdiff_t>(other.m_count));
        m_count = other.m_count;
        m_ite = End();
    }
    return *this;
}

std::vector<CCProp>::iterator CCPropList::End()
{
    return m_props.begin() + static_cast<std::ptrdiff_t>(m_count);
}

void CCPropList::ResetIterator()
{
    m_ite = End();
}

bool CCPropList::NextIterator()
{
    // On an empty list begin() is already End(), so the first call returns false.
    if (m_ite == End()) {
        m_ite = m_props.begin();
    } else {
        ++m_ite;
    }
    return m_ite != End();
}

CCProp& CCPropList::GetProp()
{
    CC_PLATFORM_ASSERT(m_ite != End());
    return *m_ite;
}

} // namespace extension
} // namespace stage2d
