#include "platform/CCFileAccess.h"

NS_CC_BEGIN

CCFileVersion::CCFileVersion(const std::string& path)
    : m_strPath(path)
    , m_bTaken(true)
    // the count first: a change noted after it is looked at, even one made
    // between it and the look at the file
    , m_uConfirmed(ccChangedPathCount())
{
    m_bFile = ccRegularFileIdentity(path, &m_identity);
}

bool CCFileVersion::isCurrent(const std::string& path)
{
    if (!m_bTaken) {
        return true;
    }
    if (path != m_strPath) {
        return false;
    }
    const uint64_t changes = ccChangedPathCount();
    if (changes == m_uConfirmed) {
        return true;
    }
    CCFileIdentity now;
    const bool file = ccRegularFileIdentity(path, &now);
    if (file != m_bFile || (file && !(now == m_identity))) {
        return false;
    }
    m_uConfirmed = changes;
    return true;
}

NS_CC_END
