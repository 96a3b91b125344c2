// Peak memory and time of what a crafted download or a hostile server can
// hand the client in bulk, each with the default limits: the archive bomb
// unpacked by the scripts' file helper (a hundred entries inflating one
// 10 MiB stream), and bodies without end (a 1 TB length announced, or no
// length and no end) fetched by the downloader and the HTTP client. Each
// case runs in a child process of its own (support/linux/PeakInChild.h); the
// servers are 127.0.0.1 only. Counters besides the child's: written_MB
// (what the case left on disk). The target is under 100 MB and 1 s each.

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "CCDirector.h"
#include "CCFileHelpers.h"
#include "CCScheduler.h"
#include "MGWebFileDownloaderImpl.h"
#include "cocoa/CCAutoreleasePool.h"
#include "network/HttpClient.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/HostileInputs.h"
#include "support/linux/HttpFixtureServer.h"
#include "support/linux/PeakInChild.h"
#include "support/TempDir.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

stage2d_test::HttpFixtureServer& server()
{
    static stage2d_test::HttpFixtureServer s_server;
    return s_server;
}

double s_bytesBelow = 0;

int addSize(const char*, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_F) {
        s_bytesBelow += static_cast<double>(st->st_size);
    }
    return 0;
}

// Megabytes of the files below a folder.
double writtenMB(const std::string& folder)
{
    s_bytesBelow = 0;
    nftw(folder.c_str(), addSize, 16, FTW_PHYS);
    return s_bytesBelow / (1024.0 * 1024.0);
}

// The paths of the fixture server's bodies without end: a terabyte
// announced, or no length at all (the server stops at its own cap, well
// past the limits).
const char* const kEndless[] = { "large?announce=1099511627776&send=1073741824", "endless?send=1073741824" };

} // namespace

static void BM_Transfers_ArchiveBomb(benchmark::State& state)
{
    TempDir folder;
    const std::string archive = folder.write("bomb.zip", hostile::zipOverlappingEntries());
    const std::string target = folder.mkdir("out");
    // scripts unpack archives only inside the writable folder
    CCFileUtilsLinux::setWritablePathOverride(folder.path());
    bench::peakInChild(state, nullptr, [&] { return !CCFileUtils_unzipFile(nullptr, archive, target); });
    CCFileUtilsLinux::setWritablePathOverride("");
    state.counters["written_MB"] = writtenMB(target);
}
BENCHMARK(BM_Transfers_ArchiveBomb)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: 0 the terabyte announced, 1 the body without a length.
static void BM_Transfers_DownloaderEndlessBody(benchmark::State& state)
{
    if (!server().ok()) {
        state.SkipWithError("the HTTP test server did not start");
        return;
    }
    TempDir folder;
    const std::string path = kEndless[state.range(0)];
    bench::peakInChild(state, nullptr, [&] {
        MGWebFileDownloaderImpl downloader;
        downloader.SetWebRoot(server().url("/"));
        downloader.SetLocalRoot(folder.path());
        downloader.SetMaxRetryTimes(0);
        downloader.AddFile(path, "body.bin");
        LoadResultQuene results;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (results.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            downloader.GetResultQuene(results, 0);
        }
        return !results.empty() && results.front().m_nCode == MGWebFileDownloaderImpl::kCodeTooLarge;
    });
    state.counters["written_MB"] = writtenMB(folder.path());
}
BENCHMARK(BM_Transfers_DownloaderEndlessBody)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

class ResponseWaiter : public CCObject {
public:
    void onResponse(CCNode*, void* data)
    {
        CCHttpResponse* response = static_cast<CCHttpResponse*>(data);
        heard = true;
        refused = !response->isSucceed() && response->getResponseData()->empty();
    }

    bool heard = false;
    bool refused = false;
};

} // namespace

// Argument: 0 the terabyte announced, 1 the body without a length.
static void BM_Transfers_HttpClientEndlessBody(benchmark::State& state)
{
    if (!server().ok()) {
        state.SkipWithError("the HTTP test server did not start");
        return;
    }
    const std::string url = server().url(std::string("/") + kEndless[state.range(0)]);
    bench::peakInChild(state, nullptr, [&] {
        CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
        ResponseWaiter* waiter = new ResponseWaiter();
        CCHttpRequest* request = new CCHttpRequest();
        request->setRequestType(CCHttpRequest::kHttpGet);
        request->setUrl(url.c_str());
        request->setResponseCallback(waiter, callfuncND_selector(ResponseWaiter::onResponse));
        CCHttpClient::getInstance()->send(request);
        request->release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!waiter->heard && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scheduler->update(0.001f);
            CCPoolManager::sharedPoolManager()->pop();
        }
        return waiter->refused;
    });
}
BENCHMARK(BM_Transfers_HttpClientEndlessBody)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
