/*
 * Keeps per-thread chains of open budgets, subjects and pictures, each scope linking to the one it
 * was opened in and restoring it on closing. A charge walks the budget chain from the innermost
 * outwards, first looking for one that cannot take it and only then adding the units to them all.
 * The subject and picture chains only supply words for the refusal line. Notes hang on the
 * outermost budget of the chain, so nested makings share them.
 */
#include "support/CCCostBudget.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "cocoa/CCObject.h"
#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

thread_local CCCostBudget* CCCostBudget::s_pCurrent = nullptr;
thread_local CCCostBudget::Subject* CCCostBudget::Subject::s_pCurrent = nullptr;
thread_local CCCostBudget::Picture* CCCostBudget::Picture::s_pCurrent = nullptr;

CCCostBudget::Subject::Subject(const char* kind, const std::string& name)
    : m_pKind(kind ? kind : ""), m_strName(name), m_pOuter(s_pCurrent)
{
    s_pCurrent = this;
}

CCCostBudget::Subject::~Subject()
{
    s_pCurrent = m_pOuter;
}

CCCostBudget::Picture::Picture(const std::string& name, const char* remedy)
    : m_strName(name), m_pRemedy(remedy ? remedy : ""), m_pOuter(s_pCurrent)
{
    s_pCurrent = this;
}

CCCostBudget::Picture::~Picture()
{
    s_pCurrent = m_pOuter;
}

std::string CCCostBudget::refusedPicture()
{
    const Picture* picture = Picture::s_pCurrent;
    if (!picture) {
        return std::string();
    }
    std::string text = ": the picture " + picture->m_strName;
    if (const Subject* subject = Subject::s_pCurrent) {
        text += std::string(" of the ") + subject->m_pKind + " " + subject->m_strName;
    }
    if (*picture->m_pRemedy) {
        text += std::string("; ") + picture->m_pRemedy;
    }
    return text;
}

// "kind\0name" of each note, and what it keeps (retained, or null)
struct CCCostBudget::Notes {
    std::unordered_map<std::string, CCObject*> kept;

    // Balances the retain taken in note(); entries noted without an object hold null.
    ~Notes()
    {
        for (auto& entry : kept) {
            CC_SAFE_RELEASE(entry.second);
        }
    }
};

CCCostBudget::CCCostBudget(const char* name, uint64_t limit)
    : m_pName(name ? name : ""), m_uLimit(limit), m_pOuter(s_pCurrent)
{
    s_pCurrent = this;
}

CCCostBudget::~CCCostBudget()
{
    // scopes close innermost first
    s_pCurrent = m_pOuter;
    // Null for a nested budget, since note() only fills the outermost one.
    delete m_pNotes;
}

bool CCCostBudget::makingEnds(const char* what)
{
    // Asked before the budgets, so a cut is noted even when a budget has refused too.
    if (ccStopCut()) {
        ccStopNoteCut(what);
        return true;
    }
    return refusing();
}

bool CCCostBudget::refusing()
{
    // The whole chain is walked because a budget opened inside a refused one starts with its own
    // flag clear.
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
        // Spent never passes the limit, so the subtraction cannot wrap, while adding units to
        // spent could. With limit 100 and 90 spent, 10 units fit and 11 are refused.
        if (budget->m_bRefused || units > budget->m_uLimit - budget->m_uSpent) {
            refusing = budget;
            break;
        }
    }
    // Units are added only after every budget has been checked, so a refused charge leaves no
    // partial spending behind.
    if (!refusing) {
        for (CCCostBudget* budget = s_pCurrent; budget; budget = budget->m_pOuter) {
            budget->m_uSpent += units;
        }
        return true;
    }
    // The budget that ran out, and every one inside it, refuse from now on;
    // it says so once.
    const bool first = !refusing->m_bRefused;
    // Budgets outside the refusing one keep their flag and can still be charged after it closes.
    for (CCCostBudget* budget = s_pCurrent; budget != refusing->m_pOuter; budget = budget->m_pOuter) {
        budget->m_bRefused = true;
    }
    if (first) {
        char made[256];
        va_list args;
        va_start(args, what);
        vsnprintf(made, sizeof(made), what, args);
        va_end(args);
        CCLog("%s would pass its cost limit of %llu units making %s; refused%s", refusing->m_pName,
              static_cast<unsigned long long>(refusing->m_uLimit), made, refusedPicture().c_str());
    }
    return false;
}

uint64_t CCCostBudget::pictureUnits(uint64_t bytes)
{
    // Rounds up without adding to bytes first, which could overflow; zero bytes cost nothing.
    return bytes / kCostPictureBytesPerUnit + (bytes % kCostPictureBytesPerUnit != 0 ? 1 : 0);
}

bool CCCostBudget::chargePicture(const char* what, uint64_t width, uint64_t height, uint64_t bytesPerPixel,
                                 uint64_t units)
{
    // sides are held to 16 bits before anything is charged for them
    const uint64_t bytes = width * height * bytesPerPixel;
    return charge(units + pictureUnits(bytes), "%s of %llu x %llu pixels", what,
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
}

void CCCostBudget::refuse(const char* line, ...)
{
    // An earlier refusal at any level keeps this line from being written and leaves the flags as
    // they are.
    if (refusing()) {
        return;
    }
    if (s_pCurrent) {
        s_pCurrent->m_bRefused = true;
    }
    char text[512];
    va_list args;
    va_start(args, line);
    vsnprintf(text, sizeof(text), line, args);
    va_end(args);
    CCLog("%s", text);
}

CCCostBudget* CCCostBudget::outermost()
{
    CCCostBudget* budget = s_pCurrent;
    while (budget && budget->m_pOuter) {
        budget = budget->m_pOuter;
    }
    return budget;
}

namespace {

std::string notedKey(const char* kind, const std::string& name)
{
    std::string key(kind ? kind : "");
    // The zero byte keeps kind and name apart: "ab" with "c" and "a" with "bc" give different
    // keys.
    key += '\0';
    key += name;
    return key;
}

} // namespace

void CCCostBudget::note(const char* kind, const std::string& name, CCObject* kept)
{
    if (CCCostBudget* budget = outermost()) {
        if (!budget->m_pNotes) {
            budget->m_pNotes = new Notes();
        }
        CCObject*& slot = budget->m_pNotes->kept[notedKey(kind, name)];
        // Retained before the old object is released, so noting the same object again under its
        // key cannot free it in between. A new slot starts as null.
        CC_SAFE_RETAIN(kept);
        CC_SAFE_RELEASE(slot);
        slot = kept;
    }
}

bool CCCostBudget::noted(const char* kind, const std::string& name, CCObject** kept)
{
    const CCCostBudget* budget = outermost();
    if (!budget || !budget->m_pNotes) {
        return false;
    }
    const auto found = budget->m_pNotes->kept.find(notedKey(kind, name));
    if (found == budget->m_pNotes->kept.end()) {
        return false;
    }
    // Handed out without a retain: a caller needing it beyond the note's life must retain it. It
    // may be null even when true is returned.
    if (kept) {
        *kept = found->second;
    }
    return true;
}

NS_CC_END
