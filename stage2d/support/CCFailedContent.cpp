#include "support/CCFailedContent.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "support/CCCostBudget.h"
#include "support/ccDigest.h"

NS_CC_BEGIN

namespace {

// Kept small: a game naming ever new failing files forgets the old ones
// (and reads each once more) rather than growing without end.
const size_t kMaxRememberedFailures = 4096;

std::mutex s_failedLock;
std::unordered_set<std::string> s_failed;
thread_local uint64_t t_failuresMet = 0;
// failures of the system this thread met, the last one's reason, and whether
// it may pass (a shortage) or is the file's lasting condition (no permission)
// (plain data: a thread-local with a destructor is registered as the thread
// first uses it, which the C library cannot do out of memory, and aborts)
thread_local uint64_t t_systemFailures = 0;
thread_local char t_systemReason[160] = "";
thread_local bool t_systemMayPass = true;

bool rememberedFailure(const std::string& key)
{
    std::lock_guard<std::mutex> hold(s_failedLock);
    return s_failed.count(key) != 0;
}

// A shortage said for a file (or data) and not yet seen to pass: a file
// named ten times a frame while descriptors are used up is said once, the
// namings it refuses since are counted, and the count is said when it passes
// (or now and then while it lasts).
const double kLastingShortageSaidEvery = 10.0;

struct Lasting {
    std::string reason;
    // namings refused since it was first said, and since its last line
    uint64_t refused = 0;
    uint64_t refusedSinceSaid = 0;
    double saidAt = 0;
    // a moment's shortage, whose passing is said; a condition of what
    // failed is only counted
    bool passes = true;
    // a condition's place among those kept
    std::list<std::pair<std::string, std::string>>::iterator condition;
};

std::mutex s_lastingLock;
std::unordered_map<std::string, std::vector<Lasting>> s_lasting;
// The conditions counted (what and reason), the least recently met first:
// what fails for ever (a label's text too large for any texture) is as many
// as a game makes, and none passes. One met again goes to the end, so a
// game going round its texts says each once while they are fewer than the
// bound; past it the least recently met are forgotten, each said again if
// it comes again.
const size_t kMaxLastingConditions = 1024;
std::list<std::pair<std::string, std::string>> s_conditions;

// Forgets the least recently met conditions past their bound (the lock
// held).
void forgetOldConditions()
{
    while (s_conditions.size() > kMaxLastingConditions) {
        const std::pair<std::string, std::string>& oldest = s_conditions.front();
        auto found = s_lasting.find(oldest.first);
        if (found != s_lasting.end()) {
            std::vector<Lasting>& met = found->second;
            const std::string& reason = oldest.second;
            met.erase(std::remove_if(met.begin(), met.end(),
                                     [&reason](const Lasting& l) { return !l.passes && l.reason == reason; }),
                      met.end());
            if (met.empty()) {
                s_lasting.erase(found);
            }
        }
        s_conditions.pop_front();
    }
}
// (read by every reading that ends, mostly while nothing lasts)
std::atomic<size_t> s_lastingFiles(0);

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<double (*)()> s_clock(nullptr);

double secondsNow()
{
    double (*clock)() = s_clock.load(std::memory_order_acquire);
    return clock ? clock() : steadySeconds();
}

// The lines that end the shortages `what` met: it was read past them. (They
// are forgotten once their lines are had.)
std::vector<std::string> endLasting(const std::string& what)
{
    std::vector<std::string> lines;
    if (s_lastingFiles.load(std::memory_order_acquire) == 0) {
        return lines;
    }
    std::lock_guard<std::mutex> hold(s_lastingLock);
    auto found = s_lasting.find(what);
    if (found == s_lasting.end()) {
        return lines;
    }
    std::vector<Lasting>& met = found->second;
    for (const Lasting& l : met) {
        if (l.passes && l.refused > 0) {
            lines.push_back(l.reason + " has passed for " + what + "; " + std::to_string(l.refused) +
                            " later namings were refused while it lasted");
        }
    }
    met.erase(std::remove_if(met.begin(), met.end(), [](const Lasting& l) { return l.passes; }), met.end());
    if (met.empty()) {
        s_lasting.erase(found);
        s_lastingFiles.store(s_lasting.size(), std::memory_order_release);
    }
    return lines;
}

} // namespace

CCFailedContent::CCFailedContent(const char* kind, const std::string& path, int variant)
    : m_strWhat(std::string("the ") + (kind ? kind : "file") + " " + path)
    , m_bFile(true)
    , m_bFailed(false)
    , m_bSaid(false)
    , m_uMetBefore(t_failuresMet)
    , m_uSystemBefore(t_systemFailures)
{
    CCFileIdentity file;
    if (!ccRegularFileIdentity(path, &file)) {
        return;
    }
    m_strKey = std::string("file\0", 5) + (kind ? kind : "") + '\0' + std::to_string(variant) + '\0' + path + '\0' +
               std::to_string(file.device) + ':' + std::to_string(file.inode) + ':' + std::to_string(file.size) + ':' +
               std::to_string(file.modifiedSeconds) + '.' + std::to_string(file.modifiedNanoseconds) + ':' +
               std::to_string(file.changedSeconds) + '.' + std::to_string(file.changedNanoseconds);
}

CCFailedContent::CCFailedContent(const char* kind, const void* data, size_t length, const std::string& where)
    : m_strWhat(std::string("the ") + (kind ? kind : "data") + " " + where)
    , m_bFile(false)
    , m_bFailed(false)
    , m_bSaid(false)
    , m_uMetBefore(t_failuresMet)
    , m_uSystemBefore(t_systemFailures)
{
    if (!data) {
        return;
    }
    m_strKey = std::string("data\0", 5) + (kind ? kind : "") + '\0' + std::to_string(length) + '\0' +
               ccMD5Digest(data, length);
}

CCFailedContent::~CCFailedContent()
{
    // read (or found missing) with no failure of its own or the system's: a
    // shortage it met has passed
    if (!m_bSaid && !m_bFailed && !systemFailedSince() && !CCCostBudget::refusing()) {
        madePast(m_strWhat);
    }
}

void CCFailedContent::madePast(const std::string& what)
{
    // Its lines need memory: refused it, the shortage is kept and said to
    // have passed by the next making past it. Never out of a destructor.
    try {
        for (const std::string& line : endLasting(what)) {
            CCLog("%s", line.c_str());
        }
    } catch (const std::bad_alloc&) {
    }
}

bool CCFailedContent::failedBefore() const
{
    if (m_strKey.empty() || !rememberedFailure(m_strKey)) {
        return false;
    }
    ++t_failuresMet;
    m_bSaid = true;
    return true;
}

bool CCFailedContent::said() const
{
    return m_bSaid;
}

bool CCFailedContent::systemFailedSince() const
{
    return t_systemFailures != m_uSystemBefore;
}

void CCFailedContent::failed(const char* why)
{
    // a refused making fails whatever it reads; the content is not to blame
    if (m_strKey.empty() || CCCostBudget::refusing()) {
        return;
    }
    m_bFailed = true;
    const bool saidInside = t_failuresMet != m_uMetBefore;
    ++t_failuresMet;
    const bool system = systemFailedSince();
    if (system && t_systemMayPass) {
        // nor is it for a moment's shortage of the system: tried again when
        // named again, and the line says what failed, once while it lasts
        m_bSaid = true;
        if (!saidInside) {
            sayShortage();
        }
        return;
    }
    for (const std::string& line : endLasting(m_strWhat)) {
        CCLog("%s", line.c_str());
    }
    {
        std::lock_guard<std::mutex> hold(s_failedLock);
        if (s_failed.size() >= kMaxRememberedFailures) {
            s_failed.clear();
        }
        s_failed.insert(m_strKey);
    }
    const char* const notAgain = m_bFile ? "it is not read again until the file changes" : "it is not tried again";
    if (system) {
        // what the system refuses this file for good (its permissions) is
        // the file's condition: said once, whatever the maker's `why`
        m_bSaid = true;
        if (!saidInside) {
            CCLog("%s: %s was not %s; %s", t_systemReason, m_strWhat.c_str(),
                  m_bFile ? "loaded" : "decoded", notAgain);
        }
    } else if (why && !saidInside) {
        m_bSaid = true;
        CCLog("%s %s; %s", m_strWhat.c_str(), why, notAgain);
    }
}

void CCFailedContent::sayShortage()
{
    sayLasting(m_strWhat, t_systemReason, m_bFile ? "loaded" : "decoded", "it is tried again when it is next named");
}

void CCFailedContent::sayLasting(const std::string& what, const std::string& reason, const char* done,
                                 const char* then, bool passes)
{
    const double now = secondsNow();
    uint64_t refused = 0;
    double lasted = 0;
    {
        std::lock_guard<std::mutex> hold(s_lastingLock);
        // kept small, as the failures are: one forgotten is said again
        if (s_lasting.size() >= kMaxRememberedFailures && s_lasting.count(what) == 0) {
            s_lasting.clear();
            s_conditions.clear();
        }
        std::vector<Lasting>& met = s_lasting[what];
        Lasting* lasting = nullptr;
        for (Lasting& l : met) {
            if (l.reason == reason) {
                lasting = &l;
            }
        }
        if (!lasting) {
            Lasting made{reason, 0, 0, now, passes, s_conditions.end()};
            if (!passes) {
                // (its place first: a refusal leaves nothing without one)
                s_conditions.emplace_back(what, reason);
                made.condition = std::prev(s_conditions.end());
                try {
                    met.push_back(made);
                } catch (...) {
                    s_conditions.pop_back();
                    throw;
                }
                forgetOldConditions();
            } else {
                met.push_back(made);
            }
            s_lastingFiles.store(s_lasting.size(), std::memory_order_release);
        } else {
            if (!lasting->passes) {
                // met again: the last to be forgotten
                s_conditions.splice(s_conditions.end(), s_conditions, lasting->condition);
            }
            ++lasting->refused;
            ++lasting->refusedSinceSaid;
            if (now - lasting->saidAt < kLastingShortageSaidEvery) {
                return;
            }
            refused = lasting->refusedSinceSaid;
            lasted = now - lasting->saidAt;
            lasting->refusedSinceSaid = 0;
            lasting->saidAt = now;
        }
    }
    if (refused == 0) {
        CCLog("%s: %s was not %s; %s", reason.c_str(), what.c_str(), done, then);
    } else {
        CCLog("%s: %s was still not %s at %llu namings in %.0f s; %s", reason.c_str(), what.c_str(), done,
              static_cast<unsigned long long>(refused), lasted, then);
    }
}

void CCFailedContent::setClock(double (*now)())
{
    s_clock.store(now, std::memory_order_release);
}

uint64_t CCFailedContent::failuresMet()
{
    return t_failuresMet;
}

uint64_t CCFailedContent::systemFailures()
{
    return t_systemFailures;
}

bool CCFailedContent::shortageSince(uint64_t before)
{
    return t_systemFailures != before && t_systemMayPass;
}

namespace {

// What a failure of the system is called in its line, into `out` (no
// allocation: it is said as memory is refused).
void nameSystemReason(int error, char* out, size_t size)
{
    const char* name = nullptr;
    switch (error) {
    case EMFILE:
    case ENFILE:
        name = "out of file descriptors";
        break;
    case ENOMEM:
        name = "out of memory";
        break;
    case EIO:
        name = "an I/O error";
        break;
    case EINTR:
        name = "an interrupted read";
        break;
    case EACCES:
    case EPERM:
        name = "no permission to read";
        break;
    default:
        name = "the system's failure";
        break;
    }
    char text[128];
    snprintf(out, size, "%s (%s)", name, strerror_r(error, text, sizeof text));
}

} // namespace

std::string CCFailedContent::systemReason(int error)
{
    char reason[sizeof t_systemReason];
    nameSystemReason(error, reason, sizeof reason);
    return reason;
}

std::string CCFailedContent::systemReasonMet()
{
    return t_systemReason;
}

bool CCFailedContent::isSystemError(int error)
{
    // A medium that cannot give the file's bytes (a damaged disk, a network
    // or FUSE folder answering EIO) is that file's failure: a game naming it
    // each frame would wait on it for the rest of the run.
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EAGAIN;
}

bool CCFailedContent::isReadFailure(int error)
{
    return isSystemError(error) || error == EIO;
}

void CCFailedContent::systemFailed(int error)
{
    ++t_systemFailures;
    nameSystemReason(error, t_systemReason, sizeof t_systemReason);
    t_systemMayPass = isSystemError(error);
}

void CCFailedContent::systemFailed(const char* reason)
{
    ++t_systemFailures;
    snprintf(t_systemReason, sizeof t_systemReason, "%s", reason && *reason ? reason : "the system's failure");
    t_systemMayPass = true;
}

NS_CC_END
