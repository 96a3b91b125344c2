#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCPlistLinux.h"

using namespace stage2d;

namespace {

// Four search paths, two resolution folders, the file in the last place
// searched: the worst case a miss-free lookup can take.
struct LookupFixture {
    LookupFixture()
    {
        char pattern[] = "/tmp/stage2d-bench-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        mkdir((root + "last").c_str(), 0700);
        FILE* f = fopen((root + "last/x.png").c_str(), "w");
        fclose(f);
        CCFileUtilsLinux::setResourceRootPath(root);
        fu = CCFileUtils::sharedFileUtils();
        fu->setSearchPaths({"a", "b", "c", "last"});
        fu->setSearchResolutionsOrder({"hd"});
    }
    ~LookupFixture()
    {
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setResourceRootPath("");
        remove((root + "last/x.png").c_str());
        rmdir((root + "last").c_str());
        rmdir(root.c_str());
    }
    std::string root;
    CCFileUtils* fu;
};

void BM_FullPathCached(benchmark::State& state)
{
    LookupFixture fx;
    fx.fu->fullPathForFilename("x.png");
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx.fu->fullPathForFilename("x.png"));
    }
}
BENCHMARK(BM_FullPathCached);

// The baseline the cache saves: the whole search, every time.
void BM_FullPathSearched(benchmark::State& state)
{
    LookupFixture fx;
    for (auto _ : state) {
        fx.fu->purgeCachedEntries();
        benchmark::DoNotOptimize(fx.fu->fullPathForFilename("x.png"));
    }
}
BENCHMARK(BM_FullPathSearched);

// A cached look-up right after the engine wrote a file (a save, a download)
// while the cache holds state.range(0) names: the names the write may
// change are forgotten first, and the rest keep their paths.
void BM_FullPathCachedAfterAWrite(benchmark::State& state)
{
    LookupFixture fx;
    fx.fu->fullPathForFilename("x.png");
    const std::string folder = fx.root + "last/sub/";
    mkdir(folder.c_str(), 0700);
    for (int i = 0; i < state.range(0); ++i) {
        const std::string name = "name" + std::to_string(i) + ".png";
        fclose(fopen((folder + name).c_str(), "w"));
        fx.fu->fullPathForFilename(("sub/" + name).c_str());
        remove((folder + name).c_str());
    }
    rmdir(folder.c_str());
    for (auto _ : state) {
        ccNoteChangedPath(fx.root + "Download/Preferences.plist");
        benchmark::DoNotOptimize(fx.fu->fullPathForFilename("x.png"));
    }
}
BENCHMARK(BM_FullPathCachedAfterAWrite)->Arg(1000);

// A sprite sheet of n frames in the XML form.
std::string spriteSheet(int n)
{
    CCPlistValue frames = CCPlistValue::makeDict();
    for (int i = 0; i < n; ++i) {
        CCPlistValue f = CCPlistValue::makeDict();
        f.keys = {"frame", "offset", "rotated", "sourceColorRect", "sourceSize"};
        f.items = {CCPlistValue::makeString("{{2,3},{40,50}}"), CCPlistValue::makeString("{0,0}"),
                   CCPlistValue::makeBool(false), CCPlistValue::makeString("{{0,0},{40,50}}"),
                   CCPlistValue::makeString("{40,50}")};
        frames.keys.push_back("frame_" + std::to_string(i) + ".png");
        frames.items.push_back(f);
    }
    CCPlistValue root = CCPlistValue::makeDict();
    root.keys = {"frames"};
    root.items = {frames};
    return ccPlistToXML(root);
}

void BM_PlistParseXML(benchmark::State& state)
{
    std::string xml = spriteSheet(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CCPlistValue v;
        benchmark::DoNotOptimize(
            ccPlistParse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), v));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PlistParseXML)->Arg(1000);

}  // namespace
