// Every fuzz target, run over every input that once failed it (the files in
// fuzz/regressions/<target>/) and over the hostile files of the loader
// limits, so a fixed fault stays fixed without the fuzzer.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "CCConfiguration.h"
#include "FuzzTarget.h"
#include "fuzz/FuzzReplay.h"
#include "support/GLTestFixture.h"
#include "support/HostileDocuments.h"
#include "support/HostileInputs.h"

namespace stage2d {
namespace fuzz {

namespace {

// The map is built on the first call, so a registration made while another source file's statics
// are being initialized finds it ready, whatever order the files are initialized in.
std::map<std::string, TargetFunction>& targets()
{
    static std::map<std::string, TargetFunction> s_targets;
    return s_targets;
}

// Gives bare names, not paths, and does not descend, so a subfolder is listed like a file. Names
// starting with a dot are skipped, which also drops "." and "..". A folder that cannot be opened
// gives an empty list. The sort is there because readdir promises no order.
std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                out.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int run(const std::string& target, const std::string& bytes)
{
    auto it = targets().find(target);
    if (it == targets().end()) {
        ADD_FAILURE() << "no fuzz target " << target;
        return -1;
    }
    // The size travels with the pointer, so NUL bytes inside the input reach the target, and an
    // empty input arrives as size 0.
    return it->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool registerTarget(const char* name, TargetFunction function)
{
    // A second registration under the same name replaces the first without notice.
    targets()[name] = function;
    return true;
}

// A failed ASSERT returns from this function only; the caller carries on, with the failure
// recorded.
void ensureGL()
{
    CCGLContextLinux* context = test::sharedGLContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->makeCurrent());
    CCConfiguration::sharedConfiguration()->gatherGPUInfo();
}

} // namespace fuzz
} // namespace stage2d

using namespace stage2d;

// The names are written out by hand because the other tests walk only what is registered or name
// their targets case by case: a target that dropped out of the registry would otherwise go
// unnoticed in the empty and tiny input test.
TEST(FuzzReplay, EveryLoaderHasATarget)
{
    for (const char* name : {"image", "pvr", "plist", "spritesheet", "animation", "particle", "bmfont", "tmx", "sax",
                             "richtext", "zip", "unzip", "sound", "netframe", "layout", "model", "timeline"}) {
        EXPECT_EQ(fuzz::targets().count(name), 1u) << name;
    }
}

TEST(FuzzReplay, TargetsTakeEmptyAndTinyInputs)
{
    for (const auto& target : fuzz::targets()) {
        SCOPED_TRACE(target.first);
        // The single NUL is built by count, since a plain "\0" literal would become an empty
        // string. In the 64 bytes of 0xff any length or count field reads as its largest value, or
        // as -1 when signed.
        for (const std::string& input : {std::string(), std::string(1, '\0'), std::string("<"), std::string(64, '\xff')}) {
            EXPECT_EQ(fuzz::run(target.first, input), 0);
        }
    }
}

TEST(FuzzReplay, InputsThatOnceFailedRunCleanly)
{
    const std::string root = STAGE2D_FUZZ_REGRESSIONS;
    for (const std::string& target : fuzz::filesIn(root)) {
        // Opened only to tell a folder from a plain file; filesIn reads the names afterwards.
        DIR* folder = opendir((root + "/" + target).c_str());
        if (!folder) {
            continue;  // a note beside the folders
        }
        closedir(folder);
        // Checked per folder, so a misnamed folder is reported even when it holds no inputs.
        EXPECT_EQ(fuzz::targets().count(target), 1u) << "regressions for an unknown target: " << target;
        for (const std::string& name : fuzz::filesIn(root + "/" + target)) {
            SCOPED_TRACE(target + "/" + name);
            std::ifstream in(root + "/" + target + "/" + name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(fuzz::run(target, bytes), 0);
        }
    }
}

TEST(FuzzReplay, HostileFilesRunCleanly)
{
    // made once: deflating its gigabyte is most of the making
    const std::string zipOfAGigabyte = hostile::zipGigabyte("big.bin");
    // Bytes that two targets can read are listed once for each, as with the shared-string plist
    // and the gigabyte zip.
    const struct {
        const char* target;
        std::string bytes;
    } cases[] = {
        {"plist", hostile::binaryPlistSharedString()},
        {"spritesheet", hostile::binaryPlistSharedString()},
        {"tmx", hostile::tmxManyLargeLayers("tiles.png")},
        {"tmx", hostile::tmxFullLayer("tiles.png", 2048)},
        {"image", hostile::cgbiHugeHeader()},
        {"image", hostile::progressiveJpegEmptyScans()},
        {"image", hostile::progressiveJpegManyScans()},
        {"pvr", hostile::cczGigabyte()},
        {"pvr", hostile::pvrTooWide()},
        {"unzip", hostile::zipNestedFolders()},
        {"unzip", hostile::zipEmptyFiles(2000, "sub/")},
        {"zip", zipOfAGigabyte},
        {"unzip", zipOfAGigabyte},
        {"unzip", hostile::zipOverlappingEntries()},
        {"timeline", hostile::timeLineManyLoops(1000)},
        {"timeline", hostile::timeLineLabelLoop()},
        {"timeline", hostile::timeLineLabelLoop(1024)},
        {"timeline", hostile::timeLineGridLoop()},
        {"timeline", hostile::timeLineSoundLoop()},
        {"timeline", hostile::timeLineIdleChildrenLoop(3000)},
        {"timeline", hostile::timeLineLabelLoopFanout(10, 4)},
        {"layout", hostile::layoutLongTextLabels(10, 3, 8000, 1, 8)},
        {"layout", hostile::layoutLongTextLabels(10, 2, 8000, 1, 8)},
        {"layout", hostile::layoutFontNames(260, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(fuzz::run(c.target, c.bytes), 0);
    }
}
