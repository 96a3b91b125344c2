#include "support/CCFailedContent.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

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
// failures of the system this thread met, and the last one's reason
thread_local uint64_t t_systemFailures = 0;
thread_local std::string t_systemReason;

bool rememberedFailure(const std::string& key)
{
    std::lock_guard<std::mutex> hold(s_failedLock);
    return s_failed.count(key) != 0;
}

} // namespace

CCFailedContent::CCFailedContent(const char* kind, const std::string& path, int variant)
    : m_strWhat(std::string("the ") + (kind ? kind : "file") + " " + path)
    , m_bFile(true)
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
    , m_uMetBefore(t_failuresMet)
    , m_uSystemBefore(t_systemFailures)
{
    if (!data) {
        return;
    }
    m_strKey = std::string("data\0", 5) + (kind ? kind : "") + '\0' + std::to_string(length) + '\0' +
               ccMD5Digest(data, length);
}

CCFailedContent::~CCFailedContent() = default;

bool CCFailedContent::failedBefore() const
{
    if (m_strKey.empty() || !rememberedFailure(m_strKey)) {
        return false;
    }
    ++t_failuresMet;
    return true;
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
    if (systemFailedSince()) {
        // nor is it for a moment's shortage of the system: tried again when
        // named again, and the line says what failed
        const bool saidInside = t_failuresMet != m_uMetBefore;
        ++t_failuresMet;
        if (!saidInside) {
            CCLog("%s: %s was not %s; it is tried again when it is next named", t_systemReason.c_str(),
                  m_strWhat.c_str(), m_bFile ? "loaded" : "decoded");
        }
        return;
    }
    {
        std::lock_guard<std::mutex> hold(s_failedLock);
        if (s_failed.size() >= kMaxRememberedFailures) {
            s_failed.clear();
        }
        s_failed.insert(m_strKey);
    }
    const bool saidInside = t_failuresMet != m_uMetBefore;
    ++t_failuresMet;
    if (why && !saidInside) {
        CCLog("%s %s; %s", m_strWhat.c_str(), why,
              m_bFile ? "it is not read again until the file changes" : "it is not tried again");
    }
}

uint64_t CCFailedContent::failuresMet()
{
    return t_failuresMet;
}

std::string CCFailedContent::systemReason(int error)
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
    return std::string(name) + " (" + strerror_r(error, text, sizeof text) + ")";
}

bool CCFailedContent::isSystemError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EIO || error == EINTR || error == EAGAIN;
}

void CCFailedContent::systemFailed(int error)
{
    systemFailed(systemReason(error).c_str());
}

void CCFailedContent::systemFailed(const char* reason)
{
    ++t_systemFailures;
    t_systemReason = reason && *reason ? reason : "the system's failure";
}

NS_CC_END
