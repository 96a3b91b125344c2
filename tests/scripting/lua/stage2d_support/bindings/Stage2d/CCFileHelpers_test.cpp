#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CCFileHelpers.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileUtils.h"
#include "support/HostileInputs.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;

namespace {

// Writes an archive of (name, contents) entries in order; a name ending in
// "/" is a folder entry.
bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
             int method = Z_DEFLATED)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info = {};
        ok = ok && zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        if (!entry.second.empty()) {
            ok = ok &&
                 zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())) == ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

class UnzipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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

    TempDir dir;
    std::string archive;
    std::string target;

private:
    static void collect(const std::string& base, const std::string& relative, std::vector<std::string>* out);
};

} // namespace

#include <boost/filesystem.hpp>

void UnzipTest::collect(const std::string& base, const std::string& relative, std::vector<std::string>* out)
{
    for (const auto& item : boost::filesystem::directory_iterator(base + relative)) {
        std::string name = relative + item.path().filename().string();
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
    std::sort(out->begin(), out->end());
}

namespace {

TEST_F(UnzipTest, ExtractsFoldersAndFilesWithOrWithoutATrailingSlash)
{
    ASSERT_TRUE(makeZip(archive, {{"dir/", ""}, {"dir/a.txt", "alpha"}, {"top.txt", "top"}, {"dir/e.txt", ""}}));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(TempDir::read(target + "/dir/a.txt"), "alpha");
    EXPECT_EQ(TempDir::read(target + "/top.txt"), "top");
    EXPECT_TRUE(TempDir::exists(target + "/dir/e.txt"));

    dir.write("target/top.txt", "changed");
    EXPECT_TRUE(unzip(target + "/")) << "again, into the same places";
    EXPECT_EQ(TempDir::read(target + "/top.txt"), "top");
}

// Most zip tools list no folder entries: the folders a file needs are made
// inside the target folder, which itself must exist.
TEST_F(UnzipTest, MissingFoldersAreMadeInsideTheTargetFolder)
{
    ASSERT_TRUE(makeZip(archive, {{"first.txt", "1"}, {"sub/deeper/b.txt", "b"}, {"x/y/", ""}, {"last.txt", "2"}}));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(written(), (std::vector<std::string> {"target/", "target/first.txt", "target/last.txt", "target/sub/",
                                                    "target/sub/deeper/", "target/sub/deeper/b.txt", "target/x/",
                                                    "target/x/y/"}));
    EXPECT_EQ(TempDir::read(target + "/sub/deeper/b.txt"), "b");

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
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.joined();
        EXPECT_EQ(written(), (std::vector<std::string> {"target/"})) << c.what << ": nothing written";
    }

    // the same stream, once per entry, is a real archive
    dir.write("pack.zip", hostile::zipOfZeros({"a.bin", "sub/b.bin"}, 4096, false));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(TempDir::read(target + "/sub/b.bin"), std::string(4096, '\0'));
}

// Folders count against the archive's limits however small their entries,
// and so do the bytes of all names; a folder already counted is not counted
// again. Names of the engine's temporary files are no entry's.
TEST_F(UnzipTest, FoldersAndNamesCountAgainstTheArchivesLimits)
{
    std::string chain;
    for (int level = 0; level < 240; ++level) {
        chain += "a/";
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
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
    EXPECT_TRUE(TempDir::exists(target + "/0001/" + chain + "a/a/a/a/a/a/a/a/a"));
    dir.write("pack.zip", hostile::zipEmptyFiles(100, chain));
    EXPECT_TRUE(unzip(target));
    EXPECT_EQ(TempDir::read(target + "/" + chain + "e000099"), "");
}

std::string s_unzipPrivateFolder;
size_t s_unzipFilesAtFirstRename = 0;
bool s_unzipTargetEmptyAtFirstRename = false;
std::string s_unzipTarget;

// Looks, at the first rename of an extraction, at what is written and what
// is in place.
bool unzipLookBeforeTheFirstRename(const std::string& tempPath)
{
    if (s_unzipPrivateFolder.empty()) {
        s_unzipPrivateFolder = tempPath.substr(0, tempPath.rfind('/'));
        s_unzipFilesAtFirstRename = 0;
        for (const auto& item : boost::filesystem::directory_iterator(s_unzipPrivateFolder)) {
            s_unzipFilesAtFirstRename += boost::filesystem::is_regular_file(item.path());
        }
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
    s_unzipPrivateFolder.clear();
    ccSetAtomicWriteHook(unzipLookBeforeTheFirstRename);
    const bool unzipped = unzip(target);
    ccSetAtomicWriteHook(nullptr);
    EXPECT_TRUE(unzipped);
    EXPECT_EQ(s_unzipFilesAtFirstRename, 400u) << "every file written before the first is put in place";
    EXPECT_TRUE(s_unzipTargetEmptyAtFirstRename);
    const std::vector<std::string> files = written();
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
    const Case cases[] = {
        {"stored, longer than its bytes", 0, 3001},
        {"deflated, past deflate's largest ratio", Z_DEFLATED, 1000000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeZip(archive, {{"good.txt", "fine"}, {"q.txt", data}}, c.method));
        std::string bytes = TempDir::read(archive);
        size_t central = bytes.rfind("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        for (int i = 0; i < 4; ++i) {
            bytes[central + 24 + i] = static_cast<char>(c.unpacked >> (8 * i));
        }
        dir.write("pack.zip", bytes);
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), (std::vector<std::string> {"target/"})) << c.what;
    }
}

TEST_F(UnzipTest, EmptyMissingAndBrokenArchives)
{
    ASSERT_TRUE(makeZip(archive, {}));
    EXPECT_TRUE(unzip(target)) << "an empty archive";
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "missing.zip", target));
    dir.write("notzip.zip", "this is not an archive");
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "notzip.zip", target));

    // a damaged entry: the read fails its check, and nothing is left under
    // its name (nor a temporary file); what came before stays
    std::string data(4096, 'z');
    ASSERT_TRUE(makeZip(archive, {{"first.txt", "1"}, {"data.bin", data}, {"last.txt", "2"}}));
    std::string bytes = TempDir::read(archive);
    size_t pos = bytes.find("data.bin") + 8; // the local header's name, then the stored bytes
    for (size_t i = pos; i < pos + 8 && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    dir.write("pack.zip", bytes);
    EXPECT_FALSE(unzip(target));
    EXPECT_EQ(written(), (std::vector<std::string> {"notzip.zip", "target/", "target/first.txt"}));
}

// The bytes of a stored entry's contents in an archive, flipped: its CRC
// check fails once it has been read whole.
std::string withDamagedEntry(std::string bytes, const std::string& name)
{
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
        ASSERT_TRUE(makeZip(archive, c.entries, 0)) << c.what;
        if (c.damaged) {
            dir.write("pack.zip", withDamagedEntry(TempDir::read(archive), c.damaged));
        }
        test::LogCapture log;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), c.left) << c.what << ": nothing more, and no temporary";
        EXPECT_EQ(log.count("unzipFile:"), 1) << c.what << ": " << log.joined();
        EXPECT_TRUE(log.contains("unzipFile: stopped in " + archive + ": " + c.logged)) << c.what << ": "
                                                                                        << log.joined();
        for (const auto& entry : c.entries) {
            const std::string placed = target + "/" + entry.first;
            if (std::count(c.left.begin(), c.left.end(), "target/" + entry.first) == 1 &&
                boost::filesystem::is_regular_file(placed)) {
                EXPECT_EQ(TempDir::read(placed), entry.second) << c.what << ": whole";
            }
        }
        boost::filesystem::remove_all(target);
        dir.mkdir("target");
    }
}

TEST_F(UnzipTest, EntriesThatWouldLeaveTheFolderRefuseTheWholeArchive)
{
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
        ASSERT_TRUE(makeZip(archive, {{"good.txt", "fine"}, {c.name, "bad"}})) << c.what;
        EXPECT_FALSE(unzip(target)) << c.what;
        EXPECT_EQ(written(), (std::vector<std::string> {"outside/", "target/"})) << c.what << ": nothing written";
    }
}

TEST(FileHelpersTest, NamesAreResolvedThroughTheFileLookup)
{
    TempDir dir;
    dir.write("res/data.txt", "12345678");
    CCFileUtils* utils = CCFileUtils::sharedFileUtils();
    std::vector<std::string> old = utils->getSearchPaths();
    utils->setSearchPaths({dir.path() + "res/"});
    EXPECT_EQ(CCFileUtils_getFileSize(utils, "data.txt"), 8);
    double time = 7;
    EXPECT_TRUE(CCFileUtils_getLastWriteTime(utils, "data.txt", &time));
    EXPECT_GT(time, 1e9);
    EXPECT_TRUE(CCFileUtils_getLastWriteTime(utils, "data.txt", nullptr));
    time = 7;
    EXPECT_FALSE(CCFileUtils_getLastWriteTime(utils, "nothing.txt", &time));
    EXPECT_EQ(time, 7) << "untouched";
    EXPECT_TRUE(CCFileUtils_setLastWriteTime(utils, "data.txt", -1.5)) << "before 1970";
    EXPECT_FALSE(CCFileUtils_setLastWriteTime(utils, "nothing.txt", 1.0 / 0.0));
    EXPECT_EQ(CCFileUtils_getFileSize(utils, dir.path()), -1) << "a folder has no file size";
    EXPECT_FALSE(CCFileUtils_renameFile(utils, "data.txt", dir.path() + "no/such/folder/x.txt"));
    EXPECT_TRUE(CCFileUtils_renameFile(utils, "data.txt", dir.path() + "moved.txt"));
    EXPECT_EQ(TempDir::read(dir.path() + "moved.txt"), "12345678");
    EXPECT_FALSE(CCFileUtils_createDirectory(utils, dir.path() + "moved.txt")) << "a file is there";
    EXPECT_FALSE(CCFileUtils_createDirectories(utils, dir.path() + "moved.txt/sub"))
        << "a file where a folder is needed";
    utils->setSearchPaths(old);
}

} // namespace
