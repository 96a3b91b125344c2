#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCGL.h"
#include "platform/CCImage.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCPngWriter.h"
#include "shaders/CCShaderCache.h"
#include "shaders/ccGLStateCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

namespace {

CCGLContextLinux* context()
{
    static CCGLContextLinux* s_pContext = [] {
        CCGLContextLinux* c = CCGLContextLinux::createHeadless(64, 64);
        if (c) {
            c->makeCurrent();
            CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        }
        return c;
    }();
    return s_pContext;
}

// PNG files of side x side pixels in a temporary folder, removed at exit.
class TextureLibrary {
public:
    TextureLibrary(int count, int side)
    {
        char pattern[] = "/tmp/stage2d-texbench-XXXXXX";
        const char* dir = mkdtemp(pattern);
        m_dir = dir ? dir : "/tmp";
        std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 4);
        for (int i = 0; i < count; ++i) {
            for (size_t p = 0; p < pixels.size(); ++p) {
                pixels[p] = static_cast<unsigned char>((p * 7 + i * 13) & 0xFF);
            }
            const std::string path = m_dir + "/tex" + std::to_string(i) + ".png";
            writePng(path.c_str(), pixels.data(), side, side, 4, false);
            m_paths.push_back(path);
        }
    }
    ~TextureLibrary()
    {
        for (const std::string& path : m_paths) {
            unlink(path.c_str());
        }
        rmdir(m_dir.c_str());
    }
    const std::vector<std::string>& paths() const { return m_paths; }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
};

void drain()
{
    CCPoolManager::sharedPoolManager()->pop();
}

void tearDown()
{
    drain();
    CCTextureCache::purgeSharedTextureCache();
    drain();
    CCShaderCache::purgeSharedShaderCache();
    ccGLInvalidateStateCache();
}

// Scene changes over a library of 64 textures of 1 MiB (512 x 512 RGBA):
// each iteration a scene takes 8 of them (from the trash or the files),
// holds them for a frame and lets them go. The budget is 32 MiB; with a
// budget of 0 every texture is decoded again on its next use (baseline).
void BM_TextureChurn(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no headless EGL context");
        return;
    }
    static TextureLibrary library(64, 512);
    const unsigned budget = static_cast<unsigned>(state.range(0)) * 1024u * 1024u;
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    cache->setMaxTrashTextureSize(budget);

    std::mt19937 random(1234);
    // Scenes reuse neighbouring textures: a window of 8 starting anywhere
    // among 16 scene slots of 4.
    std::uniform_int_distribution<int> pickScene(0, 14);
    std::vector<CCTexture2D*> held;
    int64_t loads = 0;
    int64_t uses = 0;
    for (auto _ : state) {
        const int first = pickScene(random) * 4;
        for (int i = first; i < first + 8; ++i) {
            const char* path = library.paths()[static_cast<size_t>(i)].c_str();
            CCTexture2D* texture = cache->textureForKey(path);
            if (!texture) {
                texture = cache->addImage(path);
                ++loads;
            }
            texture->retain();
            held.push_back(texture);
            ++uses;
        }
        drain();
        for (CCTexture2D* texture : held) {
            texture->release();
        }
        held.clear();
    }
    state.counters["loads_per_use"] = uses ? static_cast<double>(loads) / uses : 0.0;
    state.counters["trash_MiB"] = cache->getTrashTextureSize() / 1048576.0;
    state.SetItemsProcessed(uses);
    tearDown();
}
BENCHMARK(BM_TextureChurn)->Arg(32)->Arg(0)->ArgName("budget_MiB")->Unit(benchmark::kMillisecond);

const int kResting = 200;
const int kLookupsPerFrame = 1000;

// 1,000 lookups a frame of textures resting in the trash (200 of them):
// each first lookup of a frame takes its texture out of the trash, and the
// pool drain at the end of the frame puts it back.
void BM_TrashLookupsPerFrame(benchmark::State& state)
{
    if (!context()) {
        state.SkipWithError("no headless EGL context");
        return;
    }
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    std::vector<std::string> keys;
    CCImage* image = new CCImage();
    std::vector<unsigned char> pixels(16 * 16 * 4, 0x80);
    image->initWithImageData(pixels.data(), static_cast<int>(pixels.size()), CCImage::kFmtRawData, 16, 16);
    // Full paths, as the cache's keys are: the file lookup hands them back
    // as they are.
    for (int i = 0; i < kResting; ++i) {
        keys.push_back("/textures/resting/" + std::to_string(i) + ".png");
        cache->addUIImage(image, keys.back().c_str());
    }
    image->release();
    drain();

    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, kResting - 1);
    std::vector<const char*> order;
    for (int i = 0; i < kLookupsPerFrame; ++i) {
        order.push_back(keys[static_cast<size_t>(pick(random))].c_str());
    }
    for (auto _ : state) {
        for (const char* key : order) {
            benchmark::DoNotOptimize(cache->textureForKey(key));
        }
        drain();
    }
    state.counters["trashed"] = static_cast<double>(cache->getTrash().size());
    state.SetItemsProcessed(state.iterations() * kLookupsPerFrame);
    tearDown();
}
BENCHMARK(BM_TrashLookupsPerFrame)->Unit(benchmark::kMicrosecond);

// Baseline: the same 1,000 lookups in a plain dictionary of textures,
// without the retain, autorelease and trash bookkeeping.
void BM_PlainDictionaryLookupsPerFrame(benchmark::State& state)
{
    CCDictionary* dictionary = new CCDictionary();
    std::vector<std::string> keys;
    for (int i = 0; i < kResting; ++i) {
        keys.push_back("/textures/resting/" + std::to_string(i) + ".png");
        CCTexture2D* texture = new CCTexture2D();
        dictionary->setObject(texture, keys.back());
        texture->release();
    }
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, kResting - 1);
    std::vector<std::string> order;
    for (int i = 0; i < kLookupsPerFrame; ++i) {
        order.push_back(keys[static_cast<size_t>(pick(random))]);
    }
    for (auto _ : state) {
        for (const std::string& key : order) {
            benchmark::DoNotOptimize(dictionary->objectForKey(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerFrame);
    dictionary->release();
}
BENCHMARK(BM_PlainDictionaryLookupsPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace
