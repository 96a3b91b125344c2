// The screens a real game holds are made well inside the cost limit of one
// instancing, whatever the budget charges for what they draw: a leaderboard
// of 5,000 rows in a script table view, a shop of 600 nodes in six fonts,
// an inventory of 400 cells and a dialog of 40 buttons. Each screen's share
// of the limit is recorded as the test's property "<screen>_percent".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCConfiguration.h"
#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeManager.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCPngWriter.h"
#include "support/CCCostBudget.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "support/SearchPathScope.h"
#include "support/TempDir.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

std::string n(int value)
{
    return std::to_string(value);
}

std::string label(const std::string& text, const std::string& font, int size, int x, int y)
{
    return "<LabelTTF text=\"" + text + "\" fontName=\"" + font + "\" fontSize=\"" + n(size) + "\"><Pos x=\"" + n(x) +
           "\" y=\"" + n(y) + "\"/></LabelTTF>";
}

std::string sprite(const std::string& file, int x, int y)
{
    return "<Sprite><Frame file=\"" + file + "\"/><Pos x=\"" + n(x) + "\" y=\"" + n(y) + "\"/></Sprite>";
}

// A row of the leaderboard: its band, the player's picture, rank, name and
// score.
std::string leaderboardRow()
{
    return "<UI><TableViewCell><Childs><LayerColor color=\"203040\" opacity=\"200\"><Content w=\"640\" h=\"62\"/>"
           "</LayerColor>" +
           sprite("avatar.png", 60, 32) + label("1", "Arial", 28, 20, 32) + label("Player Name", "Arial", 24, 200, 32) +
           label("123456", "Arial", 24, 560, 32) + "</Childs></TableViewCell></UI>";
}

std::string leaderboard()
{
    return "<UI><Node><Content w=\"640\" h=\"960\"/><Childs>" + label("Leaderboard", "Arial", 40, 320, 920) +
           "<LuaTableView cellNum=\"5000\" cellTemplate=\"row\"><ViewSize w=\"640\" h=\"860\"/>"
           "<CellSize w=\"640\" h=\"64\"/></LuaTableView></Childs></Node></UI>";
}

// 50 slots of 12 nodes, their texts in six fonts in turn.
std::string shop()
{
    static const char* const kFonts[] = {"Arial", "Helvetica", "DejaVu Sans", "DejaVu Serif", "WenQuanYi Micro Hei",
                                         "Marker Felt"};
    std::string xml = "<UI><Node><Content w=\"640\" h=\"960\"/><Childs>";
    for (int i = 0; i < 50; ++i) {
        const std::string font = kFonts[i % 6];
        xml += "<Node><Pos x=\"" + n(20 + (i % 2) * 310) + "\" y=\"" + n(900 - (i / 2) * 36) + "\"/><Childs>"
               "<LayerColor color=\"304050\" opacity=\"220\"><Content w=\"300\" h=\"34\"/></LayerColor>" +
               sprite("icon.png", 20, 17) + label("Item " + n(i), font, 20, 90, 24) +
               label(n(100 + i * 7) + " gold", font, 14, 90, 8) + label("a fine thing", font, 12, 180, 8) +
               "<Menu><Pos x=\"0\" y=\"0\"/><Childs><MenuItem><Content w=\"80\" h=\"30\"/><Pos x=\"250\" y=\"17\"/>"
               "<Childs>" +
               label("Buy", font, 18, 40, 15) + "</Childs></MenuItem></Childs></Menu>" + sprite("icon.png", 290, 30) +
               "<Node/><Node/></Childs></Node>";
    }
    return xml + "</Childs></Node></UI>";
}

// 400 cells of a grid, each a frame, an item's picture and its count.
std::string inventory()
{
    std::string xml = "<UI><Node><Content w=\"640\" h=\"960\"/><Childs>";
    for (int i = 0; i < 400; ++i) {
        xml += "<Node><Pos x=\"" + n((i % 20) * 32) + "\" y=\"" + n((i / 20) * 48) + "\"/><Childs>" +
               sprite("frame.png", 16, 16) + sprite("icon.png", 16, 16) + label(n(1 + i % 99), "Arial", 12, 26, 4) +
               "</Childs></Node>";
    }
    return xml + "</Childs></Node></UI>";
}

// 40 buttons with their titles on a panel with a title.
std::string dialog()
{
    std::string xml = "<UI><LayerColor color=\"101820\" opacity=\"240\"><Content w=\"600\" h=\"900\"/><Childs>" +
                      label("Choose", "Arial", 36, 300, 860) + "<Menu><Pos x=\"0\" y=\"0\"/><Childs>";
    for (int i = 0; i < 40; ++i) {
        xml += "<MenuItem><Content w=\"280\" h=\"40\"/><Pos x=\"" + n(150 + (i % 2) * 300) + "\" y=\"" +
               n(820 - (i / 2) * 42) + "\"/><Childs>" + sprite("button.png", 140, 20) +
               label("Option " + n(i + 1), "Arial", 22, 140, 20) + "</Childs></MenuItem>";
    }
    return xml + "</Childs></Menu></Childs></LayerColor></UI>";
}

class RealScreensCostTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        LogCapture quiet;
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory(
            "LuaTableView", CCLLuaTableViewElemParserFactory::Create());
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        const std::vector<unsigned char> pixels(48 * 48 * 4, 180);
        for (const char* picture : {"avatar.png", "icon.png", "frame.png", "button.png"}) {
            EXPECT_TRUE(writePngRGBA((dir.path() + picture).c_str(), pixels.data(), 48, 48, false));
        }
        dir.write("row.xml", leaderboardRow());
        CCPoolManager::sharedPoolManager()->push();
        // the font library started, outside any budget
        CCLabelTTF::create("a", "Helvetica", 12);
    }
    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        CCNodeManager::SharedManager()->ClearAllCache();
        paths.reset();
        GLTest::TearDown();
    }

    // Makes the screen inside a budget that watches what it is charged;
    // its share of the limit, in percent, or -1 when it was not made.
    double percentOfTheLimit(const std::string& name, const std::string& xml)
    {
        dir.write(name + ".xml", xml);
        CCPoolManager::sharedPoolManager()->push();
        CCNode* parent = CCNode::create();
        parent->setContentSize(CCSize(640, 960));
        uint64_t charged = 0;
        CCNode* node = nullptr;
        {
            CCCostBudget watch("the screen", UINT64_MAX);
            node = CCNodeManager::SharedManager()->CreateNode(name, parent, nullptr);
            charged = watch.spent();
        }
        CCPoolManager::sharedPoolManager()->pop();
        return node ? 100.0 * static_cast<double>(charged) / static_cast<double>(kLayoutMaxInstanceCost) : -1;
    }

    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

} // namespace

TEST_F(RealScreensCostTest, RealScreensAreMadeWellInsideTheLimit)
{
    const struct {
        const char* name;
        std::string xml;
    } screens[] = {
        {"leaderboard", leaderboard()},
        {"shop", shop()},
        {"inventory", inventory()},
        {"dialog", dialog()},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        LogCapture log;
        const double percent = percentOfTheLimit(screen.name, screen.xml);
        RecordProperty(std::string(screen.name) + "_percent", std::to_string(percent));
        EXPECT_GE(percent, 0.0) << "made; " << log.joined();
        EXPECT_LT(percent, 50.0);
    }
}
