#ifndef MOBILEGAME_NET_MGWEBFILEDOWNLOADER_H
#define MOBILEGAME_NET_MGWEBFILEDOWNLOADER_H

#include <cstdint>
#include <map>
#include <string>

#include "cocoa/CCObject.h"

class MGWebFileDownloader;
class MGWebFileDownloaderImpl;
class MGWebFileDownloaderTicker;

// Hears how one file ended.
class MGWebFileLoadListener : public stage2d::CCObject {
public:
    static const std::string RESULT_SUCCESS;
    static const std::string RESULT_FAIL;

    explicit MGWebFileLoadListener(bool bNeedErrMsg)
        : m_bNeedErrMsg(bNeedErrMsg)
    {
    }

    bool IsNeedErrMsg() const { return m_bNeedErrMsg; }

    // result is RESULT_SUCCESS or RESULT_FAIL; errMsg is libcurl's text for
    // the outcome when the listener asked for it, else empty.
    virtual void OnLoadResult(const std::string& path, const std::string& result, const std::string& errMsg) = 0;

private:
    bool m_bNeedErrMsg;
};

// Hears the queue's progress after each frame that handed results out.
class MGWebFileLoaderListener : public stage2d::CCObject {
public:
    virtual void OnQueneUpdated(MGWebFileDownloader* pDownloader, unsigned int remaining, unsigned int succeeded,
                                unsigned int failed) = 0;
};

// A queue of files to fetch over HTTP into a local folder. Files are added
// by their path under the web root; each one's outcome reaches its own
// listener, and the queue's progress the queue listener, from update() on
// the main thread, at most GetUpdateNumPerFrame() results a frame. The
// transfers run on the worker's thread.
//
// update() is scheduled (priority 0) only while files are pending. The
// scheduler holds a stand-in, not the downloader, so a downloader may be
// destroyed at any time, also from inside one of its listeners; pending
// files then get no result.
class MGWebFileDownloader : public stage2d::CCObject {
public:
    MGWebFileDownloader();
    ~MGWebFileDownloader() override;

    void SetWebRoot(const std::string& root);
    void SetLocalRoot(const std::string& root);
    void SetMaxConnection(unsigned int count);
    void SetMaxRetryTimes(unsigned int count);
    // The largest file a download may bring (256 MiB unless set): a larger
    // one fails with libcurl's "Maximum file size exceeded" and leaves no
    // file. Applies to transfers started afterwards.
    void SetMaxFileSize(uint64_t bytes);
    uint64_t GetMaxFileSize() const;
    // Precondition: no listener is set, or pListener is null.
    void SetListener(MGWebFileLoaderListener* pListener);

    // An empty local name stores the file under its path, below the local
    // root set now. False, changing nothing, when the path is already
    // pending, or when its local file (resolved, as stage2d::ccResolvedPath
    // resolves it) is that of a pending file of any downloader of the
    // process, with a line naming both: a local file has one pending request
    // at a time, so what lands there is the body of the request whose
    // listener hears "success". It goes free when that result is heard, the
    // file is removed or its downloader destroyed. A local file
    // that is one of the engine's own (stage2d::ccIsEngineFile: the saved
    // values, ...) fails, its listener hearing "fail", with a line naming it.
    bool AddFile(const std::string& path, const std::string& localName = std::string(),
                 MGWebFileLoadListener* pListener = nullptr);
    // Forgets a pending file: its transfer is stopped (a finished one's
    // result dropped) and its listener hears nothing. The path, and its
    // local file, may be added again at once; that request hears only its
    // own transfer.
    void RemoveFile(const std::string& path);
    void NotifyQueneUpdated(unsigned int succeeded, unsigned int failed);

    // Holds results back for the given time; the next update is skipped
    // without counting its time.
    void SetSleepTime(float seconds);
    float GetSleepTime() const { return m_fSleepTime; }
    // 0 hands out every result in one frame.
    void SetUpdateNumPerFrame(unsigned int count) { m_nUpdateNumPerFrame = count; }
    unsigned int GetUpdateNumPerFrame() const { return m_nUpdateNumPerFrame; }
    unsigned int GetFileNum() const { return static_cast<unsigned int>(m_files.size()); }

    void UpdateSchedule();
    void update(float dt) override;

protected:
    // A pending file: its listener, the worker's id of its request and its
    // local file, resolved (empty for a name that is refused at its turn).
    struct PendingFile {
        MGWebFileLoadListener* listener;
        uint64_t request;
        std::string localPath;
    };
    typedef std::map<std::string, PendingFile> FileMap;

    // Forgets the entry and its hold on its local file.
    void ForgetFile(FileMap::iterator it);

    MGWebFileDownloaderImpl* m_pImpl;
    FileMap m_files;
    MGWebFileLoaderListener* m_pListener;
    MGWebFileDownloaderTicker* m_pTicker;
    bool m_bScheduled;
    unsigned int m_nUpdateNumPerFrame;
    float m_fSleepTime;
    bool m_bSleepJustSet;
};

#endif
