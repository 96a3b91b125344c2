/*
 * Runs small XML texts through the document parser and checks what the point, size, rectangle and
 * text element parsers make of them. For each known child element the test parser returns the
 * matching value parser and sets an end-child handler, which copies the finished result into one
 * Values struct shared by the whole run. The tests then compare that struct and the captured log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCXmlParser/CCXmlDocParser.h"
#include "CCXmlParser/Common/CCCommonElemParser.h"
#include "extensions/CCXmlParser/XmlTestSupport.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

struct Values {
    CCPoint point;
    CCSize size;
    CCUSize usize;
    CCURect urect;
    std::string text;
};

// Takes each value element's result in its end-child handler, as the
// layout parsers do.
class ValuesElemParser : public CCXmlElemParser {
public:
    explicit ValuesElemParser(Values* values) : m_values(values) {}

    CCXmlElemParser* StartChildElement(const std::string& name, CCPropList& props) override
    {
        if (name == "Values") {
            // The test texts use this name only for their outermost element, so this branch takes
            // the document element. The new parser writes to the same Values, so it needs no
            // end-child handler.
            ValuesElemParser* p = new ValuesElemParser(m_values);
            p->autorelease();
            return p;
        }
        if (name == "Pos") {
            // The handler and the parser returned must be of a pair, because the handler casts to
            // that parser type without a check. The same holds for the branches below.
            SetEndChildHandler(endchildelement_selector(ValuesElemParser::EndPos));
            return CCPointElemParser::Create();
        }
        if (name == "Size") {
            SetEndChildHandler(endchildelement_selector(ValuesElemParser::EndSize));
            return CCSizeElemParser::Create();
        }
        if (name == "USize") {
            SetEndChildHandler(endchildelement_selector(ValuesElemParser::EndUSize));
            return CCUSizeElemParser::Create();
        }
        if (name == "URect") {
            SetEndChildHandler(endchildelement_selector(ValuesElemParser::EndURect));
            return CCURectElemParser::Create();
        }
        if (name == "Text") {
            SetEndChildHandler(endchildelement_selector(ValuesElemParser::EndText));
            return CCTextElemParser::Create();
        }
        return nullptr;
    }

    void EndPos(const std::string&, CCXmlElemParser* p) { m_values->point = static_cast<CCPointElemParser*>(p)->GetPoint(); }
    void EndSize(const std::string&, CCXmlElemParser* p) { m_values->size = static_cast<CCSizeElemParser*>(p)->GetSize(); }
    void EndUSize(const std::string&, CCXmlElemParser* p) { m_values->usize = static_cast<CCUSizeElemParser*>(p)->GetUSize(); }
    void EndURect(const std::string&, CCXmlElemParser* p) { m_values->urect = static_cast<CCURectElemParser*>(p)->GetURect(); }
    void EndText(const std::string&, CCXmlElemParser* p) { m_values->text = static_cast<CCTextElemParser*>(p)->GetText(); }

private:
    Values* m_values;
};

class CommonElemParserTest : public stage2d_test::XmlTest {
protected:
    bool read(const std::string& text)
    {
        ValuesElemParser* root = new ValuesElemParser(&values);
        CCXmlDocParser doc(root, nullptr);
        // The document parser needs its own reference to root, since ParseDoc runs after this one
        // is given up.
        root->release();
        return doc.ParseDoc(file("values.xml", text).c_str());
    }

    // The test framework builds a new fixture for each test, so no result carries over from one
    // test to the next.
    Values values;
};

TEST_F(CommonElemParserTest, ValueElementsReadTheirAttributes)
{
    LogCapture log;
    ASSERT_TRUE(read("<Values>"
                     "<Pos x=\"3.5\" z=\"1\"/>"
                     "<Size w=\"12abc\" h=\"abc\"/>"
                     "<USize w=\"100%\" h=\"50%-10\"/>"
                     "<URect x=\"10\" y=\"100%-50\" w=\"25%\" h=\"40\"/>"
                     "<Text>a<b/>b</Text>"
                     "</Values>"));
    // The whole log is compared, order included. The path line comes before the warning it
    // introduces, <b/> gives a notice plus one warning each for its start and end tag, and the
    // malformed numbers in <Size> give no line at all.
    EXPECT_EQ(log.all(), (std::vector<std::string> {
                             "Stage2d: the warnings below are about Values/Pos",
                             "Stage2d: element <Pos> has an unknown attribute z",
                             "Stage2d: Values/Text/b is not an element the reader knows there; it is skipped with "
                             "all it holds (the warnings below)",
                             "Stage2d: element <Text> has an unknown element start tag <b>",
                             "Stage2d: element <Text> has an unknown element end tag <b>",
                         }));
    EXPECT_FLOAT_EQ(values.point.x, 3.5f);
    EXPECT_FLOAT_EQ(values.point.y, 0.0f);
    // Only the leading number counts: "12abc" reads as 12, and "abc", which has none, as 0.
    EXPECT_FLOAT_EQ(values.size.width, 12.0f);
    EXPECT_FLOAT_EQ(values.size.height, 0.0f);

    const CCSize parent(640, 960);
    const CCSize usize = values.usize.GetAbsSize(parent);
    EXPECT_FLOAT_EQ(usize.width, 640.0f);
    // Percentages are taken of the parent's side on the same axis, then the offset is added: 50%
    // of 960 is 480, less 10 gives 470.
    EXPECT_FLOAT_EQ(usize.height, 470.0f);
    const CCRect rect = values.urect.GetAbsRect(parent);
    EXPECT_FLOAT_EQ(rect.origin.x, 10.0f);
    // For y, 100% of 960 less 50 is 910. For the width, 25% of 640 is 160. Plain numbers such as x
    // and h pass through unchanged.
    EXPECT_FLOAT_EQ(rect.origin.y, 910.0f);
    EXPECT_FLOAT_EQ(rect.size.width, 160.0f);
    EXPECT_FLOAT_EQ(rect.size.height, 40.0f);

    EXPECT_EQ(values.text, "b") << "the last piece of text stays";
}

TEST_F(CommonElemParserTest, AbsentAttributesLeaveZeroAndTextIsIgnoredByGeometry)
{
    // Values other than the defaults, so that the zeros and the empty text expected below can only
    // come from the parsers' results being copied over them.
    values.point = CCPoint(7, 7);
    values.text = "old";
    LogCapture log;
    ASSERT_TRUE(read("<Values><Pos>12,13</Pos><URect/><Text/></Values>"));
    // Neither the text inside <Pos> nor the missing attributes may cause a warning.
    EXPECT_EQ(log.all(), std::vector<std::string>());
    EXPECT_FLOAT_EQ(values.point.x, 0.0f);
    EXPECT_FLOAT_EQ(values.point.y, 0.0f);
    const CCRect rect = values.urect.GetAbsRect(CCSize(100, 100));
    EXPECT_FLOAT_EQ(rect.size.width, 0.0f);
    EXPECT_EQ(values.text, "") << "an element without text gives the empty text";
}

} // namespace
