#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/CCFileAccess.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

std::string readWhole(const std::string& path, unsigned long* size, bool* gotBuffer)
{
    std::unique_ptr<unsigned char[]> bytes(ccReadRegularFile(path, size));
    *gotBuffer = bytes != nullptr;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), *size) : std::string();
}

} // namespace

TEST(FileAccess, OnlyRegularFilesCountAsFiles)
{
    TempDir tmp;
    const std::string file = tmp.write("a.txt", "abc");
    const std::string folder = tmp.mkdir("folder");

    EXPECT_TRUE(ccIsRegularFile(file));
    EXPECT_FALSE(ccIsRegularFile(folder));
    EXPECT_FALSE(ccIsRegularFile(tmp.path() + "missing"));
    EXPECT_FALSE(ccIsRegularFile(""));
    EXPECT_FALSE(ccIsRegularFile("/dev/null"));

    EXPECT_TRUE(ccIsDirectory(folder));
    EXPECT_FALSE(ccIsDirectory(file));
    EXPECT_FALSE(ccIsDirectory(""));

    unsigned long long size = 99;
    EXPECT_TRUE(ccRegularFileSize(file, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(ccRegularFileSize(folder, &size));
}

TEST(FileAccess, ReadsRegularFilesWholeAndNothingElse)
{
    TempDir tmp;
    unsigned long size = 7;
    bool got = false;

    EXPECT_EQ(readWhole(tmp.write("data.bin", std::string("a\0b\nc", 5)), &size, &got), std::string("a\0b\nc", 5));
    EXPECT_TRUE(got);
    EXPECT_EQ(size, 5u);

    // An empty file is read (an empty buffer), unlike a missing one.
    EXPECT_EQ(readWhole(tmp.write("empty", ""), &size, &got), "");
    EXPECT_TRUE(got);
    EXPECT_EQ(size, 0u);

    for (const std::string& notAFile : { tmp.mkdir("dir"), tmp.path() + "missing", std::string(), std::string("/dev/zero") }) {
        size = 7;
        readWhole(notAFile, &size, &got);
        EXPECT_FALSE(got) << notAFile;
        EXPECT_EQ(size, 0u) << notAFile;
    }
    EXPECT_EQ(ccReadRegularFile(tmp.path() + "missing", nullptr), nullptr);
}

TEST(FileAccess, MakesFoldersWithTheirParents)
{
    TempDir tmp;
    EXPECT_TRUE(ccMakeDirectories(tmp.path() + "a/b/c"));
    EXPECT_TRUE(ccIsDirectory(tmp.path() + "a/b/c"));
    EXPECT_TRUE(ccMakeDirectories(tmp.path() + "a/b/c")) << "an existing folder is fine";
    const std::string file = tmp.write("f", "x");
    EXPECT_FALSE(ccMakeDirectories(file + "/below")) << "a file is in the way";
    EXPECT_FALSE(ccMakeDirectories(file));
}

TEST(FileAccess, RelativeNamesFromOutsideStayInsideTheirFolder)
{
    struct Case {
        std::string name;
        bool inside;
    };
    const Case cases[] = {
        { "a.txt", true },
        { "sub/dir/a.txt", true },
        { "sub/", true },
        { "sub/.", true },
        { "a..b/c...", true },
        { "./a//b", true },
        { "", false },
        { "/etc/passwd", false },
        { "..", false },
        { "../a", false },
        { "a/../../b", false },
        { "a/..", false },
        { "a/../", false },
        { "..\\a", false },
        { "a\\b", false },
        { std::string("a\0b", 3), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccIsRelativeNameInside(c.name), c.inside) << c.name;
    }
}

// Paths are judged where they really lead: ".." and links of the folders on
// the way are resolved; a link as the last component is itself inside.
TEST(FileAccess, ResolvesPathsBeforeJudgingThemInsideAFolder)
{
    TempDir tmp;
    const std::string base = tmp.mkdir("base");
    const std::string outside = tmp.mkdir("outside");
    tmp.write("base/f.txt", "x");
    tmp.write("base/sub/g.txt", "x");
    tmp.write("outside/o.txt", "x");
    ASSERT_EQ(symlink(outside.c_str(), (base + "/away").c_str()), 0);
    ASSERT_EQ(symlink((base + "/sub").c_str(), (tmp.path() + "toSub").c_str()), 0);

    struct Case {
        std::string path;
        bool inside;
        std::string resolved; // relative to the temporary folder
    };
    const Case cases[] = {
        { base + "/f.txt", true, "base/f.txt" },
        { base + "/sub/", true, "base/sub" },
        { base + "/sub/.", true, "base/sub" },
        { base + "/sub/../f.txt", true, "base/f.txt" },
        { base + "/missing.txt", true, "base/missing.txt" },
        { base + "/away", true, "base/away" },
        { tmp.path() + "toSub/g.txt", true, "base/sub/g.txt" },
        { base + "/sub/..", false, "" },
        { base, false, "" },
        { base + "/", false, "" },
        { base + "/../outside/o.txt", false, "" },
        { base + "/away/o.txt", false, "" },
        { base + "/away/", true, "base/away" },
        { base + "/away/.", false, "" },
        { base + "/nofolder/x.txt", false, "" },
        { "/", false, "" },
        { "", false, "" },
    };
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmp.path().c_str(), real), nullptr);
    const std::string realTmp = std::string(real) + "/";
    for (const Case& c : cases) {
        std::string resolved = "untouched";
        EXPECT_EQ(ccResolveInsideFolder(c.path, base, &resolved), c.inside) << c.path;
        EXPECT_EQ(resolved, c.inside ? realTmp + c.resolved : "untouched") << c.path;
    }
    EXPECT_FALSE(ccResolveInsideFolder(base + "/f.txt", tmp.path() + "missing", nullptr));
}
