#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "MGWebFileDownloader.h"
#include "MGWebFileDownloaderImpl.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/DirectorTestSupport.h"
#include "support/EventWait.h"
#include "support/HttpServerTest.h"
#include "support/LogCapture.h"
#include "support/NodeTestSupport.h"
#include "support/TempDir.h"
#include "support/linux/AllocationRefusal.h"

using namespace stage2d;
using namespace stage2d_test;

namespace {

using EventLog = std::vector<std::string>;

// Logs "<path>:<result>" and, when the error text is not empty,
// ":<error text>".
class FileListener : public MGWebFileLoadListener {
public:
    FileListener(EventLog* log, bool needErrMsg)
        : MGWebFileLoadListener(needErrMsg)
        , m_log(log)
    {
    }

    void OnLoadResult(const std::string& path, const std::string& result, const std::string& errMsg) override
    {
        m_log->push_back(path + ":" + result + (errMsg.empty() ? "" : ":" + errMsg));
        if (hook) {
            hook(path);
        }
    }

    std::function<void(const std::string&)> hook;

private:
    EventLog* m_log;
};

// Logs "queue:<remaining>:<succeeded>:<failed>".
class QueueListener : public MGWebFileLoaderListener {
public:
    explicit QueueListener(EventLog* log)
        : m_log(log)
    {
    }

    void OnQueneUpdated(MGWebFileDownloader* pDownloader, unsigned int remaining, unsigned int succeeded,
                        unsigned int failed) override
    {
        m_log->push_back("queue:" + std::to_string(remaining) + ":" + std::to_string(succeeded) + ":" +
                         std::to_string(failed));
        if (hook) {
            hook(pDownloader);
        }
    }

    std::function<void(MGWebFileDownloader*)> hook;

private:
    EventLog* m_log;
};

// A downloader whose finished results can be awaited without handing them
// out.
class ProbeDownloader : public MGWebFileDownloader {
public:
    // Whether the worker runs (libcurl's transfers could be set up).
    bool transfersStarted() const { return m_pImpl->TransfersStarted(); }

    // Waits, without frames, until the worker has finished n results; false
    // when the deadline passed first. The results stay queued, in their
    // order.
    bool waitResults(size_t n)
    {
        LoadResultQuene held;
        const bool done = waitUntil(
            [&]() {
                m_pImpl->GetResultQuene(held, 0);
                return held.size() >= n;
            },
            kEventDeadline, std::chrono::milliseconds(2));
        LoadResultQuene newer;
        m_pImpl->GetResultQuene(newer, 0);
        held.splice(held.end(), newer);
        m_pImpl->AddResultQuene(held);
        return done;
    }
};

// The body the server sends for /files/NAME?size=N (and the dropped bodies).
std::string bodyOf(const std::string& name, size_t size)
{
    std::string unit = name + "\n";
    std::string body;
    while (body.size() < size) {
        body += unit;
    }
    return body.substr(0, size);
}

// Regular files below a folder, relative and sorted.
std::vector<std::string> filesBelow(const std::string& root)
{
    std::vector<std::string> files;
    boost::system::error_code ec;
    for (boost::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (boost::filesystem::is_regular_file(it->status())) {
            files.push_back(it->path().string().substr(root.size()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Waits, without frames, until done() holds; false when the deadline passed
// first.
bool waitFor(const std::function<bool()>& done)
{
    return waitUntil(done, kEventDeadline, std::chrono::milliseconds(5));
}

std::string curlText(int code)
{
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

class DownloaderTest : public HttpServerTest {
protected:
    void SetUp() override
    {
        HttpServerTest::SetUp();
        root = tmp.path() + "dl/";
    }

    void TearDown() override
    {
        for (MGWebFileDownloader* downloader : owned) {
            downloader->release();
        }
        owned.clear();
        HttpServerTest::TearDown();
    }

    // A downloader the test owns, fetching below the server's root into
    // `root`.
    ProbeDownloader* makeDownloader(const std::string& webPath = "/")
    {
        ProbeDownloader* downloader = new ProbeDownloader();
        owned.push_back(downloader);
        downloader->SetWebRoot(server().url(webPath));
        downloader->SetLocalRoot(root);
        return downloader;
    }

    // A downloader the test lets go of by itself.
    void forget(MGWebFileDownloader* downloader)
    {
        owned.erase(std::remove(owned.begin(), owned.end(), downloader), owned.end());
    }

    FileListener* fileListener(bool needErrMsg = true)
    {
        FileListener* listener = new FileListener(&log, needErrMsg);
        listener->autorelease();
        return listener;
    }

    QueueListener* queueListener()
    {
        QueueListener* listener = new QueueListener(&log);
        listener->autorelease();
        return listener;
    }

    void frame(float dt = 1.0f / 60)
    {
        tick(dt);
        CCPoolManager::sharedPoolManager()->pop();
    }

    bool pumpUntil(const std::function<bool()>& done)
    {
        return waitUntil([&]() {
            if (done()) {
                return true;
            }
            frame();
            return false;
        });
    }

    bool pumpDone(MGWebFileDownloader* downloader)
    {
        return pumpUntil([downloader]() { return downloader->GetFileNum() == 0; });
    }

    // Log entries that start with the prefix.
    std::vector<std::string> entries(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : log) {
            if (entry.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // Sums of the queue notifications: succeeded, failed.
    std::pair<unsigned, unsigned> queueTotals() const
    {
        std::pair<unsigned, unsigned> totals(0, 0);
        for (const std::string& entry : entries("queue:")) {
            unsigned remaining = 0, succeeded = 0, failed = 0;
            sscanf(entry.c_str(), "queue:%u:%u:%u", &remaining, &succeeded, &failed);
            totals.first += succeeded;
            totals.second += failed;
        }
        return totals;
    }

    // One file from the web root fails with the code, leaving nothing.
    void expectFailure(const std::string& webRoot, unsigned int retries, int code)
    {
        ProbeDownloader* downloader = makeDownloader();
        downloader->SetWebRoot(webRoot);
        downloader->SetMaxRetryTimes(retries);
        downloader->AddFile("x.txt", "", fileListener(true));
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(log, (EventLog { "x.txt:fail:" + curlText(code) }));
        EXPECT_EQ(filesBelow(root), std::vector<std::string>());
    }

    TempDir tmp;
    std::string root;
    EventLog log;
    std::vector<MGWebFileDownloader*> owned;
};

TEST_F(DownloaderTest, QueuedFilesReachTheirListenersAndTheDisk)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    downloader->SetListener(queueListener());
    EXPECT_TRUE(downloader->AddFile("a.txt", "", fileListener(true)));
    EXPECT_TRUE(downloader->AddFile("sub/b.txt", "", fileListener(false)));
    EXPECT_TRUE(downloader->AddFile("c.txt", "deep/er/c-local.txt", fileListener(false)));
    EXPECT_TRUE(downloader->AddFile("d..e.txt"));
    EXPECT_EQ(downloader->GetFileNum(), 4u);

    ASSERT_TRUE(pumpDone(downloader));
    std::vector<std::string> fileResults;
    for (const std::string& entry : log) {
        if (entry.compare(0, 6, "queue:") != 0) {
            fileResults.push_back(entry);
        }
    }
    std::sort(fileResults.begin(), fileResults.end());
    EXPECT_EQ(fileResults, (std::vector<std::string> { "a.txt:success:" + curlText(0), "c.txt:success",
                                                       "sub/b.txt:success" }));
    EXPECT_EQ(queueTotals(), std::make_pair(4u, 0u));
    EXPECT_EQ(log.back().compare(0, 8, "queue:0:"), 0) << "the last notification has none left";

    EXPECT_EQ(filesBelow(root),
              (std::vector<std::string> { "a.txt", "d..e.txt", "deep/er/c-local.txt", "sub/b.txt" }));
    EXPECT_EQ(TempDir::read(root + "a.txt"), "a.txt\n");
    EXPECT_EQ(TempDir::read(root + "sub/b.txt"), "sub/b.txt\n");
    EXPECT_EQ(TempDir::read(root + "deep/er/c-local.txt"), "c.txt\n");

    // Nothing pending: the downloader takes no more frames.
    const size_t before = log.size();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(log.size(), before);
}

// Any final status but 2xx, a failed transfer or a redirect that goes
// nowhere is a failure; the file is not kept, and one already there stays as
// it was.
TEST_F(DownloaderTest, TransferOutcomes)
{
    struct Case {
        std::string path;
        int code;
    };
    const std::vector<Case> cases = {
        { "status/404", MGWebFileDownloaderImpl::kCodeHttpError },
        { "status/500", MGWebFileDownloaderImpl::kCodeHttpError },
        { "status/204", CURLE_OK },
        { "redirect/3/files/r.txt", CURLE_OK },
        { "loop", CURLE_TOO_MANY_REDIRECTS },
        { "redirect-scheme/file", CURLE_UNSUPPORTED_PROTOCOL },
        { "redirect-scheme/ftp", CURLE_UNSUPPORTED_PROTOCOL },
    };
    ProbeDownloader* downloader = makeDownloader();
    downloader->SetMaxRetryTimes(0);
    tmp.write("dl/out/0.bin", "old");
    for (size_t i = 0; i < cases.size(); ++i) {
        downloader->AddFile(cases[i].path, "out/" + std::to_string(i) + ".bin", fileListener(true));
    }
    ASSERT_TRUE(pumpDone(downloader));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        const std::string local = root + "out/" + std::to_string(i) + ".bin";
        const std::string result = cases[i].code == 0 ? "success" : "fail";
        EXPECT_EQ(entries(cases[i].path + ":"),
                  std::vector<std::string> { cases[i].path + ":" + result + ":" + curlText(cases[i].code) });
        if (cases[i].code == 0) {
            EXPECT_TRUE(TempDir::exists(local));
        } else if (i == 0) {
            EXPECT_EQ(TempDir::read(local), "old");
        } else {
            EXPECT_FALSE(TempDir::exists(local));
        }
    }
    EXPECT_EQ(TempDir::read(root + "out/3.bin"), "r.txt\n");
    EXPECT_EQ(TempDir::read(root + "out/2.bin"), "");
    EXPECT_EQ(filesBelow(root), (std::vector<std::string> { "out/0.bin", "out/2.bin", "out/3.bin" }))
        << "no temporary file is left behind";
}

TEST_F(DownloaderTest, ConnectionRefusedIsAFailure)
{
    expectFailure("http://127.0.0.1:1/", 1, CURLE_COULDNT_CONNECT);
}

// Names that would reach outside the local root never touch the disk or
// the network.
TEST_F(DownloaderTest, UnsafeNamesAreRefused)
{
    struct Case {
        std::string path;
        std::string localName;
    };
    const std::vector<Case> cases = {
        { "", "named.txt" },
        { "/etc/passwd", "" },
        { "../escape.txt", "" },
        { "a/../../escape.txt", "" },
        { "..", "" },
        { "a\\b.txt", "" },
        { std::string("a\0b.txt", 7), "" },
        { "folder/", "" },
        { "folder/.", "" },
        { "ok5.txt", "." },
        { "ok.txt", "../x.txt" },
        { "ok2.txt", "/tmp/x.txt" },
        { "ok3.txt", "sub/../../x.txt" },
        { "ok4.txt", std::string("x\0.txt", 6) },
        // the engine's temporaries' names, which a later write would sweep
        { "ok6.txt", ".stage2d~0123456789abcdef.tmp" },
        { "ok7.txt", "sub/.stage2d~0123456789abcdef.tmp/x.txt" },
    };
    ProbeDownloader* downloader = makeDownloader("/files/");
    for (const Case& c : cases) {
        EXPECT_TRUE(downloader->AddFile(c.path, c.localName, fileListener(true)));
    }
    ASSERT_TRUE(pumpDone(downloader));
    EXPECT_EQ(log.size(), cases.size());
    for (const Case& c : cases) {
        EXPECT_EQ(entries(c.path + ":fail"),
                  std::vector<std::string> { c.path + ":fail:" + curlText(MGWebFileDownloaderImpl::kCodeRefusedName) })
            << c.path;
    }
    EXPECT_FALSE(TempDir::exists(root)) << "not even the local root was made";
    EXPECT_EQ(server().hits("/files/ok.txt") + server().hits("/files/ok2.txt") + server().hits("/files/ok3.txt"), 0);
}

TEST_F(DownloaderTest, AnUnwritableLocalRootFailsEveryFileWithoutATransfer)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    const std::string plain = tmp.write("plain", "a file, not a folder");
    downloader->SetLocalRoot(plain + "/");
    downloader->AddFile("w1.txt", "", fileListener(true));
    downloader->AddFile("w2/x.txt", "", fileListener(true));
    test::LogCapture lines;
    ASSERT_TRUE(pumpDone(downloader));
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (EventLog { "w1.txt:fail:" + curlText(CURLE_WRITE_ERROR),
                               "w2/x.txt:fail:" + curlText(CURLE_WRITE_ERROR) }));
    EXPECT_EQ(server().hits("/files/w1.txt"), 0);
    EXPECT_EQ(lines.count("\"" + plain + "\" is not a folder"), 2) << lines.joined();
}

// A link on a file's local path, among the name's folders or on the local
// root's way down from the writable folder, fails the file with a line
// naming the link: nothing is fetched to or made where it leads.
TEST_F(DownloaderTest, ALinkOnTheLocalPathFailsTheFileAndNothingLandsWhereItLeads)
{
    TempDir outside;
    const std::string writable = tmp.mkdir("writable") + "/";
    CCFileUtilsLinux::setWritablePathOverride(writable);
    tmp.mkdir("dl/real");
    tmp.mkdir("writable/Download");
    boost::filesystem::create_directory_symlink(outside.path(), root + "a");
    boost::filesystem::create_directory_symlink(outside.path(), root + "real/b");
    boost::filesystem::create_directory_symlink(outside.path(), writable + "Download/game");
    struct Case {
        std::string localRoot;
        std::string path;
        std::string link;
    };
    const std::vector<Case> cases = {
        { root, "a/x.txt", root + "a" },
        { root, "a/new/x.txt", root + "a" },
        { root, "real/b/x.txt", root + "real/b" },
        { writable + "Download/game/", "x.txt", writable + "Download/game" },
        { writable + "Download/game/", "sub/x.txt", writable + "Download/game" },
        { writable + "Download/", "game/x.txt", writable + "Download/game" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localRoot + c.path);
        log.clear();
        test::LogCapture lines;
        ProbeDownloader* downloader = makeDownloader("/files/");
        downloader->SetLocalRoot(c.localRoot);
        downloader->AddFile(c.path, "", fileListener(true));
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(log, (EventLog { c.path + ":fail:" + curlText(CURLE_WRITE_ERROR) }));
        EXPECT_EQ(lines.all(),
                  std::vector<std::string> { "Stage2d: MGWebFileDownloader: " + c.path + " failed: \"" + c.link +
                                             "\" is a link" });
        EXPECT_TRUE(boost::filesystem::is_empty(outside.path()));
    }
    EXPECT_EQ(server().hits("/files/x.txt") + server().hits("/files/a/x.txt"), 0);

    // the same names through real folders
    log.clear();
    boost::filesystem::remove(writable + "Download/game");
    ProbeDownloader* downloader = makeDownloader("/files/");
    downloader->SetLocalRoot(writable + "Download/");
    downloader->AddFile("game/x.txt", "", fileListener(false));
    ASSERT_TRUE(pumpDone(downloader));
    EXPECT_EQ(log, (EventLog { "game/x.txt:success" }));
    EXPECT_EQ(TempDir::read(writable + "Download/game/x.txt"), "game/x.txt\n");
    CCFileUtilsLinux::setWritablePathOverride("");
}

TEST_F(DownloaderTest, AtMostTheCapOfTransfersRunAtOnce)
{
    for (unsigned int cap : { 3u, 1u }) {
        SCOPED_TRACE(cap);
        resetServer();
        ProbeDownloader* downloader = makeDownloader("/slow/");
        downloader->SetMaxConnection(cap);
        downloader->SetUpdateNumPerFrame(0);
        const int files = cap == 3 ? 9 : 3;
        for (int i = 0; i < files; ++i) {
            downloader->AddFile("c" + std::to_string(cap) + "-" + std::to_string(i) + "?chunks=4&delay=40",
                                "cap" + std::to_string(cap) + "/" + std::to_string(i));
        }
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(server().fetch("/stats"), "max=" + std::to_string(cap) + " current=0");
        EXPECT_EQ(TempDir::read(root + "cap" + std::to_string(cap) + "/0"),
                  bodyOf("c" + std::to_string(cap) + "-0", 100) + bodyOf("c" + std::to_string(cap) + "-0", 100) +
                      bodyOf("c" + std::to_string(cap) + "-0", 100) + bodyOf("c" + std::to_string(cap) + "-0", 100));
    }
}

// A body cut off midway is fetched again from the start into an emptied
// file; retries are limited by the setting.
TEST_F(DownloaderTest, ACutBodyIsRetriedFromAnEmptyFile)
{
    struct Case {
        std::string key;
        int fails;
        unsigned int retries;
        int attempts;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        { "k1", 1, 2, 2, true },
        { "k2", 2, 2, 3, true },
        { "k3", 5, 2, 3, false },
        { "k4", 1, 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        ProbeDownloader* downloader = makeDownloader("/drop/");
        downloader->SetMaxRetryTimes(c.retries);
        const std::string path = c.key + "?fails=" + std::to_string(c.fails) + "&size=3000";
        downloader->AddFile(path, c.key + ".bin", fileListener(true));
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(server().hits("/drop/" + path), c.attempts);
        if (c.succeeds) {
            EXPECT_EQ(log, (EventLog { path + ":success:" + curlText(0) }));
            EXPECT_EQ(TempDir::read(root + c.key + ".bin"), bodyOf(c.key, 3000));
        } else {
            EXPECT_EQ(log, (EventLog { path + ":fail:" + curlText(CURLE_PARTIAL_FILE) }));
            EXPECT_FALSE(TempDir::exists(root + c.key + ".bin"));
        }
    }
    EXPECT_EQ(filesBelow(root), (std::vector<std::string> { "k1.bin", "k2.bin" }));
}

// A body announced past the size limit is refused before it comes; one
// that grows past it (no length announced, or more than announced) is
// abandoned. Neither is retried nor leaves a file.
TEST_F(DownloaderTest, BodiesPastTheSizeLimitFailWithoutAFile)
{
    struct Case {
        std::string path;
        int code;
    };
    const std::vector<Case> cases = {
        { "large?announce=1099511627776&send=65536", MGWebFileDownloaderImpl::kCodeTooLarge },
        { "endless?send=1048576", MGWebFileDownloaderImpl::kCodeTooLarge },
        { "large?announce=1000&send=300000", CURLE_OK }, // only what was announced is read
        { "files/edge?size=100000", CURLE_OK },
        { "files/over?size=100001", MGWebFileDownloaderImpl::kCodeTooLarge },
    };
    resetServer();
    ProbeDownloader* downloader = makeDownloader();
    EXPECT_EQ(downloader->GetMaxFileSize(), 256ull << 20) << "the default";
    downloader->SetMaxFileSize(100000);
    downloader->SetMaxRetryTimes(2);
    for (size_t i = 0; i < cases.size(); ++i) {
        downloader->AddFile(cases[i].path, std::to_string(i) + ".bin", fileListener(true));
    }
    ASSERT_TRUE(pumpDone(downloader));

    std::vector<std::string> kept;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        const std::string result = cases[i].code == CURLE_OK ? "success" : "fail";
        EXPECT_EQ(entries(cases[i].path + ":"),
                  std::vector<std::string> { cases[i].path + ":" + result + ":" + curlText(cases[i].code) });
        EXPECT_EQ(server().hits("/" + cases[i].path), 1) << "never retried";
        if (cases[i].code == CURLE_OK) {
            kept.push_back(std::to_string(i) + ".bin");
        }
    }
    EXPECT_EQ(curlText(MGWebFileDownloaderImpl::kCodeTooLarge), "Maximum file size exceeded");
    EXPECT_EQ(TempDir::read(root + "2.bin"), std::string(1000, '\0'));
    EXPECT_EQ(TempDir::read(root + "3.bin").size(), 100000u);
    EXPECT_EQ(filesBelow(root), kept) << "nothing else, not even a temporary file";
}

TEST_F(DownloaderTest, AddingAPendingPathAgainChangesNothing)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    FileListener* second = new FileListener(&log, false);
    EXPECT_TRUE(downloader->AddFile("twice.txt", "", fileListener(false)));
    EXPECT_FALSE(downloader->AddFile("twice.txt", "other.txt", second));
    EXPECT_EQ(second->retainCount(), 1u) << "the refused listener is not kept";
    EXPECT_EQ(downloader->GetFileNum(), 1u);
    ASSERT_TRUE(pumpDone(downloader));
    EXPECT_EQ(log, (EventLog { "twice.txt:success" }));
    EXPECT_EQ(server().hits("/files/twice.txt"), 1);
    EXPECT_FALSE(TempDir::exists(root + "other.txt"));
    second->release();
}

// A file removed while queued is never fetched; one removed while its
// transfer runs is stopped there, without a listener call, a count or a file.
TEST_F(DownloaderTest, RemovedFilesEndUnreported)
{
    resetServer();
    ProbeDownloader* downloader = makeDownloader();
    downloader->SetMaxConnection(1);
    downloader->SetListener(queueListener());
    // (a minute of body, so that only a stopped transfer is cut short)
    downloader->AddFile("slow/r1?chunks=1200&delay=50", "r1", fileListener(false));
    downloader->AddFile("files/r2", "", fileListener(false));
    downloader->AddFile("files/r3", "", fileListener(false));
    ASSERT_TRUE(waitFor([&]() { return server().fetch("/stats") == "max=1 current=1"; }));
    // r2 first: once r1 stops, the free connection takes whatever is queued
    downloader->RemoveFile("files/r2");
    downloader->RemoveFile("slow/r1?chunks=1200&delay=50");
    downloader->RemoveFile("not/pending");
    EXPECT_EQ(downloader->GetFileNum(), 1u);

    ASSERT_TRUE(pumpDone(downloader));
    EXPECT_EQ(entries("files/"), (EventLog { "files/r3:success" }));
    EXPECT_EQ(entries("slow/"), EventLog());
    EXPECT_EQ(queueTotals(), std::make_pair(1u, 0u));
    EXPECT_EQ(server().hits("/files/r2"), 0);
    EXPECT_TRUE(waitFor([&]() { return server().fetch("/cuts") == "1"; })) << "the running transfer stopped";
    EXPECT_EQ(filesBelow(root), std::vector<std::string> { "files/r3" }) << "nothing of r1, not even a temporary file";
}

// A file removed and added again (from another mirror) while the first
// request's transfer runs, or after it ended but before its result was
// handed out: the first transfer is stopped (a finished one's result
// dropped), its listener hears nothing, and the new listener hears its own
// transfer's outcome once, with that transfer's body in place.
TEST_F(DownloaderTest, AFileAddedAgainHearsOnlyItsOwnTransfer)
{
    struct Case {
        std::string key;
        bool running; // else finished before the removal
        const char* release; // how the server would end the first transfer
    };
    const std::vector<Case> cases = {
        { "finished", false, "" },
        { "whole", true, "" },
        { "cut", true, "?cut=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        EventLog firstLog;
        const std::string local = c.key + ".bin";
        const std::string oldName = "old-" + c.key;
        const std::string newName = "new-" + c.key;
        ProbeDownloader* downloader = makeDownloader();
        downloader->SetMaxRetryTimes(0);
        downloader->SetUpdateNumPerFrame(0);

        FileListener* first = new FileListener(&firstLog, false);
        first->autorelease();
        downloader->SetWebRoot(server().url(c.running ? "/hold/old-" : "/files/old-"));
        ASSERT_TRUE(downloader->AddFile(c.key, local, first));
        if (c.running) {
            ASSERT_TRUE(waitFor([&]() { return server().fetch("/held/" + oldName) == "waiting"; }));
        } else {
            ASSERT_TRUE(downloader->waitResults(1));
        }
        downloader->RemoveFile(c.key);

        std::vector<std::string> found; // the file when the new listener hears
        FileListener* second = fileListener(false);
        second->hook = [&](const std::string&) { found.push_back(TempDir::read(root + local)); };
        downloader->SetWebRoot(server().url("/hold/new-"));
        ASSERT_TRUE(downloader->AddFile(c.key, local, second));
        ASSERT_TRUE(waitFor([&]() { return server().fetch("/held/" + newName) == "waiting"; }));
        if (c.running) {
            EXPECT_TRUE(waitFor([&]() { return server().fetch("/held/" + oldName) == "cut"; }))
                << "the first transfer stopped";
            server().fetch("/release/" + oldName + c.release);
        }
        frame();
        frame();
        EXPECT_EQ(log, EventLog()) << "nothing heard before the new transfer ends";

        server().fetch("/release/" + newName);
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(log, (EventLog { c.key + ":success" }));
        EXPECT_EQ(found, std::vector<std::string> { bodyOf(newName, 200) });
        EXPECT_EQ(firstLog, EventLog());
        EXPECT_EQ(TempDir::read(root + local), bodyOf(newName, 200));
        EXPECT_EQ(filesBelow(root), std::vector<std::string> { local }) << "no temporary file is left behind";
        boost::filesystem::remove(root + local);
    }
}

// One local file has one pending request across every downloader of the
// process (the guide's helper makes one per file): another downloader's
// request for it, under any spelling, is refused with a line until the first
// has been heard, removed or its downloader destroyed; then it is added,
// and the file holds its body when its listener hears "success".
TEST_F(DownloaderTest, ALocalFileHasOnePendingRequestAcrossDownloaders)
{
    const char* const letGo[] = { "heard", "removed", "destroyed" };
    for (const char* name : letGo) {
        const std::string how = name;
        SCOPED_TRACE(how);
        log.clear();
        const std::string first = "first-" + how;
        ProbeDownloader* holding = makeDownloader("/hold/");
        ProbeDownloader* other = makeDownloader("/files/");
        ASSERT_TRUE(holding->AddFile(first, "update.bin", fileListener(false)));
        // (the held answer is let go however the case ends: a request let in
        // beside it would leave the first waiting for it to the deadline)
        struct LetGo {
            std::function<void()> go;
            ~LetGo() { go(); }
        } letGoOfFirst { [&]() { server().fetch("/release/" + first); } };
        ASSERT_TRUE(waitFor([&]() { return server().fetch("/held/" + first) == "waiting"; }));
        {
            test::LogCapture lines;
            const bool second = other->AddFile("second", "update.bin", fileListener(false));
            const bool third = other->AddFile("third", "./update.bin", fileListener(false));
            const std::string held = " is not added: its local file " + root + "update.bin is that of \"" + first +
                                     "\" of another downloader (web root " + server().url("/hold/") + "), still pending";
            EXPECT_EQ(lines.all(), (std::vector<std::string> { "Stage2d: MGWebFileDownloader: \"second\"" + held,
                                                               "Stage2d: MGWebFileDownloader: \"third\"" + held }));
            ASSERT_FALSE(second);
            ASSERT_FALSE(third);
        }
        ASSERT_EQ(other->GetFileNum(), 0u);
        if (how == "heard") {
            server().fetch("/release/" + first);
            ASSERT_TRUE(pumpDone(holding));
            EXPECT_EQ(log, (EventLog { first + ":success" }));
        } else if (how == "removed") {
            holding->RemoveFile(first);
        } else {
            forget(holding);
            holding->release();
        }

        std::vector<std::string> found; // the file when the listener hears
        FileListener* listener = fileListener(false);
        listener->hook = [&](const std::string&) { found.push_back(TempDir::read(root + "update.bin")); };
        ASSERT_TRUE(other->AddFile("second", "update.bin", listener));
        ASSERT_TRUE(pumpDone(other));
        if (how != "heard") {
            server().fetch("/release/" + first);
        }
        frame();
        EXPECT_EQ(entries("second"), (EventLog { "second:success" }));
        EXPECT_EQ(found, std::vector<std::string> { "second\n" });
        EXPECT_EQ(TempDir::read(root + "update.bin"), "second\n");
        boost::filesystem::remove(root + "update.bin");
    }
}

// The first request's body is put in place (synced, its rename due) when it
// is removed and another downloader's request for the file ends: that
// body, already on its way, lands first, and the new request's body after
// it, so the file holds what its listener heard of.
static std::atomic<int> s_placings(0);
static std::atomic<bool> s_placingHeld(false);
static bool holdTheFirstPlacing(const std::string&)
{
    if (s_placings++ == 0) {
        while (s_placingHeld) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

TEST_F(DownloaderTest, ABodyPutInPlaceAsItsRequestIsRemovedLandsBeforeTheNextOne)
{
    ProbeDownloader* first = makeDownloader("/files/");
    ProbeDownloader* second = makeDownloader("/files/");
    s_placings = 0;
    s_placingHeld = true;
    ccSetAtomicWriteHook(holdTheFirstPlacing);
    ASSERT_TRUE(first->AddFile("old", "update.bin", fileListener(false)));
    ASSERT_TRUE(waitFor([]() { return s_placings > 0; })) << "the first body is being put in place";
    first->RemoveFile("old");
    std::vector<std::string> found;
    FileListener* listener = fileListener(false);
    listener->hook = [&](const std::string&) { found.push_back(TempDir::read(root + "update.bin")); };
    ASSERT_TRUE(second->AddFile("new", "update.bin", listener));
    // (the new body arrives and waits for the first's to land; a while for
    // it to be ready to land)
    waitUntil([&]() { return server().hits("/files/new") > 0; }, kEventDeadline, std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s_placingHeld = false;
    ASSERT_TRUE(pumpDone(second));
    ccSetAtomicWriteHook(nullptr);
    EXPECT_EQ(log, (EventLog { "new:success" }));
    EXPECT_EQ(found, std::vector<std::string> { "new\n" });
    EXPECT_EQ(TempDir::read(root + "update.bin"), "new\n");
    EXPECT_EQ(filesBelow(root), std::vector<std::string> { "update.bin" });
}

TEST_F(DownloaderTest, ResultsPerFrameAndTheSleepTime)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    downloader->SetListener(queueListener());
    EXPECT_EQ(downloader->GetUpdateNumPerFrame(), 5u);
    downloader->SetUpdateNumPerFrame(2);
    for (int i = 0; i < 5; ++i) {
        downloader->AddFile("p" + std::to_string(i));
    }
    ASSERT_TRUE(downloader->waitResults(5));
    frame();
    frame();
    frame();
    EXPECT_EQ(log, (EventLog { "queue:3:2:0", "queue:1:2:0", "queue:0:1:0" }));

    // Held back for 0.5 s, with frames of 0.125 s (exact in binary): the
    // first frame is skipped without counting, three count down, the fifth
    // hands the results out.
    log.clear();
    downloader->SetUpdateNumPerFrame(0);
    for (int i = 0; i < 3; ++i) {
        downloader->AddFile("s" + std::to_string(i));
    }
    ASSERT_TRUE(downloader->waitResults(3));
    downloader->SetSleepTime(0.5f);
    const float expected[] = { 0.5f, 0.375f, 0.25f, 0.125f };
    for (float left : expected) {
        frame(0.125f);
        EXPECT_EQ(downloader->GetSleepTime(), left);
    }
    EXPECT_EQ(log, EventLog());
    frame(0.125f);
    EXPECT_EQ(downloader->GetSleepTime(), 0.0f);
    EXPECT_EQ(log, (EventLog { "queue:0:3:0" }));

    // No sleep at or below the float epsilon.
    log.clear();
    downloader->AddFile("z");
    ASSERT_TRUE(downloader->waitResults(1));
    downloader->SetSleepTime(0);
    frame();
    EXPECT_EQ(log, (EventLog { "queue:0:1:0" }));
}

// After a stop nothing more reaches the game: the file listener the stop
// came in ends the frame's results, and the queue's news is not told; the
// results left wait, in order, for a process that goes on.
TEST_F(DownloaderTest, AfterAStopNoResultIsHandedOut)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    downloader->SetListener(queueListener());
    downloader->SetUpdateNumPerFrame(0);
    int results = 0;
    for (const char* name : { "stop-a", "stop-b", "stop-c" }) {
        FileListener* listener = fileListener(false);
        listener->hook = [&results](const std::string&) {
            if (++results == 1) {
                ccRequestStop();
            }
        };
        downloader->AddFile(name, "", listener);
    }
    ASSERT_TRUE(downloader->waitResults(3));
    frame();
    frame();
    const EventLog heard = log;
    ccClearStopRequest();
    EXPECT_EQ(heard.size(), 1u) << ::testing::PrintToString(heard);
    frame();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "queue:0:2:0");
    EXPECT_EQ(downloader->GetFileNum(), 0u);
}

// The listener of x removes x itself and y, whose result is taken in the
// same frame, and adds both again: the first y goes unheard, x and y are
// fetched once more and each new request hears its own transfer.
TEST_F(DownloaderTest, ListenersMayRemoveAndAddFiles)
{
    ProbeDownloader* downloader = makeDownloader("/files/");
    downloader->SetUpdateNumPerFrame(0);
    FileListener* first = fileListener(false);
    std::vector<std::string> foundY; // y's file when its new listener hears
    first->hook = [&](const std::string&) {
        downloader->RemoveFile("x");
        downloader->RemoveFile("y");
        EXPECT_TRUE(downloader->AddFile("x", "x-again", fileListener(false)));
        FileListener* again = fileListener(false);
        again->hook = [&](const std::string&) { foundY.push_back(TempDir::read(root + "y-again")); };
        EXPECT_TRUE(downloader->AddFile("y", "y-again", again));
    };
    downloader->AddFile("x", "", first);
    ASSERT_TRUE(downloader->waitResults(1));
    downloader->AddFile("y", "", fileListener(false));
    downloader->AddFile("z", "", fileListener(false));
    ASSERT_TRUE(downloader->waitResults(3));
    frame();
    EXPECT_EQ(log, (EventLog { "x:success", "z:success" }));
    EXPECT_EQ(downloader->GetFileNum(), 2u);

    ASSERT_TRUE(pumpDone(downloader));
    ASSERT_EQ(log.size(), 4u);
    std::sort(log.begin() + 2, log.end());
    EXPECT_EQ(log, (EventLog { "x:success", "z:success", "x:success", "y:success" }));
    EXPECT_EQ(foundY, std::vector<std::string> { "y\n" });
    EXPECT_EQ(server().hits("/files/x"), 2);
    EXPECT_EQ(server().hits("/files/y"), 2);
    EXPECT_TRUE(TempDir::exists(root + "x-again"));
}

TEST_F(DownloaderTest, AListenerMayDestroyTheDownloader)
{
    for (bool fromQueueListener : { false, true }) {
        SCOPED_TRACE(fromQueueListener);
        log.clear();
        ProbeDownloader* downloader = makeDownloader("/files/");
        forget(downloader);
        std::shared_ptr<bool> gone = DeathWatch::attach(downloader);
        downloader->SetUpdateNumPerFrame(0);
        auto destroy = [&]() {
            if (!*gone) {
                downloader->release();
            }
        };
        if (fromQueueListener) {
            QueueListener* queue = queueListener();
            queue->hook = [&](MGWebFileDownloader*) { destroy(); };
            downloader->SetListener(queue);
        }
        for (const char* name : { "m", "n", "o" }) {
            FileListener* listener = fileListener(false);
            if (!fromQueueListener) {
                listener->hook = [&](const std::string&) { destroy(); };
            }
            downloader->AddFile(name + std::string(fromQueueListener ? "q" : "f"), "", listener);
        }
        ASSERT_TRUE(downloader->waitResults(3));
        frame();
        EXPECT_TRUE(*gone);
        EXPECT_EQ(log.size(), fromQueueListener ? 4u : 1u) << "nothing is heard after the destruction";
        frame();
        frame();
    }
}

// A downloader destroyed while a transfer runs stops it there, rather than
// wait for the rest (ten minutes of it), and leaves no part of the file
// behind.
TEST_F(DownloaderTest, DestroyingMidTransferLeavesNoFile)
{
    resetServer();
    ProbeDownloader* downloader = makeDownloader("/slow/");
    forget(downloader);
    downloader->AddFile("long?chunks=12000&delay=50", "long.bin", fileListener(false));
    ASSERT_TRUE(waitFor([&]() { return server().fetch("/stats") == "max=1 current=1"; }));
    ASSERT_TRUE(waitFor([&]() { return !filesBelow(root).empty(); })) << "the body is arriving";
    downloader->release();
    EXPECT_EQ(filesBelow(root), std::vector<std::string>());
    EXPECT_EQ(log, EventLog());
    EXPECT_TRUE(waitFor([&]() { return server().fetch("/cuts") == "1"; })) << "the answer was cut short";
}

TEST_F(DownloaderTest, AnUnverifiedCertificateFails)
{
    TempDir certs;
    if (!HttpFixtureServer::makeCertificate(certs.path())) {
        GTEST_SKIP() << "no openssl command to make a certificate";
    }
    HttpFixtureServer https(certs.path() + "cert.pem", certs.path() + "key.pem");
    ASSERT_TRUE(https.ok());
    expectFailure(https.url("/files/"), 0, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(DownloaderDeathTest, ReplacingTheQueueListenerWithoutClearingItStops)
{
    class Quiet : public MGWebFileLoaderListener {
        void OnQueneUpdated(MGWebFileDownloader*, unsigned int, unsigned int, unsigned int) override {}
    };
    auto replace = []() {
        MGWebFileDownloader downloader;
        Quiet first, second;
        downloader.SetListener(&first);
        downloader.SetListener(&second);
    };
    EXPECT_DEATH(replace(),
        "m_pListener == NULL \\|\\| pListener == NULL");
}

// A file listener that takes no memory: a refusal armed while results are
// handed lands in the downloader, not here.
class CountingFileListener : public MGWebFileLoadListener {
public:
    CountingFileListener(const std::string& result, const std::string& errMsg)
        : MGWebFileLoadListener(true)
        , m_result(result)
        , m_errMsg(errMsg)
    {
    }

    void OnLoadResult(const std::string&, const std::string& result, const std::string& errMsg) override
    {
        ++heard;
        expected = expected && result == m_result && errMsg == m_errMsg;
    }

    int heard = 0;
    bool expected = true;

private:
    std::string m_result;
    std::string m_errMsg;
};

// A queue listener that takes no memory: the totals it heard.
class CountingQueueListener : public MGWebFileLoaderListener {
public:
    void OnQueneUpdated(MGWebFileDownloader*, unsigned int, unsigned int succeeded, unsigned int failed) override
    {
        totals.first += succeeded;
        totals.second += failed;
    }

    std::pair<unsigned, unsigned> totals { 0, 0 };
};

// Sweeps run preloaded with the refusing allocator, each case by itself.
class DownloaderShortageTest : public DownloaderTest {
protected:
    AllocationRefusal refusal;
};

// AddFile refused each of its allocations in turn: a refused call leaves
// nothing claimed, queued or held (another downloader may claim the local
// file; the listener is not kept), and the same call once memory is back
// adds the file, which is fetched.
TEST_F(DownloaderShortageTest, AddFileRefusedAnyAllocationLeavesNothingHalfAndAddsAtTheNextTry)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    ProbeDownloader* downloader = makeDownloader("/files/");
    ProbeDownloader* other = makeDownloader("/files/");
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        const std::string name = "f" + std::to_string(nth) + ".txt";
        FileListener* listener = fileListener(true);
        listener->retain();
        const unsigned int held = listener->retainCount();
        bool added = false;
        bool threw = false;
        met = refusal.run(nth, [&]() { added = downloader->AddFile(name, "", listener); }, &threw);
        if (threw) {
            ASSERT_EQ(0u, downloader->GetFileNum());
            ASSERT_EQ(held, listener->retainCount()) << "the listener is not kept";
            ASSERT_TRUE(other->AddFile(name)) << "the local file is not claimed";
            other->RemoveFile(name);
            added = downloader->AddFile(name, "", listener);
        }
        ASSERT_TRUE(added);
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(entries(name), (std::vector<std::string> { name + ":success:" + curlText(0) }));
        EXPECT_EQ(TempDir::read(root + name), name + "\n");
        listener->release();
    });
    EXPECT_GT(swept, 5u) << "adding a file allocates";
}

// A failed download's result, each allocation of its handing refused in
// turn: the frame goes on, and the result reaches its listener once, at a
// later frame, the queue listener hearing of it.
TEST_F(DownloaderShortageTest, AResultRefusedMemoryIsHandedAtALaterFrame)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    ProbeDownloader* downloader = makeDownloader("/status/");
    downloader->SetMaxRetryTimes(0);
    CountingQueueListener* queue = new CountingQueueListener();
    downloader->SetListener(queue);
    queue->release();
    const std::string failText = curlText(MGWebFileDownloaderImpl::kCodeHttpError);
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        CountingFileListener* listener = new CountingFileListener(MGWebFileLoadListener::RESULT_FAIL, failText);
        ASSERT_TRUE(downloader->AddFile("404", "r" + std::to_string(nth) + ".txt", listener));
        ASSERT_TRUE(downloader->waitResults(1));
        bool threw = false;
        met = refusal.run(nth, [&]() { downloader->update(1.0f / 60); }, &threw);
        EXPECT_FALSE(threw);
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(1, listener->heard);
        EXPECT_TRUE(listener->expected);
        EXPECT_EQ(queue->totals, std::make_pair(0u, static_cast<unsigned>(nth)));
        listener->release();
    });
    EXPECT_GT(swept, 1u) << "handing a result allocates";
}

// A downloader made while memory is short, each allocation of its making
// refused in turn (libcurl's set-up of its transfers among them): it is
// made, or the making throws std::bad_alloc and is made at the next try;
// one whose transfers could not be set up sets them up at its first file,
// which is fetched.
TEST_F(DownloaderShortageTest, ADownloaderMadeInAShortageFetchesItsFiles)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    bool unset = false;
    AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        ProbeDownloader* downloader = nullptr;
        bool threw = false;
        met = refusal.run(nth, [&]() { downloader = new ProbeDownloader(); }, &threw);
        if (threw) {
            EXPECT_EQ(nullptr, downloader);
            downloader = new ProbeDownloader();
        }
        unset = unset || !downloader->transfersStarted();
        owned.push_back(downloader);
        downloader->SetWebRoot(server().url("/files/"));
        downloader->SetLocalRoot(root);
        const std::string name = "m" + std::to_string(nth) + ".txt";
        EXPECT_TRUE(downloader->AddFile(name, "", fileListener(true)));
        EXPECT_TRUE(downloader->transfersStarted());
        ASSERT_TRUE(pumpDone(downloader));
        EXPECT_EQ(entries(name), (std::vector<std::string> { name + ":success:" + curlText(0) }));
    });
    EXPECT_TRUE(unset) << "a refusal reached libcurl's set-up";
}

// libcurl not opened at the process's first download for want of address
// space (the loader could not map it): that file fails with the reason,
// and once the squeeze is lifted the same downloader's next file and a new
// downloader's are fetched; the line says it is opened again.
TEST_F(DownloaderShortageTest, ATransferLibraryTheLoaderCouldNotMapOpensAtTheNextFile)
{
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    using RefuseLoad = void (*)(const char*, const char*);
    const RefuseLoad refuseLoad = AllocationRefusal::preloadFunction<RefuseLoad>("stage2d_test_refuse_library_load");
    ASSERT_NE(nullptr, refuseLoad);
    test::LogCapture said;
    refuseLoad("libcurl.so.4", "failed to map segment from shared object");
    ProbeDownloader* first = makeDownloader("/files/");
    EXPECT_TRUE(first->AddFile("a.txt", "", fileListener(true)));
    EXPECT_FALSE(first->transfersStarted());
    ASSERT_TRUE(pumpDone(first));
    refuseLoad(nullptr, nullptr);
    ASSERT_EQ(1u, entries("a.txt:fail:").size()) << ::testing::PrintToString(log);
    EXPECT_EQ(1, said.count("libcurl.so.4 cannot be opened (libcurl.so.4: failed to map segment from shared object): "
                             "HTTP transfers fail for now; it is opened again at its next use"))
        << said.joined();

    EXPECT_TRUE(first->AddFile("b.txt", "", fileListener(true)));
    ASSERT_TRUE(pumpDone(first));
    EXPECT_EQ(entries("b.txt"), (std::vector<std::string> { "b.txt:success:" + curlText(0) }));
    ProbeDownloader* second = makeDownloader("/files/");
    EXPECT_TRUE(second->AddFile("c.txt", "", fileListener(true)));
    ASSERT_TRUE(pumpDone(second));
    EXPECT_EQ(entries("c.txt"), (std::vector<std::string> { "c.txt:success:" + curlText(0) }));
    EXPECT_EQ(TempDir::read(root + "c.txt"), "c.txt\n");
}

} // namespace
