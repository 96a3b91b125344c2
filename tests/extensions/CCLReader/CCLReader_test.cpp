/*
 * Exercises the layout reader from XML text to live nodes. Parsing yields a CCNodeClass prototype
 * that holds ordered props, children, embeds and an optional base; CreateNodeInstance then applies
 * the props to a new node, the base's before the derived ones. The tests check both stages,
 * because prop order, name lookup and inheritance are settled while parsing but only take effect
 * on the instance. Later tests cover reader states, which share embeds between nested readers and
 * carry the element library.
 */
#include <gtest/gtest.h>

#include "CCLReader/CCLLayerElemParser.h"
#include "CCLReader/CCLNodeElemParser.h"
#include "CCLReader/CCLNodeElemParserLibrary.h"
#include "LayoutTestSupport.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

namespace {

class LayoutReaderTest : public LayoutTest {};

TEST_F(LayoutReaderTest, NodeAttributesBecomePropsInDocumentOrder)
{
    LogCapture log;
    CCNodeClass* cls = read("a.xml", R"(<UI><Node zOrder="3" visible="false" tag="7" id="panel" foo="1"/></UI>)");
    ASSERT_NE(nullptr, cls);
    EXPECT_EQ("panel", cls->GetId());
    // Five attributes give three props: the id is stored on the prototype itself, and the unknown
    // foo is logged and dropped.
    ASSERT_EQ(3u, cls->GetPropNum());
    EXPECT_EQ(3, dynamic_cast<CCNodeClass::ZOrderProp*>(cls->GetPropByIndex(0))->GetValue());
    EXPECT_FALSE(dynamic_cast<CCNodeClass::VisibleProp*>(cls->GetPropByIndex(1))->GetValue());
    EXPECT_EQ(7, dynamic_cast<CCNodeClass::TagProp*>(cls->GetPropByIndex(2))->GetValue());
    EXPECT_TRUE(log.contains("element <Node> has an unknown attribute foo")) << log.joined();

    // A null parent and a null owner are accepted here; the id then has nowhere to be bound, and
    // the props still apply.
    CCNode* node = cls->CreateNodeInstance(nullptr, nullptr);
    EXPECT_EQ(3, node->getZOrder());
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(7, node->getTag());
}

TEST_F(LayoutReaderTest, OnlyTheExactTextTrueIsTrue)
{
    // Mixes spellings so that one layout shows both results: "TRUE", "True" and "1" all count as
    // false, and only "true" counts as true. Any text other than "true" therefore switches a flag
    // off.
    CCNode* node = instance(R"(<UI><Node visible="TRUE" touchEnabled="1" passThrough="true"
        touchChildrenEnabled="True" ignoreAnchor="true"/></UI>)");
    ASSERT_NE(nullptr, node);
    EXPECT_FALSE(node->isVisible());
    EXPECT_FALSE(node->isTouchEnabled());
    EXPECT_TRUE(node->isTouchPassThrough());
    EXPECT_FALSE(node->isTouchChildrenEnabled());
    EXPECT_TRUE(node->isIgnoreAnchorPointForPosition());
}

TEST_F(LayoutReaderTest, TransformSubElements)
{
    struct Case {
        const char* body;
        float scaleX, scaleY, rotX, rotY, skewX, skewY, anchorX, anchorY;
        // The props added by the body alone, without the Anchor that the loop puts in front of it.
        unsigned int props;
    };
    // An axis left out keeps its default for Scale and adds no prop, so y="3" alone leaves x at 1.
    // Anchor works differently: x="0.25" alone sets y to 0 and replaces the 0.5 given before. An
    // empty Degree and an empty Pos add one prop between them and leave the transform unchanged.
    const Case cases[] = {
        // a uniform scale is one prop; different axes are two
        {R"(<Scale x="2" y="2"/>)", 2, 2, 0, 0, 0, 0, 0.5f, 0.5f, 1},
        {R"(<Scale x="2" y="3"/>)", 2, 3, 0, 0, 0, 0, 0.5f, 0.5f, 2},
        {R"(<Scale y="3"/>)", 1, 3, 0, 0, 0, 0, 0.5f, 0.5f, 1},
        {R"(<Rotation x="30" y="30"/>)", 1, 1, 30, 30, 0, 0, 0.5f, 0.5f, 1},
        {R"(<Degree value="30"/>)", 1, 1, 30, 30, 0, 0, 0.5f, 0.5f, 1},
        // the later rotation props overwrite the degree
        {R"(<Degree value="30"/><Rotation x="10" y="20"/>)", 1, 1, 10, 20, 0, 0, 0.5f, 0.5f, 3},
        {R"(<Skew x="5"/><Skew y="6"/>)", 1, 1, 0, 0, 5, 6, 0.5f, 0.5f, 2},
        {R"(<Anchor x="0.25"/>)", 1, 1, 0, 0, 0, 0, 0.25f, 0, 1},
        {R"(<Degree/><Pos/>)", 1, 1, 0, 0, 0, 0, 0.5f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The leading Anchor gives each case a known starting point of 0.5, so a body with an
        // Anchor of its own shows that the later one wins.
        CCNodeClass* cls = read("t.xml", std::string("<UI><Node><Anchor x=\"0.5\" y=\"0.5\"/>") + c.body +
                                             "</Node></UI>");
        ASSERT_NE(nullptr, cls);
        // The extra one is the leading Anchor's prop. For Degree followed by Rotation with
        // different axes that makes 1 + 2 + 1 = 4.
        EXPECT_EQ(c.props + 1, cls->GetPropNum());
        CCNode* node = cls->CreateNodeInstance(nullptr, nullptr);
        EXPECT_FLOAT_EQ(c.scaleX, node->getScaleX());
        EXPECT_FLOAT_EQ(c.scaleY, node->getScaleY());
        EXPECT_FLOAT_EQ(c.rotX, node->getRotationX());
        EXPECT_FLOAT_EQ(c.rotY, node->getRotationY());
        EXPECT_FLOAT_EQ(c.skewX, node->getSkewX());
        EXPECT_FLOAT_EQ(c.skewY, node->getSkewY());
        EXPECT_FLOAT_EQ(c.anchorX, node->getAnchorPoint().x);
        EXPECT_FLOAT_EQ(c.anchorY, node->getAnchorPoint().y);
    }
}

TEST_F(LayoutReaderTest, ColourSyntax)
{
    struct Case {
        const char* text;
        int r, g, b;
    };
    // Digits are taken in pairs from the left, and whatever follows the third pair is ignored. A
    // leading "#" is not skipped: "#ff8000" splits into "#f", "f8" and "00", giving 0, 248 and 0.
    // A pair that is not hex gives 0, a single last digit stands for itself ("ff80a" ends in 10),
    // and missing pairs are 0.
    const Case cases[] = {
        {"ff8000", 255, 128, 0}, {"FF8000cc", 255, 128, 0}, {"#ff8000", 0, 248, 0}, {"ff80", 255, 128, 0},
        {"ff80a", 255, 128, 10}, {"zz0102", 0, 1, 2},      {"", 0, 0, 0},         {"f", 15, 0, 0},
    };
    for (const Case& c : cases) {
        ccColor3B color = CCLNodeElemParser::ParseColor(c.text);
        EXPECT_EQ(c.r, color.r) << c.text;
        EXPECT_EQ(c.g, color.g) << c.text;
        EXPECT_EQ(c.b, color.b) << c.text;
    }
}

TEST_F(LayoutReaderTest, ChildsKeepDocumentOrderAndSkipUnknownElements)
{
    LogCapture log;
    // Tag 99 sits inside the unknown element, so it shows that the whole subtree is skipped and
    // not just its outer element. Element names are case-sensitive, which makes "node" unknown
    // too.
    CCNode* node = instance(R"(<UI><Node>
        <Childs><Node tag="1"/><Bogus tag="9"><Node tag="99"/></Bogus></Childs>
        <Childs><node tag="98"/><LayerColor tag="2"/></Childs>
      </Node></UI>)");
    ASSERT_NE(nullptr, node);
    // The two Childs lists feed one list of children, in the order they appear.
    ASSERT_EQ(2u, childCount(node));
    EXPECT_EQ(1, childAt(node, 0)->getTag());
    EXPECT_EQ(2, childAt(node, 1)->getTag());
    EXPECT_NE(nullptr, dynamic_cast<CCLayerColor*>(childAt(node, 1)));
    EXPECT_TRUE(log.contains("element <Childs> has an unknown element start tag <Bogus>")) << log.joined();
    EXPECT_TRUE(log.contains("element <Childs> has an unknown element start tag <node>")) << log.joined();
}

TEST_F(LayoutReaderTest, BindPathIsResolvedAgainstTheDocumentAndDotted)
{
    // The document lies in ui/dlg, so "Panel" becomes ui.dlg.Panel, and "../Shared" climbs one
    // folder to ui.Shared. A leading slash starts from the root, so the document's folder is left
    // out. Slashes become dots at the end.
    CCNodeClass* cls = read("ui/dlg/main.xml", R"(<UI><Node bind="Panel"><Childs>
        <Node bind="/game/widgets/Button"/><Node bind="../Shared"/><Node bind=""/>
      </Childs></Node></UI>)");
    ASSERT_NE(nullptr, cls);
    EXPECT_EQ("ui.dlg.Panel", cls->GetBindName());
    EXPECT_EQ("game.widgets.Button", cls->GetChildByIndex(0)->GetBindName());
    EXPECT_EQ("ui.Shared", cls->GetChildByIndex(1)->GetBindName());
    EXPECT_EQ("", cls->GetChildByIndex(2)->GetBindName()) << "not the document's folder";
}

TEST_F(LayoutReaderTest, DocumentStructureFaults)
{
    {
        LogCapture log;
        EXPECT_NE(nullptr, read("ok.xml", R"(<UI version="2" any="x"><Node/></UI>)"));
        EXPECT_TRUE(log.all().empty()) << "UI's attributes are not logged:\n" << log.joined();
    }
    {
        // Reading goes on after a second root; the first stays.
        LogCapture log;
        CCNodeClass* cls = read("two.xml", R"(<UI><Node tag="1"/><Layer tag="2"/><Embed id="late"><UI><Node/></UI></Embed></UI>)");
        ASSERT_NE(nullptr, cls);
        EXPECT_STREQ("CCNode", cls->GetClassType());
        EXPECT_TRUE(log.contains("a UI has only one root element; the later ones are ignored"));
        // The Embed comes last in the document and must be the last prop of the first root, so the
        // parser has to keep that root as the target after it has seen a second one.
        EXPECT_NE(nullptr, dynamic_cast<CCNodeClass::EmbedClassProp*>(cls->GetPropByIndex(cls->GetPropNum() - 1)))
            << "the embed after the second root still reaches the first";
    }
    {
        LogCapture log;
        EXPECT_EQ(nullptr, read("top.xml", R"(<Layout><Node/></Layout>)"));
        EXPECT_TRUE(log.contains("<Layout>"));
        // An embed alone does not make a layout: without a root element there is no prototype,
        // just as for an empty UI.
        EXPECT_EQ(nullptr, read("embedonly.xml", R"(<UI><Embed id="x"><UI><Node/></UI></Embed></UI>)"));
        EXPECT_EQ(nullptr, read("empty.xml", R"(<UI></UI>)"));
    }
}

// An embed written before the root still has its prop placed after the root's own, so the parser
// must hold it back until the root's props are in.
TEST_F(LayoutReaderTest, EmbedPropsFollowTheRootsOwnInDocumentOrder)
{
    CCNodeClass* cls = read("e.xml", R"(<UI>
        <Embed id="cell"><UI><Node tag="1"/></UI></Embed>
        <Node tag="5"><Childs><Node/></Childs></Node>
        <Embed id="header"><UI><Node tag="2"/></UI></Embed>
        <Embed><UI><Node tag="3"/></UI></Embed>
      </UI>)");
    ASSERT_NE(nullptr, cls);
    // The root's tag plus the two embeds with an id make three. The third embed has no id and adds
    // no prop, and the root's child is not a prop either.
    ASSERT_EQ(3u, cls->GetPropNum());
    auto* cell = dynamic_cast<CCNodeClass::EmbedClassProp*>(cls->GetPropByIndex(1));
    auto* header = dynamic_cast<CCNodeClass::EmbedClassProp*>(cls->GetPropByIndex(2));
    ASSERT_TRUE(cell && header);
    EXPECT_EQ("cell", cell->GetName());
    EXPECT_EQ("header", header->GetName());
    // The embedded class is a full prototype that can be instanced by itself.
    EXPECT_EQ(1, cell->GetEmbedClass()->CreateNodeInstance(nullptr, nullptr)->getTag());

    // The owner's script object gets the prototype and a holder of it.
    CCNode* owner = scriptedOwner();
    CCNode* node = cls->CreateNodeInstance(parent(), owner);
    ASSERT_NE(nullptr, node);
    std::string type;
    // The member is the very prototype held by the prop, not a copy. Besides it, the owner gets a
    // second member whose name is the id with "ref_" in front.
    EXPECT_EQ(cell->GetEmbedClass(), member(owner, "cell", &type));
    EXPECT_EQ("CCNodeClass", type);
    auto* ref = dynamic_cast<CCObjectRef*>(member(owner, "ref_header", &type));
    ASSERT_NE(nullptr, ref);
    EXPECT_EQ("CCObjectRef", type);
    EXPECT_EQ(header->GetEmbedClass(), ref->GetObject());

    // Without any owner the embeds are logged and the tree still made.
    LogCapture log;
    EXPECT_NE(nullptr, cls->CreateNodeInstance(nullptr, nullptr));
    EXPECT_TRUE(log.contains("the node has no script binding: cannot bind the embedded class cell")) << log.joined();
}

TEST_F(LayoutReaderTest, InheritFindsEarlierEmbedsOtherwiseAFile)
{
    // A decoy: if the lookup went to files first, the first child would carry tag 77 instead of
    // 11.
    file("Row.xml", R"(<UI><Node tag="77"/></UI>)");
    // Names are resolved while reading from top to bottom, so where an Embed stands decides who
    // can see it. "Late" comes after its user and no file has that name, so the inherit stays
    // empty.
    CCNodeClass* cls = read("i.xml", R"(<UI>
        <Embed name="Row"><UI><Node tag="11"><Childs><Node tag="12"/></Childs></Node></UI></Embed>
        <Embed name="Cell"><UI><Node inherit="Row" zOrder="4"/></UI></Embed>
        <Node><Childs>
          <Node inherit="Row"/><Node inherit="Cell" tag="13"/><Node inherit="Late"/>
        </Childs></Node>
        <Embed name="Late"><UI><Node tag="14"/></UI></Embed>
      </UI>)");
    ASSERT_NE(nullptr, cls);
    CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
    // The child whose base was not found is still made, so there are three children.
    ASSERT_EQ(3u, childCount(node));
    EXPECT_EQ(11, childAt(node, 0)->getTag()) << "the embed wins over the file of the same name";
    EXPECT_EQ(1u, childCount(childAt(node, 0)));
    EXPECT_EQ(13, childAt(node, 1)->getTag()) << "the derived tag comes after the base's";
    EXPECT_EQ(4, childAt(node, 1)->getZOrder()) << "an embed inherits an earlier embed of the outer file";
    // Children come down through two levels: Cell has none of its own and passes on those of Row.
    EXPECT_EQ(12, childAt(childAt(node, 1), 0)->getTag());
    EXPECT_EQ(nullptr, cls->GetChildByIndex(2)->GetInherit()) << "an embed after the node is not seen";
}

TEST_F(LayoutReaderTest, OuterFileCannotSeeAnEmbedsOwnEmbeds)
{
    LogCapture log;
    // Inner is declared inside Outer's own UI, where the node next to it may use it. The outer
    // document cannot see it, so its lookup goes on to a file.
    CCNodeClass* cls = read("o.xml", R"(<UI>
        <Embed name="Outer"><UI><Embed name="Inner"><UI><Node tag="1"/></UI></Embed><Node inherit="Inner" tag="2"/></UI></Embed>
        <Node><Childs><Node inherit="Outer"/><Node inherit="Inner"/></Childs></Node>
      </UI>)");
    ASSERT_NE(nullptr, cls);
    // Outer resolves although it depends on Inner itself, since that link was made while Outer was
    // being read.
    EXPECT_NE(nullptr, cls->GetChildByIndex(0)->GetInherit());
    EXPECT_EQ(nullptr, cls->GetChildByIndex(1)->GetInherit());
    EXPECT_TRUE(log.contains("layout not found: \"Inner.xml\"")) << log.joined();
}

TEST_F(LayoutReaderTest, InnerReadersSeeTheOuterEmbedsWithoutCopyingThem)
{
    CCLReader* outer = CCLReader::Create();
    CCLReaderGlobal* state = outer->GetReaderGlobal();
    CCNodeClass* row = CCNodeClass::create();
    state->AddEmbedNodeClass("Row", row);
    state->AddEmbedNodeClass("Cell", CCNodeClass::create());

    CCLReader* inner = outer->CreateInnerReader();
    CCLReaderGlobal* innerState = inner->GetReaderGlobal();
    ASSERT_NE(nullptr, innerState->GetEmbedClasses());
    // The inner state is linked to the outer one by pointer, so a lookup walks outwards and
    // opening an inner reader costs nothing per embed.
    EXPECT_EQ(state->GetEmbedClasses(), innerState->GetEmbedClasses()->GetOuter());
    EXPECT_EQ(0u, innerState->GetEmbedClasses()->GetOwnCount());
    EXPECT_EQ(row, innerState->FindEmbedNodeClass("Row"));
    // The inner document's own classes stay its own.
    innerState->AddEmbedNodeClass("Own", CCNodeClass::create());
    // Lookups go from inner to outer only. An embed added in the inner document neither shows up
    // in the outer state nor changes its count.
    EXPECT_EQ(nullptr, state->FindEmbedNodeClass("Own"));
    EXPECT_EQ(2u, state->GetEmbedClasses()->GetOwnCount());
    // A file the document inherits starts with none.
    EXPECT_EQ(nullptr, outer->CreateOutterReader()->GetReaderGlobal()->FindEmbedNodeClass("Row"));

    // The copy taken on request holds every class the state finds.
    CCLReaderGlobal* copy = new CCLReaderGlobal(nullptr);
    copy->InheritEmbedNodeClass(innerState);
    // Row and Cell from the outer state plus Own from the inner one. The copy flattens the chain
    // into its own storage, so here they count as own classes.
    EXPECT_EQ(3u, copy->GetEmbedClasses()->GetOwnCount());
    EXPECT_EQ(row, copy->FindEmbedNodeClass("Row"));
    copy->release();
}

TEST_F(LayoutReaderTest, ThousandsOfEmbedsEachSeeingTheOnesBefore)
{
    // Each embed inherits the one before it, in runs of 100 (no deeper than
    // a class may reach, kPrototypeMaxDepth); the root inherits the last.
    const int kEmbeds = 3000;
    const int kRun = 100;
    static_assert(kRun < stage2d::kPrototypeMaxDepth, "a run is linked whole");
    std::string xml = "<UI>";
    for (int i = 0; i < kEmbeds; ++i) {
        // The first embed of each run has no base: e0, e100 and so on up to e2900. The others
        // inherit their predecessor, so e2999 heads a chain of 100 classes.
        xml += "<Embed name=\"e" + std::to_string(i) + "\"><UI><Node tag=\"" + std::to_string(i) + "\"" +
               (i % kRun > 0 ? " inherit=\"e" + std::to_string(i - 1) + "\"" : std::string()) + "/></UI></Embed>";
    }
    xml += "<Node inherit=\"e" + std::to_string(kEmbeds - 1) + "\"/></UI>";
    LogCapture log;
    CCNodeClass* cls = read("many.xml", xml);
    ASSERT_NE(nullptr, cls);
    int depth = 0;
    for (CCNodeClass* base = cls->GetInherit(); base; base = base->GetInherit()) {
        ++depth;
    }
    // Counted from the root's base: e2999 down to e2900 is 100 steps.
    EXPECT_EQ(kRun, depth);
    // No files of these names exist, so a missed embed would show up as an attempt to load one.
    EXPECT_FALSE(log.contains("loading the layout file")) << "every inherit found its embed";
    CCNode* node = cls->CreateNodeInstance(parent(), nullptr);
    ASSERT_NE(nullptr, node);
    // All 100 classes of the chain set a tag, and the root sets none. Props run from the deepest
    // base upwards, so e2999 is applied last and its 2999 stays.
    EXPECT_EQ(kEmbeds - 1, node->getTag());
}

TEST_F(LayoutReaderTest, InstancingAppliesBaseFirstAndChildrenBaseFirst)
{
    file("base.xml", R"(<UI><Node tag="1" zOrder="9"><Childs><Node tag="10"/><Node tag="11"/></Childs></Node></UI>)");
    // Both the base and the derived node set a tag, while only the base sets a zOrder. That
    // separates overriding (tag 2) from inheriting (zOrder 9).
    CCNode* node = instance(R"(<UI><Node inherit="base" tag="2"><Childs><Node tag="20"/></Childs></Node></UI>)");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(2, node->getTag());
    EXPECT_EQ(9, node->getZOrder());
    // Children are added together and not replaced: two from the base, then the derived node's
    // one.
    ASSERT_EQ(3u, childCount(node));
    EXPECT_EQ(10, childAt(node, 0)->getTag());
    EXPECT_EQ(11, childAt(node, 1)->getTag());
    EXPECT_EQ(20, childAt(node, 2)->getTag());
}

TEST_F(LayoutReaderTest, ZOrderDecidesTheDrawingOrderAmongSiblings)
{
    CCNode* node = instance(R"(<UI><Node><Childs><Node tag="1" zOrder="5"/><Node tag="2" zOrder="-1"/><Node tag="3"/></Childs></Node></UI>)");
    // The children must be sorted before they are read by index. The zOrders 5, -1 and the default
    // 0 then put the tags in the order 2, 3, 1.
    node->sortAllChildren();
    EXPECT_EQ(2, childAt(node, 0)->getTag());
    EXPECT_EQ(3, childAt(node, 1)->getTag());
    EXPECT_EQ(1, childAt(node, 2)->getTag());
}

TEST_F(LayoutReaderTest, ElementLibrary)
{
    CCLNodeElemParserLibrary* shared = CCLNodeElemParserLibrary::SharedLibrary();
    // Two calls must return the same object, so a factory registered on it would be seen by later
    // readers that use the shared library.
    EXPECT_EQ(shared, CCLNodeElemParserLibrary::SharedLibrary());
    // The cast checks more than that the name is known: the parser must derive from
    // CCLNodeElemParser, which handles the common node attributes.
    for (const char* name : {"Node", "NodeRGBA", "Layer", "LayerColor", "Scene", "Menu", "MenuItem", "MenuItemImage",
                             "MenuItemToggle", "MenuItemLabel"}) {
        EXPECT_NE(nullptr, dynamic_cast<CCLNodeElemParser*>(shared->CreateElemParser(name))) << name;
    }
    // Names are case-sensitive, and "Label" is deliberately absent here; the menu item tests count
    // on its being unknown.
    EXPECT_EQ(nullptr, shared->CreateElemParser("node"));
    EXPECT_EQ(nullptr, shared->CreateElemParser("Label"));

    // A reader over another library knows only that library's names.
    CCXmlElemParserLibrary* other = CCXmlElemParserLibrary::Create();
    // The factory decides what is made, and the name is free: "Panel" yields a prototype of type
    // CCLayer below.
    other->RegistElemParserFactory("Panel", CCLLayerElemParserFactory::Create());
    CCLReaderGlobal* state = new CCLReaderGlobal(other);
    CCLReader* reader = CCLReader::Create(state);
    // The reader is used after this release, so it must keep the state alive by itself.
    state->release();
    file("p.xml", R"(<UI><Panel tag="3"><Childs><Node/></Childs></Panel></UI>)");
    ASSERT_TRUE(reader->ParseDoc("p.xml"));
    ASSERT_NE(nullptr, reader->GetRootNode());
    EXPECT_STREQ("CCLayer", reader->GetRootNode()->GetClassType());
    EXPECT_EQ(0u, reader->GetRootNode()->GetChildNum()) << "Node is not in that library";
    // An outer reader keeps the library.
    CCLReader* outer = reader->CreateOutterReader();
    EXPECT_EQ(other, outer->GetReaderGlobal()->GetElemParserLibrary());
    // The outer reader shares the library but not the result: its root is empty until it parses a
    // document of its own.
    EXPECT_EQ(nullptr, outer->GetRootNode());
}

} // namespace
