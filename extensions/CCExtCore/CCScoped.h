#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCSCOPED_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCSCOPED_H

// What a scope takes and gives back however it is left: a callback may
// throw (out of memory, a script's error unwinding), and a walk that marked
// itself or held an object must not stay marked or holding.

#include <utility>

#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

// Keeps an object (or nothing, for null) alive for a scope.
class CCHold {
public:
    explicit CCHold(CCObject* object) : m_pObject(object) { CC_SAFE_RETAIN(m_pObject); }
    ~CCHold() { CC_SAFE_RELEASE(m_pObject); }
    CCHold(const CCHold&) = delete;
    CCHold& operator=(const CCHold&) = delete;

private:
    CCObject* m_pObject;
};

// Runs `undo` when the scope ends.
template <class Undo>
class CCOnExit {
public:
    explicit CCOnExit(Undo undo) : m_undo(std::move(undo)) {}
    ~CCOnExit() { m_undo(); }
    CCOnExit(const CCOnExit&) = delete;
    CCOnExit& operator=(const CCOnExit&) = delete;

private:
    Undo m_undo;
};

template <class Undo>
CCOnExit<Undo> ccOnExit(Undo undo)
{
    return CCOnExit<Undo>(std::move(undo));
}

} // namespace extension
} // namespace stage2d

#endif
