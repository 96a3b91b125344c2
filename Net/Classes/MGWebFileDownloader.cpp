#include "MGWebFileDownloader.h"

#include <curl/curl.h>

#include <cfloat>
#include <iterator>
#include <memory>
#include <new>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGWebFileDownloaderImpl.h"
#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"
#include "script_support/CCScriptSupport.h"

using stage2d::CCDirector;

const std::string MGWebFileLoadListener::RESULT_SUCCESS = "success";
const std::string MGWebFileLoadListener::RESULT_FAIL = "fail";

// What the scheduler holds while files are pending: it forwards each frame to
// its downloader until the downloader lets go of it. The scheduler keeps its
// reference to this stand-in until its own walk is over, so a downloader
// destroyed during a frame leaves nothing dangling behind.
class MGWebFileDownloaderTicker : public stage2d::CCObject {
public:
    explicit MGWebFileDownloaderTicker(MGWebFileDownloader* pOwner)
        : m_pOwner(pOwner)
    {
    }

    MGWebFileDownloader* GetOwner() const { return m_pOwner; }
    void Detach() { m_pOwner = nullptr; }

    // A shortage met while results are handed out costs that frame: what
    // was not handed is handed at the next one.
    void update(float dt) override
    {
        if (!m_pOwner) {
            return;
        }
        try {
            m_pOwner->update(dt);
        } catch (const std::bad_alloc&) {
            stage2d::CCLog("MGWebFileDownloader: a listener ran out of memory; the results after it follow at the "
                           "next frame");
        }
    }

private:
    MGWebFileDownloader* m_pOwner;
};

MGWebFileDownloader::MGWebFileDownloader()
    : m_pImpl(nullptr)
    , m_pListener(nullptr)
    , m_pTicker(nullptr)
    , m_bScheduled(false)
    , m_nUpdateNumPerFrame(5)
    , m_fSleepTime(0)
    , m_bSleepJustSet(false)
{
    std::unique_ptr<MGWebFileDownloaderTicker> ticker(new MGWebFileDownloaderTicker(this));
    m_pImpl = new MGWebFileDownloaderImpl();
    m_pTicker = ticker.release();
}

MGWebFileDownloader::~MGWebFileDownloader()
{
    m_pTicker->Detach();
    // the local files go free at once: what the worker still has under way
    // is never put in place
    while (!m_files.empty()) {
        MGWebFileLoadListener* pListener = m_files.begin()->second.listener;
        ForgetFile(m_files.begin());
        CC_SAFE_RELEASE(pListener);
    }
    UpdateSchedule();
    CC_SAFE_RELEASE_NULL(m_pListener);
    delete m_pImpl;
    m_pImpl = nullptr;
    m_pTicker->release();
}

void MGWebFileDownloader::SetWebRoot(const std::string& root)
{
    m_pImpl->SetWebRoot(root);
}

void MGWebFileDownloader::SetLocalRoot(const std::string& root)
{
    m_pImpl->SetLocalRoot(root);
}

void MGWebFileDownloader::SetMaxConnection(unsigned int count)
{
    m_pImpl->SetMaxConnection(count);
}

void MGWebFileDownloader::SetMaxRetryTimes(unsigned int count)
{
    m_pImpl->SetMaxRetryTimes(count);
}

void MGWebFileDownloader::SetMaxFileSize(uint64_t bytes)
{
    m_pImpl->SetMaxFileSize(bytes);
}

uint64_t MGWebFileDownloader::GetMaxFileSize() const
{
    return m_pImpl->GetMaxFileSize();
}

void MGWebFileDownloader::SetListener(MGWebFileLoaderListener* pListener)
{
    CCScriptAssert(m_pListener == NULL || pListener == NULL, "m_pListener == NULL || pListener == NULL");
    CC_SAFE_RETAIN(pListener);
    CC_SAFE_RELEASE(m_pListener);
    m_pListener = pListener;
}

bool MGWebFileDownloader::AddFile(const std::string& path, const std::string& localName,
                                  MGWebFileLoadListener* pListener)
{
    if (m_files.find(path) != m_files.end()) {
        return false;
    }
    // Two requests for one local file, from this downloader or another,
    // would each land there, the last to end winning whatever listener heard
    // "success". (A name refused at its turn writes nothing, and holds no
    // file.)
    std::string localPath;
    if (MGWebFileDownloaderImpl::IsSafeLocalName(localName.empty() ? path : localName)) {
        localPath = stage2d::ccResolvedPath(m_pImpl->LocalPathOf(path, localName));
    }
    const uint64_t request = MGWebFileDownloaderImpl::NewRequest();
    // Everything that takes memory is made before the claim, and what comes
    // after it takes none but the entry, which gives the claim back when it
    // cannot be had: a refused allocation leaves nothing claimed, queued or
    // held, and the same call succeeds once memory is back.
    MGWebFileDownloaderImpl::PreparedFile queued;
    m_pImpl->PrepareFile(path, localName, request, localPath, queued);
    const MGLocalFileOwners::Owner owner = { this, m_pImpl->GetWebRoot(), path, request };
    FileMap::value_type entry(path, PendingFile { pListener, request, localPath });
    MGLocalFileOwners::Owner holder = { nullptr, std::string(), std::string(), 0 };
    if (!localPath.empty() && !MGLocalFileOwners::Claim(localPath, owner, &holder)) {
        const std::string whose =
            holder.downloader == this ? std::string() : " of another downloader (web root " + holder.webRoot + ")";
        stage2d::CCLog("MGWebFileDownloader: \"%s\" is not added: its local file %s is that of \"%s\"%s, still pending",
                       path.c_str(), localPath.c_str(), holder.path.c_str(), whose.c_str());
        return false;
    }
    try {
        m_files.insert(std::move(entry));
        // (scheduled before the file is queued: its result needs a frame)
        UpdateSchedule();
    } catch (...) {
        FileMap::iterator added = m_files.find(path);
        if (added != m_files.end() && added->second.request == request) {
            m_files.erase(added);
        }
        if (!localPath.empty()) {
            MGLocalFileOwners::Release(localPath, request);
        }
        UpdateSchedule();
        throw;
    }
    m_pImpl->QueuePrepared(queued);
    CC_SAFE_RETAIN(pListener);
    return true;
}

void MGWebFileDownloader::RemoveFile(const std::string& path)
{
    FileMap::iterator it = m_files.find(path);
    if (it == m_files.end()) {
        return;
    }
    MGWebFileLoadListener* pListener = it->second.listener;
    // first, as it may be refused memory: the file is then still pending
    m_pImpl->CancelFile(it->second.request);
    ForgetFile(it);
    UpdateSchedule();
    // last: the listener's release may run code that uses this downloader
    CC_SAFE_RELEASE(pListener);
}

void MGWebFileDownloader::ForgetFile(FileMap::iterator it)
{
    if (!it->second.localPath.empty()) {
        MGLocalFileOwners::Release(it->second.localPath, it->second.request);
    }
    m_files.erase(it);
}

void MGWebFileDownloader::NotifyQueneUpdated(unsigned int succeeded, unsigned int failed)
{
    if (m_pListener) {
        m_pListener->OnQueneUpdated(this, GetFileNum(), succeeded, failed);
    }
}

void MGWebFileDownloader::SetSleepTime(float seconds)
{
    m_fSleepTime = seconds;
    m_bSleepJustSet = true;
}

void MGWebFileDownloader::UpdateSchedule()
{
    const bool pending = !m_files.empty();
    if (pending == m_bScheduled) {
        return;
    }
    stage2d::CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    // (a schedule refused its memory throws with the schedule as it was)
    if (pending) {
        scheduler->scheduleUpdateForTarget(m_pTicker, 0, false);
    } else {
        scheduler->unscheduleUpdateForTarget(m_pTicker);
    }
    m_bScheduled = pending;
}

void MGWebFileDownloader::update(float dt)
{
    if (m_fSleepTime > FLT_EPSILON) {
        if (m_bSleepJustSet) {
            m_bSleepJustSet = false;
            return;
        }
        if (m_fSleepTime > dt) {
            m_fSleepTime -= dt;
            return;
        }
        m_fSleepTime = 0;
    }
    CC_PLATFORM_ASSERT(!m_files.empty());

    LoadResultQuene results;
    m_pImpl->GetResultQuene(results, m_nUpdateNumPerFrame);
    if (results.empty()) {
        return;
    }

    // Listeners may remove or add files, change the queue listener or
    // destroy this downloader: each entry leaves the map before its listener
    // hears of it, and the stand-in tells whether this object still exists.
    MGWebFileDownloaderTicker* pAlive = m_pTicker;
    pAlive->retain();
    unsigned int succeeded = 0;
    unsigned int failed = 0;
    bool refused = false;
    for (LoadResultQuene::iterator at = results.begin(); at != results.end(); ++at) {
        // After a stop nothing more reaches the game; what is left waits,
        // for a process that goes on.
        if (stage2d::ccStopRequested()) {
            LoadResultQuene rest;
            rest.splice(rest.end(), results, at, results.end());
            m_pImpl->ReturnResultQuene(rest);
            pAlive->release();
            return;
        }
        const LoadResult& result = *at;
        FileMap::iterator it = m_files.find(result.m_strPath);
        MGWebFileLoadListener* pListener = it != m_files.end() ? it->second.listener : nullptr;
        // What the handing takes is had before the file is let go of: a
        // result refused memory waits, with those after it, for the next
        // frame.
        std::string errMsg;
        try {
            if (!result.m_strFailure.empty()) {
                stage2d::CCLog("MGWebFileDownloader: %s failed: %s", result.m_strPath.c_str(),
                               result.m_strFailure.c_str());
            }
            if (pListener && pListener->IsNeedErrMsg()) {
                errMsg = curl_easy_strerror(static_cast<CURLcode>(result.m_nCode));
            }
        } catch (const std::bad_alloc&) {
            LoadResultQuene rest;
            rest.splice(rest.end(), results, at, results.end());
            m_pImpl->ReturnResultQuene(rest);
            refused = true;
            break;
        }
        if (it == m_files.end() || it->second.request != result.m_nRequest) {
            continue; // removed (and perhaps added again) while its transfer ran
        }
        ForgetFile(it);
        if (result.m_nCode == 0) {
            ++succeeded;
        } else {
            ++failed;
        }
        if (pListener) {
            try {
                pListener->OnLoadResult(result.m_strPath,
                                        result.m_nCode == 0 ? MGWebFileLoadListener::RESULT_SUCCESS
                                                            : MGWebFileLoadListener::RESULT_FAIL,
                                        errMsg);
            } catch (...) {
                // the results after it are handed at the next frame
                pListener->release();
                if (pAlive->GetOwner() == this) {
                    LoadResultQuene rest;
                    rest.splice(rest.end(), results, std::next(at), results.end());
                    m_pImpl->ReturnResultQuene(rest);
                    UpdateSchedule();
                }
                pAlive->release();
                throw;
            }
            pListener->release();
            if (pAlive->GetOwner() != this) {
                pAlive->release();
                return;
            }
        }
    }
    if (refused && succeeded + failed == 0) {
        pAlive->release(); // the queue's news waits with the results
        return;
    }

    UpdateSchedule();
    // (the queue's news is a callback of its own)
    if (m_pListener && !stage2d::ccStopRequested()) {
        MGWebFileLoaderListener* pListener = m_pListener;
        pListener->retain();
        pListener->OnQueneUpdated(this, GetFileNum(), succeeded, failed);
        pListener->release();
    }
    pAlive->release();
}
