#include <gtest/gtest.h>

#include "CCLReader/CCLLayerElemParser.h"
#include "LayoutTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

class NodeManagerTest : public LayoutTest {
protected:
    CCNodeManager* shared() { return CCNodeManager::SharedManager(); }
};

TEST_F(NodeManagerTest, NormalisedPaths)
{
    EXPECT_EQ("ui/main.xml", CCNodeManager::NormalizeFilePath("ui/main"));
    EXPECT_EQ("ui/main.xml", CCNodeManager::NormalizeFilePath("ui/main.xml"));
    EXPECT_EQ("ui/main.XML.xml", CCNodeManager::NormalizeFilePath("ui/main.XML"));
    EXPECT_EQ(".xml.xml", CCNodeManager::NormalizeFilePath(".xml"));
    EXPECT_EQ("a.xml", CCNodeManager::NormalizeFilePath("a.xml"));
}

TEST_F(NodeManagerTest, SecondInstancingComesFromTheCacheAsAnIndependentTree)
{
    file("ui/main.xml", R"(<UI><Node tag="1"><Childs><Node tag="2"/></Childs></Node></UI>)");
    CCNodeClass* cls = shared()->CreateNodeClass("ui/main", nullptr);
    ASSERT_NE(nullptr, cls);
    EXPECT_TRUE(shared()->IsCache("ui/main"));
    EXPECT_TRUE(shared()->IsCache("ui/main.xml"));
    EXPECT_FALSE(shared()->IsCache("ui/main.XML"));

    // The file changes on disk: the cached prototype is what instancing uses.
    file("ui/main.xml", R"(<UI><Node tag="9"/></UI>)");
    EXPECT_EQ(cls, shared()->CreateNodeClass("ui/main.xml", nullptr));
    CCNode* first = shared()->CreateNode("ui/main", parent(), nullptr);
    CCNode* second = shared()->CreateNode("ui/main", parent(), nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(1, first->getTag());
    EXPECT_EQ(1, second->getTag());
    ASSERT_EQ(1u, childCount(first));
    ASSERT_EQ(1u, childCount(second));
    EXPECT_NE(childAt(first, 0), childAt(second, 0));
    first->setTag(5);
    EXPECT_EQ(1, second->getTag());

    // A different spelling is another entry and reads the file again.
    CCNodeClass* upper = shared()->CreateNodeClass("ui/main.XML", nullptr);
    EXPECT_EQ(nullptr, upper) << "ui/main.XML.xml does not exist";

    shared()->ClearCache("ui/main");
    EXPECT_FALSE(shared()->IsCache("ui/main"));
    CCNode* third = shared()->CreateNode("ui/main", nullptr, nullptr);
    EXPECT_EQ(9, third->getTag());
    shared()->ClearCache("not/cached");
}

TEST_F(NodeManagerTest, CacheSwitch)
{
    file("c.xml", R"(<UI><Node/></UI>)");
    CCNodeManager* manager = CCNodeManager::Create();
    EXPECT_TRUE(manager->IsEnableCache());
    CCNodeClass* cached = manager->CreateNodeClass("c", nullptr);
    manager->EnableCache(false);
    EXPECT_FALSE(manager->IsEnableCache());
    EXPECT_FALSE(manager->IsCache("c"));
    CCNodeClass* a = manager->CreateNodeClass("c", nullptr);
    CCNodeClass* b = manager->CreateNodeClass("c", nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(cached, a);
    EXPECT_FALSE(manager->IsCache("c"));
    manager->ClearCache("c");
    manager->ClearAllCache();
    manager->EnableCache(true);
    EXPECT_TRUE(manager->IsEnableCache());
    EXPECT_FALSE(manager->IsCache("c")) << "the cache starts empty again";
    manager->CreateNodeClass("c", nullptr);
    EXPECT_TRUE(manager->IsCache("c"));
    manager->ClearAllCache();
    EXPECT_FALSE(manager->IsCache("c"));
}

TEST_F(NodeManagerTest, FailedReadsAreNotCached)
{
    EXPECT_EQ(nullptr, shared()->CreateNodeClass("", nullptr));
    EXPECT_EQ(nullptr, shared()->CreateNode("", parent(), nullptr));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, shared()->CreateNode("later", parent(), nullptr));
        EXPECT_TRUE(log.contains("layout not found: \"later.xml\"")) << log.joined();
        EXPECT_FALSE(log.contains("失败")) << log.joined();
    }
    EXPECT_FALSE(shared()->IsCache("later"));
    file("later.xml", R"(<UI><Node tag="4"/></UI>)");
    CCNode* node = shared()->CreateNode("later", parent(), nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(4, node->getTag());

    file("broken.xml", R"(<UI><Node></UI>)");
    file("rootless.xml", R"(<UI/>)");
    LogCapture log;
    EXPECT_EQ(nullptr, shared()->CreateNodeClass("broken", nullptr));
    EXPECT_TRUE(log.contains("加载界面文件 broken.xml 失败"));
    EXPECT_EQ(nullptr, shared()->CreateNodeClass("rootless", nullptr));
    EXPECT_FALSE(shared()->IsCache("rootless"));
}

TEST_F(NodeManagerTest, InheritFromAFileAndFromAnEmbed)
{
    script.classes = {"Owner"};
    CCNode* owner = scriptedOwner();
    CCNode* panel = shared()->CreateNode("derived_panel", parent(), owner);
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(shared()->IsCache("base_panel")) << "the base file is cached like any layout";
    CCLayer* layer = dynamic_cast<CCLayer*>(panel);
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(2, layer->getTag());
    EXPECT_TRUE(layer->isKeypadEnabled());
    EXPECT_TRUE(CCSize(400, 300).equals(layer->getContentSize()));
    ASSERT_EQ(3u, childCount(panel));
    EXPECT_NE(nullptr, dynamic_cast<CCLayerColor*>(childAt(panel, 0)));
    EXPECT_EQ(10, childAt(panel, 1)->getTag());
    EXPECT_TRUE(CCPoint(200, 260).equals(childAt(panel, 1)->getPosition()));
    CCNode* rows = childAt(panel, 2);
    ASSERT_EQ(2u, childCount(rows));
    EXPECT_EQ(30, childAt(rows, 0)->getTag());
    EXPECT_EQ(30, childAt(rows, 1)->getTag());

    EXPECT_EQ(panel, member(owner, "basePanel")) << "the root's id comes from its base";
    EXPECT_EQ(childAt(panel, 0), member(owner, "background"));
    EXPECT_EQ(childAt(rows, 0), member(owner, "firstRow"));
    auto* rowClass = dynamic_cast<CCNodeClass*>(member(owner, "rowClass"));
    ASSERT_NE(nullptr, rowClass);
    CCNode* row = rowClass->CreateNodeInstance(nullptr, nullptr);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(30, row->getTag());
}

TEST_F(NodeManagerTest, InheritCyclesReturnNullWithTheirLogLine)
{
    {
        LogCapture log;
        CCNodeClass* self = shared()->CreateNodeClass("cycle_self", nullptr);
        ASSERT_NE(nullptr, self);
        EXPECT_TRUE(log.contains("界面文件 cycle_self.xml 循环继承")) << log.joined();
        EXPECT_EQ(nullptr, self->GetChildByIndex(0)->GetInherit());
        EXPECT_NE(nullptr, shared()->CreateNode("cycle_self", nullptr, nullptr));
    }
    {
        LogCapture log;
        CCNodeClass* a = shared()->CreateNodeClass("cycle_a", nullptr);
        ASSERT_NE(nullptr, a);
        EXPECT_TRUE(log.contains("界面文件 cycle_a.xml 循环继承")) << log.joined();
        ASSERT_NE(nullptr, a->GetInherit());
        EXPECT_EQ(nullptr, a->GetInherit()->GetInherit()) << "the chain ends where it came back";
        CCNode* node = a->CreateNodeInstance(nullptr, nullptr);
        EXPECT_EQ(1, node->getTag());
    }
    shared()->ClearAllCache();
    // Read through another manager, the shared one ends the loop all the same.
    LogCapture log;
    CCNodeManager* other = CCNodeManager::Create();
    EXPECT_NE(nullptr, other->CreateNodeClass("cycle_b", nullptr));
    EXPECT_TRUE(log.contains("循环继承")) << log.joined();
}

} // namespace
