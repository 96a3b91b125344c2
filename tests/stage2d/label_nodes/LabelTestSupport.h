#ifndef STAGE2D_TESTS_LABEL_NODES_LABELTESTSUPPORT_H
#define STAGE2D_TESTS_LABEL_NODES_LABELTESTSUPPORT_H

#include <string>
#include <vector>

#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCPngWriter.h"
#include "stage2d/sprite_nodes/SpriteTestSupport.h"

namespace stage2d {
namespace test {

// Label tests: the sprite fixture, with the font cache emptied and the
// default system font restored afterwards.
class LabelTest : public SpriteTest {
protected:
    void TearDown() override
    {
        FNTConfigRemoveCache();
        CCLabelTTF::setDefaultFontName("Helvetica");
        SpriteTest::TearDown();
    }

    // Writes an RGBA PNG (straight alpha).
    std::string writePng(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba)
    {
        const std::string path = scratch.file(name);
        scratch.write(name, Bytes()); // makes the folders
        EXPECT_TRUE(writePngRGBA(path.c_str(), rgba.data(), w, h, false));
        return path;
    }

    // A 64 x 64 page: the glyph A (0, 0, 10, 20) white, B (10, 0, 8, 20)
    // white, W (20, 0, 20, 20) white, the rest transparent.
    std::string writeTestPage(const std::string& name = "page.png")
    {
        std::vector<unsigned char> rgba(64 * 64 * 4, 0);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                unsigned char* p = &rgba[(y * 64 + x) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
        return writePng(name, 64, 64, rgba);
    }

    // The test font: line height 24; A advances 12 (offsets 1, 2), B
    // advances 10 (offsets 0, 4), W is wider (20) than its advance (16),
    // the space advances 6 with an empty glyph; the pair A, B kerns by -3.
    static std::string testFontText(const std::string& eol = "\n")
    {
        std::string s;
        s += "info face=\"Test\" size=20 bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 "
             "padding=1,2,3,4 spacing=1,1" + eol;
        s += "common lineHeight=24 base=20 scaleW=64 scaleH=64 pages=1 packed=0" + eol;
        s += "page id=0 file=\"page.png\"" + eol;
        s += "chars count=4" + eol;
        s += "char id=65   x=0     y=0     width=10    height=20    xoffset=1     yoffset=2     xadvance=12    "
             "page=0  chnl=0" + eol;
        s += "char id=66   x=10    y=0     width=8     height=20    xoffset=0     yoffset=4     xadvance=10    "
             "page=0  chnl=0" + eol;
        s += "char id=87   x=20    y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=16    "
             "page=0  chnl=0" + eol;
        s += "char id=32   x=0     y=40    width=0     height=0     xoffset=0     yoffset=0     xadvance=6     "
             "page=0  chnl=0" + eol;
        s += "kernings count=1" + eol;
        s += "kerning first=65  second=66  amount=-3" + eol;
        return s;
    }

    // The test font and its page in the scratch folder; answers the .fnt path.
    std::string writeTestFont(const std::string& name = "test.fnt")
    {
        writeTestPage();
        return scratch.write(name, toBytes(testFontText()));
    }

    static Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

    ScratchDir scratch;
};

} // namespace test
} // namespace stage2d

#endif
