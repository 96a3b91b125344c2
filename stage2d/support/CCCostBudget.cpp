#include "support/CCCostBudget.h"

#include <cstdarg>
#include <cstdio>

#include "platform/CCCommon.h"

NS_CC_BEGIN

thread_local CCCostBudget* CCCostBudget::s_pCurrent = nullptr;

CCCostBudget::CCCostBudget(const char* name, uint64_t limit)
    : m_pName(name ? name : ""), m_uLimit(limit), m_pOuter(s_pCurrent)
{
    s_pCurrent = this;
}

CCCostBudget::~CCCostBudget()
{
    // scopes close innermost first
    s_pCurrent = m_pOuter;
}

bool CCCostBudget::refusing()
{
    for (const CCCostBudget* budget = s_pCurrent; budget; budget = budget->m_pOuter) {
        if (budget->m_bRefused) {
            return true;
        }
    }
    return false;
}

bool CCCostBudget::charge(uint64_t units, const char* what, ...)
{
    CCCostBudget* refusing = nullptr;
    for (CCCostBudget* budget = s_pCurrent; budget; budget = budget->m_pOuter) {
        if (budget->m_bRefused || units > budget->m_uLimit - budget->m_uSpent) {
            refusing = budget;
            break;
        }
    }
    if (!refusing) {
        for (CCCostBudget* budget = s_pCurrent; budget; budget = budget->m_pOuter) {
            budget->m_uSpent += units;
        }
        return true;
    }
    // The budget that ran out, and every one inside it, refuse from now on;
    // it says so once.
    const bool first = !refusing->m_bRefused;
    for (CCCostBudget* budget = s_pCurrent; budget != refusing->m_pOuter; budget = budget->m_pOuter) {
        budget->m_bRefused = true;
    }
    if (first) {
        char made[256];
        va_list args;
        va_start(args, what);
        vsnprintf(made, sizeof(made), what, args);
        va_end(args);
        CCLog("%s would pass its cost limit of %llu units making %s; refused", refusing->m_pName,
              static_cast<unsigned long long>(refusing->m_uLimit), made);
    }
    return false;
}

NS_CC_END
