#ifndef STAGE2D_COCOA_CCCOPYGUARD_H
#define STAGE2D_COCOA_CCCOPYGUARD_H

#include <algorithm>
#include <vector>

#include "cocoa/CCObject.h"

NS_CC_BEGIN

// Marks a container whose deep copy is under way, so that a container that
// holds itself (directly or through its elements) is not copied without end:
// the inner reference to a container already being copied stays a reference.
// Main thread only, as all container copies.
class CCCopyGuard {
public:
    explicit CCCopyGuard(const CCObject* container) : m_pContainer(container)
    {
        m_bReentered = std::find(copying().begin(), copying().end(), container) != copying().end();
        if (!m_bReentered) {
            copying().push_back(container);
        }
    }
    ~CCCopyGuard()
    {
        if (!m_bReentered) {
            copying().erase(std::find(copying().begin(), copying().end(), m_pContainer));
        }
    }
    CCCopyGuard(const CCCopyGuard&) = delete;
    CCCopyGuard& operator=(const CCCopyGuard&) = delete;

    // True when the container is already being copied further up.
    bool reentered() const { return m_bReentered; }

private:
    static std::vector<const CCObject*>& copying()
    {
        static std::vector<const CCObject*> s_copying;
        return s_copying;
    }

    const CCObject* m_pContainer;
    bool m_bReentered;
};

NS_CC_END

#endif
