#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "MGWebFileDownloader.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/linux/HttpFixtureServer.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

const int kFiles = 200;

stage2d_test::HttpFixtureServer& server()
{
    static stage2d_test::HttpFixtureServer s_server;
    return s_server;
}

// 200 small files (1000 bytes each) from the loopback test server into a
// fresh folder, with the given cap on simultaneous transfers (first
// argument); frames of about 1 ms hand the results out, the second argument
// a frame (5 by default, 0 for all). Each file is synced to disk before it
// is renamed into place, which is most of the time here.
void BM_Download200Files(benchmark::State& state)
{
    if (!server().ok()) {
        state.SkipWithError("the HTTP test server did not start");
        return;
    }
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    int round = 0;
    for (auto _ : state) {
        TempDir folder;
        MGWebFileDownloader* downloader = new MGWebFileDownloader();
        downloader->SetWebRoot(server().url("/files/"));
        downloader->SetLocalRoot(folder.path());
        downloader->SetMaxConnection(static_cast<unsigned int>(state.range(0)));
        downloader->SetUpdateNumPerFrame(static_cast<unsigned int>(state.range(1)));
        ++round;
        for (int i = 0; i < kFiles; ++i) {
            downloader->AddFile("r" + std::to_string(round) + "/f" + std::to_string(i) + "?size=1000");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (downloader->GetFileNum() > 0 && std::chrono::steady_clock::now() < deadline) {
            scheduler->update(0.001f);
            CCPoolManager::sharedPoolManager()->pop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (downloader->GetFileNum() > 0) {
            state.SkipWithError("the downloads did not finish in 60 s");
        }
        downloader->release();
    }
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Download200Files)->Args({ 3, 5 })->Args({ 1, 5 })->Args({ 3, 0 })->Unit(benchmark::kMillisecond)->UseRealTime();

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Baseline: the same 200 files over one kept-alive connection of a plain
// libcurl handle, one after another, into memory.
void BM_PlainCurlSequentialBaseline(benchmark::State& state)
{
    if (!server().ok()) {
        state.SkipWithError("the HTTP test server did not start");
        return;
    }
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kFiles; ++i) {
            const std::string url =
                server().url("/files/b" + std::to_string(round) + "/f" + std::to_string(i) + "?size=1000");
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            if (curl_easy_perform(handle) != CURLE_OK) {
                state.SkipWithError("a request failed");
                break;
            }
        }
    }
    curl_easy_cleanup(handle);
    state.counters["files/s"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCurlSequentialBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
