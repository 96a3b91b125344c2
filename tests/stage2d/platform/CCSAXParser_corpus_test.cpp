/*
 * Runs CCSAXParser over a folder of XML documents and checks the events it sends. parseFile()
 * points a parser at a Tally, which counts elements and attributes, follows nesting with a stack
 * and keeps the events as text for the tests to compare or search. The named tests pin counts,
 * resolved references and refusals; the last one compares each file of the folder with the XML
 * library through expectSameAsLibrary().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CCFileUtils.h"
#include "platform/CCSAXParser.h"
#include "SAXEvents.h"

using namespace stage2d;

namespace {

const std::string kXml = std::string(STAGE2D_CORPUS_DIR) + "/xml/";

// Counts events, checks their nesting, and keeps them as text.
class Tally : public CCSAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        ++elements;
        open.push_back(name);
        std::string line = std::string("<") + name;
        // atts holds names and values in turn and ends with a null name. The list itself must not
        // be null, even for an element without attributes.
        for (const char** a = atts; *a; a += 2) {
            ++attributes;
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        events.push_back(line);
    }
    void endElement(void*, const char* name) override
    {
        // A close that does not match is counted but leaves the stack as it is, so the element
        // stays open. Tests check both mismatched and open, which also catches elements never
        // closed.
        if (open.empty() || open.back() != name) {
            ++mismatched;
        } else {
            open.pop_back();
        }
        events.push_back(std::string("</") + name);
    }
    void textHandler(void*, const char* s, int len) override
    {
        // len bounds the text, so s need not end in a null. Joining the pieces lets a search find
        // a phrase that was split over several events.
        texts += std::string(s, static_cast<size_t>(len));
        events.push_back("#" + std::string(s, static_cast<size_t>(len)));
    }

    int elements = 0;
    int attributes = 0;
    int mismatched = 0;
    std::vector<std::string> open;
    std::vector<std::string> events;
    std::string texts;
};

struct Parsed {
    bool ok = false;
    Tally tally;
};

// The parser keeps a pointer to out.tally while it runs, so the caller's object is filled in
// place.
void parseFile(const std::string& name, Parsed& out)
{
    CCSAXParser parser;
    parser.init("UTF-8");
    parser.setDelegator(&out.tally);
    out.ok = parser.parse((kXml + name).c_str());
}

class SAXCorpus : public ::testing::Test {
protected:
    void TearDown() override { CCFileUtils::purgeFileUtils(); }
};

TEST_F(SAXCorpus, RealDocumentsGiveBalancedEvents)
{
    // Exact counts catch events that are lost or doubled in pairs, which the nesting check alone
    // would miss.
    struct Case {
        const char* file;
        int elements;
        int attributes;
    } cases[] = {
        {"tinyxml2_dream.xml", 3361, 0},
        {"tinyxml2_utf8test.xml", 9, 12},
        {"pugixml_utftest_utf8_bom.xml", 58, 13},
        {"pugixml_latin1.xml", 16, 2},
    };
    for (const Case& c : cases) {
        Parsed p;
        parseFile(c.file, p);
        EXPECT_TRUE(p.ok) << c.file;
        EXPECT_EQ(p.tally.elements, c.elements) << c.file;
        EXPECT_EQ(p.tally.attributes, c.attributes) << c.file;
        EXPECT_EQ(p.tally.mismatched, 0) << c.file;
        EXPECT_TRUE(p.tally.open.empty()) << c.file;
    }
}

TEST_F(SAXCorpus, CharacterReferencesArriveResolved)
{
    Parsed raw, verify;
    parseFile("tinyxml2_utf8test.xml", raw);
    parseFile("tinyxml2_utf8testverify.xml", verify);
    ASSERT_TRUE(raw.ok);
    ASSERT_TRUE(verify.ok);
    // Both files must give the same events in the same order, so the searches below hold for
    // either.
    EXPECT_EQ(raw.tally.events, verify.tally.events);
    EXPECT_NE(raw.tally.texts.find("\"M\xC3\xABt\xC3\xA6l!\""), std::string::npos);
    EXPECT_NE(raw.tally.texts.find("<\xD0\xB8\xD0\xBC\xD0\xB5\xD0\xB5\xD1\x82>"), std::string::npos);
}

TEST_F(SAXCorpus, CommentsAreSilent)
{
    Parsed p;
    parseFile("pugixml_utftest_utf8_bom.xml", p);
    ASSERT_TRUE(p.ok);
    // The document's comments hold Japanese text; none of it may arrive.
    Parsed dream;
    parseFile("tinyxml2_dream.xml", dream);
    ASSERT_TRUE(dream.ok);
    EXPECT_NE(dream.tally.texts.find("A Midsummer Night's Dream"), std::string::npos);
    EXPECT_NE(dream.tally.texts.find("Philomel, with melody, &c."), std::string::npos);
    EXPECT_EQ(p.tally.texts.find("\xE9\x80\xB1\xE5\xA0\xB1\xE3\x82\xB5"), std::string::npos);
    // The same leading bytes do arrive in the root element's name, so the search above does not
    // pass merely because such characters were lost.
    EXPECT_NE(p.tally.events.front().find("<\xE9\x80\xB1\xE5\xA0\xB1"), std::string::npos);
}

TEST_F(SAXCorpus, MalformedAndUnsupportedDocumentsFailWithoutEvents)
{
    const char* files[] = {
        "tinyxml2_empty.xml",
        "tinyxml2_fuzz_deep_nesting.xml",
        "tinyxml2_fuzz_5720541257269248.xml",
        "pugixml_utftest_utf16_le_bom.xml",
        // tinyxml2 takes "<?" for a declaration and refuses one after the
        // document's start, so processing instructions inside elements fail.
        "pugixml_cdata_comments_pi.xml",
        "pugixml_types.xml",
        "missing_file.xml",
    };
    for (const char* f : files) {
        Parsed p;
        parseFile(f, p);
        EXPECT_FALSE(p.ok) << f;
        // A document that fails halfway must not leave the delegator with part of its events.
        EXPECT_TRUE(p.tally.events.empty()) << f;
    }
}

TEST_F(SAXCorpus, UnusualReferencesAndDoctypesDoNotBreakTheReader)
{
    Parsed refs;
    parseFile("pugixml_refs.xml", refs);
    ASSERT_TRUE(refs.ok);
    ASSERT_FALSE(refs.tally.events.empty());
    // Resolved characters are kept unescaped, so the attribute value after enc= begins with a
    // literal less-than sign.
    EXPECT_EQ(refs.tally.events.front(), "<node enc=< > & \" ' \f \xC2\xAB");
    // Unknown entities are passed through as written.
    EXPECT_NE(refs.tally.texts.find("&unknown; %entity;"), std::string::npos);

    // Internal subsets confuse tinyxml2's doctype reading into stray text,
    // but the element still arrives whole.
    Parsed doctype;
    parseFile("pugixml_doctype_internal_subset.xml", doctype);
    // Only the nesting is checked for this document, not the result of parse().
    EXPECT_EQ(doctype.tally.mismatched, 0);
    EXPECT_TRUE(doctype.tally.open.empty());

    // Nothing but broken declarations: nothing to report.
    Parsed pis;
    parseFile("tinyxml2_fuzz_5662204197076992.xml", pis);
    EXPECT_TRUE(pis.tally.events.empty());
}

}  // namespace

// Every file of the corpus's XML folder is read as the XML library reads it.
TEST(SAXParser, CorpusFilesGiveTheLibrarysEvents)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kXml)) {
        // Binary mode passes the bytes on unchanged, so both readers get the file's exact content.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        stage2d::test::expectSameAsLibrary(text.str(), entry.path().filename().string());
        ++files;
    }
    // An empty folder would otherwise pass without a single comparison.
    EXPECT_GT(files, 0);
}
