/*
 * Loads sprite sheets from property list files through the shared CCSpriteFrameCache and checks
 * the frames that come out. String helpers assemble a sheet from XML fragments, the fixture writes
 * it beside a generated PNG, and the cache reads both back by relative name because the scratch
 * folder is the search path. A texture has to be on disk before its sheet is loaded, since a sheet
 * without a loadable texture adds no frames. Comparing texture pointers with what the texture
 * cache answers shows that a frame uses the cached texture and not a second copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "stage2d/sprite_nodes/SpriteSheetTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A sheet file as packers write it: frames given as XML fragments of their
// dictionary, typed values included.
std::string sheetXml(const std::vector<std::pair<std::string, std::string>>& frames, const std::string& metadata)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>frames</key><dict>";
    for (const auto& frame : frames) {
        xml += "<key>" + frame.first + "</key><dict>" + frame.second + "</dict>";
    }
    xml += "</dict>";
    // Empty metadata leaves out the whole entry rather than writing an empty dictionary, so a
    // sheet without metadata can be built too.
    if (!metadata.empty()) {
        xml += "<key>metadata</key><dict>" + metadata + "</dict>";
    }
    return xml + "</dict></plist>\n";
}

std::string key(const std::string& k, const std::string& value)
{
    return "<key>" + k + "</key>" + value;
}

std::string str(const std::string& s)
{
    return "<string>" + s + "</string>";
}

// Fragment for the metadata dictionary. The number decides which keys the loader reads from a
// frame, so it has to match the frame fragments of the same sheet.
std::string format(int f)
{
    return key("format", "<integer>" + std::to_string(f) + "</integer>");
}

// Fixture for sheets on disk. The test framework builds a new fixture for each test, so files
// written by one test are not found through the folder of the next.
class SpriteSheetFileTest : public SpriteFrameTest {
protected:
    void SetUp() override
    {
        // The scratch folder is a member and exists before SetUp runs, so its path is ready to
        // become the search path. From then on "sheet.png" and "ui/icons.plist" resolve inside it.
        SpriteFrameTest::SetUp();
        CCFileUtils::sharedFileUtils()->setSearchPaths({ m_dir.path() });
    }

    // A png of w x h under name in the scratch folder.
    std::string png(const std::string& name, int w = 64, int h = 64)
    {
        m_dir.write(name, Bytes());
        const std::string path = m_dir.file(name);
        // Four bytes a pixel: the default 64 x 64 takes 16384 bytes. The cast stands first so that
        // the whole product is computed as size_t.
        Bytes pixels = repeated({ 200, 100, 50, 255 }, static_cast<size_t>(w) * h * 4);
        // A fatal ASSERT would not compile here, because it returns without a value from a
        // function that has to return a string.
        EXPECT_TRUE(writePng(path.c_str(), pixels.data(), w, h, 4, false)) << path;
        return path;
    }

    // Stores the text byte for byte. Writing to a name again replaces the file, which lets a test
    // swap a sheet's content after it was loaded.
    std::string write(const std::string& name, const std::string& text)
    {
        return m_dir.write(name, Bytes(text.begin(), text.end()));
    }

    // A format-1 sheet with frames "a" and "b", optionally naming its texture.
    std::string simpleSheet(const std::string& name, const std::string& textureFileName = "")
    {
        // Both frames share this one dictionary; 8 x 8 at the origin fits the default 64 x 64 png.
        const std::string frame = key("frame", str("{{0,0},{8,8}}")) + key("offset", str("{0,0}")) +
                                  key("sourceSize", str("{8,8}"));
        std::string metadata = format(1);
        // Without this key the cache derives the texture from the sheet's own name,
        // "ui/icons.plist" leading to "ui/icons.png".
        if (!textureFileName.empty()) {
            metadata += key("textureFileName", str(textureFileName));
        }
        return write(name, sheetXml({ { "a", frame }, { "b", frame } }, metadata));
    }

    ScratchDir m_dir;
};

} // namespace

// Runs one sheet for each of the formats 0 to 3 through the file loader, with numbers and booleans
// as typed XML values instead of strings.
TEST_F(SpriteSheetFileTest, GeneratedSheetsOfEachFormatLoad)
{
    png("sheet.png", 128, 64);
    struct Case {
        int format;
        std::string frame;
        CCRect rect;
        bool rotated;
        CCPoint offset;
        CCSize original;
    };
    // Format 0 spells out single numbers, and its original width of -24 is expected back as 24.
    // Formats 1 and 2 take the rect from one string, while format 3 uses keys of its own and adds
    // aliases. The rotated 20 x 10 frames at (3,5) stand 10 wide and 20 high, so they reach
    // (13,25) and stay inside the 128 x 64 texture.
    const Case cases[] = {
        { 0,
          key("x", "<integer>3</integer>") + key("y", "<integer>5</integer>") + key("width", "<integer>20</integer>") +
              key("height", "<integer>10</integer>") + key("offsetX", "<real>-1.5</real>") +
              key("offsetY", "<real>2</real>") + key("originalWidth", "<integer>-24</integer>") +
              key("originalHeight", "<integer>14</integer>"),
          CCRect(3, 5, 20, 10), false, CCPoint(-1.5f, 2), CCSize(24, 14) },
        { 1, key("frame", str("{{3,5},{20,10}}")) + key("offset", str("{1,-1}")) + key("sourceSize", str("{22,12}")),
          CCRect(3, 5, 20, 10), false, CCPoint(1, -1), CCSize(22, 12) },
        { 2,
          key("frame", str("{{3,5},{20,10}}")) + key("offset", str("{1,-1}")) + key("rotated", "<true/>") +
              key("sourceColorRect", str("{{1,1},{20,10}}")) + key("sourceSize", str("{22,12}")),
          CCRect(3, 5, 20, 10), true, CCPoint(1, -1), CCSize(22, 12) },
        { 3,
          key("aliases", "<array><string>alias3</string></array>") + key("spriteOffset", str("{2,3}")) +
              key("spriteSize", str("{20,10}")) + key("spriteSourceSize", str("{30,40}")) +
              key("textureRect", str("{{3,5},{20,10}}")) + key("textureRotated", "<true/>"),
          CCRect(3, 5, 20, 10), true, CCPoint(2, 3), CCSize(30, 40) },
    };
    for (const Case& c : cases) {
        // Names carry the format number, "f0" to "f3", because the cache keeps an existing frame
        // when a later sheet brings the same name.
        const std::string name = "f" + std::to_string(c.format);
        const std::string plist = "v" + std::to_string(c.format) + ".plist";
        write(plist, sheetXml({ { name, c.frame } }, format(c.format) + key("textureFileName", str("sheet.png"))));
        m_pFrames->addSpriteFramesWithFile(plist.c_str());
        EXPECT_TRUE(m_pFrames->isLoadedFile(plist.c_str())) << plist;
        CCSpriteFrame* frame = m_pFrames->spriteFrameByName(name.c_str());
        ASSERT_NE(frame, nullptr) << plist;
        EXPECT_TRUE(frame->getRectInPixels().equals(c.rect)) << plist;
        EXPECT_EQ(frame->isRotated(), c.rotated) << plist;
        EXPECT_TRUE(frame->getOffsetInPixels().equals(c.offset)) << plist;
        EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(c.original)) << plist;
        // Adding an image that is already cached answers the same texture, so equal pointers prove
        // that the four sheets share one.
        EXPECT_EQ(frame->getTexture(), m_pTextures->addImage("sheet.png")) << plist;
    }
    // The alias listed in the format 3 entry leads to the very same frame object.
    EXPECT_EQ(m_pFrames->spriteFrameByName("alias3"), m_pFrames->spriteFrameByName("f3"));
}

// A compound name is the sheet's path, a question mark and a frame name. Creating a frame from it
// loads the sheet on first use and afterwards answers from the cache.
TEST_F(SpriteSheetFileTest, CompoundNamesLoadTheirSheetOnce)
{
    png("ui/icons.png");
    const std::string plist = simpleSheet("ui/icons.plist");
    write("ui/odd.plist", sheetXml({ { "a?b", key("frame", str("{{0,0},{4,4}}")) } }, format(1)));
    png("ui/odd.png");

    CCSpriteFrame* a = CCSpriteFrame::create("ui/icons.plist?a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), m_pTextures->addImage(m_dir.file("ui/icons.png").c_str()));
    EXPECT_TRUE(m_pFrames->isLoadedFile("ui/icons.plist"));

    // Loaded: the file is not read again.
    write("ui/icons.plist", "not a property list");
    EXPECT_EQ(CCSpriteFrame::create("ui/icons.plist?b"), m_pFrames->spriteFrameByName("b"));
    EXPECT_NE(CCSpriteFrame::create("ui/icons.plist?b"), nullptr);
    // A name that the loaded sheet does not contain gives null.
    EXPECT_EQ(CCSpriteFrame::create("ui/icons.plist?c"), nullptr);

    // The name splits at the first question mark.
    CCSpriteFrame* odd = CCSpriteFrame::create("ui/odd.plist?a?b");
    ASSERT_NE(odd, nullptr);
    EXPECT_TRUE(odd->getRectInPixels().equals(CCRect(0, 0, 4, 4)));
}

// Follows a sheet through eviction: its unused texture goes to the trash, is thrown out from there
// and takes the frames along, and the next compound name has to start from the file again.
TEST_F(SpriteSheetFileTest, AnEvictedSheetIsReadAgainByCompoundName)
{
    png("ui/icons.png");
    simpleSheet("ui/icons.plist");
    ASSERT_NE(CCSpriteFrame::create("ui/icons.plist?a"), nullptr);
    // The lookup's hold on the frame ends with the pool. The frame then gives back its texture,
    // which moves to the trash.
    drainPool();
    const std::string key = m_dir.file("ui/icons.png");
    EXPECT_TRUE(trashed(key));

    // Lowering the budget is followed by a second texture falling out of use, and that event makes
    // the cache evict what exceeds the budget.
    m_pTextures->setMaxTrashTextureSize(0);
    png("other.png");
    m_pTextures->addImage("other.png");
    drainPool();
    EXPECT_FALSE(trashed(key));
    EXPECT_EQ(m_pTextures->getTotalTextureSize(), 64u * 64u * 4u) << "only other.png is left";
    EXPECT_EQ(m_pFrames->spriteFrameByName("a"), nullptr);
    EXPECT_FALSE(m_pFrames->isLoadedFile("ui/icons.plist"));

    CCSpriteFrame* again = CCSpriteFrame::create("ui/icons.plist?a");
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->getTexture(), nullptr);
    EXPECT_EQ(again->getTexture(), m_pTextures->textureForKey(key.c_str())) << "a new texture, cached again";
    EXPECT_TRUE(m_pFrames->isLoadedFile("ui/icons.plist"));
}

TEST_F(SpriteSheetFileTest, TheTextureIsFoundBesideTheSheet)
{
    // Named in the metadata: relative to the sheet's folder.
    png("art/pack.png");
    simpleSheet("art/sheet.plist", "pack.png");
    m_pFrames->addSpriteFramesWithFile("art/sheet.plist");
    ASSERT_NE(stored("a"), nullptr);
    EXPECT_EQ(m_pFrames->spriteFrameByName("a")->getTexture(),
              m_pTextures->addImage(m_dir.file("art/pack.png").c_str()));

    // Otherwise the sheet's name with ".png"; a dot in a folder name is no
    // extension.
    m_pFrames->removeSpriteFrames();
    // Cutting this path at its last dot would give "v1.png", so the extension has to be looked for
    // after the last slash.
    png("v1.0/noext.png");
    simpleSheet("v1.0/noext");
    m_pFrames->addSpriteFramesWithFile("v1.0/noext");
    EXPECT_TRUE(m_pFrames->isLoadedFile("v1.0/noext"));
    EXPECT_NE(stored("a"), nullptr);

    // A texture that cannot be loaded: nothing, not loaded.
    m_pFrames->removeSpriteFrames();
    simpleSheet("lonely.plist");
    m_pFrames->addSpriteFramesWithFile("lonely.plist");
    EXPECT_FALSE(m_pFrames->isLoadedFile("lonely.plist"));
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u);
}

// Covers a truncated file, an array at the root, an unsupported format number and a file that does
// not exist. The three ways to name the texture (derived, as an object, by file name) must all
// leave the cache empty.
TEST_F(SpriteSheetFileTest, UnreadableSheetsAddNothingInAnyForm)
{
    png("sheet.png");
    CCTexture2D* t = m_pTextures->addImage("sheet.png");
    write("garbage.plist", "<plist><dict><key>frames</key><dict><key>a</key>");
    write("array.plist", "<plist version=\"1.0\"><array><string>x</string></array></plist>");
    write("format9.plist", sheetXml({ { "a", key("frame", str("{{0,0},{4,4}}")) } }, format(9)));
    const char* names[] = { "garbage.plist", "array.plist", "format9.plist", "missing.plist" };
    for (const char* name : names) {
        m_pFrames->addSpriteFramesWithFile(name);
        m_pFrames->addSpriteFramesWithFile(name, t);
        m_pFrames->addSpriteFramesWithFile(name, "sheet.png");
        EXPECT_FALSE(m_pFrames->isLoadedFile(name)) << name;
        EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 0u) << name;
    }
    m_pFrames->addSpriteFramesWithFile(static_cast<const char*>(nullptr));
    m_pFrames->addSpriteFramesWithFile("");

    // The explicit forms read a sheet again even when it is loaded.
    simpleSheet("sheet.plist");
    m_pFrames->addSpriteFramesWithFile("sheet.plist", "sheet.png");
    EXPECT_TRUE(m_pFrames->isLoadedFile("sheet.plist"));
    // One missing frame is enough for the sheet to count as not loaded, although "b" is still
    // cached.
    m_pFrames->removeSpriteFrameByName("a");
    EXPECT_FALSE(m_pFrames->isLoadedFile("sheet.plist"));
    m_pFrames->addSpriteFramesWithFile("sheet.plist", t);
    EXPECT_NE(stored("a"), nullptr);
    // A texture that fails to load must not disturb the frames already there: "a" and "b" make the
    // 2.
    m_pFrames->addSpriteFramesWithFile("sheet.plist", "missing.png");
    EXPECT_EQ(m_pFrames->getSpriteFrames()->count(), 2u);
}
