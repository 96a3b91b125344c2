/*
 * Real archives from a corpus folder are read through getFileDataFromZip, one entry at a time. The
 * first test compares size and CRC-32 with known values, so no expected content has to be kept
 * here. The second wants a null buffer and a size of 0 from entries that cannot be read, and
 * allows either outcome for a few archives that contradict themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "platform/CCFileUtils.h"

using namespace stage2d;

namespace {

// The build has to define the folder macro as a string.
const std::string kZip = std::string(STAGE2D_CORPUS_DIR) + "/zip/";

class ZipEntryCorpus : public ::testing::Test {
protected:
    // Lets go of the shared instance, so nothing it remembered reaches the next test.
    void TearDown() override { CCFileUtils::purgeFileUtils(); }
};

TEST_F(ZipEntryCorpus, EntriesReadWithTheirSizeAndChecksum)
{
    // The CRC-32 of no bytes is 0, which is why the folder entry and the empty files list 0 for
    // both numbers.
    struct Case {
        const char* archive;
        const char* entry;
        unsigned long size;
        unsigned long crc;
    } cases[] = {
        {"libzip_test.zip", "test", 5, 1001993670},
        {"libzip_test.zip", "testdir/test2", 5, 1001993670},
        {"libzip_test.zip", "testdir/", 0, 0},
        {"libzip_cm-default.zip", "compressible", 14, 2654656602},
        {"libzip_cm-default.zip", "uncompressible", 14, 4276806774},
        {"libzip_cm-default.zip", "large-compressible", 8200, 2201893146},
        {"libzip_cm-default.zip", "large-uncompressible", 8200, 2246426984},
        {"libzip_testdeflated.zip", "abac-repeat.txt", 60, 2956279880},
        {"libzip_streamed.zip", "-", 2, 3723141383},
        {"libzip_zip64.zip", "-", 2, 3723141383},
        {"libzip_testcomment.zip", "file3", 24, 3964873444},
        {"libzip_junk-at-start.zip", "testdir/test2", 5, 1001993670},
        // Of two entries with one name, the first.
        {"libzip_filename_duplicate.zip", "test1", 6, 2086221595},
        {"libzip_encrypt.zip", "plain", 4, 2117232040},
        {"libzip_testfile-UTF8.zip", "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC", 0, 0},
        {"love_test.zip", "test.txt", 0, 0},
    };
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    for (const Case& c : cases) {
        unsigned long size = 12345;
        unsigned char* data = fu->getFileDataFromZip((kZip + c.archive).c_str(), c.entry, &size);
        // An entry without content still gives a buffer, so null means failure only. The check
        // does not stop the test, and the guard further down lets the remaining rows run.
        EXPECT_NE(data, nullptr) << c.archive << " " << c.entry;
        EXPECT_EQ(size, c.size) << c.archive << " " << c.entry;
        if (data) {
            EXPECT_EQ(crc32(0, data, static_cast<uInt>(size)), c.crc) << c.archive << " " << c.entry;
        }
        delete[] data;
    }
}

TEST_F(ZipEntryCorpus, BrokenAndUnsupportedEntriesFailCleanly)
{
    // The last row differs from an existing entry only by case, so names must match exactly. The
    // encrypted entry shares its archive with the plain one read above: refusal is per entry, not
    // per archive.
    struct Case {
        const char* archive;
        const char* entry;
    } cases[] = {
        {"libzip_bogus.zip", "a"},
        {"libzip_testfile-truncated.zip", "test"},
        {"libzip_incons-central-crc.zip", "a"},
        {"libzip_incons-cdoffset.zip", "a"},
        {"libzip_encrypt.zip", "encrypted"},
        {"libzip_testbzip2.zip", "abac-repeat.txt"},
        {"libzip_testempty.zip", "anything"},
        {"libzip_test.zip", "TEST"},
    };
    CCFileUtils* fu = CCFileUtils::sharedFileUtils();
    for (const Case& c : cases) {
        unsigned long size = 12345;
        unsigned char* data = fu->getFileDataFromZip((kZip + c.archive).c_str(), c.entry, &size);
        EXPECT_EQ(data, nullptr) << c.archive << " " << c.entry;
        // The starting 12345 must be overwritten on failure too.
        EXPECT_EQ(size, 0u) << c.archive << " " << c.entry;
        delete[] data;
    }

    // Where the archive contradicts itself harmlessly, either a clean failure
    // or the right bytes.
    for (const char* archive :
         {"libzip_incons-local-filename.zip", "libzip_incons-file-count-high.zip", "libzip_multidisk.zip"}) {
        // Both names are tried on each archive, and a name it lacks simply takes the failure
        // branch. A successful read is held to at most one byte.
        for (const char* entry : {"a", "testfile.txt"}) {
            unsigned long size = 12345;
            unsigned char* data = fu->getFileDataFromZip((kZip + archive).c_str(), entry, &size);
            if (data) {
                EXPECT_LE(size, 1u) << archive;
            } else {
                EXPECT_EQ(size, 0u) << archive;
            }
            delete[] data;
        }
    }
}

}  // namespace
