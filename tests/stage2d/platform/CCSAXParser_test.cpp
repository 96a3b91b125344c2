#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CCFileUtils.h"
#include "platform/CCSAXParser.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

// Writes every event as one line of text.
class Recorder : public CCSAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        std::string line = std::string("start ") + name;
        for (const char** a = atts; *a; a += 2) {
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        events.push_back(std::string("end ") + name);
    }
    void textHandler(void* ctx, const char* s, int len) override
    {
        EXPECT_EQ(ctx, expectedCtx);
        EXPECT_EQ(static_cast<size_t>(len), std::string(s).size());
        events.push_back("text " + std::string(s, static_cast<size_t>(len)));
    }

    void* expectedCtx = nullptr;
    std::vector<std::string> events;
};

struct SAXRun {
    explicit SAXRun(const std::string& xml)
    {
        parser.init("UTF-8");
        parser.setDelegator(&rec);
        rec.expectedCtx = &parser;
        ok = parser.parse(xml.data(), static_cast<unsigned int>(xml.size()));
    }
    CCSAXParser parser;
    Recorder rec;
    bool ok = false;
};

using Events = std::vector<std::string>;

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

}  // namespace
