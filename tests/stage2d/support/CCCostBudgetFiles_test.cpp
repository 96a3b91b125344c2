// What a making reads from files is charged to it: each file read for its
// bytes, the values of a property list, the pixels of a decoded picture and
// its texture's copy; and a file many parts of one making name is read once
// for it, a name found nowhere looked for once. Outside a making nothing is
// charged or kept.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCCostBudget.h"
#include "support/FileWork.h"
#include "support/GLTestFixture.h"
#include "support/HostileInputs.h"
#include "support/LogCapture.h"
#include "support/SearchPathScope.h"
#include "support/TempDir.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using stage2d::test::FileWork;
using stage2d::test::LogCapture;

namespace {

class CostBudgetFilesTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        CCPoolManager::sharedPoolManager()->push();
    }
    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        CCTextureCache::sharedTextureCache()->removeUnusedTextures();
        paths.reset();
        GLTest::TearDown();
    }

    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

} // namespace

TEST_F(CostBudgetFilesTest, AFileReadIsChargedForItsBytesAndAPathThatCannotBeOpenedIsTriedOnce)
{
    const std::string path = dir.write("data.bin", std::string(1000, 'x'));
    const std::string missing = dir.path() + "missing.bin";
    {
        CCCostBudget budget("a making", UINT64_MAX);
        unsigned long size = 0;
        std::unique_ptr<unsigned char[]> bytes(ccReadRegularFile(path, &size));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(1000u, size);
        EXPECT_EQ(kCostOfFileRead + (1000 + kCostFileBytesPerUnit - 1) / kCostFileBytesPerUnit, budget.spent());

        const FileWork before = stage2d::test::fileWorkNow();
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(nullptr, ccReadRegularFile(missing, &size));
        }
        EXPECT_EQ(1u, stage2d::test::fileWorkSince(before).files.reads) << "tried once in the making";
    }
    // outside a making every read is tried, and nothing is refused
    const FileWork before = stage2d::test::fileWorkNow();
    unsigned long size = 0;
    EXPECT_EQ(nullptr, ccReadRegularFile(missing, &size));
    EXPECT_EQ(nullptr, ccReadRegularFile(missing, &size));
    EXPECT_EQ(2u, stage2d::test::fileWorkSince(before).files.reads);

    LogCapture log;
    CCCostBudget small("a small making", kCostOfFileRead + 10);
    EXPECT_EQ(nullptr, ccReadRegularFile(path, &size)) << "16 units of bytes";
    EXPECT_TRUE(small.refused());
    EXPECT_TRUE(log.contains("a small making would pass its cost limit of 14 units making a read of 1000 bytes of " +
                             path))
        << log.joined();
}

// An animation file naming sheets that are not there, named by 300 parts of
// one making: read once, each sheet looked for once; its values charged.
TEST_F(CostBudgetFilesTest, AnAnimationFileAndItsMissingSheetsAreReadOnceAMaking)
{
    dir.write("anim.plist", hostile::animationFileOfMissingSheets(290));
    LogCapture quiet;
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    for (int making = 0; making < 2; ++making) {
        SCOPED_TRACE(making);
        cache->removeAnimationByName("a");
        const FileWork before = stage2d::test::fileWorkNow();
        CCCostBudget budget("a making", UINT64_MAX);
        for (int i = 0; i < 300; ++i) {
            cache->addAnimationsWithFile("anim.plist");
            ASSERT_NE(nullptr, cache->animationByName("a"));
        }
        const FileWork done = stage2d::test::fileWorkSince(before);
        // the file, and each sheet tried where it would be found
        EXPECT_LE(done.files.reads, 1u + 290u);
        EXPECT_LE(done.files.checks, 4 * (1u + 290u));
        EXPECT_LE(stage2d::test::fileWorkUnits(done), budget.spent());
        EXPECT_GE(budget.spent(), 290 * kCostOfPlistValue) << "its values";
    }
}

// A 64-Mpx picture is refused before it is decoded; a small one is charged
// its pixels and its texture's copy; one that is not there is looked for
// once however many parts of the making name it.
TEST_F(CostBudgetFilesTest, APicturesPixelsAndItsTextureAreChargedBeforeTheyAreMade)
{
    const std::string huge = hostile::oneBitPng(8192);
    ASSERT_LT(huge.size(), 10000u);
    dir.write("huge.png", huge);
    CCTextureCache* textures = CCTextureCache::sharedTextureCache();
    {
        LogCapture log;
        const FileWork before = stage2d::test::fileWorkNow();
        CCCostBudget budget("a making", kLayoutMaxInstanceCost);
        EXPECT_EQ(nullptr, textures->addImage("huge.png"));
        EXPECT_EQ(0u, stage2d::test::fileWorkSince(before).decodedPixels);
        EXPECT_TRUE(budget.refused());
        EXPECT_TRUE(log.contains("making a decoded picture of 8192 x 8192 pixels; refused")) << log.joined();
    }
    {
        const std::string small = hostile::oneBitPng(64);
        dir.write("small.png", small);
        const FileWork before = stage2d::test::fileWorkNow();
        CCCostBudget budget("a making", UINT64_MAX);
        CCTexture2D* texture = textures->addImage("small.png");
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(64u * 64u, stage2d::test::fileWorkSince(before).decodedPixels);
        const uint64_t picture = CCCostBudget::pictureUnits(64 * 64 * 4);
        EXPECT_EQ(kCostOfFileRead + (small.size() + kCostFileBytesPerUnit - 1) / kCostFileBytesPerUnit + picture +
                      kCostOfTexture + picture,
                  budget.spent());
        EXPECT_EQ(texture, textures->addImage("small.png")) << "kept: not decoded again";
    }
    LogCapture quiet;
    const FileWork before = stage2d::test::fileWorkNow();
    CCCostBudget budget("a making", UINT64_MAX);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(nullptr, textures->addImage("not_there.png"));
    }
    const FileWork done = stage2d::test::fileWorkSince(before);
    EXPECT_LE(done.files.reads, 1u);
    EXPECT_LE(done.files.checks, 4u);
}
