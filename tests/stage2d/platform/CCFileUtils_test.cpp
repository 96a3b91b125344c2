/*
 * The tests cover how CCFileUtils turns a name into a path, what it remembers of earlier look-ups,
 * and how it reads files and zip entries. A shared fixture points the resource root and the
 * writable folder into a temporary folder, and the zip tests build on that fixture. Look-ups are
 * told apart by where they lead: a hit gives a full path, a miss gives the name back unchanged.
 * Much of the work is in the order of steps, since a remembered path can be seen only by changing
 * the disk between two look-ups. Zip archives are written here and then altered byte by byte to
 * make broken ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <minizip/zip.h>

#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/CCCostBudget.h"
#include "support/HostileInputs.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slash matters, because expected paths are made by appending a relative name to root.
        root = tmp.mkdir("res") + "/";
        CCFileUtilsLinux::setResourceRootPath(root);
        CCFileUtilsLinux::setWritablePathOverride(tmp.path() + "writable");
        // Fetched after both folders are set, so the instance is not used with any other ones.
        fu = CCFileUtils::sharedFileUtils();
    }

    // The folder settings are static and would outlive the test, so they are cleared by hand.
    // After the purge fu must not be used; the temporary folder itself goes later, with the
    // fixture's members.
    void TearDown() override
    {
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setResourceRootPath("");
        CCFileUtilsLinux::setWritablePathOverride("");
    }

    // A file under the resource root.
    std::string res(const std::string& relative, const std::string& content = "x")
    {
        return tmp.write("res/" + relative, content);
    }

    // Returns "<null>" when there is no buffer, so a failed read differs from an empty file. On
    // failure it also checks that the size went from 99 to 0. The buffer belongs to the caller and
    // is freed here.
    std::string readAll(const char* name, const char* mode = "rb")
    {
        unsigned long size = 99;
        unsigned char* data = fu->getFileData(name, mode, &size);
        std::string out = data ? std::string(reinterpret_cast<char*>(data), size) : "<null>";
        if (!data) {
            EXPECT_EQ(size, 0u);
        }
        delete[] data;
        return out;
    }

    TempDir tmp;
    std::string root;
    CCFileUtils* fu = nullptr;
};

TEST_F(FileUtilsTest, SearchPathsAreTheOuterLoopAndResolutionsTheInner)
{
    res("A/x.png");
    res("B/hd/x.png");
    res("B/hd/y.png");
    res("B/y.png");
    res("A/sub/hd/z.png");
    // For x.png the order is A/hd/x.png, which is absent, then A/x.png, which is found, so B is
    // not reached. For y.png nothing in A matches, and B/hd is tried before B.
    fu->setSearchPaths({"A", "B"});
    fu->setSearchResolutionsOrder({"hd"});

    // A/x.png (no resolution folder) wins over B/hd/x.png.
    EXPECT_EQ(fu->fullPathForFilename("x.png"), root + "A/x.png");
    // Inside one search path the resolution folder comes first.
    EXPECT_EQ(fu->fullPathForFilename("y.png"), root + "B/hd/y.png");
    // The resolution folder goes after the name's own folder.
    EXPECT_EQ(fu->fullPathForFilename("sub/z.png"), root + "A/sub/hd/z.png");
}

TEST_F(FileUtilsTest, ListsKeepTheirShape)
{
    using V = std::vector<std::string>;
    // Each list starts with one empty entry, which stands for no prefix at all.
    EXPECT_EQ(fu->getSearchPaths(), V({""}));
    EXPECT_EQ(fu->getSearchResolutionsOrder(), V({""}));

    fu->setSearchPaths({"A"});
    // Setting the list adds a missing slash to each path, and appends the empty entry when the
    // list has none. Where the caller already placed one, as between "/abs" and "B/", it stays
    // there and no second one is added.
    EXPECT_EQ(fu->getSearchPaths(), V({"A/", ""}));
    fu->setSearchPaths({""});
    EXPECT_EQ(fu->getSearchPaths(), V({""}));
    fu->setSearchPaths({"/abs", "", "B/"});
    EXPECT_EQ(fu->getSearchPaths(), V({"/abs/", "", "B/"}));

    fu->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(fu->getSearchResolutionsOrder(), V({"hd/", ""}));
    // Adding one resolution differs from setting the list: the text is kept as given, without a
    // slash, and goes after the empty entry.
    fu->addSearchResolutionsOrder("sd");
    EXPECT_EQ(fu->getSearchResolutionsOrder(), V({"hd/", "", "sd"}));

    fu->setSearchPaths({"A"});
    fu->addSearchPath("C", 0);
    EXPECT_EQ(fu->getSearchPaths(), V({"C/", "A/", ""}));
    // Indexes out of range append: with C, A and the empty entry present, 99 puts D at the end and
    // -1 puts E after it. Index 1 then inserts F between C and A.
    fu->addSearchPath("D", 99);
    fu->addSearchPath("E", -1);
    fu->addSearchPath("/F/", 1);
    EXPECT_EQ(fu->getSearchPaths(), V({"C/", "/F/", "A/", "", "D/", "E/"}));
}

TEST_F(FileUtilsTest, CacheSurvivesAddSearchPathButNotSetSearchPaths)
{
    std::string inRoot = res("x.png");
    std::string inDownload = tmp.write("download/x.png", "new");

    EXPECT_EQ(fu->fullPathForFilename("x.png"), inRoot);
    // The new path goes first and does hold an x.png, yet the remembered answer still wins.
    fu->addSearchPath((tmp.path() + "download").c_str(), 0);
    EXPECT_EQ(fu->fullPathForFilename("x.png"), inRoot);

    // A hit is not checked on disk again.
    remove(inRoot.c_str());
    EXPECT_EQ(fu->fullPathForFilename("x.png"), inRoot);

    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("x.png"), inDownload);

    // The remembered path now leads to the download folder, which is not in the new list. Getting
    // the root's file back shows that setting the list forgot it. The file was removed above, so
    // it is written again before the look-up.
    fu->setSearchPaths({"", tmp.path() + "elsewhere"});
    res("x.png");
    EXPECT_EQ(fu->fullPathForFilename("x.png"), inRoot);
}

TEST_F(FileUtilsTest, MissesAreNotCachedAndComeBackUnchanged)
{
    EXPECT_EQ(fu->fullPathForFilename("later.png"), "later.png");
    // Had the miss been remembered, the next look-up would still return the bare name.
    std::string made = res("later.png");
    EXPECT_EQ(fu->fullPathForFilename("later.png"), made);
}

// An update the engine puts in the download folder (searched first) is
// what the next look-up of a name finds, whichever of its writers put it
// there, and what it moves or removes there gives the name back to the game
// folder; names none of that can change keep their remembered paths.
TEST_F(FileUtilsTest, WhatTheEngineChangesIsFoundAtTheNextLookUp)
{
    const std::string writable = fu->getWritablePath();
    const std::string download = writable + "Download/";
    ASSERT_TRUE(ccMakeDirectories(download + "img"));
    const std::string own = res("img/ball.png", "old");
    // This file is a probe: it is looked up once, then deleted without notice. If any step below
    // emptied the whole cache, the last check would get the bare name instead of this path.
    const std::string other = res("snd/other.wav");
    fu->setSearchPaths({download, ""});
    const std::string update = download + "img/ball.png";
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), own);
    EXPECT_EQ(fu->fullPathForFilename("snd/other.wav"), other);
    // gone behind the engine's back: still remembered, as a hit is never
    // checked on disk
    remove(other.c_str());

    // the file helpers' and the saves' write
    ASSERT_TRUE(ccWriteFileAtomically(update, "new", 3));
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), update) << "a write";
    EXPECT_EQ(readAll("img/ball.png"), "new");
    // With the update gone, the search falls through to the resource root again. The remembered
    // download path must be dropped for that to happen.
    ASSERT_EQ(ccRemoveInsideFolder(update, writable, false), kCCRemoved);
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), own) << "a removal";

    // an archive's entries
    {
        // The look-up comes after commit, the last step of the batch, and after the batch object
        // itself is gone.
        CCAtomicBatch batch(download, writable);
        ASSERT_TRUE(batch.add("img/ball.png"));
        fputs("unzipped", batch.stream());
        ASSERT_TRUE(batch.finish());
        ASSERT_TRUE(batch.commit());
    }
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), update) << "an archive";
    EXPECT_EQ(readAll("img/ball.png"), "unzipped");

    // a rename: the old name falls back, the new one (missed before) is found
    EXPECT_EQ(fu->fullPathForFilename("img/moved.png"), "img/moved.png");
    ASSERT_EQ(ccRenameInsideFolder(update, download + "img/moved.png", writable), kCCRenamed);
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), own) << "a rename's source";
    EXPECT_EQ(fu->fullPathForFilename("img/moved.png"), download + "img/moved.png") << "a rename's destination";
    // a folder on the way moved, then removed with what it holds
    ASSERT_EQ(ccRenameInsideFolder(download + "img", download + "pics", writable), kCCRenamed);
    EXPECT_EQ(fu->fullPathForFilename("img/moved.png"), "img/moved.png") << "its folder renamed";
    EXPECT_EQ(fu->fullPathForFilename("pics/moved.png"), download + "pics/moved.png");
    ASSERT_EQ(ccRemoveInsideFolder(download + "pics", writable, true), kCCRemoved);
    EXPECT_EQ(fu->fullPathForFilename("pics/moved.png"), "pics/moved.png") << "its folder removed";

    // a download, committed on the downloader's thread
    std::thread downloader([&] {
        CCAtomicFile file;
        // The img folder was renamed to pics and then removed, so opening the file has to make its
        // folder again.
        ASSERT_TRUE(file.openIn(download, "img/ball.png"));
        fputs("downloaded", file.stream());
        ASSERT_TRUE(file.commit());
    });
    // Joined first, so the look-up runs strictly after the commit. What is tested is that a change
    // noted on one thread is seen on another.
    downloader.join();
    EXPECT_EQ(fu->fullPathForFilename("img/ball.png"), update) << "a download";
    EXPECT_EQ(readAll("img/ball.png"), "downloaded");

    // a name a making found nowhere is found once written in that making
    {
        // The object must live across both look-ups. A miss kept for its lifetime would make the
        // second one return the bare name, even though the file has been written in between.
        CCCostBudget making("the test", 1u << 30);
        EXPECT_EQ(fu->fullPathForFilename("img/late.png"), "img/late.png");
        ASSERT_TRUE(ccWriteFileAtomically(download + "img/late.png", "late", 4));
        EXPECT_EQ(fu->fullPathForFilename("img/late.png"), download + "img/late.png") << "missed in the making";
    }

    EXPECT_EQ(fu->fullPathForFilename("snd/other.wav"), other) << "its path kept through all of that";
}

TEST_F(FileUtilsTest, AbsoluteNamesComeBackUnchanged)
{
    // No file exists at this path, while the next one is real; absolute names are returned as they
    // are in both cases.
    EXPECT_EQ(fu->fullPathForFilename("/abs/x.png"), "/abs/x.png");
    std::string real = res("y.png");
    EXPECT_EQ(fu->fullPathForFilename(real.c_str()), real);
    EXPECT_TRUE(fu->isAbsolutePath("/a"));
    EXPECT_FALSE(fu->isAbsolutePath("a/b"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
}

TEST_F(FileUtilsTest, OnlyRegularFilesExist)
{
    res("top.png");
    res("dir/inner.png");
    // The name looks like an image, so only the type of what is on disk can rule it out.
    tmp.mkdir("res/folder.png");

    EXPECT_FALSE(fu->isFileExist(""));
    EXPECT_TRUE(fu->isFileExist("top.png"));
    EXPECT_TRUE(fu->isFileExist("dir/inner.png"));
    EXPECT_TRUE(fu->isFileExist(root + "top.png"));
    EXPECT_FALSE(fu->isFileExist("missing.png"));
    EXPECT_FALSE(fu->isFileExist(root + "missing.png"));

    // A directory opens like a file on Linux; it is still not a resource.
    EXPECT_FALSE(fu->isFileExist("folder.png"));
    EXPECT_FALSE(fu->isFileExist(root + "folder.png"));
    EXPECT_EQ(fu->fullPathForFilename("folder.png"), "folder.png");
    EXPECT_EQ(readAll((root + "folder.png").c_str()), "<null>");
}

TEST_F(FileUtilsTest, GetFileDataReadsWholeFiles)
{
    // Six bytes with a zero and a carriage return in them: the content must not be cut at the
    // zero, nor have its line ends converted.
    std::string bytes("a\0b\r\nc", 6);
    res("data/bin.dat", bytes);
    res("empty.dat", "");
    EXPECT_EQ(readAll("data/bin.dat"), bytes);
    EXPECT_EQ(readAll("empty.dat"), "");
    EXPECT_EQ(readAll("missing.dat"), "<null>");
    EXPECT_EQ(readAll(nullptr), "<null>");
}

TEST_F(FileUtilsTest, WritablePathIsMadeOnDemand)
{
    std::string w = fu->getWritablePath();
    EXPECT_EQ(w, tmp.path() + "writable/");
    EXPECT_TRUE(TempDir::exists(w));

    // Without an explicit folder: $XDG_DATA_HOME/<bundle id>/.
    CCFileUtilsLinux::setWritablePathOverride("");
    const char* old = getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be good after setenv.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (tmp.path() + "xdg").c_str(), 1);
    std::string savedId = CCFileUtilsLinux::getBundleIdentifier();
    CCFileUtilsLinux::setBundleIdentifier("org.example.game");
    EXPECT_EQ(fu->getWritablePath(), tmp.path() + "xdg/org.example.game/");
    EXPECT_TRUE(TempDir::exists(tmp.path() + "xdg/org.example.game"));
    CCFileUtilsLinux::setBundleIdentifier(savedId);
    // An unset variable and an empty one are different, so the variable is removed again if it was
    // not there before.
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(FileUtilsTest, ClassTypeInfoHashesTheTypeName)
{
    // Checked before the number, as a hash of this name changes with its spelling.
    EXPECT_STREQ(typeid(CCFileUtils).name(), "N7stage2d11CCFileUtilsE");
    EXPECT_EQ(fu->getClassTypeInfo(), 1281419601L);
    EXPECT_EQ(getHashCodeByString(""), 0u);
    // Case-folded: only the upper-case form of each character counts.
    EXPECT_EQ(getHashCodeByString("abc"), getHashCodeByString("ABC"));
    EXPECT_EQ(getHashCodeByString("A"), 0x41u);
    // Each step multiplies the hash by 16777619 and then XORs in the next character. Starting from
    // 0, "A" gives 0x41, and "B" then multiplies that and XORs 0x42.
    EXPECT_EQ(getHashCodeByString("AB"), (0x41u * 16777619u) ^ 0x42u);
}

// ------------------------------------------------------------------ zip

struct ZipEntry {
    const char* name;
    std::string data;
    // False stores the bytes as they are, true compresses them.
    bool deflate;
};

// Returns nothing because the ASSERT macros need a void function. They leave only this helper, so
// the calling test carries on after a failure. The archive can be read once zipClose has written
// its directory at the end.
void makeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const ZipEntry& e : entries) {
        zip_fileinfo zi;
        // Clears the date and attribute fields, which would otherwise hold whatever was on the
        // stack.
        memset(&zi, 0, sizeof(zi));
        ASSERT_EQ(zipOpenNewFileInZip(zf, e.name, &zi, nullptr, 0, nullptr, 0, nullptr, e.deflate ? Z_DEFLATED : 0,
                                      e.deflate ? Z_BEST_COMPRESSION : 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

class ZipTest : public FileUtilsTest {
protected:
    // Works like readAll: "<null>" stands for failure, which must also set the size to 0, and an
    // empty entry gives an empty string.
    std::string fromZip(const std::string& zip, const char* name)
    {
        unsigned long size = 99;
        unsigned char* data = fu->getFileDataFromZip(zip.c_str(), name, &size);
        std::string out = data ? std::string(reinterpret_cast<char*>(data), size) : "<null>";
        if (!data) {
            EXPECT_EQ(size, 0u);
        }
        delete[] data;
        return out;
    }

    // Overwrites 4 little-endian bytes at every header of the given kind
    // (0x02014b50 central, 0x04034b50 local), at the given field offset.
    static void patchHeaders(std::string& bytes, uint32_t signature, size_t fieldOffset, uint32_t value)
    {
        // Tests every offset, as headers have no fixed alignment. Entry data that happened to
        // contain the signature would be altered as well, so the content used with it must not.
        // The second bound keeps the write within the string.
        for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
            // The casts to unsigned char are needed where char is signed: a byte of 0x80 or more
            // would otherwise spread ones over the higher bits.
            uint32_t sig = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
            if (sig == signature && i + fieldOffset + 4 <= bytes.size()) {
                for (int b = 0; b < 4; ++b) {
                    // The lowest byte goes first, so 0x7FFFFFFF is written as FF FF FF 7F.
                    bytes[i + fieldOffset + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
                }
            }
        }
    }
};

TEST_F(ZipTest, ReadsEntriesByExactName)
{
    std::string big(100000, 'q');
    // Every seventh byte becomes a letter that depends on its position: a at 0, h at 7, o at 14.
    // Misplaced or repeated blocks would then show, which they would not in a plain run of q.
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    std::string zip = tmp.path() + "pack.zip";
    makeZip(zip, {{"a.txt", "hello", true}, {"dir/b.bin", std::string("\0\1\2", 3), false}, {"Case.txt", big, true},
                  {"empty.txt", "", true}});

    EXPECT_EQ(fromZip(zip, "a.txt"), "hello");
    EXPECT_EQ(fromZip(zip, "dir/b.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(fromZip(zip, "Case.txt"), big);
    EXPECT_EQ(fromZip(zip, "empty.txt"), "");
    EXPECT_EQ(fromZip(zip, "case.txt"), "<null>");
    EXPECT_EQ(fromZip(zip, "missing"), "<null>");
    EXPECT_EQ(fromZip(zip, nullptr), "<null>");
    EXPECT_EQ(fromZip("", "a.txt"), "<null>");
    EXPECT_EQ(fromZip(tmp.path() + "none.zip", "a.txt"), "<null>");
    // The text begins with the same two letters as a real zip signature, so a look at those alone
    // would be fooled.
    EXPECT_EQ(fromZip(tmp.write("notzip.zip", "PK but not a zip at all"), "a.txt"), "<null>");
    tmp.mkdir("dir.zip");
    EXPECT_EQ(fromZip(tmp.path() + "dir.zip", "a.txt"), "<null>");
}

// An entry of 1 GiB in a 1 MB archive passes the inflate cap and is
// refused before anything is allocated for it.
TEST_F(ZipTest, EntriesPastTheInflateCapAreRefused)
{
    const std::string zip = tmp.write("huge.zip", hostile::zipGigabyte("big.bin"));
    EXPECT_EQ(fromZip(zip, "big.bin"), "<null>");
    // the same archive shape within the cap reads
    const std::string small = tmp.write("small.zip", hostile::zipGigabyte("big.bin", 1u << 20));
    // Here the size is 1 << 20, which is 1048576 zero bytes, compared in full.
    EXPECT_EQ(fromZip(small, "big.bin"), std::string(1u << 20, '\0'));
}

TEST_F(ZipTest, ForgedSizesAndBadChecksumsFail)
{
    std::string zip = tmp.path() + "good.zip";
    makeZip(zip, {{"stored.bin", "0123456789", false}});
    std::string good = TempDir::read(zip);
    // Shows that the untouched archive reads, so the failures below come from the patches.
    ASSERT_EQ(fromZip(zip, "stored.bin"), "0123456789");

    // An uncompressed size far beyond what the entry can hold.
    std::string huge = good;
    // In the zip format the uncompressed size lies at offset 24 of a central header and 22 of a
    // local one. Both are changed alike, so the two headers agree and only the false size itself
    // can be the reason for refusal.
    patchHeaders(huge, 0x02014b50, 24, 0x7FFFFFFF);
    patchHeaders(huge, 0x04034b50, 22, 0x7FFFFFFF);
    EXPECT_EQ(fromZip(tmp.write("huge.zip", huge), "stored.bin"), "<null>");

    // Data that does not match its checksum.
    std::string badCrc = good;
    // The checksum lies at offset 16 in the central header and 14 in the local one. The sizes stay
    // right, so the ten bytes can be read and fail only when their checksum is compared.
    patchHeaders(badCrc, 0x02014b50, 16, 0x12345678);
    patchHeaders(badCrc, 0x04034b50, 14, 0x12345678);
    EXPECT_EQ(fromZip(tmp.write("crc.zip", badCrc), "stored.bin"), "<null>");

    // A deflated entry claiming more than deflate can produce from its bytes.
    std::string zip2 = tmp.path() + "deflated.zip";
    makeZip(zip2, {{"d.txt", std::string(1000, 'z'), true}});
    std::string bomb = TempDir::read(zip2);
    // Claims 0x40000000 bytes, or 1 GiB, for an entry that really holds 1000. Deflate expands by
    // little more than a thousand times at best, so the small compressed data cannot yield that
    // much.
    patchHeaders(bomb, 0x02014b50, 24, 0x40000000);
    patchHeaders(bomb, 0x04034b50, 22, 0x40000000);
    EXPECT_EQ(fromZip(tmp.write("bomb.zip", bomb), "d.txt"), "<null>");
}

}  // namespace
