#include <gtest/gtest.h>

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
