/*
 * Feeds a thousand randomly edited copies of one small document to the parser and checks that each
 * read still starts and ends properly. Each round edits the fixture, writes it to disk, parses it
 * with a fresh document parser and inspects the recorded events. Embed elements start a nested
 * document parser, so the edits also hit the hand-over between outer and inner reads. Objects made
 * during a round are freed by draining the autorelease pool at its end.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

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

// Mixes nested known elements, an unknown subtree, embedded content, an entity, a comment and
// CDATA, so that edits can hit each of these.
const char kFixture[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<UI w=\"640\" h=\"960\">\n"
    "  <Node x=\"1\" y=\"2\">text &amp; more<Node x=\"3\"/></Node>\n"
    "  <Bogus a=\"1\"><Deeper b=\"2\">x</Deeper></Bogus>\n"
    "  <Embed><A><A><A v=\"1\">inner</A></A></A></Embed>\n"
    "  <Node x=\"4\"><Embed><A/></Embed></Node>\n"
    "  <!-- comment --><![CDATA[<raw>]]>\n"
    "</UI>\n";

// Random edits that keep some copies well-formed and break the others.
std::string mutate(const std::string& in, std::mt19937& rng)
{
    // The array holds a NUL in the middle, so its length has to come from sizeof less one for the
    // terminator; strlen would stop early.
    static const char kBytes[] = "<>/=\"' a&;!?-\n\0\xc3\xa9";
    static const char* kSnippets[] = {"<Node>", "</Node>", "<Embed>", "</Embed>", "<A/>", "<Bogus/>", "<UI>",
                                      "</UI>", " x=\"9\"", "&lt;", "<A>", "</A>", "\""};
    std::string out = in;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Each document gets one to four edits, but stops once it is empty, since the modulo by its
    // size would then divide by zero.
    for (int e = 0; e < edits && !out.empty(); ++e) {
        const size_t at = rng() % out.size();
        const size_t len = 1 + rng() % 12;
        switch (rng() % 5) {
        case 0:
            out[at] = kBytes[rng() % (sizeof(kBytes) - 1)];
            break;
        case 1:
            // The length may run past the end; erase and substr cut it to what is left.
            out.erase(at, len);
            break;
        case 2:
            out.insert(at, out.substr(rng() % out.size(), len));
            break;
        case 3:
            out.insert(at, kSnippets[rng() % (sizeof(kSnippets) / sizeof(kSnippets[0]))]);
            break;
        default: {
            // move a piece elsewhere, which often keeps the tags balanced
            const std::string piece = out.substr(at, len);
            out.erase(at, len);
            // The erase may have removed the whole text, so the empty case is handled before
            // taking the modulo.
            out.insert(out.empty() ? 0 : rng() % out.size(), piece);
            break;
        }
        }
    }
    return out;
}

class XmlDocParserFuzzTest : public stage2d_test::XmlTest {};

TEST_F(XmlDocParserFuzzTest, MutatedDocumentsReadWithoutCrashOrHang)
{
    XmlGrammar root, ui, node, embed, innerRoot, a;
    a.attributes = {"v"};
    // The element refers to itself, so the grammar accepts it at whatever depth the edits produce.
    a.children = {{"A", &a}};
    innerRoot.children = {{"A", &a}};
    node.attributes = {"x", "y"};
    node.children = {{"Node", &node}, {"Embed", &embed}};
    ui.attributes = {"w", "h"};
    ui.children = {{"Node", &node}, {"Embed", &embed}};
    root.children = {{"UI", &ui}};

    XmlTrace trace;
    // Runs when an Embed starts and hands the content that follows to a new inner parser; edits
    // that nest or repeat Embed give each one its own.
    embed.onStart = [&](CCXmlElemParser* p) {
        CCXmlParseGlobal* global = new CCXmlParseGlobal();
        CCXmlDocParser* inner = new CCXmlDocParser(RecordingElemParser::Create(&trace, "inner", &innerRoot), global);
        // The document parser holds its own reference, so the creator's can be dropped here.
        global->release();
        inner->autorelease(); // alive until the pool drains after the read
        p->GetGlobal()->GetDocParser()->ParseInnerDoc(inner);
    };

    // The fixed seed yields the same sequence of documents on each run, so a failure can be
    // repeated.
    std::mt19937 rng(20240521u);
    const std::string path = file("fuzz.xml", "");
    int wellFormed = 0;
    LogCapture log;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = mutate(kFixture, rng);
        dir.write("fuzz.xml", text);
        trace.events.clear();

        CCXmlParseGlobal* global = new CCXmlParseGlobal();
        CCXmlDocParser* doc = new CCXmlDocParser(RecordingElemParser::Create(&trace, "doc", &root), global);
        global->release();
        if (doc->ParseDoc(path.c_str())) {
            ++wellFormed;
        }
        ASSERT_FALSE(trace.events.empty()) << text;
        // The root element has an empty name, which is why nothing follows the blank.
        EXPECT_EQ(trace.events.front(), "doc:start ") << text;
        EXPECT_EQ(trace.events.back(), "doc:end ") << "the root always ends last:\n" << text;
        EXPECT_EQ(doc->GetInnerDocParser(), nullptr) << text;
        // The outer parser is released before the pool drains the inner ones that were
        // autoreleased during the read.
        doc->release();
        CCPoolManager::sharedPoolManager()->pop();
    }
    // Both kinds of copies occurred, so both paths were exercised.
    EXPECT_GT(wellFormed, 50);
    EXPECT_LT(wellFormed, 950);
}

} // namespace
