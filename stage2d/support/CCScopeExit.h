#ifndef STAGE2D_SUPPORT_CCSCOPEEXIT_H
#define STAGE2D_SUPPORT_CCSCOPEEXIT_H

#include <utility>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Runs a function when the scope ends, however it ends (an exception
// included): a walk that marks itself (a lock, the element it is on) clears
// the mark with it.
//
//     CCScopeExit unlock([this] { m_bLocked = false; });
template <class Function>
class CCScopeExit {
public:
    explicit CCScopeExit(Function function) : m_function(std::move(function)) {}
    ~CCScopeExit() { m_function(); }
    CCScopeExit(const CCScopeExit&) = delete;
    CCScopeExit& operator=(const CCScopeExit&) = delete;

private:
    Function m_function;
};

NS_CC_END

#endif
