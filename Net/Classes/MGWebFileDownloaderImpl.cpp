#include "MGWebFileDownloaderImpl.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "MGCurl.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/CCPlatformAssert.h"
#include "platform/CCStopRequest.h"

using stage2d::CCAtomicFile;

namespace {

// How long a worker waits for its transfers (libcurl asks for less when its
// own timers are due) and how long an idle worker waits for new files (it
// is woken at once when one is added).
const int kBusyWaitMs = 5000;
const int kIdleWaitMs = 100;
// How long a worker refused memory waits before it tries again.
const int kShortageWaitMs = 50;

// Limits of every transfer: a stalled server ends in a failure instead of
// holding a connection for good. A real transfer, even on a poor mobile
// network, moves far more than a kilobyte a second over half a minute; a
// server that drips less than that is given up on.
const long kConnectTimeoutSeconds = 30;
const long kLowSpeedBytesPerSecond = 1024;
const long kLowSpeedSeconds = 30;

// Where one transfer's body goes: its file, and how much of the size limit
// the body has used.
struct BodySink {
    FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t limit = 0;
    bool tooLarge = false;
};

// A body that grows past the limit ends its transfer (a short write is a
// write error to libcurl) and is reported as too large.
size_t write_data(void* data, size_t size, size_t count, void* target)
{
    BodySink* sink = static_cast<BodySink*>(target);
    const uint64_t bytes = static_cast<uint64_t>(size) * count;
    if (bytes > sink->limit - sink->written) {
        sink->tooLarge = true;
        return 0;
    }
    sink->written += bytes;
    return fwrite(data, size, count, sink->file);
}

// Moves the first `count` entries of `from` (all when it has fewer) to the
// end of `to`, in order.
template <typename T>
void moveFirst(std::list<T>& from, std::list<T>& to, size_t count)
{
    typename std::list<T>::iterator last = from.begin();
    std::advance(last, std::min(count, from.size()));
    to.splice(to.end(), from, from.begin(), last);
}

// A new handle with the options every transfer shares.
CURL* newHandle(CURLSH* share)
{
    CURL* handle = curl_easy_init();
    if (!handle) {
        return nullptr;
    }
    if (MGCurlSetCommonOptions(handle) != CURLE_OK) {
        curl_easy_cleanup(handle);
        return nullptr;
    }
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_data);
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    return handle;
}

// The outcome of a finished transfer: too large when the body passed the
// limit, else libcurl's code, or the HTTP error code when the transfer went
// through with a status other than 2xx.
int outcomeOf(CURL* handle, CURLcode code, const BodySink& sink)
{
    if (sink.tooLarge) {
        return CURLE_FILESIZE_EXCEEDED;
    }
    if (code != CURLE_OK) {
        return code;
    }
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status > 299) {
        return MGWebFileDownloaderImpl::kCodeHttpError;
    }
    return CURLE_OK;
}

// The worker's transfers: libcurl's handles, the files being written and
// the results not yet handed over. Used by the worker thread alone.
class TransferSet {
public:
    explicit TransferSet(CURLM* multi)
        : m_multi(multi)
        , m_share(curl_share_init())
    {
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    // Transfers still running leave no file behind.
    ~TransferSet()
    {
        for (std::map<CURL*, HandleInfo>::iterator it = m_running.begin(); it != m_running.end(); ++it) {
            curl_multi_remove_handle(m_multi, it->first);
        }
        m_running.clear();
        for (CURL* handle : m_pool) {
            curl_easy_cleanup(handle);
        }
        curl_share_cleanup(m_share);
    }

    size_t Running() const { return m_running.size(); }
    LoadResultQuene& Results() { return m_results; }

    // Starts the file's transfer; false when the file failed at once (its
    // result is recorded).
    bool Start(const LoadInfo& load, const std::string& webRoot, unsigned int retries, uint64_t maxSize)
    {
        const std::string& name = load.m_strLocalName.empty() ? load.m_strPath : load.m_strLocalName;
        if (load.m_strPath.empty() || load.m_strPath.find('\0') != std::string::npos ||
            !MGWebFileDownloaderImpl::IsSafeLocalName(name)) {
            return Fail(load, MGWebFileDownloaderImpl::kCodeRefusedName);
        }

        // The root is a prefix of the local path: the folders from its last
        // slash on are walked down like the name's own.
        const std::string& localRoot = load.m_strLocalRoot;
        const std::string localPath = localRoot + name;
        std::string owned;
        if (stage2d::ccIsEngineFile(localPath, &owned)) {
            return Fail(load, MGWebFileDownloaderImpl::kCodeRefusedName, owned + "; nothing is written for it");
        }
        const std::string folder = localRoot.substr(0, localRoot.find_last_of('/') + 1);
        std::unique_ptr<CCAtomicFile> file(new CCAtomicFile());
        if (!file->openIn(folder, localPath.substr(folder.size()))) {
            return Fail(load, MGWebFileDownloaderImpl::kCodeWriteError, file->failure());
        }

        // All that takes memory is had before the transfer is entered, so a
        // refusal leaves the set as it was (and the temporary file goes).
        const std::string url = webRoot + load.m_strPath;
        HandleInfo made;
        made.path = load.m_strPath;
        made.request = load.m_nRequest;
        made.localPath = localPath;
        made.ownedPath = load.m_strOwnedPath;
        made.retriesLeft = retries;
        made.sink.file = file->stream();
        made.sink.limit = maxSize;
        made.file = std::move(file);
        if (m_freeIndices.empty()) {
            // (a free index never needs memory to be given back)
            m_pool.reserve(m_pool.size() + 1);
            m_freeIndices.reserve(m_pool.size() + 1);
            CURL* fresh = newHandle(m_share);
            if (!fresh) {
                return Fail(load, CURLE_OUT_OF_MEMORY);
            }
            m_pool.push_back(fresh);
            m_freeIndices.push_back(m_pool.size() - 1);
        }
        const size_t index = m_freeIndices.back();
        CURL* handle = m_pool[index];
        made.index = index;
        CC_PLATFORM_ASSERT(m_running.find(handle) == m_running.end());
        HandleInfo& info = m_running.emplace(handle, std::move(made)).first->second;
        m_freeIndices.pop_back();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &info.sink);
        // a larger announced length is refused before the body comes
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<uint64_t>(
                                                                maxSize, static_cast<uint64_t>(std::numeric_limits<curl_off_t>::max()))));
        if (curl_multi_add_handle(m_multi, handle) != CURLM_OK) {
            m_running.erase(handle);
            m_freeIndices.push_back(index);
            return Fail(load, CURLE_FAILED_INIT);
        }
        return true;
    }

    // Stops the running transfers of the requests: their handles leave the
    // multi handle (which drops any message of theirs not yet read), their
    // temporary files are removed, and no result of theirs is handed over.
    void Cancel(const std::vector<uint64_t>& requests)
    {
        if (requests.empty()) {
            return;
        }
        for (std::map<CURL*, HandleInfo>::iterator it = m_running.begin(); it != m_running.end();) {
            if (std::find(requests.begin(), requests.end(), it->second.request) == requests.end()) {
                ++it;
                continue;
            }
            curl_multi_remove_handle(m_multi, it->first);
            m_freeIndices.push_back(it->second.index);
            it = m_running.erase(it);
        }
        m_results.remove_if([&requests](const LoadResult& result) {
            return std::find(requests.begin(), requests.end(), result.m_nRequest) != requests.end();
        });
    }

    // Takes in the finished transfers: each is retried while it has
    // retries left, else its result is recorded. True when a transfer was
    // started again.
    bool Collect()
    {
        bool retried = false;
        int queued = 0;
        for (;;) {
            // A result's place is had before its transfer's news is read:
            // news read is never lost for want of memory.
            if (m_spare.empty()) {
                m_spare.push_back(LoadResult(std::string(), 0));
            }
            CURLMsg* msg = curl_multi_info_read(m_multi, &queued);
            if (!msg) {
                break;
            }
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* handle = msg->easy_handle;
            std::map<CURL*, HandleInfo>::iterator it = m_running.find(handle);
            CC_PLATFORM_ASSERT(it != m_running.end());
            HandleInfo& info = it->second;
            int code = outcomeOf(handle, msg->data.result, info.sink);
            curl_multi_remove_handle(m_multi, handle);

            // a body too large stays too large: no retry
            if (code != CURLE_OK && code != CURLE_FILESIZE_EXCEEDED && info.retriesLeft > 0) {
                --info.retriesLeft;
                // the retry's body starts over in an empty file
                info.sink.written = 0;
                if (info.file->truncate() && curl_multi_add_handle(m_multi, handle) == CURLM_OK) {
                    retried = true;
                    continue;
                }
                code = MGWebFileDownloaderImpl::kCodeWriteError;
            }
            // A request let go of (removed, its downloader gone) puts
            // nothing in place, and hears nothing: the file may be another
            // request's by now.
            const bool placing = code == CURLE_OK && !info.ownedPath.empty();
            bool placed = false;
            std::string failure;
            try {
                if (placing) {
                    if (!MGLocalFileOwners::BeginPlacing(info.ownedPath, info.request)) {
                        info.file.reset();
                        m_freeIndices.push_back(info.index);
                        m_running.erase(it);
                        continue;
                    }
                    placed = true;
                }
                if (code == CURLE_OK && !info.file->commit()) {
                    code = MGWebFileDownloaderImpl::kCodeWriteError;
                    failure = info.file->failure();
                } else if (code == CURLE_WRITE_ERROR && !info.sink.tooLarge) {
                    failure = "\"" + info.localPath + "\" could not be written whole";
                }
            } catch (const std::bad_alloc&) {
                // the body not put in place fails the file, said as libcurl says it
                if (code == CURLE_OK) {
                    code = CURLE_OUT_OF_MEMORY;
                }
            }
            info.file.reset();
            if (placed) {
                MGLocalFileOwners::EndPlacing(info.ownedPath);
            }
            LoadResult& result = m_spare.front();
            result.m_strPath.swap(info.path);
            result.m_nCode = code;
            result.m_strFailure.swap(failure);
            result.m_nRequest = info.request;
            m_results.splice(m_results.end(), m_spare, m_spare.begin());
            m_freeIndices.push_back(info.index);
            m_running.erase(it);
        }
        return retried;
    }

private:
    // One running transfer.
    struct HandleInfo {
        std::string path;
        std::string localPath;
        std::string ownedPath; // as claimed among the process's downloads; empty for none
        uint64_t request = 0;
        size_t index = 0; // in the handle pool
        unsigned int retriesLeft = 0;
        BodySink sink;
        std::unique_ptr<CCAtomicFile> file;
    };

    bool Fail(const LoadInfo& load, int code, const std::string& failure = std::string())
    {
        m_results.push_back(LoadResult(load.m_strPath, code, failure, load.m_nRequest));
        return false;
    }

    CURLM* m_multi;
    CURLSH* m_share;
    std::vector<CURL*> m_pool;         // every handle made, reused
    std::vector<size_t> m_freeIndices; // last in, first out
    std::map<CURL*, HandleInfo> m_running;
    LoadResultQuene m_results;
    LoadResultQuene m_spare; // the place of the next result taken in
};

} // namespace

namespace {

// The owners of local files and the files being put in place, under one
// lock; never destroyed, so a downloader that outlives the statics still
// finds it.
struct LocalFileOwnership {
    std::mutex lock;
    std::condition_variable placed;
    std::map<std::string, MGLocalFileOwners::Owner> owners;
    std::map<std::string, unsigned int> placing;

    static LocalFileOwnership& shared()
    {
        static LocalFileOwnership* s_ownership = new LocalFileOwnership();
        return *s_ownership;
    }
};

std::atomic<uint64_t> s_lastRequest(0);

} // namespace

bool MGLocalFileOwners::Claim(const std::string& localPath, const Owner& owner, Owner* holder)
{
    LocalFileOwnership& ownership = LocalFileOwnership::shared();
    std::lock_guard<std::mutex> guard(ownership.lock);
    std::map<std::string, Owner>::const_iterator held = ownership.owners.find(localPath);
    if (held != ownership.owners.end()) {
        if (holder) {
            *holder = held->second;
        }
        return false;
    }
    // (whole or not at all)
    ownership.owners.emplace(localPath, owner);
    return true;
}

void MGLocalFileOwners::Release(const std::string& localPath, uint64_t request)
{
    LocalFileOwnership& ownership = LocalFileOwnership::shared();
    std::lock_guard<std::mutex> guard(ownership.lock);
    std::map<std::string, Owner>::iterator held = ownership.owners.find(localPath);
    if (held != ownership.owners.end() && held->second.request == request) {
        ownership.owners.erase(held);
    }
}

bool MGLocalFileOwners::BeginPlacing(const std::string& localPath, uint64_t request)
{
    LocalFileOwnership& ownership = LocalFileOwnership::shared();
    std::unique_lock<std::mutex> guard(ownership.lock);
    // (only a request let go of while it was putting its file in place can
    // be placing beside the owner, and it is done in a rename's time)
    ownership.placed.wait(guard, [&]() { return ownership.placing.count(localPath) == 0; });
    std::map<std::string, Owner>::const_iterator held = ownership.owners.find(localPath);
    if (held == ownership.owners.end() || held->second.request != request) {
        return false;
    }
    ++ownership.placing[localPath];
    return true;
}

void MGLocalFileOwners::EndPlacing(const std::string& localPath)
{
    LocalFileOwnership& ownership = LocalFileOwnership::shared();
    {
        std::lock_guard<std::mutex> guard(ownership.lock);
        std::map<std::string, unsigned int>::iterator at = ownership.placing.find(localPath);
        if (at != ownership.placing.end() && --at->second == 0) {
            ownership.placing.erase(at);
        }
    }
    ownership.placed.notify_all();
}

const char* const MGWebFileDownloaderImpl::kNotStartedReason =
    "no transfer can start: libcurl could not be set up (not loadable, or short of memory, descriptors or "
    "threads)";

MGWebFileDownloaderImpl::MGWebFileDownloaderImpl()
    : m_nMaxConnection(3)
    , m_nMaxRetryTimes(2)
    , m_nMaxFileSize(kDefaultMaxFileSize)
    , m_bStop(false)
    , m_curlGlobal(new MGCurlGlobal())
    , m_pMulti(nullptr)
{
    // (what cannot start now starts at the first file added)
    try {
        StartTransfers();
    } catch (const std::bad_alloc&) {
    }
}

MGWebFileDownloaderImpl::~MGWebFileDownloaderImpl()
{
    m_bStop = true;
    if (m_thread.joinable()) {
        Wake();
        // joining from the worker itself throws, as the thread library does
        stage2d::CCStopAwaitThreads awaiting({ stage2d::ccThreadId(m_thread) });
        m_thread.join();
    }
    if (m_pMulti) {
        curl_multi_cleanup(static_cast<CURLM*>(m_pMulti));
        m_pMulti = nullptr;
    }
}

bool MGWebFileDownloaderImpl::StartTransfers()
{
    if (m_thread.joinable()) {
        return true;
    }
    if (!m_curlGlobal->SetUp()) {
        return false;
    }
    if (!m_pMulti) {
        m_pMulti = curl_multi_init();
        if (!m_pMulti) {
            return false;
        }
    }
    try {
        stage2d::CCSignalsToMainThread signalsToMain;
        m_thread = std::thread(&MGWebFileDownloaderImpl::Run, this);
    } catch (const std::system_error&) {
        return false; // no thread to be had now: tried again at the next file
    }
    return true;
}

void MGWebFileDownloaderImpl::Wake()
{
    if (m_pMulti) {
        curl_multi_wakeup(static_cast<CURLM*>(m_pMulti));
    }
}

uint64_t MGWebFileDownloaderImpl::NewRequest()
{
    return ++s_lastRequest;
}

uint64_t MGWebFileDownloaderImpl::AddFile(const std::string& path, const std::string& localName)
{
    const uint64_t request = NewRequest();
    PreparedFile prepared;
    PrepareFile(path, localName, request, std::string(), prepared);
    QueuePrepared(prepared);
    return request;
}

void MGWebFileDownloaderImpl::PrepareFile(const std::string& path, const std::string& localName, uint64_t request,
                                          const std::string& ownedPath, PreparedFile& prepared)
{
    LoadInfoQuene load;
    LoadResultQuene failed;
    if (StartTransfers()) {
        load.push_back(LoadInfo(path, localName, request, GetLocalRoot(), ownedPath));
    } else {
        failed.push_back(LoadResult(path, CURLE_FAILED_INIT, kNotStartedReason, request));
    }
    prepared.load.swap(load);
    prepared.failed.swap(failed);
}

void MGWebFileDownloaderImpl::QueuePrepared(PreparedFile& prepared)
{
    const bool loading = !prepared.load.empty();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_loadQuene.splice(m_loadQuene.end(), prepared.load);
        m_resultQuene.splice(m_resultQuene.end(), prepared.failed);
    }
    if (loading) {
        Wake();
    }
}

std::string MGWebFileDownloaderImpl::LocalPathOf(const std::string& path, const std::string& localName)
{
    return GetLocalRoot() + (localName.empty() ? path : localName);
}

void MGWebFileDownloaderImpl::CancelFile(uint64_t request)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (LoadInfoQuene::iterator it = m_loadQuene.begin(); it != m_loadQuene.end(); ++it) {
            if (it->m_nRequest == request) {
                m_loadQuene.erase(it);
                return;
            }
        }
        for (LoadResultQuene::iterator it = m_resultQuene.begin(); it != m_resultQuene.end(); ++it) {
            if (it->m_nRequest == request) {
                m_resultQuene.erase(it);
                return;
            }
        }
        // running, or its result not yet handed over
        m_cancelled.push_back(request);
    }
    Wake();
}

void MGWebFileDownloaderImpl::ReturnLoadQuene(LoadInfoQuene& infos)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_loadQuene.splice(m_loadQuene.begin(), infos);
}

void MGWebFileDownloaderImpl::TakeCancelled(std::vector<uint64_t>& requests)
{
    std::lock_guard<std::mutex> guard(m_lock);
    requests.clear();
    requests.swap(m_cancelled);
}

void MGWebFileDownloaderImpl::GetResultQuene(LoadResultQuene& results, unsigned int most)
{
    std::lock_guard<std::mutex> guard(m_lock);
    moveFirst(m_resultQuene, results, most == 0 ? m_resultQuene.size() : most);
}

void MGWebFileDownloaderImpl::ReturnResultQuene(LoadResultQuene& results)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_resultQuene.splice(m_resultQuene.begin(), results);
}

void MGWebFileDownloaderImpl::GetNextLoadQuene(LoadInfoQuene& infos, unsigned int most)
{
    std::lock_guard<std::mutex> guard(m_lock);
    moveFirst(m_loadQuene, infos, most);
}

void MGWebFileDownloaderImpl::TakeStartable(LoadInfoQuene& infos, size_t running)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const unsigned int cap = m_nMaxConnection;
    if (running < cap) {
        moveFirst(m_loadQuene, infos, cap - static_cast<unsigned int>(running));
    }
}

void MGWebFileDownloaderImpl::AddResultQuene(LoadResultQuene& results)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_resultQuene.splice(m_resultQuene.end(), results);
}

std::string MGWebFileDownloaderImpl::GetWebRoot()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strWebRoot;
}

void MGWebFileDownloaderImpl::SetWebRoot(const std::string& root)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strWebRoot = root;
}

std::string MGWebFileDownloaderImpl::GetLocalRoot()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strLocalRoot;
}

void MGWebFileDownloaderImpl::SetLocalRoot(const std::string& root)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strLocalRoot = root;
}

bool MGWebFileDownloaderImpl::IsSafeLocalName(const std::string& name)
{
    // a name of the engine's temporaries would be swept as a leftover
    if (!stage2d::ccIsRelativeNameInside(name) || name.back() == '/' || stage2d::ccHasTemporaryPart(name)) {
        return false;
    }
    // a last component "." names a folder
    return name != "." && !(name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0);
}

void MGWebFileDownloaderImpl::Run()
{
    CURLM* multi = static_cast<CURLM*>(m_pMulti);
    TransferSet transfers(multi);
    LoadInfoQuene starting;
    std::vector<uint64_t> cancelled;

    while (!m_bStop) {
        bool added = false;
        try {
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            // Before anything finished is taken in: a file cancelled before a
            // later request for its name was queued never lands after it.
            TakeCancelled(cancelled);
            transfers.Cancel(cancelled);
            added = transfers.Collect();

            // New transfers, up to the cap; files that fail before their
            // transfer starts make room for the next ones at once.
            for (;;) {
                TakeStartable(starting, transfers.Running());
                if (starting.empty()) {
                    break;
                }
                const std::string webRoot = GetWebRoot();
                while (!starting.empty()) {
                    if (transfers.Start(starting.front(), webRoot, m_nMaxRetryTimes, m_nMaxFileSize)) {
                        added = true;
                    }
                    starting.pop_front();
                }
            }
        } catch (const std::bad_alloc&) {
            // A refusal costs its moment: the files not started go back to
            // the front of the queue, the finished transfers not taken in
            // stay with libcurl, and both are taken up again after a while.
            ReturnLoadQuene(starting);
            AddResultQuene(transfers.Results());
            curl_multi_poll(multi, nullptr, 0, kShortageWaitMs, nullptr);
            continue;
        }

        if (!transfers.Results().empty()) {
            AddResultQuene(transfers.Results());
        }
        if (added || m_bStop) {
            // new transfers make their first moves at once
            continue;
        }
        curl_multi_poll(multi, nullptr, 0, transfers.Running() == 0 ? kIdleWaitMs : kBusyWaitMs, nullptr);
    }
    // Stopped: queued files are never started; the transfer set removes
    // the files of running ones.
}
