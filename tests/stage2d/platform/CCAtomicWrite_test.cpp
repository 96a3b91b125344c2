#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "platform/CCAtomicWrite.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

std::vector<std::string> listFolder(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(d);
    }
    return names;
}

std::string s_interruptedTemp;

bool interruptBeforeRename(const std::string& tempPath)
{
    s_interruptedTemp = tempPath;
    return false;
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNothingBehind)
{
    TempDir tmp;
    std::string target = tmp.path() + "f.txt";
    ASSERT_TRUE(ccWriteFileAtomically(target, "first", 5));
    EXPECT_EQ(TempDir::read(target), "first");
    ASSERT_TRUE(ccWriteFileAtomically(target, "second!", 7));
    EXPECT_EQ(TempDir::read(target), "second!");
    ASSERT_TRUE(ccWriteFileAtomically(target, "", 0));
    EXPECT_EQ(TempDir::read(target), "");
    EXPECT_EQ(listFolder(tmp.path()), std::vector<std::string>({"f.txt"}));

    EXPECT_FALSE(ccWriteFileAtomically(tmp.path() + "no/such/folder/f.txt", "x", 1));
    EXPECT_FALSE(ccWriteFileAtomically("", "x", 1));
}

TEST(AtomicWrite, InterruptionBeforeTheRenameKeepsThePreviousFile)
{
    TempDir tmp;
    std::string target = tmp.path() + "save.dat";
    ASSERT_TRUE(ccWriteFileAtomically(target, "old content", 11));

    ccSetAtomicWriteHook(interruptBeforeRename);
    bool written = ccWriteFileAtomically(target, "new content, longer", 19);
    ccSetAtomicWriteHook(nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(TempDir::read(target), "old content");
    // What a crash at that point leaves: the complete new bytes beside it.
    ASSERT_FALSE(s_interruptedTemp.empty());
    EXPECT_EQ(TempDir::read(s_interruptedTemp), "new content, longer");
    EXPECT_EQ(listFolder(tmp.path()).size(), 2u);

    // The next write goes through and replaces the old file.
    ASSERT_TRUE(ccWriteFileAtomically(target, "newest", 6));
    EXPECT_EQ(TempDir::read(target), "newest");
}

}  // namespace
