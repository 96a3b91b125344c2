// The script table view's layout element with each of its amounts (its own,
// cellNum, ViewSize, CellSize and Content, and every node's) at extreme
// values, its cells instanced from a layout of three labels: each is
// refused, or made within the cost limit, its cells, nodes and text work
// no more than what the instancing was charged. The amounts come from the
// reference page the build writes, as for the layout reader's sweep.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "CCConfiguration.h"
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
            if (!sweepOne(xml, &wasMade)) {
                EXPECT_TRUE(sweepOne(xml, &wasMade)) << xml;
            }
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

} // namespace
