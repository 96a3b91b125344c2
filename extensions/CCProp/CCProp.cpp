#include "CCProp/CCProp.h"

#include "platform/CCPlatformAssert.h"

namespace stage2d {
namespace extension {

CCPropList::CCPropList() : m_ite(m_props.end()) {}

CCPropList::CCPropList(const char** attributes)
{
    Assign(attributes);
}

void CCPropList::Assign(const char** attributes)
{
    size_t count = 0;
    if (attributes) {
        while (attributes[2 * count]) {
            ++count;
        }
    }
    m_props.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const char* value = attributes[2 * i + 1];
        m_props[i].m_strName.assign(attributes[2 * i]);
        m_props[i].m_strValue.assign(value ? value : "");
    }
    m_ite = m_props.end();
}

CCPropList::CCPropList(const CCPropList& other) : m_props(other.m_props), m_ite(m_props.end()) {}

CCPropList& CCPropList::operator=(const CCPropList& other)
{
    if (this != &other) {
        m_props = other.m_props;
        m_ite = m_props.end();
    }
    return *this;
}

void CCPropList::ResetIterator()
{
    m_ite = m_props.end();
}

bool CCPropList::NextIterator()
{
    if (m_ite == m_props.end()) {
        m_ite = m_props.begin();
    } else {
        ++m_ite;
    }
    return m_ite != m_props.end();
}

CCProp& CCPropList::GetProp()
{
    CC_PLATFORM_ASSERT(m_ite != m_props.end());
    return *m_ite;
}

} // namespace extension
} // namespace stage2d
