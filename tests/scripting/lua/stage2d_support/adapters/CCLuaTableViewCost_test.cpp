// The script table view's layout element with each of its amounts (its own,
// cellNum, ViewSize, CellSize and Content, and every node's) at extreme
// values, its cells instanced from a layout of three labels: each is
// refused, or made within the cost limit, its cells, nodes and text work
// no more than what the instancing was charged. The amounts come from the
// reference page the build writes, as for the layout reader's sweep.
//
// Layouts that name their own file, every way one can (a table's cells, a
// class, an embedded layout, a model's layout; directly and through a second
// file), made from a layout, a time line and a model: each is refused with
// one line naming the file, and nothing nests past its limits.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCConfiguration.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCModel.h"
#include "CCModel/CCModelManager.h"
#include "CCLLuaTableViewElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "CCLReader/CCNodeManager.h"
#include "CCLuaTableView.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
#include "support/ElementIndex.h"
#include "support/GLTestFixture.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/SearchPathScope.h"
#include "support/TempDir.h"
#include "support/TextWork.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

// What a case made, counted apart from what it was charged.
struct Made {
    uint64_t cells = 0;
    uint64_t nodes = 0;
};

void countTree(CCNode* node, Made* made)
{
    ++made->nodes;
    made->cells += dynamic_cast<CCTableViewCell*>(node) ? 1 : 0;
    for (unsigned int i = 0; i < node->getChildrenCount(); ++i) {
        countTree(static_cast<CCNode*>(node->getChildren()->objectAtIndex(i)), made);
    }
}

class LuaTableViewCostTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        LogCapture quiet;
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        CCLNodeElemParserLibrary::SharedLibrary()->RegistElemParserFactory(
            "LuaTableView", CCLLuaTableViewElemParserFactory::Create());
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        dir.write("cell.xml", hostile::layoutTableCell(3));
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

    // Makes the document; false (with the reason) when it made more than it
    // was charged, or more than the limit.
    ::testing::AssertionResult sweepOne(const std::string& xml, bool* made)
    {
        dir.write("table.xml", xml);
        CCNodeManager::SharedManager()->ClearCache("table");
        CCPoolManager::sharedPoolManager()->push();
        CCNode* parent = CCNode::create();
        parent->setContentSize(CCSize(640, 960));
        const CCTextWorkCounts before = CCTextFont::workCounts();
        uint64_t charged = 0;
        CCNode* node = nullptr;
        {
            CCCostBudget watch("the sweep", UINT64_MAX);
            node = CCNodeManager::SharedManager()->CreateNode("table", parent, nullptr);
            charged = watch.spent();
        }
        const uint64_t work = stage2d::test::textWorkUnits(stage2d::test::textWorkSince(before));
        Made counted;
        if (node) {
            countTree(node, &counted);
        }
        *made = node != nullptr;
        CCPoolManager::sharedPoolManager()->pop();

        if (node && charged > kLayoutMaxInstanceCost) {
            return ::testing::AssertionFailure() << "made past the limit: charged " << charged;
        }
        if (counted.cells * kCostOfTableCell + counted.nodes * kCostOfNode + work > charged) {
            return ::testing::AssertionFailure() << counted.cells << " cells, " << counted.nodes << " nodes, "
                                                 << work << " units of text work; charged " << charged;
        }
        return ::testing::AssertionSuccess();
    }

    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

TEST_F(LuaTableViewCostTest, EveryAmountOfAScriptTableViewAtExtremeValuesIsRefusedOrMadeWithinWhatItIsCharged)
{
    stage2d_test::ElementKind* table = nullptr;
    std::vector<stage2d_test::ElementKind> kinds = stage2d_test::referenceKinds();
    for (stage2d_test::ElementKind& kind : kinds) {
        if (kind.name == "LuaTableView") {
            table = &kind;
        }
    }
    ASSERT_NE(nullptr, table) << "the reference page's index";
    // The page's probe reads the extension layer's elements, not the script
    // host's: the sizes this one's children give are theirs, w and h.
    for (const char* size : {"CellSize", "ViewSize", "Content"}) {
        if (!table->children.count(size)) {
            table->children[size] = {"w", "h"};
        }
    }
    // 10,000 cells of 100 x 20 in a view of 100 x 200: ten in sight.
    const std::string live = " cellNum=\"10000\" cellTemplate=\"cell\"";
    const std::string content = "<ViewSize w=\"100\" h=\"200\"/><CellSize w=\"100\" h=\"20\"/>";
    int swept = 0;
    int made = 0;
    std::set<std::string> amounts;
    {
        // What the first making keeps for every later one (the cell's
        // prototype, its fonts) is made before the cases are measured.
        LogCapture quiet;
        bool wasMade = false;
        sweepOne("<UI><LuaTableView" + live + ">" + content + "</LuaTableView></UI>", &wasMade);
        ASSERT_TRUE(wasMade);
    }
    for (const auto& target : stage2d_test::sweptAmounts(*table)) {
        amounts.insert((target.first.empty() ? "" : target.first + "/") + target.second);
        // the swept value in place of the live one
        std::string attributes = live;
        std::string children = content;
        const std::string own = " " + target.second + "=\"";
        if (target.first.empty() && attributes.find(own) != std::string::npos) {
            const size_t at = attributes.find(own);
            attributes.erase(at, attributes.find('"', at + own.size()) + 1 - at);
        }
        if (!target.first.empty() && children.find("<" + target.first + " ") != std::string::npos) {
            const size_t at = children.find("<" + target.first + " ");
            children.erase(at, children.find("/>", at) + 2 - at);
        }
        for (const char* value : stage2d_test::kExtremeValues) {
            const std::string xml = "<UI>" +
                                    stage2d_test::elementWithAmount("LuaTableView", attributes, children, target.first,
                                                                    target.second, value) +
                                    "</UI>";
            LogCapture quiet;
            bool wasMade = false;
            EXPECT_TRUE(sweepOne(xml, &wasMade)) << xml;
            made += wasMade ? 1 : 0;
            ++swept;
        }
    }
    for (const char* amount : {"cellNum", "ViewSize/h", "CellSize/h", "Content/h"}) {
        EXPECT_EQ(1u, amounts.count(amount)) << amount << " swept";
    }
    EXPECT_GT(swept, 100);
    EXPECT_GT(made, swept / 2) << "most are made";
}

// A view 65,535 points high of cells one point high, each of three labels:
// the cells it asks for end where the instancing's budget refuses; the view
// is not given.
TEST_F(LuaTableViewCostTest, ATallViewOfShortCellsIsRefusedWhereItsCellsPassTheLimit)
{
    for (const char* cells : {"10000", "100000", "2147483647"}) {
        SCOPED_TRACE(cells);
        LogCapture log;
        bool made = true;
        EXPECT_TRUE(sweepOne(hostile::layoutTableView(cells, "100", "65535", "100", "1", "cell"), &made));
        EXPECT_FALSE(made);
        EXPECT_EQ(1, log.count("CCNodeClass: one instance would pass its cost limit")) << log.joined();
    }
}

// A layout document of the file `self` that names the file `next` one way
// (the two are one file when it names itself), its tables of `cells` cells.
struct SelfShape {
    const char* name;
    // named when the file is read (an inherit): the link is refused; else
    // when it is made: the making is refused
    bool whenRead;
    bool hasTable;
    std::function<std::string(const std::string& next, int cells)> document;
};

std::string tableCellNaming(const std::string& next, int cells)
{
    return "<TableViewCell><Childs><LuaTableView cellNum=\"" + std::to_string(cells) + "\" cellTemplate=\"" + next +
           "\"><ViewSize w=\"100\" h=\"100\"/><CellSize w=\"100\" h=\"20\"/></LuaTableView></Childs></TableViewCell>";
}

const std::vector<SelfShape>& selfShapes()
{
    static const std::vector<SelfShape> shapes = {
        {"a table's cell", false, true,
         [](const std::string& next, int cells) { return "<UI>" + tableCellNaming(next, cells) + "</UI>"; }},
        {"a class", true, false,
         [](const std::string& next, int) { return "<UI><Node inherit=\"" + next + "\"/></UI>"; }},
        {"a class whose table names the file", false, true,
         [](const std::string& next, int cells) {
             return "<UI><Embed name=\"row\"><UI>" + tableCellNaming(next, cells) +
                    "</UI></Embed><TableViewCell inherit=\"row\"/></UI>";
         }},
        {"an embedded layout's class", true, false,
         [](const std::string& next, int) {
             return "<UI><Embed name=\"e\"><UI><Node inherit=\"" + next + "\"/></UI></Embed><Node inherit=\"e\"/></UI>";
         }},
        {"an embedded layout's table", false, true,
         [](const std::string& next, int cells) {
             return "<UI><Embed name=\"e\"><UI><Node><Childs>" + tableCellNaming(next, cells) +
                    "</Childs></Node></UI></Embed><Node inherit=\"e\"/></UI>";
         }},
    };
    return shapes;
}

// The lines saying a file was made, or read, inside itself.
int selfReferenceLines(const LogCapture& log)
{
    return log.count("would be made again inside its own making") + log.count("inherits in a cycle");
}

TEST_F(LuaTableViewCostTest, EveryWayALayoutNamesItsOwnFileIsRefusedWithALineNamingIt)
{
    LogCapture quiet;
    CCATimeLineManager* lines = CCATimeLineManager::CreateDefault();
    lines->retain();
    CCModelManager* models = CCModelManager::SharedManager();
    // as the client has it
    models->GetComponentElemParserLibrary()->RegistElemParserFactory("UI", CCMUIComponentElemParserFactory::Create());
    int cases = 0;
    for (const SelfShape& shape : selfShapes()) {
        for (bool chain : {false, true}) {
            for (int cells : {1, 2}) {
                if (cells == 2 && !shape.hasTable) {
                    continue;
                }
                for (const char* from : {"layout", "time line", "model"}) {
                    const std::string tag = "s" + std::to_string(cases++);
                    const std::string first = tag + "a";
                    const std::string second = chain ? tag + "b" : first;
                    SCOPED_TRACE(std::string(shape.name) + (chain ? " through a second file" : " directly") +
                                 ", " + std::to_string(cells) + " cells, from a " + from);
                    dir.write(first + ".xml", shape.document(second, cells));
                    if (chain) {
                        dir.write(second + ".xml", shape.document(first, cells));
                    }
                    CCPoolManager::sharedPoolManager()->push();
                    LogCapture log;
                    // what was made of the first file, when it was
                    bool made = false;
                    if (std::string(from) == "layout") {
                        made = CCNodeManager::SharedManager()->CreateNode(first, nullptr, nullptr) != nullptr;
                    } else if (std::string(from) == "time line") {
                        dir.write(tag + "t.xml", "<Root><TimeLine duration=\"1\"><Binder><Node/></Binder><Creaters>"
                                                 "<Node file=\"" + first + "\"/></Creaters></TimeLine></Root>");
                        CCNode* stage = CCNode::create();
                        CCATimeLine* line = lines->PlayTimeLine(tag + "t", stage);
                        ASSERT_NE(nullptr, line);
                        lines->update(1.0f / 60);
                        made = stage->getChildrenCount() > 0;
                        lines->StopTimeLine(line, true);
                    } else {
                        dir.write(tag + "m.xml", "<Root><Model name=\"m\"><Components><UI name=\"ui\" type=\"/" +
                                                     first + "\"/></Components></Model></Root>");
                        CCModel* model = models->CreateModel(tag + "m");
                        ASSERT_NE(nullptr, model);
                        made = model->GetComponent("ui") != nullptr;
                    }
                    EXPECT_EQ(1, selfReferenceLines(log)) << log.joined();
                    EXPECT_EQ(1, log.count(first + ".xml would be made again") +
                                     log.count(first + ".xml inherits in a cycle"))
                        << "names the file: " << log.joined();
                    // read inside itself: made without the link; made inside
                    // itself: not made
                    EXPECT_EQ(shape.whenRead, made);
                    CCPoolManager::sharedPoolManager()->pop();
                    CCNodeManager::SharedManager()->ClearAllCache();
                    lines->ClearAllCache();
                    models->ClearAllCache();
                }
            }
        }
    }
    // it schedules itself on the director
    CCDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(lines);
    lines->release();
    EXPECT_EQ(48, cases);
}

// A model that inherits its own file, directly or through a second one.
TEST_F(LuaTableViewCostTest, AModelNamingItsOwnFileIsRefusedWithALineNamingIt)
{
    CCModelManager* models = CCModelManager::SharedManager();
    for (bool chain : {false, true}) {
        SCOPED_TRACE(chain);
        const std::string first = chain ? "ma" : "mself";
        const std::string second = chain ? "mb" : first;
        dir.write(first + ".xml", "<Root><Model name=\"m\" inherit=\"/" + second + "\"/></Root>");
        if (chain) {
            dir.write(second + ".xml", "<Root><Model name=\"n\" inherit=\"/" + first + "\"/></Root>");
        }
        LogCapture log;
        EXPECT_NE(nullptr, models->CreateModel(first));
        EXPECT_EQ(1, selfReferenceLines(log)) << log.joined();
        EXPECT_EQ(1, log.count(first + ".xml inherits in a cycle")) << log.joined();
        models->ClearAllCache();
    }
}

// Tables whose cells are layouts of tables, each of another file, 300
// files deep: the making is refused where it nests past its limit, with a
// line, and the stack holds.
TEST_F(LuaTableViewCostTest, TablesOfTablesOfOtherFilesAreRefusedWhereTheyNestTooDeep)
{
    const int files = 300;
    for (int i = 0; i < files; ++i) {
        const std::string next = "deep" + std::to_string(i + 1);
        dir.write("deep" + std::to_string(i) + ".xml", "<UI>" + tableCellNaming(next, 1) + "</UI>");
    }
    dir.write("deep" + std::to_string(files) + ".xml", "<UI><TableViewCell/></UI>");
    {
        LogCapture log;
        EXPECT_EQ(nullptr, CCNodeManager::SharedManager()->CreateNode("deep0", nullptr, nullptr));
        EXPECT_EQ(1, log.count("CCNodeClass: one instance would nest its makings more than 512 deep")) << log.joined();
    }
    // 20 deep is made whole
    LogCapture log;
    CCNode* node = CCNodeManager::SharedManager()->CreateNode("deep280", nullptr, nullptr);
    ASSERT_NE(nullptr, node);
    int depth = 0;
    for (CCNode* n = node; n; ++depth) {
        n = n->getChildrenCount() > 0 ? static_cast<CCNode*>(n->getChildren()->objectAtIndex(0)) : nullptr;
    }
    EXPECT_GT(depth, 20 * 2) << log.joined();
}

} // namespace
