#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/CCAtomicWrite.h"
#include "platform/linux/CCJpegWriter.h"
#include "platform/linux/CCPngWriter.h"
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

// A process that has ended, by its id.
pid_t deadProcess()
{
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// Temporary files left by processes killed mid-write are removed by the
// next write into their folder; a running process's (this one's included),
// folders and other names stay.
TEST(AtomicWrite, TheFirstWriteIntoAFolderSweepsTheLeftoversOfEndedProcesses)
{
    TempDir tmp;
    const std::string dead = std::to_string(deadProcess());
    const std::string self = std::to_string(getpid());
    const std::vector<std::string> swept = {
        "UserDefault.xml.tmp" + dead + ".0",
        "notifications.plist.tmp" + dead + ".17",
        "a.tmp1.b.tmp" + dead + ".3",
    };
    const std::vector<std::string> kept = {
        "UserDefault.xml.tmp" + self + ".5",
        "x.tmp1.2", // the init process runs
        "x.tmp" + dead + ".", "x.tmp" + dead + ".1a", ".tmp" + dead + ".1", "x.tmp-" + dead + ".1",
        "x.tmp" + dead, "plain.txt",
    };
    for (const std::string& name : swept) {
        tmp.write(name, "left");
    }
    for (const std::string& name : kept) {
        tmp.write(name, "mine");
    }
    tmp.mkdir("folder.tmp" + dead + ".4");
    tmp.write("sub/inner.tmp" + dead + ".1", "another folder");

    ASSERT_TRUE(ccWriteFileAtomically(tmp.path() + "UserDefault.xml", "<x/>", 4));
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), { "UserDefault.xml", "folder.tmp" + dead + ".4", "sub" });
    std::vector<std::string> left = listFolder(tmp.path());
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(TempDir::exists(tmp.path() + "sub/inner.tmp" + dead + ".1")) << "only the folder written to";

    // a streamed write (a download) sweeps its folder the same way
    CCAtomicFile file;
    ASSERT_TRUE(file.open(tmp.path() + "sub/inner"));
    EXPECT_FALSE(TempDir::exists(tmp.path() + "sub/inner.tmp" + dead + ".1"));
    file.discard();
}

// The screenshot writers replace their files the same way: interrupted before
// the rename, the previous picture stays whole.
TEST(AtomicWrite, ImageWritersGoThroughTheSameWriter)
{
    TempDir tmp;
    const unsigned char pixels[4 * 4 * 4] = {};
    const std::string png = tmp.path() + "shot.png";
    const std::string jpg = tmp.path() + "shot.jpg";
    ASSERT_TRUE(ccWriteFileAtomically(png, "old png", 7));
    ASSERT_TRUE(ccWriteFileAtomically(jpg, "old jpg", 7));

    ccSetAtomicWriteHook(interruptBeforeRename);
    EXPECT_FALSE(writePngRGBA(png.c_str(), pixels, 4, 4, false));
    EXPECT_FALSE(writeJpegRGB(jpg.c_str(), pixels, 4, 4, 90));
    ccSetAtomicWriteHook(nullptr);

    EXPECT_EQ(TempDir::read(png), "old png");
    EXPECT_EQ(TempDir::read(jpg), "old jpg");
    EXPECT_EQ(TempDir::read(s_interruptedTemp).substr(0, 3), "\xff\xd8\xff") << "the complete JPEG waits beside it";

    ASSERT_TRUE(writePngRGBA(png.c_str(), pixels, 4, 4, false));
    EXPECT_EQ(TempDir::read(png).substr(1, 3), "PNG");
}

TEST(AtomicWrite, StreamedContentsAndAFailingWriterLeaveTheTargetAlone)
{
    TempDir tmp;
    const std::string target = tmp.path() + "f.txt";
    ASSERT_TRUE(ccWriteFileAtomically(target, "kept", 4));
    auto refuse = [](FILE* fp, void*) {
        fputs("half", fp);
        return false;
    };
    EXPECT_FALSE(ccWriteFileAtomically(target, +refuse, nullptr));
    EXPECT_EQ(TempDir::read(target), "kept");
    EXPECT_EQ(listFolder(tmp.path()), std::vector<std::string>({"f.txt"})) << "the temporary file is removed";

    auto greet = [](FILE* fp, void* who) { return fprintf(fp, "hello %s", static_cast<const char*>(who)) > 0; };
    char who[] = "there";
    ASSERT_TRUE(ccWriteFileAtomically(target, +greet, who));
    EXPECT_EQ(TempDir::read(target), "hello there");
}

}  // namespace

namespace {

// Contents that arrive over time: the target appears only on commit, an
// emptied file starts over, and an abandoned one leaves nothing behind.
TEST(AtomicFile, StreamedWritesAppearOnlyWhenCommitted)
{
    TempDir tmp;
    const std::string target = tmp.path() + "download.bin";
    {
        CCAtomicFile file;
        ASSERT_TRUE(file.open(target));
        fputs("first attempt, cut off", file.stream());
        ASSERT_TRUE(file.truncate());
        fputs("whole", file.stream());
        EXPECT_FALSE(TempDir::exists(target)) << "nothing under the name before the commit";
        EXPECT_EQ(listFolder(tmp.path()).size(), 1u);
        ASSERT_TRUE(file.commit());
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.commit()) << "committed once";
    }
    EXPECT_EQ(TempDir::read(target), "whole");

    {
        CCAtomicFile file;
        ASSERT_TRUE(file.open(target));
        fputs("a newer version that never completes", file.stream());
    }
    EXPECT_EQ(TempDir::read(target), "whole") << "the abandoned write leaves the file as it was";
    EXPECT_EQ(listFolder(tmp.path()), std::vector<std::string>({"download.bin"}));

    CCAtomicFile file;
    ASSERT_TRUE(file.open(target));
    file.discard();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.stream(), nullptr);
    EXPECT_FALSE(file.truncate());
    EXPECT_FALSE(file.open(tmp.path() + "no/such/folder/f"));
    EXPECT_EQ(listFolder(tmp.path()), std::vector<std::string>({"download.bin"}));
}

}  // namespace
