#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "platform/linux/CCFileUtilsLinux.h"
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

// Runs `body` in a child process and waits for it; true when it exited 0.
bool atomicWriteInChild(const std::function<bool()>& body)
{
    pid_t child = fork();
    if (child == 0) {
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A writer in another process, in a pid namespace of its own where the
// system allows one, holding a temporary it has not committed: `temp` is
// its path, until finish() ends the writer as a kill would (nothing is
// cleaned up).
class AtomicWriterElsewhere {
public:
    explicit AtomicWriterElsewhere(const std::string& target)
    {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(toParent[0]);
            close(toChild[1]);
            // Another pid namespace cannot see this one's process ids; the
            // writer's first process there would be pid 1.
            pid_t writer = unshare(CLONE_NEWPID) == 0 ? fork() : 0;
            if (writer == 0) {
                CCAtomicFile* file = new CCAtomicFile(); // never freed: ended as by a kill
                std::string path = file->open(target) ? tempOf(target) : std::string();
                if (write(toParent[1], path.c_str(), path.size() + 1) < 0) {
                    _exit(1);
                }
                char go;
                _exit(read(toChild[0], &go, 1) == 1 ? 0 : 1);
            }
            int status = 0;
            _exit(writer > 0 && waitpid(writer, &status, 0) == writer ? 0 : 1);
        }
        close(toParent[1]);
        close(toChild[0]);
        m_go = toChild[1];
        char c;
        while (read(toParent[0], &c, 1) == 1 && c != '\0') {
            temp += c;
        }
        close(toParent[0]);
    }
    ~AtomicWriterElsewhere() { finish(); }

    void finish()
    {
        if (m_go >= 0) {
            (void)!write(m_go, "x", 1);
            close(m_go);
            m_go = -1;
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    std::string temp;

private:
    // The writer's temporary: the one engine temporary beside the target.
    static std::string tempOf(const std::string& target)
    {
        const std::string folder = target.substr(0, target.rfind('/') + 1);
        for (const std::string& name : listFolder(folder)) {
            if (ccIsTemporaryName(name.c_str())) {
                return folder + name;
            }
        }
        return std::string();
    }

    pid_t m_pid = -1;
    int m_go = -1;
};

const char* const kAtomicLeftoverName = ".stage2d~0123456789abcdef.tmp";

// Only the engine's own temporaries are swept, and only those whose writer
// has gone: names of another form stay whatever pid they seem to name, and
// a running writer's temporary stays, in whichever process or pid namespace
// it runs.
TEST(AtomicWrite, TheSweepRemovesOnlyTheEnginesAbandonedTemporaries)
{
    TempDir tmp;
    TempDir outside;
    AtomicWriterElsewhere running(tmp.path() + "save.dat");
    ASSERT_FALSE(running.temp.empty());

    const std::vector<std::string> swept = { kAtomicLeftoverName, ".stage2d~00000000000000ff.tmp" };
    const std::vector<std::string> kept = {
        // a user's and a game's files that merely look like temporaries
        "notes.tmp9999999.1", "t.tmp4000000.0", "save.dat.tmp4000000.0", "UserDefault.xml.tmp4000000.5",
        // near misses of the engine's form
        ".stage2d~0123456789ABCDEF.tmp", ".stage2d~0123456789abcde.tmp", ".stage2d~0123456789abcdef0.tmp",
        ".stage2d~0123456789abcdef.tmp.1", "stage2d~0123456789abcdef.tmp", ".stage2d~0123456789abcdeg.tmp",
        "x.stage2d~0123456789abcdef.tmp", "plain.txt",
    };
    for (const std::string& name : swept) {
        tmp.write(name, "left");
    }
    for (const std::string& name : kept) {
        tmp.write(name, "mine");
    }
    // an abandoned batch's folder goes with what is in it; a link of the
    // same form is not the engine's, nor is what it points to
    tmp.write(".stage2d~00000000000000aa.tmp/0", "entry");
    tmp.write(".stage2d~00000000000000aa.tmp/deeper/1", "entry");
    outside.write("target.txt", "theirs");
    ASSERT_EQ(symlink((outside.path() + "target.txt").c_str(), (tmp.path() + ".stage2d~00000000000000bb.tmp").c_str()),
              0);
    tmp.write("sub/" + std::string(kAtomicLeftoverName), "another folder");

    ASSERT_TRUE(ccWriteFileAtomically(tmp.path() + "UserDefault.xml", "<x/>", 4));
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), { "UserDefault.xml", ".stage2d~00000000000000bb.tmp", "sub",
                                      running.temp.substr(tmp.path().size()) });
    std::vector<std::string> left = listFolder(tmp.path());
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(TempDir::read(outside.path() + "target.txt"), "theirs");
    EXPECT_TRUE(TempDir::exists(tmp.path() + "sub/" + kAtomicLeftoverName)) << "only the folder written to";

    // a streamed write (a download) sweeps its folder the same way
    CCAtomicFile file;
    ASSERT_TRUE(file.open(tmp.path() + "sub/inner"));
    EXPECT_FALSE(TempDir::exists(tmp.path() + "sub/" + kAtomicLeftoverName));
    file.discard();

    // Ended without cleaning up, the writer leaves its temporary; the next
    // process to write there removes it.
    running.finish();
    EXPECT_TRUE(TempDir::exists(running.temp));
    EXPECT_TRUE(atomicWriteInChild([&] { return ccWriteFileAtomically(tmp.path() + "other.txt", "x", 1); }));
    EXPECT_FALSE(TempDir::exists(running.temp));
    EXPECT_EQ(TempDir::read(tmp.path() + "notes.tmp9999999.1"), "mine");

    // Nothing is written under a temporary's name, or inside a folder of
    // one: a later sweep would remove it as a leftover.
    const std::vector<std::string> refused = { kAtomicLeftoverName, std::string(kAtomicLeftoverName) + "/x",
                                               "sub/" + std::string(kAtomicLeftoverName) + "/deeper/x" };
    for (const std::string& name : refused) {
        EXPECT_FALSE(ccWriteFileAtomically(tmp.path() + name, "x", 1)) << name;
        EXPECT_FALSE(file.open(tmp.path() + name)) << name;
        CCAtomicBatch batch(tmp.path());
        EXPECT_FALSE(batch.add(name)) << name;
        EXPECT_FALSE(batch.addFolder(name)) << name;
    }
    EXPECT_FALSE(TempDir::exists(tmp.path() + kAtomicLeftoverName));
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

// A process ending at once (os.exit) while other threads open writes, each
// of them anywhere in its opening when the temporaries are removed: no
// temporary is left, and no write opens after it. Each round is a process
// of its own, forked from the death test's own single-threaded one.
int roundsLeavingATemporary(const std::string& root, int rounds)
{
    int left = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string folder = root + "round" + std::to_string(round) + "/";
        mkdir(folder.c_str(), 0755);
        const pid_t child = fork();
        if (child == 0) {
            // one processor for all: the writers stop wherever the system
            // takes it from them, and the end runs while they wait for it
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
            sched_setaffinity(0, sizeof(one), &one);
            std::atomic<int> opened(0);
            for (int i = 0; i < 6; ++i) {
                std::thread([&, i] {
                    for (;;) {
                        CCAtomicFile file;
                        if (file.open(folder + "f" + std::to_string(i))) {
                            ++opened;
                        }
                    }
                }).detach();
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (opened < 600 + 50 * round) {
                if (std::chrono::steady_clock::now() > deadline) {
                    _exit(3); // the writes do not open
                }
                sched_yield();
            }
            // then ended as os.exit ends it
            ccRemoveOpenTemporaries();
            CCAtomicFile after;
            _exit(after.open(folder + "after") ? 2 : 0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return -1;
        }
        const std::vector<std::string> names = listFolder(folder);
        left += std::any_of(names.begin(), names.end(),
                            [](const std::string& name) { return ccIsTemporaryName(name.c_str()); })
                    ? 1
                    : 0;
    }
    return left;
}

TEST(AtomicFileDeathTest, AnEndingProcessLeavesNoTemporaryOfAWriteBeingOpened)
{
    TempDir tmp;
    EXPECT_EXIT(
        {
            const int left = roundsLeavingATemporary(tmp.path(), 10);
            fprintf(stderr, left < 0 ? "a round failed\n" : "%d of 10 rounds left a temporary\n", left);
            _exit(left == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^0 of 10 rounds");
}

}  // namespace

namespace {

bool stopBatchAtItsFirstRename(const std::string& tempPath)
{
    s_interruptedTemp = tempPath;
    return false;
}

// An archive's files: nothing appears under a target's name before the
// commit, each appears whole, and nothing is left beside them.
TEST(AtomicBatch, FilesAppearWholeOnlyWhenTheBatchIsCommitted)
{
    TempDir tmp;
    tmp.mkdir("sub");
    std::vector<std::string> names = { "sub" };
    {
        CCAtomicBatch batch(tmp.path());
        EXPECT_TRUE(batch.commit()) << "nothing to do";
        EXPECT_EQ(listFolder(tmp.path()), names) << "no private folder for nothing";

        ASSERT_TRUE(batch.add("a.txt"));
        fputs("alpha", batch.stream());
        ASSERT_TRUE(batch.finish());
        ASSERT_TRUE(batch.add("sub/b.txt"));
        fputs("beta", batch.stream());
        ASSERT_TRUE(batch.finish());
        ASSERT_TRUE(batch.add("c.txt"));
        fputs("cut short", batch.stream());
        batch.drop();
        EXPECT_EQ(batch.pending(), 2u);
        const std::vector<std::string> before = listFolder(tmp.path());
        ASSERT_EQ(before.size(), 2u) << "the folder and the batch's own";
        EXPECT_TRUE(ccIsTemporaryName((before[0] == "sub" ? before[1] : before[0]).c_str()));
        EXPECT_FALSE(TempDir::exists(tmp.path() + "a.txt"));

        ASSERT_TRUE(batch.commit());
        EXPECT_EQ(batch.pending(), 0u);
    }
    names = { "a.txt", "sub" };
    std::vector<std::string> left = listFolder(tmp.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names);
    EXPECT_EQ(TempDir::read(tmp.path() + "a.txt"), "alpha");
    EXPECT_EQ(TempDir::read(tmp.path() + "sub/b.txt"), "beta");

    // dropped with the batch: nothing appears, nothing is left
    {
        CCAtomicBatch batch(tmp.path());
        ASSERT_TRUE(batch.add("d.txt"));
        ASSERT_TRUE(batch.finish());
    }
    EXPECT_EQ(listFolder(tmp.path()).size(), 2u);

    // Targets are placed in order, folders at their turn, missing folders
    // made; one that cannot be placed stops the commit: those before it stay,
    // and the batch tells which and why.
    tmp.write("blocker", "a file");
    CCAtomicBatch batch(tmp.path());
    ASSERT_TRUE(batch.addFolder("made/deeper"));
    for (const char* name : { "new/e.txt", "blocker/f.txt", "g.txt" }) {
        ASSERT_TRUE(batch.add(name));
        fputs(name, batch.stream());
        ASSERT_TRUE(batch.finish());
    }
    EXPECT_EQ(batch.pending(), 4u);
    EXPECT_FALSE(batch.commit());
    EXPECT_EQ(batch.placed(), 2u);
    EXPECT_EQ(batch.failure(), "\"blocker\" is not a folder");
    left = listFolder(tmp.path());
    std::sort(left.begin(), left.end());
    names = { "a.txt", "blocker", "made", "new", "sub" };
    EXPECT_EQ(left, names);
    EXPECT_EQ(TempDir::read(tmp.path() + "new/e.txt"), "new/e.txt");
    EXPECT_EQ(listFolder(tmp.path() + "made"), std::vector<std::string>({ "deeper" }));
    EXPECT_FALSE(CCAtomicBatch(tmp.path() + "missing").add("x"));
    for (const char* name : { "", "/abs", "../up", "a/../../up" }) {
        EXPECT_FALSE(batch.add(name)) << name;
        EXPECT_FALSE(batch.addFolder(name)) << name;
    }
}

// Nothing of a batch goes through a link: not a link on a target's way (the
// commit stops there), not a folder given through a link out of `within`. A
// link under a file's own name is replaced as itself.
TEST(AtomicBatch, TargetsAreNeverPlacedThroughALink)
{
    TempDir tmp;
    TempDir outside;
    outside.write("kept.txt", "theirs");
    const std::string base = tmp.mkdir("base");
    ASSERT_EQ(symlink(outside.path().c_str(), (base + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside.path() + "kept.txt").c_str(), (base + "/file-link").c_str()), 0);
    {
        CCAtomicBatch batch(base);
        for (const char* name : { "file-link", "link/kept.txt" }) {
            ASSERT_TRUE(batch.add(name));
            fputs("mine", batch.stream());
            ASSERT_TRUE(batch.finish());
        }
        EXPECT_FALSE(batch.commit());
        EXPECT_EQ(batch.placed(), 1u);
        EXPECT_EQ(batch.failure(), "\"link\" is a link");
    }
    EXPECT_EQ(TempDir::read(outside.path() + "kept.txt"), "theirs");
    EXPECT_EQ(listFolder(outside.path()), std::vector<std::string>({ "kept.txt" }));
    struct stat st;
    ASSERT_EQ(lstat((base + "/file-link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was replaced as itself";

    {
        CCAtomicBatch batch(base, base);
        ASSERT_TRUE(batch.addFolder("link/made"));
        EXPECT_FALSE(batch.commit());
        EXPECT_EQ(batch.failure(), "\"link\" is a link");
    }
    EXPECT_FALSE(CCAtomicBatch(base + "/link", base).add("x.txt")) << "the folder itself leads out of `within`";
    EXPECT_FALSE(CCAtomicBatch(tmp.path(), base).add("x.txt"));
    EXPECT_TRUE(CCAtomicBatch(base, tmp.path()).add("x.txt"));
    EXPECT_EQ(listFolder(outside.path()), std::vector<std::string>({ "kept.txt" }));
}

// Every writer that puts a file into the writable folder reaches its folder
// walking down from the writable folder: a link planted on the way fails the
// write with the link named, and nothing lands where it leads. Folders
// outside the writable folder are written by their path, as before.
TEST(AtomicWrite, WritesIntoTheWritableFolderNeverGoThroughALink)
{
    TempDir tmp;
    TempDir outside;
    const std::string writable = tmp.mkdir("writable") + "/";
    CCFileUtilsLinux::setWritablePathOverride(writable);
    tmp.mkdir("writable/real");
    ASSERT_EQ(symlink(outside.path().c_str(), (writable + "link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (writable + "real/deeper").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (tmp.path() + "beside").c_str()), 0);
    const unsigned char pixels[4 * 4 * 4] = {};

    struct Writer {
        const char* what;
        std::function<bool(const std::string& path, std::string* why)> write;
    };
    const Writer writers[] = {
        { "bytes", [](const std::string& path, std::string* why) { return ccWriteFileAtomically(path, "mine", 4, why); } },
        { "streamed",
          [](const std::string& path, std::string* why) {
              CCAtomicFile file;
              const bool ok = file.open(path) && fputs("mine", file.stream()) >= 0 && file.commit();
              *why = file.failure();
              return ok;
          } },
        { "in a folder",
          [&](const std::string& path, std::string* why) {
              // the name's own folders are never followed; the folder's are
              // as every write's
              const std::string base = path.compare(0, writable.size(), writable) == 0
                                           ? writable
                                           : path.substr(0, path.find_last_of('/') + 1);
              CCAtomicFile file;
              const bool ok = file.openIn(base, path.substr(base.size())) && file.commit();
              *why = file.failure();
              return ok;
          } },
        { "property list",
          [](const std::string& path, std::string* why) {
              CCDictionary* dict = CCDictionary::create();
              dict->setObject(CCString::create("mine"), "key");
              why->clear();
              return CCFileUtils::sharedFileUtils()->writeToFile(dict, path);
          } },
        { "image",
          [&](const std::string& path, std::string* why) {
              why->clear();
              return writePngRGBA((path + ".png").c_str(), pixels, 4, 4, false);
          } },
    };
    struct Place {
        std::string path;
        std::string link; // named in the failure
    };
    const Place places[] = {
        { writable + "link/file", writable + "link" },
        { writable + "real/deeper/file", writable + "real/deeper" },
        { writable + "./real//deeper/file", writable + "real/deeper" },
    };
    for (const Writer& writer : writers) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(writer.what) + " " + place.path);
            std::string why;
            EXPECT_FALSE(writer.write(place.path, &why));
            if (!why.empty()) {
                EXPECT_EQ(why, "\"" + place.link + "\" is a link");
            }
            EXPECT_EQ(listFolder(outside.path()), std::vector<std::string>());
        }
        // inside, through real folders
        std::string why;
        EXPECT_TRUE(writer.write(writable + "real/file", &why)) << writer.what << ": " << why;
    }
    // outside the writable folder by the path as given, links and all
    for (const Writer& writer : writers) {
        std::string why;
        EXPECT_TRUE(writer.write(tmp.path() + "beside/" + writer.what, &why)) << writer.what << ": " << why;
    }
    EXPECT_EQ(listFolder(outside.path()).size(), sizeof(writers) / sizeof(writers[0]));
    std::string why;
    EXPECT_FALSE(ccWriteFileAtomically(tmp.path() + "other/../writable/./link/x", "mine", 4, &why));
    EXPECT_EQ(why, "\"" + writable + "link\" is a link") << "spelt inside, however spelt";
    EXPECT_FALSE(TempDir::exists(outside.path() + "x"));
    CCFileUtilsLinux::setWritablePathOverride("");
}

// A random tree of folders and of links to a folder outside, and every path
// through it: a write into the writable folder succeeds exactly when no link
// is on its way (and, for a file given by its path, every folder is there),
// and nothing ever lands outside.
TEST(AtomicWrite, RandomTreesOfLinksNeverTakeAWriteOutside)
{
    TempDir tmp;
    TempDir outside;
    const std::string writable = tmp.mkdir("writable") + "/";
    CCFileUtilsLinux::setWritablePathOverride(writable);
    std::mt19937 random(20261214);
    const char* const names[] = { "a", "b", "c" };
    enum Kind { kMissing, kFolder, kLink };
    // what each folder path below the writable folder is
    std::map<std::string, Kind> kinds;
    std::vector<std::string> paths = { "" };
    std::vector<std::string> level = { "" };
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<std::string> next;
        for (const std::string& parent : level) {
            for (const char* name : names) {
                const std::string path = parent + name + "/";
                Kind kind = kMissing;
                if (parent.empty() || kinds[parent] == kFolder) {
                    kind = static_cast<Kind>(random() % 3);
                    if (kind == kFolder) {
                        ASSERT_EQ(mkdir((writable + path).c_str(), 0700), 0);
                    } else if (kind == kLink) {
                        ASSERT_EQ(symlink(outside.path().c_str(), (writable + path.substr(0, path.size() - 1)).c_str()), 0);
                    }
                }
                kinds[path] = kind;
                next.push_back(path);
            }
        }
        paths.insert(paths.end(), next.begin(), next.end());
        level = next;
    }
    int written = 0;
    for (const std::string& folder : paths) {
        bool linked = false;
        bool whole = true;
        for (size_t slash = folder.find('/'); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
            const Kind kind = kinds[folder.substr(0, slash + 1)];
            linked = linked || (whole && kind == kLink);
            whole = whole && kind == kFolder;
        }
        SCOPED_TRACE(folder);
        EXPECT_EQ(ccWriteFileAtomically(writable + folder + "by-path", "mine", 4), whole);
        CCAtomicFile file;
        const bool opened = file.openIn(writable, folder + "in-folder");
        EXPECT_EQ(opened && file.commit(), !linked);
        written += (whole ? 1 : 0) + (linked ? 0 : 1);
        EXPECT_TRUE(listFolder(outside.path()).empty());
    }
    EXPECT_GT(written, 0);
    size_t links = 0;
    size_t folders = 0;
    for (const auto& entry : kinds) {
        links += entry.second == kLink ? 1 : 0;
        folders += entry.second == kFolder ? 1 : 0;
    }
    EXPECT_GT(links, 2u);
    EXPECT_GT(folders, 2u);
    CCFileUtilsLinux::setWritablePathOverride("");
}

// A folder on the targets' way swapped for a link to another folder while
// batches commit: each file lands inside or nowhere, never outside.
TEST(AtomicBatch, PlacingCannotBeRacedThroughALink)
{
    TempDir tmp;
    const std::string base = tmp.mkdir("base");
    const std::string outside = tmp.mkdir("outside");
    tmp.mkdir("base/dir");
    // the folder and a link to the other one trade names, back and forth
    const std::string dir = base + "/dir";
    const std::string aside = base + "/aside";
    ASSERT_EQ(symlink(outside.c_str(), aside.c_str()), 0);
    std::atomic<bool> stop(false);
    std::thread swapper([&] {
        while (!stop) {
            renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE);
        }
    });
    const int kBatches = 300;
    int placed = 0;
    for (int i = 0; i < kBatches; ++i) {
        CCAtomicBatch batch(base, tmp.path());
        ASSERT_TRUE(batch.add("dir/f" + std::to_string(i)));
        fputs("inside", batch.stream());
        ASSERT_TRUE(batch.finish());
        placed += batch.commit() ? 1 : 0;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(listFolder(outside), std::vector<std::string>()) << "nothing written through the link";
    // a file placed into the folder just after it was swapped aside lands
    // there, in the folder
    EXPECT_EQ(listFolder(dir).size() + listFolder(aside).size(), static_cast<size_t>(placed));
    EXPECT_GT(placed, 0);
}

// Cut short before its renames, as by a crash, a batch leaves its private
// folder, which the next process to write into that folder removes.
TEST(AtomicBatch, AnInterruptedBatchIsSweptByTheNextProcess)
{
    TempDir tmp;
    {
        CCAtomicBatch batch(tmp.path());
        ASSERT_TRUE(batch.add("entry.bin"));
        fputs("whole entry", batch.stream());
        ASSERT_TRUE(batch.finish());
        ccSetAtomicWriteHook(stopBatchAtItsFirstRename);
        EXPECT_FALSE(batch.commit());
        ccSetAtomicWriteHook(nullptr);
    }
    EXPECT_FALSE(TempDir::exists(tmp.path() + "entry.bin"));
    EXPECT_EQ(TempDir::read(s_interruptedTemp), "whole entry") << "synced and waiting";
    ASSERT_EQ(listFolder(tmp.path()).size(), 1u);

    EXPECT_TRUE(atomicWriteInChild([&] { return ccWriteFileAtomically(tmp.path() + "next.txt", "n", 1); }));
    EXPECT_EQ(listFolder(tmp.path()), std::vector<std::string>({ "next.txt" }));
}

} // namespace

// The engine's own files in the writable folder are told by the path a write
// would reach, whatever its spelling and whatever link leads there; a link
// standing under another name is replaced as itself, so it is no way to
// them. The image writer a script reaches refuses them.
TEST(EngineFiles, AreToldByThePathAWriteWouldReach)
{
    TempDir tmp;
    const std::string writable = tmp.mkdir("writable") + "/";
    tmp.mkdir("writable/sub");
    tmp.mkdir("elsewhere");
    ASSERT_EQ(symlink(writable.c_str(), (writable + "loop").c_str()), 0);
    ASSERT_EQ(symlink(writable.c_str(), (tmp.path() + "elsewhere/to-writable").c_str()), 0);
    ASSERT_EQ(symlink((writable + "Preferences.plist").c_str(), (writable + "sub/to-save").c_str()), 0);
    ASSERT_EQ(symlink(writable.c_str(), (tmp.path() + "writable-link").c_str()), 0);

    struct Case {
        std::string path;
        bool engines;
    };
    const Case cases[] = {
        { writable + "Preferences.plist", true },
        { writable + "Preferences.plist.damaged", true },
        { writable + "Preferences.plist.damaged-2", true },
        { writable + "Preferences.plist.damaged-1000", true },
        { writable + "UserDefault.xml", true },
        { writable + "LocalNotifications.plist", true },
        { writable + "Preferences.plist.lock", true },
        { writable + "Preferences.plist/inside.txt", true },
        { writable + "sub/../Preferences.plist", true },
        { writable + "missing/../Preferences.plist", true },
        { writable + ".//./Preferences.plist", true },
        { writable + "Preferences.plist/", true },
        { writable + "loop/Preferences.plist", true },
        { writable + "loop/loop/UserDefault.xml", true },
        { tmp.path() + "elsewhere/to-writable/Preferences.plist", true },
        { tmp.path() + "writable-link/Preferences.plist.damaged-3", true },
        { writable + "sub/.stage2d~0123456789abcdef.tmp", true },
        { tmp.path() + "elsewhere/.stage2d~0123456789abcdef.tmp/x", true },
        { writable + "Preferences.plist.damaged-", false },
        { writable + "Preferences.plist.damaged-x", false },
        { writable + "Preferences.plist.bak", false },
        { writable + "preferences.plist", false },
        { writable + "ClientSettings.plist", false },
        { writable + "sub/Preferences.plist", false },
        { writable + "Download/UserDefault.xml", false },
        { writable + "sub/to-save", false },
        { writable + "sub", false },
        { writable, false },
        { tmp.path() + "elsewhere/Preferences.plist", false },
        { tmp.path() + "Preferences.plist", false },
        { "", false },
    };
    for (const char* folder : { "", "link" }) {
        // the writable folder as CCFileUtils spells it: itself, or a link to it
        CCFileUtilsLinux::setWritablePathOverride(*folder ? tmp.path() + "writable-link/" : writable);
        for (const Case& c : cases) {
            EXPECT_EQ(ccIsEngineFile(c.path), c.engines) << c.path << " (writable folder " << folder << ")";
        }
    }
    std::string what;
    EXPECT_TRUE(ccIsEngineFile(writable + "loop/Preferences.plist.damaged-2", &what));
    EXPECT_EQ(what, "\"" + writable + "Preferences.plist.damaged-2\" is the engine's own file (damaged saved values "
                    "kept aside)");
    EXPECT_TRUE(ccIsEngineFile(writable + "sub/.stage2d~0123456789abcdef.tmp", &what));
    EXPECT_EQ(what, "\"" + writable + "sub/.stage2d~0123456789abcdef.tmp\" takes the name of the engine's "
                    "temporary files");

    // relative paths are taken from the working folder
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir((writable + "sub").c_str()), 0);
    EXPECT_TRUE(ccIsEngineFile("../Preferences.plist"));
    EXPECT_FALSE(ccIsEngineFile("Preferences.plist"));
    EXPECT_EQ(ccResolvedPath("x/./y/../z"), writable + "sub/x/z");
    EXPECT_EQ(ccResolvedPath("to-save"), writable + "sub/to-save") << "the last component is not followed";
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);

    // a picture a script saves
    const std::string save = "<plist/>";
    tmp.write("writable/Preferences.plist", save);
    CCImage* image = new CCImage();
    const unsigned char pixels[4 * 4 * 4] = {};
    ASSERT_TRUE(image->initWithImageData(const_cast<unsigned char*>(pixels), sizeof(pixels), CCImage::kFmtRawData, 4,
                                         4, 8));
    EXPECT_FALSE(image->saveToFile((writable + "loop/Preferences.plist").c_str()));
    EXPECT_EQ(TempDir::read(writable + "Preferences.plist"), save);
    EXPECT_TRUE(image->saveToFile((writable + "sub/shot.png").c_str()));
    image->release();
    CCFileUtilsLinux::setWritablePathOverride("");
}
