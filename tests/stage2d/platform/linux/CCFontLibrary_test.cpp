#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CCImage.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

// A small font file of the system's, copied where the tests name it.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";

class FontLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { CCImage::purgeFontCache(); }
    void TearDown() override { CCImage::purgeFontCache(); }

    // Draws "a" in the font; false when nothing could be drawn.
    static bool drawWith(const std::string& font, int size = 12)
    {
        CCImage image;
        return image.initWithString("a", 0, 0, CCImage::kAlignLeft, font.c_str(), size);
    }

    std::string copyFont(const std::string& relative)
    {
        return dir.write(relative, TempDir::read(kFontFile));
    }

    TempDir dir;
};

} // namespace

// 2,000 spellings of one file, a link to it and a second name of it are one
// face: the font cache keys faces by the file, not by the path as spelt.
TEST_F(FontLibraryTest, OneFileIsOneFaceHoweverItsPathIsSpelt)
{
    const std::string file = copyFont("fonts/F.ttf");
    ASSERT_EQ(0, symlink(file.c_str(), (dir.path() + "fonts/link.ttf").c_str()));
    ASSERT_EQ(0, link(file.c_str(), (dir.path() + "fonts/second.ttf").c_str()));
    ASSERT_TRUE(drawWith(file));
    const size_t faces = CCTextFont::cacheCounts().faces;
    std::vector<std::string> spellings = {dir.path() + "fonts/link.ttf", dir.path() + "fonts/second.ttf"};
    for (int i = 0; i < 2000; ++i) {
        std::string path = dir.path() + "fonts/";
        for (int k = 0; k < i % 50; ++k) {
            path += "./";
        }
        spellings.push_back(path + std::string(static_cast<size_t>(i / 50), '/') + "F.ttf");
    }
    for (const std::string& spelling : spellings) {
        ASSERT_TRUE(drawWith(spelling)) << spelling;
    }
    EXPECT_EQ(faces, CCTextFont::cacheCounts().faces) << "the file's one face, and the fallbacks";
}

// Names of fonts nobody has, sizes and files are each kept up to a number,
// whatever content asks for.
TEST_F(FontLibraryTest, WhatIsKeptIsBounded)
{
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(drawWith("No Such Font " + std::to_string(i)));
    }
    EXPECT_LE(CCTextFont::cacheCounts().names, 256u);

    for (int size = 1; size <= 300; ++size) {
        ASSERT_TRUE(drawWith("Helvetica", size));
    }
    EXPECT_LE(CCTextFont::cacheCounts().sizes, 128u);

    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(drawWith(copyFont("many/" + std::to_string(i) + ".ttf")));
    }
    EXPECT_LE(CCTextFont::cacheCounts().faces, 32u);
}

// A face a rendering holds is never let go, however many others come and
// go meanwhile: the held font still draws, the same pixels as before.
TEST_F(FontLibraryTest, AFaceInUseIsNeverLetGo)
{
    std::unique_ptr<CCTextFont> held = CCTextFont::open(copyFont("held.ttf").c_str(), 20);
    ASSERT_NE(nullptr, held);
    const int side = 40;
    std::vector<unsigned char> before(side * side * 4, 0);
    held->draw(before.data(), side, side, "ab", 0, 0, side, side, kCCTextHAlignLeft, CCTextPaint());
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(drawWith(copyFont("other/" + std::to_string(i) + ".ttf"), 20 + i));
    }
    EXPECT_LE(CCTextFont::cacheCounts().faces, 33u) << "the held face beside the most kept";
    std::vector<unsigned char> after(side * side * 4, 0);
    held->draw(after.data(), side, side, "ab", 0, 0, side, side, kCCTextHAlignLeft, CCTextPaint());
    EXPECT_EQ(before, after);
    EXPECT_NE(std::vector<unsigned char>(side * side * 4, 0), after);
}
