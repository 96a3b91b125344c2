#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/CCFileUtils.h"
#include "platform/CCSAXParser.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/TempDir.h"
#include "SAXEvents.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

TEST(SAXParser, ElementsAttributesAndText)
{
    SAXRun run(
        "<?xml version=\"1.0\"?>\n"
        "<map w=\"10\" h=\"20\" name=\"a b\"><layer/><data>xyz</data></map>");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.rec.events, Events({"start map w=10 h=20 name=a b", "start layer", "end layer", "start data",
                                      "text xyz", "end data", "end map"}));
}

TEST(SAXParser, EntitiesArriveReplacedAndCommentsGiveNoEvent)
{
    SAXRun run(
        "<r a=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\">"
        "<!-- a comment -->"
        "<t>x &amp; y &#233;</t>"
        "<!-- another --><![CDATA[<raw/>]]></r>");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.rec.events,
              Events({"start r a=<&>\"'AB", "start t", "text x & y \xC3\xA9", "end t", "text <raw/>", "end r"}));
}

TEST(SAXParser, AnElementWithoutAttributesPassesOnlyTheNullEntry)
{
    struct NullCheck : public CCSAXDelegator {
        void startElement(void*, const char*, const char** atts) override
        {
            ASSERT_NE(atts, nullptr);
            first = atts[0];
            ++starts;
        }
        void endElement(void*, const char*) override {}
        void textHandler(void*, const char*, int) override {}
        const char* first = "unset";
        int starts = 0;
    } check;
    CCSAXParser parser;
    parser.setDelegator(&check);
    const char xml[] = "<a/>";
    EXPECT_TRUE(parser.parse(xml, sizeof(xml) - 1));
    EXPECT_EQ(check.starts, 1);
    EXPECT_EQ(check.first, nullptr);
}

TEST(SAXParser, MalformedDocumentsGiveFalseAndNoEvent)
{
    const char* cases[] = {
        "<a><b/></a><c>",
        "<a x=\"1\"><b></a>",
        "",
        "just text",
    };
    for (const char* xml : cases) {
        SAXRun run(xml);
        EXPECT_FALSE(run.ok) << xml;
        EXPECT_TRUE(run.rec.events.empty()) << xml;
    }
    // Only the given length counts.
    std::string doc = "<a/>garbage<";
    CCSAXParser parser;
    Recorder rec;
    rec.expectedCtx = &parser;
    parser.setDelegator(&rec);
    EXPECT_TRUE(parser.parse(doc.data(), 4));
    EXPECT_FALSE(parser.parse(doc.data(), static_cast<unsigned int>(doc.size())));
    EXPECT_FALSE(parser.parse(nullptr, 3));
}

// The parser's buffers are kept per thread between documents: a document cut
// off inside a tag, read into a buffer that has room for it and its
// terminator only, is refused without a byte read past that room (which the
// address sanitizer reports). Each case runs on a thread of its own, whose
// first document sizes the buffer ("<a/>" before "<a  bcd" did so).
TEST(SAXParser, DocumentsEndingInsideATagAreReadWithinTheirBuffer)
{
    const char* cases[] = {
        "<a  bcd", "<a b", "<a b=", "<a b='", "<a b=\"1", "<a b='1'", "<a b='1' c", "<a", "<a/", "<", "</", "</a",
        "<a></a", "<!-", "<!--", "<?xml", "<a><b",
    };
    for (const char* cut : cases) {
        // A new buffer holds twice its first document: for a document of odd
        // length n, a first one of (n + 1) / 2 bytes leaves exactly n + 1.
        std::string xml = cut;
        if (xml.size() % 2 == 0) {
            xml.insert(0, " ");
        }
        bool ok = true;
        Events events;
        std::thread reader([&] {
            CCSAXParser parser;
            Recorder rec;
            rec.expectedCtx = &parser;
            parser.setDelegator(&rec);
            const std::string first((xml.size() + 1) / 2, ' ');
            parser.parse(first.data(), static_cast<unsigned int>(first.size()));
            rec.events.clear();
            ok = parser.parse(xml.data(), static_cast<unsigned int>(xml.size()));
            events = rec.events;
        });
        reader.join();
        EXPECT_FALSE(ok) << cut;
        EXPECT_TRUE(events.empty()) << cut;
    }
}

TEST(SAXParser, FilesAreFoundThroughTheLookup)
{
    TempDir tmp;
    CCFileUtilsLinux::setResourceRootPath(tmp.path());
    tmp.write("maps/level.tmx", "<map><tile id=\"3\"/></map>");
    tmp.write("maps/empty.tmx", "");
    tmp.write("maps/bad.tmx", "<map>");
    CCFileUtils::sharedFileUtils()->setSearchPaths({"maps"});

    CCSAXParser parser;
    Recorder rec;
    rec.expectedCtx = &parser;
    parser.init("UTF-8");
    parser.setDelegator(&rec);
    EXPECT_TRUE(parser.parse("level.tmx"));
    EXPECT_EQ(rec.events, Events({"start map", "start tile id=3", "end tile", "end map"}));
    rec.events.clear();
    EXPECT_FALSE(parser.parse("empty.tmx"));
    EXPECT_FALSE(parser.parse("bad.tmx"));
    EXPECT_FALSE(parser.parse("missing.tmx"));
    EXPECT_TRUE(rec.events.empty());

    CCFileUtils::purgeFileUtils();
    CCFileUtilsLinux::setResourceRootPath("");
}

// Plain documents are read by a pass of the parser's own; whatever it reads
// or leaves to the library must come out as the library reads it.
TEST(SAXParser, PlainAndOtherDocumentsGiveTheLibrarysEvents)
{
    // Nesting: within the own pass's limit, past it, and past the library's.
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) {
            xml += "<n>";
        }
        for (int i = 0; i < depth; ++i) {
            xml += "</n>";
        }
        return xml;
    };
    const std::string deep = nested(98);
    const std::string cases[] = {
        // plain
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n  <Node id=\"root\" x='1'>\n\t<Pos x=\"1\" y=\"2\"/>\n"
        "  </Node>\n</UI>\n",
        "<?xml?><a/>",
        "<!-- head --><a b=\"\" c=\"x y\nz\" d=\"'\" e='\"'><!-- in -- side --><b.c-d:e_f/></a><!-- tail -->\n",
        "<a x=\"\xe4\xb8\xad > /\"></a>",
        "<a >\n<b\n/>\t</a>",
        nested(60),
        // left to the library: accepted
        "<a x=\"1\"y=\"2\"/>",
        "<a x = \"1\"/>",
        "<a/><b/>",
        "<a></a >",
        "<a>text</a>",
        "<a x=\"&amp;\"/>",
        "<a x=\"<\"/>",
        "\xef\xbb\xbf<a/>",
        " <?xml version=\"1.0\"?><a/>",
        "<!DOCTYPE a><a/>",
        "<a><![CDATA[x]]></a>",
        "<a>\r\n</a>",
        "<\xe4\xb8\xad/>",
        "<!-- only a comment -->",
        deep,
        deep + "<x/>",
        "<a><?pi x?></a>",
        // refused
        "",
        "   ",
        "<a>",
        "<a></b>",
        "</a>",
        "<a x='1' x='2'/>",
        "<a x=\"1/>",
        "<a x/>",
        "<a/ >",
        "<-a/>",
        "<a><!-- open </a>",
        "<?xml version=\"1.0\"<a/>",
        "<a><b></a></b>",
        "<n>" + deep + "</n>",
    };
    for (const std::string& xml : cases) {
        expectSameAsLibrary(xml, xml);
    }
}

}  // namespace
