// Peak memory and time of the loaders on small hostile files, one case per
// way a crafted download could make the client allocate gigabytes or run
// for a minute. Each case runs in a child process of its own
// (support/linux/PeakInChild.h); the files are made in the parent. Counters
// besides the child's: file_KB. The target is under 100 MB and 1 s for each.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "platform/linux/CCGLContextLinux.h"
#include "platform/linux/CCPngWriter.h"
#include "support/HostileInputs.h"
#include "support/linux/PeakInChild.h"
#include "support/zip_support/ZipUtils.h"
#include "textures/CCTexturePVR.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

using namespace stage2d;

namespace {

// Holds the case folder with its trailing slash, as file names are appended to it directly. Empty
// means not made yet, so setUp() has to run before anything is written.
std::string s_folder;

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = s_folder + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before a loader opens the path. Truncating lets a case that runs again, such as full.tmx
    // with another side, replace its earlier file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Makes the one picture that the map cases name as tiles.png: 64 x 64 pixels of 4 bytes, 16,384
// bytes in all, each set to 200.
void writeTiles()
{
    std::vector<unsigned char> pixels(64 * 64 * 4, 200);
    writePngRGBA((s_folder + "tiles.png").c_str(), pixels.data(), 64, 64, false);
}

// Runs the load in a child; `load` answers true when the loader refused.
void runCase(benchmark::State& state, const std::string& input, bool needsGL, const std::function<bool()>& load)
{
    // Passed to the child as its preparation step, apart from the load itself. Cases that need no
    // GL succeed at once, and a context that can't be made or made current answers false.
    auto makeGL = [needsGL]() {
        if (!needsGL) {
            return true;
        }
        CCGLContextLinux* context = CCGLContextLinux::createHeadless(64, 64);
        if (!context || !context->makeCurrent()) {
            return false;
        }
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        return true;
    };
    bench::peakInChild(state, makeGL, load);
    // Counts the main input only: for the map that uses evil.tsx, the size of the tileset file is
    // not included.
    state.counters["file_KB"] = input.size() / 1024.0;
}

// Does its work once per process: the first case makes the folder and the tiles, and later ones
// find s_folder set and return.
void setUp()
{
    if (s_folder.empty()) {
        // mkdtemp replaces the Xs in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/stage2d-hostile-XXXXXX";
        const char* made = mkdtemp(pattern);
        s_folder = made ? std::string(made) + "/" : "/tmp/";
        writeTiles();
    }
}

} // namespace

static void BM_Hostile_PlistSharedString(benchmark::State& state)
{
    setUp();
    const std::string bytes = hostile::binaryPlistSharedString();
    const std::string path = writeFile("shared.plist", bytes);
    runCase(state, bytes, false, [&] {
        // The pool of its own frees an accepted dictionary within the case. The result is compared
        // with null before the pop, because the pointer may dangle afterwards.
        CCPoolManager::sharedPoolManager()->push();
        const bool refused = CCDictionary::createWithContentsOfFile(path.c_str()) == nullptr;
        CCPoolManager::sharedPoolManager()->pop();
        return refused;
    });
}
// One run per case, with the time reported by hand instead of by the library's clock, since the
// work is done in a child process.
BENCHMARK(BM_Hostile_PlistSharedString)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Shared by the map cases. It writes the map under the given name and loads it with a GL context.
// Callers run setUp() first, so that the folder and tiles.png exist.
static void tmxCase(benchmark::State& state, const std::string& name, const std::string& bytes)
{
    const std::string path = writeFile(name, bytes);
    runCase(state, bytes, true, [&] {
        CCPoolManager::sharedPoolManager()->push();
        const bool refused = CCTMXTiledMap::create(path.c_str()) == nullptr;
        CCPoolManager::sharedPoolManager()->pop();
        return refused;
    });
}

static void BM_Hostile_TmxSelfReference(benchmark::State& state)
{
    setUp();
    // Both names must agree: the document refers to itself by the name it is saved under.
    tmxCase(state, "self.tmx", hostile::tmxSelfReferencingMap("self.tmx", "tiles.png"));
}
BENCHMARK(BM_Hostile_TmxSelfReference)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_TmxMapAsTileset(benchmark::State& state)
{
    setUp();
    // The tileset has to be on disk before the map that names it is loaded.
    writeFile("evil.tsx", hostile::tmxMapAsTileset("tiles.png"));
    tmxCase(state, "uses-evil.tmx", hostile::tmxWithExternalTileset("evil.tsx"));
}
BENCHMARK(BM_Hostile_TmxMapAsTileset)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_TmxManyLargeLayers(benchmark::State& state)
{
    setUp();
    tmxCase(state, "many.tmx", hostile::tmxManyLargeLayers("tiles.png"));
}
BENCHMARK(BM_Hostile_TmxManyLargeLayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One full layer of side x side tiles: past the map's cell limit at 2048,
// within it (and loaded) below.
static void BM_Hostile_TmxFullLayer(benchmark::State& state)
{
    setUp();
    // The cells grow with the square of the side: 2048 gives 4,194,304, 1024 gives 1,048,576 and
    // 512 gives 262,144.
    const int side = static_cast<int>(state.range(0));
    tmxCase(state, "full.tmx", hostile::tmxFullLayer("tiles.png", side));
}
BENCHMARK(BM_Hostile_TmxFullLayer)->Arg(2048)->Arg(1024)->Arg(512)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Decodes straight from memory, so the picture cases need neither setUp() nor a file.
static void imageCase(benchmark::State& state, const std::string& bytes)
{
    runCase(state, bytes, false, [&] {
        CCImage* image = new CCImage();
        // The format is given as unknown and both dimensions as zero, so the decoder is told
        // nothing about the picture beyond its bytes. The cast is there because the parameter is
        // not const.
        const bool refused = !image->initWithImageData(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()),
                                                      CCImage::kFmtUnKnown, 0, 0, 8);
        image->release();
        return refused;
    });
}

static void BM_Hostile_CgbiHugeHeader(benchmark::State& state)
{
    imageCase(state, hostile::cgbiHugeHeader());
}
BENCHMARK(BM_Hostile_CgbiHugeHeader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_JpegEmptyScans(benchmark::State& state)
{
    imageCase(state, hostile::progressiveJpegEmptyScans());
}
BENCHMARK(BM_Hostile_JpegEmptyScans)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_JpegManyScans(benchmark::State& state)
{
    imageCase(state, hostile::progressiveJpegManyScans());
}
BENCHMARK(BM_Hostile_JpegManyScans)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_JpegHugeProgressive(benchmark::State& state)
{
    imageCase(state, hostile::progressiveJpegHead(8192, 3) + std::string("\xFF\xD9", 2));
}
BENCHMARK(BM_Hostile_JpegHugeProgressive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_CczGigabyte(benchmark::State& state)
{
    setUp();
    const std::string bytes = hostile::cczGigabyte();
    const std::string path = writeFile("huge.pvr.ccz", bytes);
    runCase(state, bytes, false, [&] {
        unsigned char* out = nullptr;
        // A negative result is the refusal. The output pointer starts as null, so the free below
        // does nothing if no buffer was handed back.
        const bool refused = ZipUtils::ccInflateCCZFile(path.c_str(), &out) < 0;
        free(out);
        return refused;
    });
}
BENCHMARK(BM_Hostile_CczGigabyte)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_ZipGigabyte(benchmark::State& state)
{
    setUp();
    const std::string bytes = hostile::zipGigabyte("big.bin");
    const std::string path = writeFile("huge.zip", bytes);
    runCase(state, bytes, false, [&] {
        unsigned long size = 0;
        // The entry name must match the one the archive was built with, or a null result would
        // only mean that the entry was not found.
        unsigned char* data = CCFileUtils::sharedFileUtils()->getFileDataFromZip(path.c_str(), "big.bin", &size);
        delete[] data;
        return data == nullptr;
    });
}
BENCHMARK(BM_Hostile_ZipGigabyte)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_PvrTooWide(benchmark::State& state)
{
    setUp();
    const std::string bytes = hostile::pvrTooWide();
    const std::string path = writeFile("wide.pvr", bytes);
    runCase(state, bytes, true, [&] {
        CCTexturePVR* pvr = new CCTexturePVR();
        const bool loaded = pvr->initWithContentsOfFile(path.c_str());
        if (loaded) {
            pvr->release();
        }
        return !loaded;
    });
}
BENCHMARK(BM_Hostile_PvrTooWide)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- archives unpacked by the scripts' file helper
// The folder bomb (2,000 entries of 250 nested folders each: half a million
// folders as named) is refused; 20,000 empty files are unpacked with one
// sync for the archive. Counters besides the child's: made (files and
// folders the case left).

#include <ftw.h>

#include "CCFileHelpers.h"
#include "support/TempDir.h"

namespace {

// A global because the callback of nftw takes no user pointer. It is set to zero before each walk.
size_t s_archiveItems = 0;

int countArchiveItem(const char*, const struct stat*, int, struct FTW*)
{
    // Returning zero keeps the walk going; another value would end it early.
    ++s_archiveItems;
    return 0;
}

// Unpacks in the child and counts in the parent: what the child writes stays on disk after it
// ends, while its variables are lost. The temporary folder lives until the end of the function, so
// it is still there for the count.
void archiveCase(benchmark::State& state, const std::string& name, const std::string& bytes)
{
    setUp();
    const std::string archive = writeFile(name, bytes);
    TempDir out;
    const std::string target = out.mkdir("target");
    // scripts unpack archives only inside the writable folder
    CCFileUtilsLinux::setWritablePathOverride(out.path());
    runCase(state, bytes, false, [&] { return !CCFileUtils_unzipFile(nullptr, archive, target); });
    // Put back so that later cases don't run with a writable path in a folder that is about to go.
    CCFileUtilsLinux::setWritablePathOverride("");
    s_archiveItems = 0;
    // The walk keeps at most 16 folders open at a time, and FTW_PHYS makes it report symbolic
    // links without following them.
    nftw(target.c_str(), countArchiveItem, 16, FTW_PHYS);
    // The walk also reports the target folder itself, which is taken off: 20,000 files directly in
    // it are counted as 20,001 and shown as 20,000.
    state.counters["made"] = static_cast<double>(s_archiveItems - 1);
}

} // namespace

static void BM_Hostile_ZipNestedFolders(benchmark::State& state)
{
    archiveCase(state, "folders.zip", hostile::zipNestedFolders());
}
BENCHMARK(BM_Hostile_ZipNestedFolders)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_ZipEmptyFiles(benchmark::State& state)
{
    archiveCase(state, "empty-files.zip", hostile::zipEmptyFiles());
}
BENCHMARK(BM_Hostile_ZipEmptyFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
