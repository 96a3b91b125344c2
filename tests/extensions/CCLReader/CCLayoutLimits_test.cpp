#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LayoutTestSupport.h"
#include "support/HostileDocuments.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

class LayoutLimitTest : public stage2d_test::LayoutTest {};

// Every node of a tree, the root counted.
unsigned int treeSize(CCNode* node)
{
    unsigned int n = 1;
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        n += treeSize(stage2d_test::childAt(node, i));
    }
    return n;
}

const char* const kRefusedLog = "CCNodeClass: one instance would make more than 100000 nodes; not made";

TEST_F(LayoutLimitTest, SharedClassesAreCountedBeforeAnythingIsMade)
{
    static_assert(stage2d::kLayoutMaxInstanceNodes == 100000, "the log line below names the limit");
    struct Case {
        int fanout;
        int depth;
        uint64_t nodes; // what one instance would hold
        bool made;
    };
    const Case cases[] = {
        {1, 0, 1, true},
        {10, 3, 1111, true},
        {3, 6, 1093, true},
        {10, 7, 11111111, false},          // 1.9 KB of layout
        {2, 17, 262143, false},            // just past the limit by doubling
        {10, 40, UINT64_MAX, false},       // the count saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fanout " + std::to_string(c.fanout) + " depth " + std::to_string(c.depth));
        LogCapture log;
        CCNodeClass* cls = read("bomb.xml", hostile::layoutInheritFanout(c.fanout, c.depth));
        ASSERT_NE(nullptr, cls) << "reading never expands the classes";
        EXPECT_EQ(c.nodes, cls->GetInstanceNodeCount());
        CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
        if (c.made) {
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(c.nodes, treeSize(node));
            EXPECT_FALSE(log.contains(kRefusedLog));
        } else {
            EXPECT_EQ(nullptr, node);
            EXPECT_TRUE(log.contains(kRefusedLog)) << log.joined();
        }
    }
}

TEST_F(LayoutLimitTest, FilesInheritedFromFilesAreCountedToo)
{
    // leaf.xml is one node; each mid file has ten children inheriting the
    // file below it.
    file("f0.xml", "<UI><Node/></UI>");
    for (int k = 1; k <= 6; ++k) {
        std::string xml = "<UI><Node><Childs>";
        for (int i = 0; i < 10; ++i) {
            xml += "<Node inherit=\"f" + std::to_string(k - 1) + "\"/>";
        }
        file("f" + std::to_string(k) + ".xml", xml + "</Childs></Node></UI>");
    }
    LogCapture log;
    EXPECT_EQ(nullptr, CCNodeManager::SharedManager()->CreateNode("f6", parent(), nullptr));
    EXPECT_TRUE(log.contains(kRefusedLog)) << log.joined();
    // A smaller file of the same chain still loads, its cached classes shared.
    CCNode* node = CCNodeManager::SharedManager()->CreateNode("f2", parent(), nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(111u, treeSize(node));
}

TEST_F(LayoutLimitTest, CountsFollowChangesOfAnySharedClass)
{
    CCNodeClass* leaf = CCNodeClass::create();
    CCNodeClass* base = CCNodeClass::create();
    base->AddChild(leaf);
    base->AddChild(leaf);
    CCNodeClass* derived = CCNodeClass::create();
    derived->SetInherit(base);
    derived->AddChild(base);
    EXPECT_EQ(3u, base->GetInstanceNodeCount());
    EXPECT_EQ(6u, derived->GetInstanceNodeCount()) << "its node, the base's two children, the base as child";
    leaf->AddChild(CCNodeClass::create());
    EXPECT_EQ(5u, base->GetInstanceNodeCount());
    EXPECT_EQ(10u, derived->GetInstanceNodeCount());
    EXPECT_EQ(10u, treeSize(dynamic_cast<CCNode*>(derived->CreateInstance(nullptr))));
}

} // namespace
