#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CCFileHelpers.h"
#include "platform/CCFileUtils.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

// Writes an archive of (name, contents) entries in order; a name ending in
// "/" is a folder entry.
bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info = {};
        ok = ok && zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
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
        bool folder = boost::filesystem::is_directory(item.path());
        out->push_back(folder ? name + "/" : name);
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

TEST_F(UnzipTest, AFileWhoseFolderDoesNotExistStopsTheExtraction)
{
    ASSERT_TRUE(makeZip(archive, {{"first.txt", "1"}, {"sub/b.txt", "b"}, {"last.txt", "2"}}));
    EXPECT_FALSE(unzip(target));
    EXPECT_TRUE(TempDir::exists(target + "/first.txt")) << "what came before stays";
    EXPECT_FALSE(TempDir::exists(target + "/last.txt"));
}

TEST_F(UnzipTest, EmptyMissingAndBrokenArchives)
{
    ASSERT_TRUE(makeZip(archive, {}));
    EXPECT_TRUE(unzip(target)) << "an empty archive";
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "missing.zip", target));
    dir.write("notzip.zip", "this is not an archive");
    EXPECT_FALSE(CCFileUtils_unzipFile(nullptr, dir.path() + "notzip.zip", target));

    // a damaged entry: the read fails its check
    std::string data(4096, 'z');
    ASSERT_TRUE(makeZip(archive, {{"data.bin", data}}));
    std::string bytes = TempDir::read(archive);
    size_t pos = bytes.find("data.bin") + 8; // the local header's name, then the stored bytes
    for (size_t i = pos; i < pos + 8 && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    dir.write("pack.zip", bytes);
    EXPECT_FALSE(unzip(target));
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
