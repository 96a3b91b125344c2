#ifndef MOBILEGAME_NET_MGWEBFILEDOWNLOADERIMPL_H
#define MOBILEGAME_NET_MGWEBFILEDOWNLOADERIMPL_H

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One file to load: its path under the web root, its path under the local
// root (empty for the same as the path), the local root set when it was
// added, the id of the request, which its result carries (a path removed
// and added again is another request), and the local file it owns among
// the process's downloads (resolved; empty when it claimed none).
struct LoadInfo {
    LoadInfo(const std::string& path, const std::string& localName, uint64_t request = 0,
             const std::string& localRoot = std::string(), const std::string& ownedPath = std::string())
        : m_strPath(path)
        , m_strLocalName(localName)
        , m_strLocalRoot(localRoot)
        , m_strOwnedPath(ownedPath)
        , m_nRequest(request)
    {
    }

    std::string m_strPath;
    std::string m_strLocalName;
    std::string m_strLocalRoot;
    std::string m_strOwnedPath;
    uint64_t m_nRequest;
};

// One finished file: libcurl's result code of its last attempt, 0 for a
// file now complete on disk; a file that could not be written says why.
struct LoadResult {
    LoadResult(const std::string& path, int code, const std::string& failure = std::string(), uint64_t request = 0)
        : m_strPath(path)
        , m_nCode(code)
        , m_strFailure(failure)
        , m_nRequest(request)
    {
    }

    std::string m_strPath;
    int m_nCode;
    std::string m_strFailure;
    uint64_t m_nRequest;
};

class MGCurlGlobal;

// The local files of the process's pending downloads, by resolved path
// (stage2d::ccResolvedPath), shared by every downloader: a local file has
// one owning request at a time, whichever downloader made it, so that what
// lands there is the body of the request whose listener hears "success".
// The main thread claims and releases; a worker puts a file in place only
// while its request owns it, and only once a file put there by an earlier
// request (removed while it was being put in place) is in, so the owner's
// body is always the last to land. Any thread.
class MGLocalFileOwners {
public:
    struct Owner {
        const void* downloader;
        std::string webRoot;
        std::string path; // under the web root
        uint64_t request;
    };

    // Claims the file for the request; false, with *holder (when not null)
    // the request that holds it, when another one does.
    static bool Claim(const std::string& localPath, const Owner& owner, Owner* holder);
    // Lets go of the file when the request holds it.
    static void Release(const std::string& localPath, uint64_t request);
    // Whether the request still owns the file, which it may then put in
    // place until EndPlacing; waits while a file of an earlier request is
    // being put there.
    static bool BeginPlacing(const std::string& localPath, uint64_t request);
    static void EndPlacing(const std::string& localPath);
};

typedef std::list<LoadInfo> LoadInfoQuene;
typedef std::list<LoadResult> LoadResultQuene;

// The engine room of one file downloader: a queue of files to load and a
// queue of results under one lock, and a worker thread that runs the
// transfers with libcurl's multi interface, at most GetMaxConnection() at
// once, each retried up to GetMaxRetryTimes() times.
//
// A file appears under its local name only once its whole body has arrived
// with a 2xx status: the body goes to a temporary file beside it, which a
// retry empties and a failure or a stop removes. Names that would leave the
// local root are refused without touching the disk; the folders of a name
// are walked down from the local root without following a link (a link on
// the way fails the file), as every write into the writable folder is. A
// local path that is one of the engine's own files (stage2d::ccIsEngineFile:
// the saved values, ...) fails the file the same way, with a line naming it.
// A file goes under the local root set when it was added.
//
// A cancelled request ends without a result: dropped from the queue, or its
// transfer stopped where it is and its temporary file removed. So does one
// whose claim on its local file (MGLocalFileOwners) was let go of before
// its body was put in place.
//
// Nothing here calls into the engine or the scripts. The worker starts with
// the object, or at the first file added after libcurl could not be set up
// (not loadable, or short of memory or descriptors for a moment): a file
// added while it cannot start fails at once, with the reason. The worker is
// stopped and joined by the destructor. A refused allocation on the worker
// costs its moment: what it was starting or taking in is taken up again a
// moment later.
class MGWebFileDownloaderImpl {
public:
    // Result codes besides libcurl's transfer codes (same numbers as
    // libcurl's, so that its texts describe them).
    static constexpr int kCodeWriteError = 23;    // the local file cannot be written
    static constexpr int kCodeHttpError = 22;     // the final status is not 2xx
    static constexpr int kCodeRefusedName = 3;    // the name is not a safe local path
    static constexpr int kCodeTooLarge = 63;      // the body is larger than the size limit

    // The largest file a download may bring, unless set otherwise.
    static constexpr uint64_t kDefaultMaxFileSize = 256ull * 1024 * 1024;

    MGWebFileDownloaderImpl();
    ~MGWebFileDownloaderImpl();
    MGWebFileDownloaderImpl(const MGWebFileDownloaderImpl&) = delete;
    MGWebFileDownloaderImpl& operator=(const MGWebFileDownloaderImpl&) = delete;

    // A new request id, never 0 and never given twice in the process.
    static uint64_t NewRequest();

    // What a file added has been given: its place in the queue of files
    // to load, or, when no transfer can start, its result.
    struct PreparedFile {
        LoadInfoQuene load;
        LoadResultQuene failed;
    };

    // main thread
    // Queues the file under the local root set now; returns the id its
    // result will carry.
    uint64_t AddFile(const std::string& path, const std::string& localName);
    // Makes, without queuing it, the entry of a request that claimed (or
    // will claim) its local file (resolved) from MGLocalFileOwners: its body
    // is put in place only while it owns it. Starts the worker when it has
    // not started yet. Throws std::bad_alloc with nothing changed.
    void PrepareFile(const std::string& path, const std::string& localName, uint64_t request,
                     const std::string& ownedPath, PreparedFile& prepared);
    // Queues what PrepareFile made; takes no memory.
    void QueuePrepared(PreparedFile& prepared);
    // Whether the worker runs; the reason a file fails while it does not.
    bool TransfersStarted() const { return m_thread.joinable(); }
    static const char* const kNotStartedReason;
    // The local file of a path and its local name (empty for the path) under
    // the local root set now.
    std::string LocalPathOf(const std::string& path, const std::string& localName);
    // Cancels the request: it gets no result. A queued one is dropped; a
    // running transfer is stopped by the worker before it takes in
    // anything more, so its file never lands after a request made later.
    void CancelFile(uint64_t request);
    // Moves the oldest `most` results (all for 0) to the end of `results`.
    void GetResultQuene(LoadResultQuene& results, unsigned int most);
    // Puts results taken and not handed out back before the others, in
    // their order.
    void ReturnResultQuene(LoadResultQuene& results);

    // worker thread
    void GetNextLoadQuene(LoadInfoQuene& infos, unsigned int most);
    // Moves as many queued entries as the cap leaves room for beside
    // `running` transfers. The cap is read under the queue's lock, so a cap
    // set before files were added always applies to them.
    void TakeStartable(LoadInfoQuene& infos, size_t running);
    void AddResultQuene(LoadResultQuene& results);
    // Moves the requests cancelled since the last call to `requests`.
    void TakeCancelled(std::vector<uint64_t>& requests);
    // Puts files taken and not started back before the others, in their
    // order.
    void ReturnLoadQuene(LoadInfoQuene& infos);

    std::string GetWebRoot();
    void SetWebRoot(const std::string& root);
    std::string GetLocalRoot();
    void SetLocalRoot(const std::string& root);

    // Read by the worker at each pass.
    void SetMaxConnection(unsigned int count) { m_nMaxConnection = count; }
    unsigned int GetMaxConnection() const { return m_nMaxConnection; }
    void SetMaxRetryTimes(unsigned int count) { m_nMaxRetryTimes = count; }
    unsigned int GetMaxRetryTimes() const { return m_nMaxRetryTimes; }
    // A body announced larger is refused before it comes; one that grows
    // past it is abandoned. Either fails the file with kCodeTooLarge, without
    // a retry, and leaves nothing on disk.
    void SetMaxFileSize(uint64_t bytes) { m_nMaxFileSize = bytes; }
    uint64_t GetMaxFileSize() const { return m_nMaxFileSize; }

    // Whether a name may be used below the local root: relative, not empty,
    // without "..", backslashes or NUL, and naming a file (not ending in "/"
    // or "/.").
    static bool IsSafeLocalName(const std::string& name);

private:
    // Sets up libcurl (its global state and the multi handle) and starts the
    // worker, when not done yet: whether it runs. Throws std::bad_alloc with
    // nothing started.
    bool StartTransfers();
    void Run();
    void Wake();

    std::thread m_thread;
    std::mutex m_lock;
    LoadInfoQuene m_loadQuene;
    LoadResultQuene m_resultQuene;
    std::vector<uint64_t> m_cancelled; // requests that may be running
    std::atomic<unsigned int> m_nMaxConnection;
    std::atomic<unsigned int> m_nMaxRetryTimes;
    std::atomic<uint64_t> m_nMaxFileSize;
    std::atomic<bool> m_bStop;
    std::unique_ptr<MGCurlGlobal> m_curlGlobal;
    std::string m_strWebRoot;
    std::string m_strLocalRoot;
    // libcurl's multi handle. The worker alone drives it; it is made before
    // the thread so that the main thread can wake a waiting worker. Null
    // until it could be made.
    void* m_pMulti;
};

#endif
