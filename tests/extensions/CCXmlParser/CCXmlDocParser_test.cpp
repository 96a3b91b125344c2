/*
 * Pins down the event order, the log texts and the ownership rules of the document parser and of
 * the factory library. The recording parsers turn callbacks into lines such as "doc:start UI" in
 * one shared trace, and a grammar tells them which children and attributes they accept. Some tests
 * read real files through ParseDoc, while others call ParseBegin, the element callbacks and
 * ParseEnd by hand to produce sequences a well-formed file cannot contain. A log capture is
 * compared in full, so an extra warning fails a test just as a missing one does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCXmlParser/CCXmlDocParser.h"
#include "extensions/CCXmlParser/XmlTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d_test::RecordingElemParser;
using stage2d_test::XmlGrammar;
using stage2d_test::XmlTrace;

namespace {

typedef std::vector<std::string> Lines;

// Adds nothing to its base; having two distinct types lets a test tell by dynamic_cast which
// factory made a parser.
class PlainElemParser : public CCXmlElemParser {};
CC_XML_ELEM_PARSER_FACTORY(PlainElemParser);

class OtherElemParser : public CCXmlElemParser {};
CC_XML_ELEM_PARSER_FACTORY(OtherElemParser);

// Adds the tag that the logger puts before each message, so the expectations can list the bare
// texts.
Lines prefixed(const Lines& lines)
{
    Lines out;
    for (const std::string& l : lines) {
        out.push_back("Stage2d: " + l);
    }
    return out;
}

class XmlDocParserTest : public stage2d_test::XmlTest {
protected:
    XmlDocParserTest()
    {
        // The grammars point to one another by address and are members, so they live as long as
        // the test that parses with them. Node lists itself as a child and so may nest to any
        // depth.
        node.attributes = {"x"};
        node.children = {{"Node", &node}};
        ui.attributes = {"w", "h"};
        ui.children = {{"Node", &node}};
        root.children = {{"UI", &ui}};
    }

    // A document parser over the recording root, with a plain global.
    CCXmlDocParser* makeParser(const std::string& tag = "doc", const XmlGrammar* grammar = nullptr)
    {
        // Global and parser are both autoreleased, so a test can use the result without releasing
        // it, and an inner parser stays alive through the outer read.
        CCXmlParseGlobal* global = new CCXmlParseGlobal();
        global->autorelease();
        // A null grammar selects the fixture's root, so this helper cannot make a parser without a
        // root; tests that need one build it themselves.
        CCXmlDocParser* doc = new CCXmlDocParser(RecordingElemParser::Create(&trace, tag, grammar ? grammar : &root),
                                                 global);
        doc->autorelease();
        return doc;
    }

    // The cast holds for parsers from makeParser, which are given a plain CCXmlParseGlobal.
    static CCXmlParseGlobal* globalOf(CCXmlDocParser* doc) { return static_cast<CCXmlParseGlobal*>(doc->GetGlobal()); }

    XmlGrammar root, ui, node;
    XmlTrace trace;
};

TEST_F(XmlDocParserTest, KnownDocumentIsReadInDocumentOrderWithoutALogLine)
{
    // The nested Node shows the order in full: a start, its props, its text, its children, its
    // end, and then the parent's notice about that child.
    const std::string path = file("ok.xml", "<UI w=\"1\" h=\"2\"><Node x=\"3\">hi<Node x=\"4\"/></Node></UI>");
    CCXmlDocParser* doc = makeParser();
    LogCapture log;
    EXPECT_TRUE(doc->ParseDoc(path.c_str()));
    // A fully known document must leave the log empty.
    EXPECT_EQ(log.all(), Lines());
    EXPECT_EQ(trace.events, (Lines{
                                "doc:start ",
                                "doc:start UI",
                                "doc:prop UI w=1",
                                "doc:prop UI h=2",
                                "doc:start Node",
                                "doc:prop Node x=3",
                                "doc:text Node hi",
                                "doc:start Node",
                                "doc:prop Node x=4",
                                "doc:end Node",
                                "doc:endchild Node<-Node (Node)",
                                "doc:end Node",
                                "doc:endchild UI<-Node (Node)",
                                "doc:end UI",
                                "doc:endchild <-UI (UI)",
                                "doc:end ",
                            }));
    EXPECT_EQ(globalOf(doc)->GetDocPath(), path);
    EXPECT_EQ(globalOf(doc)->GetDocParser(), doc);
    // The root parser is given the same global as the document parser, which is how element
    // callbacks find their way back to it.
    EXPECT_EQ(doc->GetRootElemParser()->GetGlobal(), globalOf(doc));
}

TEST_F(XmlDocParserTest, MissingOrMalformedFileFailsButTheRootStillEnds)
{
    // Covers a path that does not exist, crossed tags and a file of zero length; the three must
    // look alike to the caller.
    for (const std::string& path : {dir.path() + "missing.xml", file("bad.xml", "<UI><Node></UI>"),
                                    file("empty.xml", "")}) {
        trace.events.clear();
        CCXmlDocParser* doc = makeParser();
        LogCapture log;
        EXPECT_FALSE(doc->ParseDoc(path.c_str())) << path;
        EXPECT_EQ(log.all(), prefixed({"the file " + path + " failed to parse"}));
        // Even the correct opening tag in bad.xml gives no event, so a caller never sees half of a
        // malformed file.
        EXPECT_EQ(trace.events, (Lines{"doc:start ", "doc:end "})) << "no element event reaches the parsers";
    }
}

TEST_F(XmlDocParserTest, NullRootRefusesToReadTheFile)
{
    const std::string path = file("ok.xml", "<UI/>");
    // Built by hand because makeParser always supplies a root.
    CCXmlParseGlobal* global = new CCXmlParseGlobal();
    CCXmlDocParser* doc = new CCXmlDocParser(nullptr, global);
    // The parser still holds a reference, so global may be read below until the parser itself is
    // released.
    global->release();
    LogCapture log;
    EXPECT_FALSE(doc->ParseDoc(path.c_str()));
    EXPECT_EQ(log.all(), prefixed({"no root element parser is set; call SetRootElemParser first"}));
    // The document path is still empty, so the refusal comes before the path is recorded.
    EXPECT_EQ(global->GetDocPath(), "") << "the file is never opened";
    EXPECT_EQ(doc->GetRootElemParser(), nullptr);
    doc->release();
}

TEST_F(XmlDocParserTest, UnknownAttributesAreLoggedInOrderAndKnownOnesStillApplied)
{
    // Unknown and known attributes alternate, which shows that a rejected one does not stop those
    // after it.
    const std::string path = file("a.xml", "<UI a=\"1\" w=\"2\" b=\"3\" h=\"4\"/>");
    LogCapture log;
    EXPECT_TRUE(makeParser()->ParseDoc(path.c_str()));
    // the file and the element once, then the reader's own warnings
    EXPECT_EQ(log.all(),
              prefixed({path + ": the warnings below are about UI", "element <UI> has an unknown attribute a",
                        "element <UI> has an unknown attribute b"}));
    // Events 0 and 1 are the starts of the root and of UI, so the two accepted attributes are
    // events 2 and 3.
    EXPECT_EQ(trace.events[2], "doc:prop UI w=2");
    EXPECT_EQ(trace.events[3], "doc:prop UI h=4");
}

TEST_F(XmlDocParserTest, UnknownElementIsSkippedWholeWithItsContentLogged)
{
    // Makes UI set an end-child handler even for a child it refuses, which must then not fire when
    // the skipped element ends.
    ui.handlerForUnknown = true;
    const std::string path =
        file("u.xml", "<UI><Bogus p=\"1\"><Inner q=\"2\"><Node x=\"1\"/></Inner>text</Bogus><Node x=\"5\"/></UI>");
    LogCapture log;
    EXPECT_TRUE(makeParser()->ParseDoc(path.c_str()));
    // The path line appears once, for the outermost skipped element. Node is known under UI but is
    // reported here because it lies inside the skipped part. Ends are logged from the inside out,
    // each against its parent, and the text gives no line.
    EXPECT_EQ(log.all(), prefixed({
                             path + ": UI/Bogus is not an element the reader knows there; it is skipped with all "
                                    "it holds (the warnings below)",
                             "element <UI> has an unknown element start tag <Bogus>",
                             "element <Bogus> has an unknown attribute p",
                             "element <Bogus> has an unknown element start tag <Inner>",
                             "element <Inner> has an unknown attribute q",
                             "element <Inner> has an unknown element start tag <Node>",
                             "element <Node> has an unknown attribute x",
                             "element <Inner> has an unknown element end tag <Node>",
                             "element <Bogus> has an unknown element end tag <Inner>",
                             "element <UI> has an unknown element end tag <Bogus>",
                         }));
    // The handler UI set before refusing Bogus does not fire for it; the
    // known sibling after it is read as usual.
    EXPECT_EQ(trace.events, (Lines{
                                "doc:start ",
                                "doc:start UI",
                                "doc:start Node",
                                "doc:prop Node x=5",
                                "doc:end Node",
                                "doc:endchild UI<-Node (Node)",
                                "doc:end UI",
                                "doc:endchild <-UI (UI)",
                                "doc:end ",
                            }));
}

TEST_F(XmlDocParserTest, EndChildHandlerRunsOnceAndOnlyForItsChild)
{
    XmlGrammar leaf;
    // Both names share one grammar, so a difference in the trace can come only from the handler.
    ui.children = {{"A", &leaf}, {"B", &leaf}};
    // UI accepts B without setting a handler. The handler left from the first A must not run when
    // B ends, so a handler has to be cleared once it has been used.
    ui.childrenWithoutHandler = {"B"};
    const std::string path = file("h.xml", "<UI><A/><B/><A/></UI>");
    EXPECT_TRUE(makeParser()->ParseDoc(path.c_str()));
    EXPECT_EQ(trace.events, (Lines{
                                "doc:start ",
                                "doc:start UI",
                                "doc:start A",
                                "doc:end A",
                                "doc:endchild UI<-A (A)",
                                "doc:start B",
                                "doc:end B",
                                "doc:start A",
                                "doc:end A",
                                "doc:endchild UI<-A (A)",
                                "doc:end UI",
                                "doc:endchild <-UI (UI)",
                                "doc:end ",
                            }));
}

TEST_F(XmlDocParserTest, MismatchedEndTagLeavesTheElementOpenUntilTheReadCloses)
{
    CCXmlDocParser* doc = makeParser();
    // ParseDoc would record the path itself; here it is set by hand so that it shows up in the
    // closing message.
    globalOf(doc)->SetDocPath("ui/main.xml");
    LogCapture log;
    ASSERT_TRUE(doc->ParseBegin());
    // An array holding just the terminator stands for an element without attributes.
    const char* none[] = {nullptr};
    doc->startElement(nullptr, "UI", none);
    doc->startElement(nullptr, "Node", none);
    // The open element is Node, so this end is logged and ignored; it closes neither Node nor UI.
    doc->endElement(nullptr, "UI");
    // Two elements are still open, yet the message is written once for the read, not once per
    // element.
    doc->ParseEnd();
    EXPECT_EQ(log.all(), prefixed({"element <Node>: invalid element end </UI>",
                                   "parsing the file (ui/main.xml): the root element did not end properly"}));
    // The open parsers are dropped without EndElement; the root still ends.
    EXPECT_EQ(trace.events, (Lines{"doc:start ", "doc:start UI", "doc:start Node", "doc:end "}));

    // The parser can be used again: the stack holds only the root.
    trace.events.clear();
    // If the dropped parsers were still on the stack, this empty read would log an unfinished root
    // or add events.
    ASSERT_TRUE(doc->ParseBegin());
    doc->ParseEnd();
    EXPECT_EQ(trace.events, (Lines{"doc:start ", "doc:end "}));
}

// Every message of the framework, word for word.
TEST_F(XmlDocParserTest, EveryLogText)
{
    const char* none[] = {nullptr};
    const char* unknownAttr[] = {"zz", "1", nullptr};
    // Each case pairs an action with the complete list of lines it must log, so a reworded message
    // has to be changed here too.
    struct Case {
        const char* what;
        std::function<void()> run;
        Lines lines;
    } cases[] = {
        {"begin without a root",
         [&] { CCXmlDocParser(nullptr, nullptr).ParseBegin(); },
         {"no root element parser is set; call SetRootElemParser first"}},
        {"reader failure",
         [&] { makeParser()->ParseDoc("no/such/file.xml"); },
         {"the file no/such/file.xml failed to parse"}},
        {"open elements with a document path",
         [&] {
             // The element left open makes ParseEnd complain, and the path set beforehand selects
             // the wording that names the file.
             CCXmlDocParser* doc = makeParser();
             doc->ParseBegin();
             globalOf(doc)->SetDocPath("a/b.xml");
             doc->startElement(nullptr, "UI", none);
             doc->ParseEnd();
         },
         {"parsing the file (a/b.xml): the root element did not end properly"}},
        {"open elements without a document path",
         [&] {
             // With a null global there is no document path to name, so the shorter wording is
             // expected.
             CCXmlDocParser doc(RecordingElemParser::Create(&trace, "x", &root), nullptr);
             doc.ParseBegin();
             doc.startElement(nullptr, "UI", none);
             doc.ParseEnd();
         },
         {"parsing xml: the root element did not end properly"}},
        {"events without a root",
         [&] {
             // Events that arrive without a root are only logged. Start and end messages name the
             // tag, text has none to name, and a null name is shown as an empty one.
             CCXmlDocParser doc(nullptr, nullptr);
             doc.startElement(nullptr, "UI", none);
             doc.textHandler(nullptr, "t", 1);
             doc.endElement(nullptr, "UI");
             doc.startElement(nullptr, nullptr, nullptr);
         },
         {"no root element parser is set, or the root element has ended: <UI>",
          "no root element parser is set, or the root element has ended",
          "no root element parser is set, or the root element has ended: </UI>",
          "no root element parser is set, or the root element has ended: <>"}},
        {"unknown element and attribute",
         [&] {
             CCXmlDocParser* doc = makeParser();
             doc->ParseBegin();
             doc->startElement(nullptr, "UI", none);
             // The refusal under UI is logged before the attributes of the refused element, and
             // its end is matched quietly with the skipped start, so UI can still close.
             doc->startElement(nullptr, "What", unknownAttr);
             doc->endElement(nullptr, "What");
             doc->endElement(nullptr, "UI");
             doc->ParseEnd();
         },
         {"UI/What is not an element the reader knows there; it is skipped with all it holds (the warnings below)",
          "element <UI> has an unknown element start tag <What>", "element <What> has an unknown attribute zz",
          "element <UI> has an unknown element end tag <What>"}},
        {"wrong end tag, then the root's own end",
         [&] {
             CCXmlDocParser* doc = makeParser();
             doc->ParseBegin();
             doc->startElement(nullptr, "UI", none);
             // UI stays open after the wrong tag, so the next line closes it properly.
             doc->endElement(nullptr, "Node");
             doc->endElement(nullptr, "UI");
             // Only the root is left now. An empty and a null name are both reported and neither
             // ends the root, so ParseEnd finds nothing open and adds no line.
             doc->endElement(nullptr, "");
             doc->endElement(nullptr, nullptr);
             doc->ParseEnd();
         },
         {"element <UI>: invalid element end </Node>", "invalid root element end </>", "invalid root element end </>"}},
        {"second factory under a taken name",
         [&] {
             CCXmlElemParserLibrary* library = CCXmlElemParserLibrary::Create();
             library->RegistElemParserFactory("Node", PlainElemParserFactory::Create());
             library->RegistElemParserFactory("Node", PlainElemParserFactory::Create());
         },
         {"element factory registered twice: Node"}},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps the lines of one action out of the next comparison.
        LogCapture log;
        c.run();
        EXPECT_EQ(log.all(), prefixed(c.lines)) << c.what;
    }
}

TEST_F(XmlDocParserTest, LibraryKeepsTheFirstFactoryPerNameAndRetainsIt)
{
    CCXmlElemParserLibrary* library = new CCXmlElemParserLibrary();
    PlainElemParserFactory* first = PlainElemParserFactory::Create();
    OtherElemParserFactory* second = OtherElemParserFactory::Create();
    // The extra references keep both factories alive, so their counts can still be read after the
    // library is gone.
    first->retain();
    second->retain();
    {
        // Takes the warning about the second "Node", whose text is checked in the table of
        // messages above.
        LogCapture log;
        library->RegistElemParserFactory("Node", first);
        library->RegistElemParserFactory("Node", second);
        library->RegistElemParserFactory("node", second);
    }
    // One reference from Create's autorelease, one from the retain above and one from the library
    // make three.
    EXPECT_EQ(first->retainCount(), 3u) << "held by the pool, the test and the library";
    // The refused registration must not retain; if it did, the count would be four.
    EXPECT_EQ(second->retainCount(), 3u) << "registered once, under the free name";

    CCXmlElemParser* parser = library->CreateElemParser("Node");
    // The name still maps to the first factory, so the later registration did not replace it.
    EXPECT_NE(dynamic_cast<PlainElemParser*>(parser), nullptr);
    EXPECT_NE(dynamic_cast<OtherElemParser*>(library->CreateElemParser("node")), nullptr);
    EXPECT_EQ(library->CreateElemParser("NODE"), nullptr) << "names are case-sensitive";
    // An unregistered name gives null rather than a default parser, so callers have to check for
    // it.
    EXPECT_EQ(library->CreateElemParser(""), nullptr);

    library->release();
    // Destroying the library gives back its one reference to each factory; the pool's and the
    // test's remain.
    EXPECT_EQ(first->retainCount(), 2u);
    EXPECT_EQ(second->retainCount(), 2u);
    // Drops the test's own reference, leaving the last one to the pool.
    first->release();
    second->release();
}

// An element whose content is a document of its own: every event inside it
// goes to the inner reader, however deep, and its end tag first ends the
// inner read, then reaches the element's own parser.
TEST_F(XmlDocParserTest, InnerDocumentReceivesTheEmbeddedContent)
{
    XmlGrammar c, b, a, innerRoot, embed;
    c.attributes = {"x"};
    b.children = {{"C", &c}};
    a.children = {{"B", &b}};
    innerRoot.children = {{"A", &a}};
    // Outer and inner parsers write to the same trace under different tags, so the order between
    // the two reads is visible.
    CCXmlDocParser* inner = makeParser("inner", &innerRoot);
    bool started = false;
    // Called while the outer parser is starting Embed. From then on events go to the inner parser,
    // until the end tag of Embed arrives.
    embed.onStart = [&](CCXmlElemParser* p) {
        started = p->GetGlobal()->GetDocParser()->ParseInnerDoc(inner);
    };
    embed.onEnd = [&](CCXmlElemParser* p) {
        // Seeing null here proves that the inner parser was detached before Embed's own end
        // callback ran.
        EXPECT_EQ(p->GetGlobal()->GetDocParser()->GetInnerDocParser(), nullptr) << "the inner read is over";
    };
    // The other grammars are wired in the constructor; this child must be added before the read,
    // since UI looks it up while parsing.
    ui.children["Embed"] = &embed;

    const std::string path =
        file("ui/main.xml", "<UI><Embed><A><B><C x=\"1\">t</C></B></A></Embed><Node x=\"2\"/></UI>");
    CCXmlDocParser* outer = makeParser("outer");
    LogCapture log;
    EXPECT_TRUE(outer->ParseDoc(path.c_str()));
    EXPECT_TRUE(started);
    EXPECT_EQ(log.all(), Lines());
    // The inner parser never opened a file itself, so its path can only have come from the outer
    // one.
    EXPECT_EQ(globalOf(inner)->GetDocPath(), path) << "relative paths inside resolve against the outer document";
    EXPECT_EQ(globalOf(inner)->GetDocParser(), inner);
    // The inner root starts right after Embed starts and ends just before Embed ends. The Node
    // that follows goes to the outer parser again.
    EXPECT_EQ(trace.events, (Lines{
                                "outer:start ",
                                "outer:start UI",
                                "outer:start Embed",
                                "inner:start ",
                                "inner:start A",
                                "inner:start B",
                                "inner:start C",
                                "inner:prop C x=1",
                                "inner:text C t",
                                "inner:end C",
                                "inner:endchild B<-C (C)",
                                "inner:end B",
                                "inner:endchild A<-B (B)",
                                "inner:end A",
                                "inner:endchild <-A (A)",
                                "inner:end ",
                                "outer:end Embed",
                                "outer:endchild UI<-Embed (Embed)",
                                "outer:start Node",
                                "outer:prop Node x=2",
                                "outer:end Node",
                                "outer:endchild UI<-Node (Node)",
                                "outer:end UI",
                                "outer:endchild <-UI (UI)",
                                "outer:end ",
                            }));
}

TEST_F(XmlDocParserTest, InnerDocumentStillOpenWhenTheOuterReadClosesIsClosedFirst)
{
    // The inner root accepts no children, so whatever element arrives inside Embed is unknown to
    // it.
    XmlGrammar innerRoot, embed;
    CCXmlDocParser* inner = makeParser("inner", &innerRoot);
    embed.onStart = [&](CCXmlElemParser* p) { p->GetGlobal()->GetDocParser()->ParseInnerDoc(inner); };
    ui.children["Embed"] = &embed;
    CCXmlDocParser* outer = makeParser("outer");
    const char* none[] = {nullptr};
    LogCapture log;
    ASSERT_TRUE(outer->ParseBegin());
    outer->startElement(nullptr, "UI", none);
    outer->startElement(nullptr, "Embed", none);
    // Goes to the inner parser, as the empty parent name in the expected log shows: the parent is
    // the inner root, not Embed.
    outer->startElement(nullptr, "Lost", none);
    // Called with UI, Embed and the skipped Lost still open. The inner root gets its end before
    // the outer root, while UI and Embed are dropped without one.
    outer->ParseEnd();
    EXPECT_EQ(outer->GetInnerDocParser(), nullptr);
    EXPECT_EQ(trace.events,
              (Lines{"outer:start ", "outer:start UI", "outer:start Embed", "inner:start ", "inner:end ", "outer:end "}));
    // The closing message appears twice, once for Lost in the inner read and once for UI and Embed
    // in the outer. Neither names a file, because no path was set without ParseDoc.
    EXPECT_EQ(log.all(), prefixed({"Lost is not an element the reader knows there; it is skipped with all it holds "
                                   "(the warnings below)",
                                   "element <> has an unknown element start tag <Lost>",
                                   "parsing xml: the root element did not end properly",
                                   "parsing xml: the root element did not end properly"}));
}

} // namespace
