#ifndef STAGE2D_TESTS_EXTENSIONS_CCANIMATION_VISUAL_ANIMATIONGLTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCANIMATION_VISUAL_ANIMATIONGLTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../AnimationTestSupport.h"
#include "layers_scenes_transitions_nodes/CCScene.h"
#include "platform/linux/CCPngWriter.h"
#include "support/DirectorTestSupport.h"

namespace stage2d_test {

const stage2d::test::RGBA kBlack = { 0, 0, 0, 255 };
const stage2d::test::RGBA kRed = { 255, 0, 0, 255 };
const stage2d::test::RGBA kGreen = { 0, 255, 0, 255 };
const stage2d::test::RGBA kBlue = { 0, 0, 255, 255 };
const stage2d::test::RGBA kWhite = { 255, 255, 255, 255 };

// A director on the headless GL context, files under a temporary resource
// root, and a time-line manager of the test's own on that director's
// scheduler (frames come from the director's main loop).
//
// The director is ended after each test, so these tests leave the shared
// time-line manager alone: it stays scheduled on the director it was made
// with. Their folder sorts after the other time-line tests, which drive the
// shared manager through the director of their time.
class AnimationGLTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        currentTrace() = &trace;
        stage2d::CCFileUtils* files = stage2d::CCFileUtils::sharedFileUtils();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({ dir.path() });
        manager = CCATimeLineManager::CreateDefault();
        manager->retain();
        registRecordAffecter(manager);
        scene = stage2d::CCScene::create();
        director->runWithScene(scene);
        frame();
    }

    void TearDown() override
    {
        while (manager->GetRunningNum() > 0) {
            manager->StopTimeLineByIndex(0, true);
        }
        director->getScheduler()->unscheduleUpdateForTarget(manager);
        manager->release();
        NoteObserver::ReleaseAll();
        stage2d::CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        currentTrace() = nullptr;
        DirectorTest::TearDown();
    }

    void file(const std::string& name, const std::string& text) { dir.write(name, text); }

    // A PNG of width × height whose columns from each x of `columns` on have
    // that colour.
    std::string png(const std::string& name, int width, int height,
                    const std::vector<std::pair<int, stage2d::test::RGBA>>& columns)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                stage2d::test::RGBA c = { 0, 0, 0, 0 };
                for (const auto& column : columns) {
                    if (x >= column.first) {
                        c = column.second;
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    pixels[static_cast<size_t>((y * width + x) * 4 + k)] = static_cast<unsigned char>(c[k]);
                }
            }
        }
        const std::string path = dir.path() + name;
        EXPECT_TRUE(stage2d::writePngRGBA(path.c_str(), pixels.data(), width, height, false));
        return path;
    }

    // A sprite sheet of 32 × 32 frames side by side in one row, named in
    // order, over the image (format 1).
    void sheet(const std::string& name, const std::string& image, const std::vector<std::string>& frames)
    {
        std::string entries;
        for (size_t i = 0; i < frames.size(); ++i) {
            entries += "<key>" + frames[i] + "</key><dict><key>frame</key><string>{{" + std::to_string(32 * i) +
                       ",0},{32,32}}</string><key>offset</key><string>{0,0}</string><key>sourceSize</key>"
                       "<string>{32,32}</string></dict>";
        }
        file(name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
                       entries + "</dict><key>metadata</key><dict><key>format</key><integer>1</integer>"
                       "<key>textureFileName</key><string>" + image + "</string></dict></dict></plist>");
    }

    // Renders the scene once more without moving the clock's time on much.
    void draw() { frame(0.0); }

    Trace trace;
    TempDir dir;
    std::vector<std::string> savedSearchPaths;
    CCATimeLineManager* manager = nullptr;
    stage2d::CCScene* scene = nullptr;
};

} // namespace stage2d_test

#endif
