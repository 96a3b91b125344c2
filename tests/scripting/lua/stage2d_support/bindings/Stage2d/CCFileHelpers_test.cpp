/*
 * Runs the script-facing file helpers (unzip, rename, remove, make folders, file sizes and times)
 * against real temporary folders and judges them by what is on disk and in the log afterwards. A
 * test first makes its folder the writable one, then builds an archive or a small tree, calls the
 * helper, and compares file contents, folder listings or captured log lines. The unzip tests
 * compare a sorted listing of the whole test folder, so a stray file or leftover temporary fails
 * them too. The writable folder, the search paths and the atomic-write hook are shared by the
 * process, so whatever a test changes there it has to put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CCFileHelpers.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/HostileInputs.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;

namespace {

// Scripts may write and remove only inside the writable folder: the test's
// folder is that while the scope lives.
class WritableFolderScope {
public:
    // The override is one static setting and the destructor does not bring back an earlier folder,
    // so two scopes must not overlap.
    explicit WritableFolderScope(const std::string& folder) { CCFileUtilsLinux::setWritablePathOverride(folder); }
    ~WritableFolderScope() { CCFileUtilsLinux::setWritablePathOverride(""); }
    // A copy would end the override when it died, while the first scope was still in use.
    WritableFolderScope(const WritableFolderScope&) = delete;
    WritableFolderScope& operator=(const WritableFolderScope&) = delete;
};

class UnzipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // dir.path() ends with a slash, while the name mkdir returns does not. That is why the
        // tests write dir.path() + "name" but target + "/name".
        archive = dir.path() + "pack.zip";
        target = dir.mkdir("target");
    }

    bool unzip(const std::string& into) { return CCFileUtils_unzipFile(CCFileUtils::sharedFileUtils(), archive, into); }

    // Every file and folder below the test's folder except the archive.
    std::vector<std::string> written() const
    {
        std::vector<std::string> out;
        collect(dir.path(), "", &out);
        return out;
    }

    // The order of these two members matters: writable takes its path from dir, so dir must be
    // built first. Destruction runs the other way, which ends the override before the folder
    // object goes.
    TempDir dir;
    WritableFolderScope writable { dir.path() };
    std::string archive;
    std::string target;

private:
    static void collect(const std::string& base, const std::string& relative, std::vector<std::string>* out);
};

} // namespace

#include <boost/filesystem.hpp>

// Lists one folder level and calls itself for the folders in it. relative is empty or ends with a
// slash, so names join without a separator: "target/" and "top.txt" give "target/top.txt". The
// suffix tells the kinds apart in the expected lists: "/" for a folder, "@" for a link, none for a
// file.
void UnzipTest::collect(const std::string& base, const std::string& relative, std::vector<std::string>* out)
{
    for (const auto& item : boost::filesystem::directory_iterator(base + relative)) {
        std::string name = relative + item.path().filename().string();
        // The name compared includes its folders, so only the archive at the top is left out; a
        // pack.zip extracted into the target would still be listed.
        if (name == "pack.zip") {
            continue;
        }
        // a link is listed as itself ("@"), never followed
        const bool link = boost::filesystem::is_symlink(boost::filesystem::symlink_status(item.path()));
        const bool folder = !link && boost::filesystem::is_directory(item.path());
        out->push_back(link ? name + "@" : folder ? name + "/" : name);
        if (folder) {
            collect(base, name + "/", out);
        }
    }
    // directory_iterator gives no fixed order, so the list is sorted before tests compare it.
    // Inner calls sort the unfinished list as well, and the outermost call sorts last, which puts
    // a folder such as "target/" ahead of what it holds.
    std::sort(out->begin(), out->end());
}

namespace {

TEST_F(UnzipTest, ExtractsFoldersAndFilesWithOrWithoutATrailingSlash)
{
    ASSERT_TRUE(test::writeZip(archive, {{"dir/", ""}, {"dir/a.txt", "alpha"}, {"top.txt", "top"}, {"dir/e.txt", ""}}));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(TempDir::read(target + "/dir/a.txt"), "alpha");
    EXPECT_EQ(TempDir::read(target + "/top.txt"), "top");
    EXPECT_TRUE(TempDir::exists(target + "/dir/e.txt"));

    // Changing the file first lets the second extraction prove that it replaces what is there: if
    // it skipped files that exist, "changed" would remain.
    dir.write("target/top.txt", "changed");
    EXPECT_TRUE(unzip(target + "/")) << "again, into the same places";
    EXPECT_EQ(TempDir::read(target + "/top.txt"), "top");
}

// Most zip tools list no folder entries: the folders a file needs are made
// inside the target folder, which itself must exist.
TEST_F(UnzipTest, MissingFoldersAreMadeInsideTheTargetFolder)
{
    ASSERT_TRUE(test::writeZip(archive, {{"first.txt", "1"}, {"sub/deeper/b.txt", "b"}, {"x/y/", ""}, {"last.txt", "2"}}));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(written(), (std::vector<std::string> {"target/", "target/first.txt", "target/last.txt", "target/sub/",
                                                    "target/sub/deeper/", "target/sub/deeper/b.txt", "target/x/",
                                                    "target/x/y/"}));
    EXPECT_EQ(TempDir::read(target + "/sub/deeper/b.txt"), "b");

    // Here even the parent of the target is absent. The call has to fail without making either of
    // them, unlike the folders that entries need below a target that exists.
    EXPECT_FALSE(unzip(dir.path() + "missing/target"));
    EXPECT_FALSE(TempDir::exists(dir.path() + "missing")) << "the target folder is not made";
}

// Every refusal comes before the first byte is written, and says why.
TEST_F(UnzipTest, ArchiveBombsAreRefusedBeforeAnythingIsWritten)
{
    const uint64_t kMiB = 1ull << 20;
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i) {
        nine.push_back("part" + std::to_string(i) + ".bin");
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    // Each case is meant to trip its own limit, which the logged text tells apart. The third is a
    // single byte over kInflateOutputCap, and the 1ull makes that sum 64 bits wide. In the fourth,
    // nine entries of 120 MiB declare 1080 MiB together, so it is the sum that is refused and not
    // one entry.
    const Case cases[] = {
        {"a hundred entries inflating one stream", hostile::zipOverlappingEntries(100, kMiB), "overlaps"},
        {"two entries sharing one stream", hostile::zipOfZeros({"a.bin", "b.bin"}, 4096, true), "overlaps"},
        {"an entry past the inflate limit", hostile::zipGigabyte("big.bin", kInflateOutputCap + 1ull),
         "past the inflate limits"},
        {"entries together past the archive's limit", hostile::zipOfZeros(nine, 120 * kMiB, false),
         "extraction limit"},
    };
    for (const Case& c : cases) {
        dir.write("pack.zip", c.bytes);
        // A fresh capture for each case keeps a message of an earlier archive from satisfying this
        // one.
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.joined();
        EXPECT_EQ(written(), (std::vector<std::string> {"target/"})) << c.what << ": nothing written";
    }

    // the same stream, once per entry, is a real archive
    dir.write("pack.zip", hostile::zipOfZeros({"a.bin", "sub/b.bin"}, 4096, false));
    // Unlike the second case above, each entry here has a stream of its own, so sharing is what
    // made that one fail and not the zeros or their size.
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(TempDir::read(target + "/sub/b.bin"), std::string(4096, '\0'));
}

// Folders count against the archive's limits however small their entries,
// and so do the bytes of all names; a folder already counted is not counted
// again. Names of the engine's temporary files are no entry's.
TEST_F(UnzipTest, FoldersAndNamesCountAgainstTheArchivesLimits)
{
    // 240 levels of "a/" make a path of 480 bytes.
    std::string chain;
    for (int level = 0; level < 240; ++level) {
        chain += "a/";
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    // The first archive asks for 50 times 250, or 12500, folders. In the second, 9000 names of at
    // least 480 bytes come to 4320000 bytes or more, past 4 MiB (4194304), although the files are
    // empty and share one chain of folders. In the last, the harmless ok.txt comes first and must
    // not be written either, so names are checked before extraction starts.
    const Case cases[] = {
        {"fifty chains of 250 folders", hostile::zipNestedFolders(50, 250), "limit of folders"},
        {"names of 4 MiB in one folder chain", hostile::zipEmptyFiles(9000, chain), "limit of name bytes"},
        {"a file in a temporary folder", hostile::zipEmptyFiles(1, ".stage2d~0123456789abcdef.tmp/"),
         "temporary files"},
        {"a temporary file's name", hostile::zipOfZeros({"ok.txt", ".stage2d~00000000000000ff.tmp"}, 0, false),
         "temporary files"},
    };
    for (const Case& c : cases) {
        dir.write("pack.zip", c.bytes);
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.joined();
        EXPECT_EQ(written(), (std::vector<std::string> {"target/"})) << c.what << ": nothing written";
    }

    // within the limits: long chains of folders, and many files in one
    dir.write("pack.zip", hostile::zipNestedFolders(2, 250));
    EXPECT_TRUE(unzip(target));
    // The depth adds up to the 250 asked for: the folder 0001, the 240 levels of chain and nine
    // more.
    EXPECT_TRUE(TempDir::exists(target + "/0001/" + chain + "a/a/a/a/a/a/a/a/a"));
    dir.write("pack.zip", hostile::zipEmptyFiles(100, chain));
    EXPECT_TRUE(unzip(target));
    // A hundred files under the same 240 folders pass, since folders already counted are not
    // counted again. Numbering starts at 0, so e000099 is the last of them.
    EXPECT_EQ(TempDir::read(target + "/" + chain + "e000099"), "");
}

// The hook is a plain function and can capture nothing, so it leaves what it saw in these
// variables for the test to read. An empty s_unzipPrivateFolder means that no rename has been seen
// yet.
std::string s_unzipPrivateFolder;
size_t s_unzipFilesAtFirstRename = 0;
bool s_unzipTargetEmptyAtFirstRename = false;
std::string s_unzipTarget;

// Looks, at the first rename of an extraction, at what is written and what
// is in place.
bool unzipLookBeforeTheFirstRename(const std::string& tempPath)
{
    // Later renames are skipped, because by then files have begun to leave the folder and the
    // count would be too low.
    if (s_unzipPrivateFolder.empty()) {
        // Cutting at the last slash leaves the folder that holds the temporary file: "/t/x/f.tmp"
        // gives "/t/x".
        s_unzipPrivateFolder = tempPath.substr(0, tempPath.rfind('/'));
        s_unzipFilesAtFirstRename = 0;
        for (const auto& item : boost::filesystem::directory_iterator(s_unzipPrivateFolder)) {
            s_unzipFilesAtFirstRename += boost::filesystem::is_regular_file(item.path());
        }
        // The archive's first entry stands for the target here: if it is not in place yet, the
        // look came before the files were moved.
        s_unzipTargetEmptyAtFirstRename = !TempDir::exists(s_unzipTarget + "/e000000");
    }
    return true;
}

// An archive's files are read whole into the engine's own folder first and
// put in place together once all are there (with one sync for them all);
// nothing of the engine's is left afterwards.
TEST_F(UnzipTest, AnArchivesFilesArePutInPlaceTogether)
{
    dir.write("pack.zip", hostile::zipEmptyFiles(400));
    s_unzipTarget = target;
    // Must be cleared before the hook is set, or the hook would take the first rename for a later
    // one and record nothing.
    s_unzipPrivateFolder.clear();
    ccSetAtomicWriteHook(unzipLookBeforeTheFirstRename);
    const bool unzipped = unzip(target);
    // The hook is taken out before any assertion, since a failing ASSERT returns at once and would
    // leave it set for the tests that follow.
    ccSetAtomicWriteHook(nullptr);
    EXPECT_TRUE(unzipped);
    EXPECT_EQ(s_unzipFilesAtFirstRename, 400u) << "every file written before the first is put in place";
    EXPECT_TRUE(s_unzipTargetEmptyAtFirstRename);
    const std::vector<std::string> files = written();
    // 400 files and the entry "target/" make 401. This has to be an ASSERT because files[1] is
    // read next; files[0] is the folder itself, which sorts first.
    ASSERT_EQ(files.size(), 401u) << "the files and the target folder, nothing else";
    EXPECT_EQ(files[1], "target/e000000");
    EXPECT_FALSE(TempDir::exists(s_unzipPrivateFolder));
}

// Declared sizes no real entry can have are refused as the zip reader
// refuses them.
TEST_F(UnzipTest, EntriesWithImpossibleSizesAreRefused)
{
    const std::string data(3000, 'q');
    struct Case {
        const char* what;
        int method;
        uint32_t unpacked; // written over the central record's size
    };
    // A stored entry holds exactly its 3000 bytes, so 3001 is one too many. Deflate reaches about
    // 1032 to 1 at best, so 1000000 bytes would need some 970 packed ones, and 3000 equal letters
    // pack into far fewer.
    const Case cases[] = {
        {"stored, longer than its bytes", 0, 3001},
        {"deflated, past deflate's largest ratio", Z_DEFLATED, 1000000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeZip(archive, {{"good.txt", "fine"}, {"q.txt", data}}, c.method));
        std::string bytes = TempDir::read(archive);
        // The central records stand at the end of the archive in entry order, so the last
        // signature belongs to q.txt, the second entry.
        size_t central = bytes.rfind("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        for (int i = 0; i < 4; ++i) {
            // The unpacked size is at offset 24 of a central record, lowest byte first: 3001 is
            // 0x0BB9 and is written as B9 0B 00 00. The local header keeps the true size.
            bytes[central + 24 + i] = static_cast<char>(c.unpacked >> (8 * i));
        }
        dir.write("pack.zip", bytes);
        EXPECT_FALSE(unzip(target)) << c.what;
        // good.txt is sound and comes first, yet it is not written: the sizes are checked for the
        // whole archive before extraction begins.
        EXPECT_EQ(written(), (std::vector<std::string> {"target/"})) << c.what;
    }
}

TEST_F(UnzipTest, EmptyMissingAndBrokenArchives)
{
    ASSERT_TRUE(test::writeZip(archive, {}));
    EXPECT_TRUE(unzip(target)) << "an empty archive";
    // Both of these calls pass no CCFileUtils and must still return false in the ordinary way.
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "missing.zip", target));
    dir.write("notzip.zip", "this is not an archive");
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "notzip.zip", target));

    // a damaged entry: the read fails its check, and nothing is left under
    // its name (nor a temporary file); what came before stays
    std::string data(4096, 'z');
    ASSERT_TRUE(test::writeZip(archive, {{"first.txt", "1"}, {"data.bin", data}, {"last.txt", "2"}}));
    std::string bytes = TempDir::read(archive);
    // find() meets the local header first, as the central records come later in the file. The 8 is
    // the length of "data.bin".
    size_t pos = bytes.find("data.bin") + 8; // the local header's name, then the stored bytes
    for (size_t i = pos; i < pos + 8 && i < bytes.size(); ++i) {
        // XOR with a value other than 0 changes every byte it touches, here 'z' (0x7a) into 0x20.
        // No size changes, so the damage shows only when the contents are checked.
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    dir.write("pack.zip", bytes);
    EXPECT_FALSE(unzip(target));
    // last.txt is missing because extraction stops at the damaged entry. notzip.zip is this test's
    // own file and is listed since only pack.zip is left out.
    EXPECT_EQ(written(), (std::vector<std::string> {"notzip.zip", "target/", "target/first.txt"}));
}

// The bytes of a stored entry's contents in an archive, flipped: its CRC
// check fails once it has been read whole.
std::string withDamagedEntry(std::string bytes, const std::string& name)
{
    // The name must be in the archive, and its first occurrence must be in the entry's own local
    // header, not inside an earlier name or content. The contents need at least four bytes, or the
    // flips would run on into the next header; "four" in sub/e4 just fits.
    size_t pos = bytes.find(name) + name.size(); // the local header's name, then the stored bytes
    for (size_t i = pos; i < pos + 4 && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    return bytes;
}

// An archive that fails midway leaves what extracting its entries one by
// one, in order, and stopping at the first failure would leave: the entries
// before it in place, nothing of it (nor of its folders), nothing after it,
// and one line naming it and why.
TEST_F(UnzipTest, AnArchiveThatFailsMidwayLeavesWhatOneByOneExtractionWould)
{
    typedef std::vector<std::pair<std::string, std::string>> Entries;
    struct Case {
        const char* what;
        Entries entries;
        const char* damaged; // an entry whose stored bytes are flipped, or null
        std::vector<std::string> left;
        const char* logged;
    };
    // The expected lists follow archive order, not the order in which faults come to light. In the
    // third case d/e3 stays but d/e6, after the failure, does not, and no empty sub/ is left
    // behind. In the last, c.bin is damaged too, but a/b stands before it and is the one that must
    // be reported.
    const Case cases[] = {
        {"a file, then a folder of its name",
         Entries {{"first.txt", "1"}, {"a", "file a"}, {"a/b", "b"}, {"last.txt", "2"}}, nullptr,
         {"target/", "target/a", "target/first.txt"},
         "entry \"a/b\" cannot be put in place: \"a\" is not a folder"},
        {"a folder, then a file of its name", Entries {{"x/", ""}, {"x/in.txt", "in"}, {"x", "file x"}, {"y", "y"}},
         nullptr, {"target/", "target/x/", "target/x/in.txt"},
         "entry \"x\" cannot be put in place: \"x\" is a folder"},
        {"a bad CRC at entry 4 of 7",
         Entries {{"e1", "one"}, {"e2", "two"}, {"d/e3", "three"}, {"sub/e4", "four"}, {"e5", "five"}, {"d/e6", "six"},
                  {"e7", "seven"}},
         "sub/e4", {"target/", "target/d/", "target/d/e3", "target/e1", "target/e2"},
         "entry \"sub/e4\" fails its CRC check"},
        {"a placing failure before a damaged entry is the one met first",
         Entries {{"a", "file a"}, {"a/b", "b"}, {"c.bin", "damaged"}}, "c.bin", {"target/", "target/a"},
         "entry \"a/b\" cannot be put in place: \"a\" is not a folder"},
    };
    for (const Case& c : cases) {
        // Method 0 stores the entries unpacked, so withDamagedEntry finds their plain bytes right
        // after the name.
        ASSERT_TRUE(test::writeZip(archive, c.entries, 0)) << c.what;
        if (c.damaged) {
            dir.write("pack.zip", withDamagedEntry(TempDir::read(archive), c.damaged));
        }
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), c.left) << c.what << ": nothing more, and no temporary";
        // One line in all: a second message, for a later entry that fails as well, would break
        // this.
        EXPECT_EQ(log.count("unzipFile:"), 1) << c.what << ": " << log.joined();
        EXPECT_TRUE(log.contains("unzipFile: stopped in " + archive + ": " + c.logged)) << c.what << ": "
                                                                                        << log.joined();
        for (const auto& entry : c.entries) {
            const std::string placed = target + "/" + entry.first;
            // Contents are compared only for entries expected to be in place as files. The entry
            // "x/" is in the list too but is a folder, and the refused "x" is not in the list at
            // all.
            if (std::count(c.left.begin(), c.left.end(), "target/" + entry.first) == 1 &&
                boost::filesystem::is_regular_file(placed)) {
                EXPECT_EQ(TempDir::read(placed), entry.second) << c.what << ": whole";
            }
        }
        // Each case starts from an empty target. The path stays the same, so the string in target
        // is still right after the folder is made anew.
        boost::filesystem::remove_all(target);
        dir.mkdir("target");
    }
}

// Entries go into the writable folder only, and never through a link: not
// into a folder elsewhere or one reached through a link, not through a link
// already in the target folder. A link under a file's own name is replaced
// as itself.
TEST_F(UnzipTest, EntriesAreWrittenInsideTheWritableFolderAndNeverThroughALink)
{
    TempDir elsewhere;
    elsewhere.write("victim.txt", "theirs");
    ASSERT_TRUE(test::writeZip(archive, {{"w.txt", "w"}}));
    // Three ways out of the writable folder: a path elsewhere, a link inside it that leads
    // elsewhere, and its parent through "..". The message must quote the folder as it was given,
    // not as it resolves.
    for (const std::string& folder : {elsewhere.path(), dir.path() + "to-elsewhere", dir.path() + ".."}) {
        // The link is made and removed in every round, because making it again while it exists
        // would throw.
        boost::filesystem::create_directory_symlink(elsewhere.path(), dir.path() + "to-elsewhere");
        test::LogCapture log;
        EXPECT_FALSE(unzip(folder)) << folder;
        EXPECT_TRUE(log.contains("unzipFile: refused " + archive + ": the folder \"" + folder +
                                 "\" is not one inside the writable folder " + dir.path()))
            << log.joined();
        EXPECT_FALSE(TempDir::exists(elsewhere.path() + "w.txt")) << folder;
        boost::filesystem::remove(dir.path() + "to-elsewhere");
    }
    EXPECT_TRUE(unzip(dir.path())) << "the writable folder itself";
    EXPECT_EQ(TempDir::read(dir.path() + "w.txt"), "w");
    // Removed so that the exact listings below hold only what their own cases leave.
    boost::filesystem::remove(dir.path() + "w.txt");

    typedef std::vector<std::pair<std::string, std::string>> Entries;
    struct Case {
        const char* what;
        const char* link; // in the target folder, to elsewhere's folder
        Entries entries;
        std::vector<std::string> left;
        const char* logged;
    };
    // In the first and third cases an ordinary entry comes before the one that meets the link, and
    // it stays, as with other failures midway. The third link is a level down, and the message
    // names the link itself, "sub/a", not the folder b wanted below it.
    const Case cases[] = {
        {"a file through a link", "a", Entries {{"first.txt", "1"}, {"a/victim.txt", "mine"}, {"last.txt", "2"}},
         {"target/", "target/a@", "target/first.txt"},
         "entry \"a/victim.txt\" cannot be put in place: \"a\" is a link"},
        {"a folder entry on a link", "a", Entries {{"a/", ""}, {"a/x.txt", "x"}}, {"target/", "target/a@"},
         "entry \"a/\" cannot be put in place: \"a\" is a link"},
        {"a link deeper down", "sub/a", Entries {{"sub/ok.txt", "ok"}, {"sub/a/b/new.txt", "new"}},
         {"target/", "target/sub/", "target/sub/a@", "target/sub/ok.txt"},
         "entry \"sub/a/b/new.txt\" cannot be put in place: \"sub/a\" is a link"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeZip(archive, c.entries)) << c.what;
        const std::string link = c.link;
        // A link can only be made in a folder that exists, so for "sub/a" the folder target/sub is
        // made first.
        if (link.find('/') != std::string::npos) {
            dir.mkdir("target/" + link.substr(0, link.rfind('/')));
        }
        boost::filesystem::create_directory_symlink(elsewhere.path(), target + "/" + link);
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), c.left) << c.what;
        EXPECT_TRUE(log.contains("unzipFile: stopped in " + archive + ": " + c.logged)) << c.what << ": "
                                                                                        << log.joined();
        EXPECT_EQ(TempDir::read(elsewhere.path() + "victim.txt"), "theirs") << c.what;
        // The exact list of names catches a new file such as b/new.txt, which the check of
        // victim.txt alone would miss.
        std::vector<std::string> outside;
        for (const auto& item : boost::filesystem::directory_iterator(elsewhere.path())) {
            outside.push_back(item.path().filename().string());
        }
        EXPECT_EQ(outside, std::vector<std::string> {"victim.txt"}) << c.what << ": nothing written elsewhere";
        // remove_all deletes a link as a link, so the folder elsewhere and its file survive for
        // the next case.
        boost::filesystem::remove_all(target);
        dir.mkdir("target");
    }

    // a link under a file's name goes as itself
    boost::filesystem::create_symlink(elsewhere.path() + "victim.txt", target + "/f.txt");
    ASSERT_TRUE(test::writeZip(archive, {{"f.txt", "mine"}}));
    EXPECT_TRUE(unzip(target));
    // The name is listed without "@", so a real file now stands where the link was.
    EXPECT_EQ(written(), (std::vector<std::string> {"target/", "target/f.txt"}));
    EXPECT_EQ(TempDir::read(target + "/f.txt"), "mine");
    EXPECT_EQ(TempDir::read(elsewhere.path() + "victim.txt"), "theirs");
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderRefuseTheWholeArchive)
{
    // This folder lies inside the writable one, so an entry aimed at it must be refused for
    // leaving the target folder; the writable-folder rule alone would let it through.
    std::string outside = dir.mkdir("outside");
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {
        {"parent folder", "../escaped.txt"},
        {"parent folder inside", "dir/../../escaped.txt"},
        {"absolute name", outside + "/escaped.txt"},
        {"backslashes", "..\\escaped.txt"},
        {"name longer than the name buffer", std::string(600, 'n')},
    };
    for (const Case& c : cases) {
        // good.txt comes first, so an extraction that checked names one at a time would already
        // have written it before reaching the bad one.
        ASSERT_TRUE(test::writeZip(archive, {{"good.txt", "fine"}, {c.name, "bad"}})) << c.what;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), (std::vector<std::string> {"outside/", "target/"})) << c.what << ": nothing written";
    }
}

TEST(FileHelpersTest, NamesAreResolvedThroughTheFileLookup)
{
    TempDir dir;
    WritableFolderScope writable(dir.path());
    dir.write("res/data.txt", "12345678");
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    // The search paths belong to the shared CCFileUtils, so they are saved here and put back at
    // the end. The checks between are EXPECTs, which do not return early and skip that.
    std::vector<std::string> old = utils->getSearchPaths();
    utils->setSearchPaths({dir.path() + "res/"});
    EXPECT_EQ(CCFileUtils_getFileSize(utils, "data.txt"), 8);
    // 7 is a marker: a found file must overwrite it, and a missing one must leave it as it is.
    double time = 7;
    EXPECT_TRUE(CCFileUtils_getLastWriteTime(utils, "data.txt", &time));
    // 1e9 seconds after 1970 falls in 2001, so a file just written must lie beyond it.
    EXPECT_GT(time, 1e9);
    // The time may be left out with a null pointer; the result then still tells whether the file
    // was found.
    EXPECT_TRUE(CCFileUtils_getLastWriteTime(utils, "data.txt", nullptr));
    time = 7;
    EXPECT_FALSE(CCFileUtils_getLastWriteTime(utils, "nothing.txt", &time));
    EXPECT_EQ(time, 7) << "untouched";
    EXPECT_TRUE(CCFileUtils_setLastWriteTime(utils, "data.txt", -1.5)) << "before 1970";
    EXPECT_FALSE(CCFileUtils_setLastWriteTime(utils, "nothing.txt", 1.0 / 0.0));
    EXPECT_EQ(CCFileUtils_getFileSize(utils, dir.path()), -1) << "a folder has no file size";
    // A failed rename must leave the source where it was, since the next line moves the same file.
    EXPECT_FALSE(CCFileUtils_renameFile(utils, "data.txt", dir.path() + "no/such/folder/x.txt"));
    EXPECT_TRUE(CCFileUtils_renameFile(utils, "data.txt", dir.path() + "moved.txt"));
    EXPECT_EQ(TempDir::read(dir.path() + "moved.txt"), "12345678");
    EXPECT_FALSE(CCFileUtils_createDirectory(utils, dir.path() + "moved.txt")) << "a file is there";
    EXPECT_FALSE(CCFileUtils_createDirectories(utils, dir.path() + "moved.txt/sub"))
        << "a file where a folder is needed";
    utils->setSearchPaths(old);
}

// A rename takes a name from its place and puts one in another: both must
// lead, after ".." and links, strictly inside the writable folder. A link is
// moved or replaced as itself; what it points to is never touched.
TEST(FileHelpersTest, RenamesStayInsideTheWritableFolder)
{
    TempDir dir;
    TempDir elsewhere;
    // The writable folder is one level below dir, which leaves room for beside.txt: a file in the
    // test's own folder but outside the writable one.
    const std::string writable = dir.mkdir("writable") + "/";
    WritableFolderScope scope(writable);
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    dir.write("writable/mine.txt", "mine");
    dir.write("beside.txt", "beside");
    elsewhere.write("victim.txt", "theirs");
    boost::filesystem::create_directory_symlink(elsewhere.path(), writable + "link");

    struct Case {
        std::string from;
        std::string to;
        bool source; // the name refused, as given
    };
    // The first five cases are refused for the new name and the last three for the old one. The
    // fifth gives the writable folder itself as the new name: it is not strictly inside, so it is
    // refused as well.
    const Case cases[] = {
        {writable + "mine.txt", elsewhere.path() + "victim.txt", false},
        {writable + "mine.txt", writable + "link/victim.txt", false},
        {writable + "mine.txt", writable + "link/new.txt", false},
        {writable + "mine.txt", writable + "../beside.txt", false},
        {writable + "mine.txt", writable, false},
        {elsewhere.path() + "victim.txt", writable + "taken.txt", true},
        {writable + "link/victim.txt", writable + "taken.txt", true},
        {dir.path() + "beside.txt", writable + "taken.txt", true},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        EXPECT_FALSE(CCFileUtils_renameFile(utils, c.from, c.to)) << c.from << " -> " << c.to;
        // Comparing the whole log demands exactly one line. It quotes both names as given and then
        // the refused one, picked by source.
        EXPECT_EQ(log.all(), std::vector<std::string> {"Stage2d: renameFile: refused to rename \"" + c.from + "\" to \"" + c.to +
                                                       "\": \"" + (c.source ? c.from : c.to) +
                                                       "\" is not inside the writable folder " + writable})
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(TempDir::read(writable + "mine.txt"), "mine");
    EXPECT_EQ(TempDir::read(dir.path() + "beside.txt"), "beside");
    EXPECT_EQ(TempDir::read(elsewhere.path() + "victim.txt"), "theirs");
    EXPECT_FALSE(TempDir::exists(writable + "taken.txt"));
    EXPECT_FALSE(TempDir::exists(elsewhere.path() + "new.txt"));

    // a name whose folder is missing is refused for that, and said so (it is
    // not said to be outside)
    const Case noFolder[] = {
        {writable + "mine.txt", writable + "no/such/x.txt", false},
        {writable + "no/such/x.txt", writable + "x.txt", true},
    };
    for (const Case& c : noFolder) {
        test::LogCapture log;
        EXPECT_FALSE(CCFileUtils_renameFile(utils, c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(log.all(), std::vector<std::string> {"Stage2d: renameFile: refused to rename \"" + c.from + "\" to \"" +
                                                       c.to + "\": \"" + writable + "no/such\" does not exist"})
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(TempDir::read(writable + "mine.txt"), "mine");

    // inside, through any spelling; a link goes, and is replaced, as itself
    dir.write("writable/sub/old.txt", "old");
    test::LogCapture log;
    // "sub/../mine.txt" needs the folder sub to exist, which writing sub/old.txt has just made
    // sure of.
    EXPECT_TRUE(CCFileUtils_renameFile(utils, writable + "sub/../mine.txt", writable + "sub/old.txt"));
    EXPECT_EQ(TempDir::read(writable + "sub/old.txt"), "mine") << "replaced";
    EXPECT_TRUE(CCFileUtils_renameFile(utils, writable + "link", writable + "sub/moved-link"));
    EXPECT_TRUE(boost::filesystem::is_symlink(writable + "sub/moved-link"));
    // The new name is now a link to a folder. The file must take the link's place, not go into the
    // folder it points to.
    EXPECT_TRUE(CCFileUtils_renameFile(utils, writable + "sub/old.txt", writable + "sub/moved-link"));
    EXPECT_FALSE(boost::filesystem::is_symlink(writable + "sub/moved-link"));
    EXPECT_EQ(TempDir::read(writable + "sub/moved-link"), "mine");
    EXPECT_EQ(TempDir::read(elsewhere.path() + "victim.txt"), "theirs");
    EXPECT_FALSE(CCFileUtils_renameFile(utils, writable + "missing.txt", writable + "x.txt")) << "nothing to move";
    // The missing source fails too, but as a rename that cannot be made and not as a refusal, so
    // the word must not appear.
    EXPECT_EQ(log.count("refused"), 0) << log.joined();
}

// A rename the file system will not make says why in one line naming both
// names, as a refusal does; nothing moves.
TEST(FileHelpersTest, ARenameThatFailsSaysWhyInOneLine)
{
    TempDir dir;
    const std::string writable = dir.mkdir("writable") + "/";
    WritableFolderScope scope(writable);
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    dir.write("writable/file.txt", "file");
    dir.write("writable/full/inside.txt", "inside");
    dir.mkdir("writable/empty");
    dir.mkdir("writable/outer/inner");
    struct Case {
        std::string from;
        std::string to;
        int error;
    };
    // Each case passes the writable-folder rule and is turned down by the file system: a folder
    // onto one that is not empty, a file onto a folder, a folder into itself, a name of 256 bytes
    // where Linux file systems commonly allow 255, and a source that is missing.
    const Case cases[] = {
        { writable + "empty", writable + "full", ENOTEMPTY },
        { writable + "file.txt", writable + "empty", EISDIR },
        { writable + "outer", writable + "outer/inner/moved", EINVAL },
        { writable + "file.txt", writable + std::string(256, 'n'), ENAMETOOLONG },
        { writable + "missing.txt", writable + "x.txt", ENOENT },
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        EXPECT_FALSE(CCFileUtils_renameFile(utils, c.from, c.to)) << c.from << " -> " << c.to;
        // The reason is compared through strerror, so the test follows the C library's own
        // wording.
        EXPECT_EQ(log.all(), std::vector<std::string> { "Stage2d: renameFile: cannot rename \"" + c.from + "\" to \"" +
                                                        c.to + "\": " + strerror(c.error) })
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(TempDir::read(writable + "file.txt"), "file");
    EXPECT_EQ(TempDir::read(writable + "full/inside.txt"), "inside");
    EXPECT_TRUE(boost::filesystem::is_directory(writable + "outer/inner"));
    EXPECT_FALSE(TempDir::exists(writable + "outer/inner/moved"));
}

// Removals and the making of folders that fail say why in one line naming
// the name; a folder is never made through a link inside the writable
// folder, while one outside it is made where its path leads, as before.
TEST(FileHelpersTest, RemovalsAndFoldersThatFailSayWhyInOneLine)
{
    TempDir dir;
    TempDir outside;
    const std::string writable = dir.mkdir("writable") + "/";
    WritableFolderScope scope(writable);
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    dir.write("writable/full/inside.txt", "inside");
    dir.mkdir("writable/empty");
    boost::filesystem::create_directory_symlink(outside.path(), writable + "link");
    // A second link to the same place, but beside the writable folder and not in it, for the case
    // near the end that is allowed.
    boost::filesystem::create_directory_symlink(outside.path(), dir.path() + "beside");

    struct Case {
        // The call is kept as a function so that it runs inside the loop, once the log capture is
        // in place; running it while the table is built would lose its message.
        std::function<bool()> call;
        std::string line;
    };
    // Where a parent folder is the obstacle, the line names it after the name asked for: making
    // "no/such" fails with "no" as the missing part. Where the name itself is at fault, as with
    // "empty", which already exists, only the reason follows.
    const Case cases[] = {
        { [&] { return CCFileUtils_removeFile(utils, writable + "full"); },
          "removeFile: cannot remove \"" + writable + "full\": " + strerror(ENOTEMPTY) },
        { [&] { return CCFileUtils_removeFile(utils, writable + "missing.txt"); },
          "removeFile: cannot remove \"" + writable + "missing.txt\": " + strerror(ENOENT) },
        { [&] { return CCFileUtils_createDirectory(utils, writable + "empty"); },
          "createDirectory: cannot make \"" + writable + "empty\": " + strerror(EEXIST) },
        { [&] { return CCFileUtils_createDirectory(utils, writable + "no/such"); },
          "createDirectory: cannot make \"" + writable + "no/such\": \"" + writable + "no\": " + strerror(ENOENT) },
        { [&] { return CCFileUtils_createDirectory(utils, writable + "link/made"); },
          "createDirectory: cannot make \"" + writable + "link/made\": \"" + writable + "link\" is a link" },
        { [&] { return CCFileUtils_createDirectories(utils, writable + "link/made/deeper"); },
          "createDirectories: cannot make \"" + writable + "link/made/deeper\": \"" + writable + "link\" is a link" },
        { [&] { return CCFileUtils_createDirectories(utils, writable + "full/inside.txt/sub"); },
          "createDirectories: cannot make \"" + writable + "full/inside.txt/sub\": \"" + writable +
              "full/inside.txt\" is not a folder" },
        { [&] { return CCFileUtils_unzipFile(utils, writable + "missing.zip", writable); },
          "unzipFile: cannot read " + writable + "missing.zip: no such file" },
        { [&] { return CCFileUtils_unzipFile(utils, writable + "full/inside.txt", writable); },
          "unzipFile: cannot read " + writable + "full/inside.txt: it is not a zip archive" },
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        EXPECT_FALSE(c.call()) << c.line;
        EXPECT_EQ(log.all(), std::vector<std::string> { "Stage2d: " + c.line });
    }
    EXPECT_TRUE(boost::filesystem::is_empty(outside.path())) << "nothing made through the link";
    EXPECT_EQ(TempDir::read(writable + "full/inside.txt"), "inside");

    // a file's time is set as writes are made
    const std::string victim = outside.write("victim.txt", "theirs");
    // Taken before the refused call, so that the comparison afterwards shows the file behind the
    // link kept its time.
    const std::time_t victimTime = boost::filesystem::last_write_time(victim);
    {
        test::LogCapture log;
        EXPECT_FALSE(CCFileUtils_setLastWriteTime(utils, writable + "link/victim.txt", 5));
        EXPECT_EQ(log.all(), std::vector<std::string> { "Stage2d: setLastWriteTime: cannot set the time of \"" +
                                                        writable + "link/victim.txt\": \"" + writable +
                                                        "link\" is a link" });
    }
    EXPECT_EQ(boost::filesystem::last_write_time(victim), victimTime);
    boost::filesystem::remove(victim);

    test::LogCapture log;
    EXPECT_TRUE(CCFileUtils_createDirectories(utils, writable + "made/deeper"));
    // createDirectory makes just the last folder, so it relies on the call before it, which made
    // both levels above.
    EXPECT_TRUE(CCFileUtils_createDirectory(utils, writable + "made/deeper/last"));
    EXPECT_TRUE(boost::filesystem::is_directory(writable + "made/deeper/last"));
    // Removes the folder with the two levels still inside it, where removeFile above fails on a
    // folder that is not empty.
    EXPECT_TRUE(CCFileUtils_removeDirectory(utils, writable + "made"));
    EXPECT_TRUE(CCFileUtils_createDirectories(utils, dir.path() + "beside/made")) << "outside, as the path leads";
    EXPECT_TRUE(boost::filesystem::is_directory(outside.path() + "made"));
    // The calls that succeed, the one through the outside link included, must log nothing at all.
    EXPECT_EQ(log.all(), std::vector<std::string>());
}

} // namespace
