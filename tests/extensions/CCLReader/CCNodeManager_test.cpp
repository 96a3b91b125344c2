/*
 * Checks how the layout manager turns a path into a cache key, when it reads a file and when it
 * reuses a prototype, and how inheritance across files ends when it loops. The tests write small
 * XML files or use named layouts, ask a manager for a prototype or a node, then change the file or
 * the cache and watch which of the two the next request follows. The last two tests are about
 * cost: one counts file reads when files name each other many times over, the other expects an
 * oversized file to be refused. Many tests share one manager, so entries left by one step can
 * answer the next unless they are cleared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCLReader/CCLLayerElemParser.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModel.h"
#include "CCModel/CCModelManager.h"
#include "LayoutTestSupport.h"
#include "support/FileWork.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

class NodeManagerTest : public LayoutTest {
protected:
    CCNodeManager* shared() { return CCNodeManager::SharedManager(); }
};

TEST_F(NodeManagerTest, NormalisedPaths)
{
    // The ending .xml is appended unless the path already has it in lower case. The comparison
    // respects case, so main.XML becomes main.XML.xml.
    EXPECT_EQ("ui/main.xml", CCNodeManager::NormalizeFilePath("ui/main"));
    EXPECT_EQ("ui/main.xml", CCNodeManager::NormalizeFilePath("ui/main.xml"));
    EXPECT_EQ("ui/main.XML.xml", CCNodeManager::NormalizeFilePath("ui/main.XML"));
    // A path that consists of the ending alone is treated as a bare name and gets the ending too.
    EXPECT_EQ(".xml.xml", CCNodeManager::NormalizeFilePath(".xml"));
    EXPECT_EQ("a.xml", CCNodeManager::NormalizeFilePath("a.xml"));
}

TEST_F(NodeManagerTest, SecondInstancingComesFromTheCacheAsAnIndependentTree)
{
    file("ui/main.xml", R"(<UI><Node tag="1"><Childs><Node tag="2"/></Childs></Node></UI>)");
    CCNodeClass* cls = shared()->CreateNodeClass("ui/main", nullptr);
    ASSERT_NE(nullptr, cls);
    // Both spellings normalise to ui/main.xml and so find the same entry, while main.XML leads to
    // a different key.
    EXPECT_TRUE(shared()->IsCache("ui/main"));
    EXPECT_TRUE(shared()->IsCache("ui/main.xml"));
    EXPECT_FALSE(shared()->IsCache("ui/main.XML"));

    // The file changes on disk: the cached prototype is what instancing uses.
    file("ui/main.xml", R"(<UI><Node tag="9"/></UI>)");
    // The same pointer proves that the prototype was reused; a new reading would have given
    // another object with tag 9.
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
    // A change to one instance must not reach the other, nor the prototype they were made from.
    first->setTag(5);
    EXPECT_EQ(1, second->getTag());

    // A different spelling is another entry and reads the file again.
    CCNodeClass* upper = shared()->CreateNodeClass("ui/main.XML", nullptr);
    EXPECT_EQ(nullptr, upper) << "ui/main.XML.xml does not exist";

    // With the entry gone, the next request reads the rewritten file, which is why the third node
    // has tag 9 and not 1.
    shared()->ClearCache("ui/main");
    EXPECT_FALSE(shared()->IsCache("ui/main"));
    CCNode* third = shared()->CreateNode("ui/main", nullptr, nullptr);
    EXPECT_EQ(9, third->getTag());
    shared()->ClearCache("not/cached");
}

TEST_F(NodeManagerTest, CacheSwitch)
{
    file("c.xml", R"(<UI><Node/></UI>)");
    // A manager of its own, so that switching the cache off does not touch the shared one.
    CCNodeManager* manager = CCNodeManager::Create();
    EXPECT_TRUE(manager->IsEnableCache());
    CCNodeClass* cached = manager->CreateNodeClass("c", nullptr);
    // Switching off also drops what was cached: c is no longer reported here, and it is still
    // absent after the cache is switched on again below.
    manager->EnableCache(false);
    EXPECT_FALSE(manager->IsEnableCache());
    EXPECT_FALSE(manager->IsCache("c"));
    CCNodeClass* a = manager->CreateNodeClass("c", nullptr);
    CCNodeClass* b = manager->CreateNodeClass("c", nullptr);
    // With the cache off each request builds a new prototype, so two requests for one file give
    // two objects.
    EXPECT_NE(a, b);
    EXPECT_NE(cached, a);
    EXPECT_FALSE(manager->IsCache("c"));
    // Both ways of clearing are called while the cache is off and there is nothing to clear.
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
        // A missing file and an unreadable one are reported differently: only the latter gets a
        // line with "failed", as broken.xml does below.
        EXPECT_FALSE(log.contains("failed")) << log.joined();
    }
    EXPECT_FALSE(shared()->IsCache("later"));
    // The same path now exists. The earlier miss left no entry behind, so this request goes to the
    // disk and succeeds.
    file("later.xml", R"(<UI><Node tag="4"/></UI>)");
    CCNode* node = shared()->CreateNode("later", parent(), nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(4, node->getTag());

    // The first file is not well formed, since Node is not closed. The second is well formed but
    // has no node element to make a prototype from. Both give null.
    file("broken.xml", R"(<UI><Node></UI>)");
    file("rootless.xml", R"(<UI/>)");
    LogCapture log;
    EXPECT_EQ(nullptr, shared()->CreateNodeClass("broken", nullptr));
    EXPECT_TRUE(log.contains("loading the layout file broken.xml failed"));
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
    // The order of the children matters to the checks below: the colour layer is at 0, the node
    // with tag 10 at 1 and the rows at 2.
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
    // What is bound under this name is a prototype and not a node, so the holder can make further
    // rows from it. One made without parent or owner has the same tag 30 as the two in the panel.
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
        EXPECT_TRUE(log.contains("the layout file cycle_self.xml inherits in a cycle")) << log.joined();
        // Only the link that closes the loop is dropped. The layout itself is still returned and
        // can be instanced.
        EXPECT_EQ(nullptr, self->GetChildByIndex(0)->GetInherit());
        EXPECT_NE(nullptr, shared()->CreateNode("cycle_self", nullptr, nullptr));
    }
    {
        LogCapture log;
        CCNodeClass* a = shared()->CreateNodeClass("cycle_a", nullptr);
        ASSERT_NE(nullptr, a);
        EXPECT_TRUE(log.contains("the layout file cycle_a.xml inherits in a cycle")) << log.joined();
        // The first link, from cycle_a to its base, is kept; the base's link back is the one left
        // out. Instancing walks this chain, so it has to end.
        ASSERT_NE(nullptr, a->GetInherit());
        EXPECT_EQ(nullptr, a->GetInherit()->GetInherit()) << "the chain ends where it came back";
        CCNode* node = a->CreateNodeInstance(nullptr, nullptr);
        EXPECT_EQ(1, node->getTag());
    }
    // Without this, the prototypes read above would still be cached and cycle_b might not be read
    // from its file.
    shared()->ClearAllCache();
    // Read through another manager, the shared one ends the loop all the same.
    LogCapture log;
    CCNodeManager* other = CCNodeManager::Create();
    EXPECT_NE(nullptr, other->CreateNodeClass("cycle_b", nullptr));
    EXPECT_TRUE(log.contains("inherits in a cycle")) << log.joined();
}

// A making reads each file it names once, whatever the file holds (a root
// node, or embeds only, which give no prototype and are not cached), with
// the cache on or off, whoever names it: a layout, a model's layout
// components (their counts and their making), a time line's node creaters,
// another model or time line. Four files each naming the next eight times
// would be read 585 times otherwise.
TEST_F(NodeManagerTest, AMakingReadsEachFileItNamesOnce)
{
    // Eight names in each of four files would mean 1 + 8 + 64 + 512 = 585 reads if every mention
    // were read again.
    const int kNames = 8;
    const int kFiles = 4;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // the files read: the chain's, and the namer's own
        uint64_t reads;
        // What make is expected to return. A file of embeds only yields no prototype, so false is
        // the right result there, and the reads are counted all the same.
        bool made;
        // makes what names the chain's first file "p0"; true when it was made
        std::function<bool()> make;
    } cases[] = {
        {"layout of embeds only", hostile::layoutFileChain("p", kNames, kFiles), kFiles, false,
         [] { return CCNodeManager::SharedManager()->CreateNode("p0", nullptr, nullptr) != nullptr; }},
        {"layout with a root, the cache off", hostile::layoutFileChain("p", kNames, kFiles, true), kFiles, true,
         [] {
             // the shared manager reads the files the layouts name
             CCNodeManager* manager = CCNodeManager::SharedManager();
             // The switch belongs to the shared manager, so it is turned on again before
             // returning, whether or not the node was made.
             manager->EnableCache(false);
             const bool made = manager->CreateNode("p0", nullptr, nullptr) != nullptr;
             manager->EnableCache(true);
             return made;
         }},
        {"model's layout components", hostile::layoutFileChain("p", kNames, kFiles), kFiles + 1, true,
         [this] {
             // Three components name the same p0. With model.xml itself that comes to 4 + 1 = 5
             // reads.
             file("model.xml", "<Root><Model name=\"m\"><Components><UI name=\"a\" type=\"p0\"/>"
                               "<UI name=\"b\" type=\"p0\"/><UI name=\"c\" type=\"p0\"/></Components></Model></Root>");
             CCModelManager* models = new CCModelManager();
             // Registered before CreateModel reads the file, so that the UI elements have a
             // parser.
             models->GetComponentElemParserLibrary()->RegistElemParserFactory(
                 "UI", CCMUIComponentElemParserFactory::Create());
             CCModel* model = models->CreateModel("model");
             models->release();
             return model != nullptr;
         }},
        {"time line's node creaters", hostile::layoutFileChain("p", kNames, kFiles), kFiles + 1, true,
         [this] {
             // Two creaters name p0, and again one read is added for the naming file: 4 + 1 = 5.
             file("line.xml", "<Root><TimeLine duration=\"1\"><Creaters><Node file=\"p0\"/><Node file=\"p0\"/>"
                              "</Creaters></TimeLine></Root>");
             CCATimeLineManager* lines = CCATimeLineManager::CreateDefault();
             CCATimeLineClass* cls = lines->CreateTimeLineClass("line", nullptr);
             return cls && cls->CreateTimeLine(nullptr, nullptr);
         }},
        {"model files, the cache off", hostile::modelFileChain("p", kNames, kFiles - 1), kFiles, true,
         [] {
             CCModelManager* models = CCModelManager::SharedManager();
             models->EnableCache(false);
             // This chain is built with 3 and entered at p3, not at p0, yet four reads are
             // expected as for the other chains.
             const bool made = models->CreateModel("p3") != nullptr;
             models->EnableCache(true);
             return made;
         }},
        {"time line of embeds only", hostile::timeLineFileChain("p", kNames, kFiles), kFiles, false,
         [] { return CCATimeLineManager::CreateDefault()->CreateTimeLineClass("p0", nullptr) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : c.files) {
            file(f.first, f.second);
        }
        // Autoreleased objects of this case go into a pool of their own and are let go at the pop,
        // so they do not pile up across cases.
        CCPoolManager::sharedPoolManager()->push();
        // Taken after the case's files are written, so the difference covers only what make does.
        const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
        EXPECT_EQ(c.made, c.make());
        const stage2d::test::FileWork done = stage2d::test::fileWorkSince(before);
        CCPoolManager::sharedPoolManager()->pop();
        EXPECT_EQ(c.reads, done.files.reads);
        // The cases reuse names such as p0 with other contents. A prototype left in the cache
        // would answer for the next case's file and lower its count.
        shared()->ClearAllCache();
    }
}

// The reading of a layout is a making of its own, charged with what it
// reads, the files it names included: a layout naming a file larger than
// the limit is refused with one line, and nothing of it is kept.
TEST_F(NodeManagerTest, TheReadingOfALayoutIsChargedWithTheFilesItNames)
{
    // With the limit of 200000 units, this holds as long as a unit stands for fewer than 13000000
    // / 200000 = 65 bytes. If the limits are raised, the file below has to grow with them.
    static_assert(kLayoutMaxInstanceCost * kCostFileBytesPerUnit < 13000000, "the file below passes the limit");
    // The size is 11 bytes of opening text, 13000000 blanks and 5 closing bytes, 13000016 in all,
    // the number in the expected line. The content is valid, so size is the only reason to refuse
    // it.
    file("huge.xml", "<UI><Node/>" + std::string(13000000, ' ') + "</UI>");
    file("main.xml", R"(<UI><Node inherit="huge"/></UI>)");
    LogCapture log;
    EXPECT_EQ(nullptr, shared()->CreateNodeClass("main", nullptr));
    EXPECT_EQ(1, log.count("CCNodeManager: one layout's reading would pass its cost limit of 200000 units making a "
                           "read of 13000016 bytes of "))
        << log.joined();
    // Neither the naming layout nor the named one may stay cached, or a later request could get a
    // partly read result.
    EXPECT_FALSE(shared()->IsCache("main"));
    EXPECT_FALSE(shared()->IsCache("huge"));
}

} // namespace
