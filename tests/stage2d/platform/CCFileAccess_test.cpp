#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/CCFileAccess.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

// Takes ownership of the returned array, so callers get a plain string and free nothing. A missing
// file and an empty one both give an empty string; gotBuffer is what tells them apart. The size is
// read only when there is a buffer, and must not be null then.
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
    // A device node exists and can be opened, so neither of those is enough to count as a regular
    // file.
    EXPECT_FALSE(ccIsRegularFile("/dev/null"));

    EXPECT_TRUE(ccIsDirectory(folder));
    EXPECT_FALSE(ccIsDirectory(file));
    EXPECT_FALSE(ccIsDirectory(""));

    // Starts away from the real length of 3, so the comparison can pass only if the call stored a
    // value.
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

    // The length of 5 is given because a string built from the bare literal would end at the zero
    // byte, after "a". The newline must come through unchanged too.
    EXPECT_EQ(readWhole(tmp.write("data.bin", std::string("a\0b\nc", 5)), &size, &got), std::string("a\0b\nc", 5));
    EXPECT_TRUE(got);
    EXPECT_EQ(size, 5u);

    // An empty file is read (an empty buffer), unlike a missing one.
    EXPECT_EQ(readWhole(tmp.write("empty", ""), &size, &got), "");
    EXPECT_TRUE(got);
    EXPECT_EQ(size, 0u);

    // What is not there, or not a regular file, says so in errno; a pipe of
    // the name is not waited on for a writer.
    const std::string pipe = tmp.path() + "pipe";
    // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so an implementation that waited would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Each path is paired with the errno it must leave. Reading /dev/zero never reaches an end, so
    // it has to be turned down by its type, not by its content.
    const std::pair<std::string, int> notFiles[] = {
        { tmp.mkdir("dir"), EISDIR }, { tmp.path() + "missing", ENOENT }, { std::string(), ENOENT },
        { std::string("/dev/zero"), EINVAL }, { pipe, EINVAL },
    };
    for (const auto& notAFile : notFiles) {
        // Both are reset for each path; otherwise the 0 or the error code left by the previous
        // round could satisfy the checks.
        size = 7;
        errno = 0;
        readWhole(notAFile.first, &size, &got);
        // Compared before anything else is called, since other library calls may overwrite errno.
        EXPECT_EQ(errno, notAFile.second) << notAFile.first;
        EXPECT_FALSE(got) << notAFile.first;
        EXPECT_EQ(size, 0u) << notAFile.first;
    }
    // The size pointer is optional, at least when the read fails.
    EXPECT_EQ(ccReadRegularFile(tmp.path() + "missing", nullptr), nullptr);
}

TEST(FileAccess, MakesFoldersWithTheirParents)
{
    TempDir tmp;
    // None of the three levels exists yet, so a single call has to make a, then b, then c.
    EXPECT_TRUE(ccMakeDirectories(tmp.path() + "a/b/c"));
    EXPECT_TRUE(ccIsDirectory(tmp.path() + "a/b/c"));
    EXPECT_TRUE(ccMakeDirectories(tmp.path() + "a/b/c")) << "an existing folder is fine";
    const std::string file = tmp.write("f", "x");
    EXPECT_FALSE(ccMakeDirectories(file + "/below")) << "a file is in the way";
    // Something already existing at the path counts as success only when it is a folder.
    EXPECT_FALSE(ccMakeDirectories(file));
}

TEST(FileAccess, RelativeNamesFromOutsideStayInsideTheirFolder)
{
    struct Case {
        // A std::string rather than a C string, because the last row carries a zero byte that a C
        // string would cut off.
        std::string name;
        bool inside;
    };
    // Nothing is created on disk, so the names are judged by their text alone. "a/.." is refused
    // because it leads back to the folder itself, while "sub/." still ends in sub. Dots within a
    // longer name, as in "a..b", are ordinary characters. A backslash is refused even where no
    // ".." accompanies it.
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
    // The two links point in opposite directions: away lies in base and leads out of it, toSub
    // lies beside base and leads into it. A check on the text of the path would get both wrong.
    ASSERT_EQ(symlink(outside.c_str(), (base + "/away").c_str()), 0);
    ASSERT_EQ(symlink((base + "/sub").c_str(), (tmp.path() + "toSub").c_str()), 0);

    struct Case {
        std::string path;
        bool inside;
        std::string resolved; // relative to the temporary folder
    };
    // Only the folders on the way are followed. "away/" loses its slash and names the link itself,
    // which is in base; "away/." steps through the link and lands in outside. The last component
    // may be missing, as in missing.txt, but a missing folder before it is refused. The base
    // folder does not count as inside itself.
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
    // The temporary folder may itself be reached through a link, and accepted paths come back
    // resolved, so the expected ones are built from its real path. realpath gives no trailing
    // slash, hence the one added.
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmp.path().c_str(), real), nullptr);
    const std::string realTmp = std::string(real) + "/";
    for (const Case& c : cases) {
        // A refused path must leave the output string as it was, which this marker shows.
        std::string resolved = "untouched";
        EXPECT_EQ(ccResolveInsideFolder(c.path, base, &resolved), c.inside) << c.path;
        EXPECT_EQ(resolved, c.inside ? realTmp + c.resolved : "untouched") << c.path;
    }
    EXPECT_FALSE(ccResolveInsideFolder(base + "/f.txt", tmp.path() + "missing", nullptr));
}

namespace {

// Open descriptors of this process.
size_t openDescriptorCount()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

} // namespace

// What is removed, refused or left: files, links as themselves, trees with
// what they hold (links inside them removed, never followed), and a tree far
// deeper than the descriptors the removal may hold.
TEST(FileAccess, RemovesOnlyInsideAFolderAndNeverThroughALink)
{
    TempDir tmp;
    const std::string base = tmp.mkdir("base");
    tmp.write("outside/kept.txt", "theirs");
    tmp.write("outside/tree/leaf.txt", "theirs");
    tmp.write("base/f.txt", "x");
    tmp.write("base/full/g.txt", "x");
    tmp.mkdir("base/empty");
    tmp.write("base/tree/a/b/c.txt", "x");
    tmp.write("base/tree/top.txt", "x");
    ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (base + "/tree/a/away").c_str()), 0);
    ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (base + "/away").c_str()), 0);
    std::string deep = base + "/deep";
    // Adds 600 levels below deep. The path grows by 1200 characters, which still fits within the
    // system's path limit, so it is the nesting that is tested.
    for (int i = 0; i < 600; ++i) {
        deep += "/d";
    }
    ASSERT_TRUE(ccMakeDirectories(deep));
    // Taken after the setup and before the first removal, so a later difference comes from the
    // removals.
    const size_t descriptors = openDescriptorCount();

    struct Case {
        const char* path;
        bool tree;
        CCRemoveResult result;
    };
    // The rows share one tree and must stay in this order. The second "f.txt" and the second
    // "tree" are missing because the row before took them. "full" fails without the tree flag
    // since it holds a file, and must survive for "full/../deep" to resolve. "missing/x" is
    // refused rather than missing, as its folder cannot be resolved. The empty path names base
    // itself.
    const Case cases[] = {
        { "f.txt", false, kCCRemoved },
        { "f.txt", false, kCCRemoveMissing },
        { "full", false, kCCRemoveFailed },
        { "empty", false, kCCRemoved },
        { "away/kept.txt", false, kCCRemoveRefused },
        { "away/tree", true, kCCRemoveRefused },
        { "../outside/kept.txt", false, kCCRemoveRefused },
        { "", true, kCCRemoveRefused },
        { "missing/x", true, kCCRemoveRefused },
        { "tree", true, kCCRemoved },
        { "tree", true, kCCRemoveMissing },
        { "away/", true, kCCRemoved },
        { "full/../deep", true, kCCRemoved },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccRemoveInsideFolder(base + "/" + c.path, base, c.tree), c.result) << c.path;
    }
    EXPECT_EQ(TempDir::read(tmp.path() + "outside/kept.txt"), "theirs");
    EXPECT_EQ(TempDir::read(tmp.path() + "outside/tree/leaf.txt"), "theirs");
    EXPECT_TRUE(TempDir::exists(base + "/full/g.txt"));
    EXPECT_FALSE(TempDir::exists(base + "/deep"));
    EXPECT_EQ(openDescriptorCount(), descriptors) << "none left open";
}

// A folder on the way swapped for a link to another folder while removals
// run: each removal takes the file inside or nothing, never the one outside.
TEST(FileAccess, RemovalCannotBeRacedOutsideItsFolder)
{
    TempDir tmp;
    const std::string base = tmp.mkdir("base");
    const std::string outside = tmp.mkdir("outside");
    // Every name exists on both sides, so a removal that strayed through the link would find a
    // victim and be noticed.
    const int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        tmp.write("base/dir/" + name, "inside");
        tmp.write("outside/" + name, "theirs");
        tmp.write("base/dir/t" + std::to_string(i) + "/leaf", "inside");
        tmp.write("outside/t" + std::to_string(i) + "/leaf", "theirs");
    }
    std::atomic<bool> stop(false);
    // One cycle moves the real folder aside, puts a link to outside in its place, then takes the
    // link away and moves the folder back. The stop flag is read only between cycles, so the real
    // folder is back under its name when the thread ends.
    std::thread swapper([&] {
        const std::string dir = base + "/dir";
        const std::string aside = base + "/aside";
        while (!stop) {
            if (rename(dir.c_str(), aside.c_str()) == 0) {
                symlink(outside.c_str(), dir.c_str());
                std::this_thread::yield();
                unlink(dir.c_str());
                rename(aside.c_str(), dir.c_str());
            }
            std::this_thread::yield();
        }
    });
    int removed = 0;
    // Even numbers remove a single file such as f0, odd ones a folder such as t1 with its leaf, so
    // both kinds of removal meet the swapping.
    for (int i = 0; i < kFiles; ++i) {
        const bool tree = i % 2 == 1;
        const std::string name = (tree ? "t" : "f") + std::to_string(i);
        removed += ccRemoveInsideFolder(base + "/dir/" + name, base, tree) == kCCRemoved;
    }
    stop = true;
    // The counting below looks under base/dir, so it has to wait until the swapping has ended.
    swapper.join();

    int left = 0;
    for (int i = 0; i < kFiles; ++i) {
        const bool tree = i % 2 == 1;
        const std::string name = (tree ? "t" + std::to_string(i) + "/leaf" : "f" + std::to_string(i));
        ASSERT_EQ(TempDir::read(outside + "/" + name), "theirs") << name;
        left += TempDir::exists(base + "/dir/" + name);
    }
    // A removal reported but not done would push the sum above kFiles; a file lost without being
    // reported would leave it below.
    EXPECT_EQ(removed + left, kFiles) << "each removal took the file inside or nothing";
    // Without this, a run in which each removal was refused would pass as well.
    EXPECT_GT(removed, 0);
}

// A cache asks whether the file a name leads to is still the one it made
// something from: every way the engine changes a file is a change, a change
// noted elsewhere is not, nor is the name leading to another path unnoticed.
TEST(FileAccess, AFileVersionIsCurrentUntilItsFileChanges)
{
    struct Case {
        const char* what;
        // changes what is at `path` (or not) and notes it as the engine does
        std::function<void(const TempDir&, const std::string& path)> change;
        bool current;
    };
    const Case cases[] = {
        { "nothing noted", [](const TempDir&, const std::string&) {}, true },
        { "another path noted",
          [](const TempDir& tmp, const std::string&) { ccNoteChangedPath(tmp.write("other.txt", "x")); }, true },
        { "rewritten in place",
          [](const TempDir&, const std::string& path) {
              FILE* f = fopen(path.c_str(), "wb");
              // An ASSERT inside these lambdas leaves only the lambda; the test goes on to its own
              // checks.
              ASSERT_NE(f, nullptr);
              fputs("v2 longer", f);
              fclose(f);
              ccNoteChangedPath(path);
          },
          false },
        { "replaced by a rename",
          [](const TempDir& tmp, const std::string& path) {
              // The new content has the same two bytes in length as "v1", so the size alone would
              // not give the replacement away.
              ASSERT_EQ(rename(tmp.write("new.txt", "v2").c_str(), path.c_str()), 0);
              ccNoteChangedPath(path);
          },
          false },
        { "removed",
          [](const TempDir&, const std::string& path) {
              ASSERT_EQ(unlink(path.c_str()), 0);
              ccNoteChangedPath(path);
          },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string path = tmp.write("a.txt", "v1");
        // Must be made before the change, as it stands for the file as it was at this moment.
        CCFileVersion version(path);
        c.change(tmp, path);
        EXPECT_EQ(version.isCurrent(path), c.current);
        // asked again, the answer holds
        EXPECT_EQ(version.isCurrent(path), c.current);
        EXPECT_FALSE(version.isCurrent(tmp.path() + "elsewhere.txt")) << "another path is another file";
    }

    TempDir tmp;
    // A version can also stand for the absence of a file, and stays current for as long as nothing
    // appears at that path.
    CCFileVersion absent(tmp.path() + "later.txt");
    ccNoteChangedPath(tmp.path() + "unrelated");
    EXPECT_TRUE(absent.isCurrent(tmp.path() + "later.txt")) << "still nothing there";
    ccNoteChangedPath(tmp.write("later.txt", "x"));
    EXPECT_FALSE(absent.isCurrent(tmp.path() + "later.txt")) << "a file came where there was none";

    CCFileVersion none;
    EXPECT_TRUE(none.isCurrent("anything")) << "made from no file";
}
