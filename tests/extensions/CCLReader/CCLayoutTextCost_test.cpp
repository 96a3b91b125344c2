// Text in layouts is charged for what it draws, once: the screens a game
// holds (a chat log of 50 messages in a rich label at 40 and 48 pixels, a
// help page of three paragraphs of 2,000 characters at 36 pixels in boxes
// 1,800 wide) are made, within the cost limit, and charged no more than
// the pictures, letters and glyphs they hold; a label whose text, size and
// box come from its attributes and children is drawn once, in its box.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/CCLabel/CCRichLabel.h"
#include "LayoutTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCTextRenderer.h"
#include "support/CCCostBudget.h"
#include "support/HostileDocuments.h"
#include "support/TextWork.h"
#include "support/ccLoaderLimits.h"
#include "support/ccUTF8.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

uint64_t unitsFor(uint64_t amount, uint64_t perUnit)
{
    return (amount + perUnit - 1) / perUnit;
}

// What a made tree holds, in cost units: its nodes (and the drawing of those
// that draw), and for each text label its drawing, its characters shaped,
// its picture and the texture's copy.
uint64_t heldUnits(CCNode* node)
{
    uint64_t units = kCostOfNode + (node->getShaderProgram() ? kCostOfDrawState : 0);
    if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
        if (CCTexture2D* texture = label->getTexture()) {
            const uint64_t bytes = static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4;
            const long characters = cc_utf8_count(label->getString());
            units += kCostOfTextDrawing + kCostOfTexture + 2 * unitsFor(bytes, kCostPictureBytesPerUnit) +
                     unitsFor(characters > 0 ? static_cast<uint64_t>(characters) : 0, kCostCharactersPerUnit);
        }
    }
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        units += heldUnits(stage2d_test::childAt(node, i));
    }
    return units;
}

// What a drawing's work beside its picture was charged at most, in cost
// units: each glyph advance loaded and each glyph rendered, and the pixels
// of their coverage (a drawing's part of a unit for each of `drawings`).
uint64_t glyphUnits(const CCTextWorkCounts& work, uint64_t drawings)
{
    return work.metricsLoaded * kCostOfGlyphMetrics + work.glyphs * kCostOfGlyph +
           work.glyphPixels / kCostGlyphPixelsPerUnit + drawings;
}

// The text labels of a tree.
uint64_t labelCount(CCNode* node)
{
    uint64_t labels = dynamic_cast<CCLabelTTF*>(node) ? 1 : 0;
    for (unsigned int i = 0; i < stage2d_test::childCount(node); ++i) {
        labels += labelCount(stage2d_test::childAt(node, i));
    }
    return labels;
}

// A chat log: 50 messages, each a sender's name and a line of text in runs
// of their own colours, 3,469 letters in all, one message a row or more.
std::string chatLog()
{
    std::string markup = "<T>";
    size_t letters = 0;
    const std::string words = hostile::proseText(4000);
    for (int i = 0; i < 50; ++i) {
        const std::string name = "Player" + std::to_string(10 + i) + ": ";
        const size_t length = i < 49 ? 40 + (i * 7) % 40 : 3469 - letters - name.size();
        markup += "<T c=\"ffcc00\">" + name + "</T><T c=\"ffffff\">" + words.substr(letters, length) + "\n</T>";
        letters += name.size() + length;
    }
    return markup + "</T>";
}

// The markup as a layout attribute's value.
std::string escaped(const std::string& markup)
{
    std::string out;
    for (char c : markup) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : c == '\n' ? "&#10;" : std::string(1, c);
    }
    return out;
}

class LayoutTextCostTest : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        // the font library started, as in a game that has drawn a label
        CCLabelTTF::create("a", "Helvetica", 12);
    }

    // Makes the layout inside a watching budget; the node, with what it was
    // charged and the text work done.
    CCNode* make(const std::string& xml, uint64_t* charged, CCTextWorkCounts* work)
    {
        const CCTextWorkCounts before = CCTextFont::workCounts();
        CCCostBudget watch("the screen", UINT64_MAX);
        CCNode* node = instance(xml);
        *charged = watch.spent();
        *work = stage2d::test::textWorkSince(before);
        return node;
    }
};

// The rows of a rich label are charged as laid out and drawn, once: at 40
// and 48 pixels, the chat log is made, and charged what its rows' labels
// hold, the glyphs they rendered (with their pixels) and the symbols of its
// text, with room only for the font sizes set up.
TEST_F(LayoutTextCostTest, AChatLogInARichLabelIsMadeAndChargedWhatItsRowsDraw)
{
    const std::string markup = chatLog();
    for (int size : {40, 48}) {
        SCOPED_TRACE(size);
        LogCapture log;
        uint64_t charged = 0;
        CCTextWorkCounts work;
        CCNode* node = make("<UI><RichLabel fontSize=\"" + std::to_string(size) + "\" text=\"" + escaped(markup) +
                                "\"><Dim w=\"900\" h=\"0\"/></RichLabel></UI>",
                            &charged, &work);
        CCRichLabel* label = dynamic_cast<CCRichLabel*>(node);
        ASSERT_NE(nullptr, label) << log.joined();
        EXPECT_LE(charged, kLayoutMaxInstanceCost);
        EXPECT_GE(label->getPage().GetRows(), 50u) << "a message a row at least";
        EXPECT_GT(label->getContainer()->getChildrenCount(), 50u) << "its rows made as laid out";
        const uint64_t symbols = label->getPage().GetSymbolCount();
        const uint64_t drawn =
            heldUnits(label) + glyphUnits(work, labelCount(label)) + unitsFor(symbols, kCostRichSymbolsPerUnit);
        EXPECT_GE(work.glyphs, 2500u) << "its letters drawn";
        EXPECT_LE(charged, drawn + 4 * kCostOfFontSize) << "held " << drawn;
    }
}

// A boxed label is drawn once, in its box: the three paragraphs of a help
// page are made, each label shaped once and charged its one picture.
TEST_F(LayoutTextCostTest, AHelpPageOfThreeBoxedParagraphsIsMadeAndChargedWhatItDraws)
{
    std::string xml = "<UI><Node><Childs>";
    const std::string text = hostile::proseText(6000);
    for (int i = 0; i < 3; ++i) {
        xml += "<LabelTTF fontSize=\"36\" text=\"" + text.substr(static_cast<size_t>(i) * 2000, 2000) +
               "\"><Dim w=\"1800\" h=\"0\"/></LabelTTF>";
    }
    xml += "</Childs></Node></UI>";
    LogCapture log;
    uint64_t charged = 0;
    CCTextWorkCounts work;
    CCNode* page = make(xml, &charged, &work);
    ASSERT_NE(nullptr, page) << log.joined();
    ASSERT_EQ(3u, stage2d_test::childCount(page));
    for (unsigned int i = 0; i < 3; ++i) {
        CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(stage2d_test::childAt(page, i));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(1800.0f, label->getContentSize().width) << "drawn in its box";
    }
    EXPECT_EQ(6000u, work.characters) << "each paragraph shaped once";
    EXPECT_LE(charged, kLayoutMaxInstanceCost);
    EXPECT_LE(charged, heldUnits(page) + glyphUnits(work, 3) + 4 * kCostOfFontSize);
}

// Whatever the order of its attributes and children, a label's text, font,
// size, box, look and colour are applied before it is drawn, once: its
// characters are shaped once, and its picture is its box's.
TEST_F(LayoutTextCostTest, ALabelIsDrawnOnceAsItsAttributesAndChildrenLeaveIt)
{
    const std::string text = hostile::proseText(300);
    const std::vector<std::string> orders = {
        "<LabelTTF text=\"" + text + "\" fontSize=\"30\" fontName=\"Helvetica\" fontColor=\"ff0000\" "
        "horizontalAlignment=\"Center\"><Dim w=\"400\" h=\"300\"/><Stroke size=\"2\"/></LabelTTF>",
        "<LabelTTF fontSize=\"30\" text=\"" + text + "\"><Shadow offsetX=\"2\" offsetY=\"-2\"/>"
        "<Dim w=\"400\" h=\"300\"/></LabelTTF>",
        "<TextTTF default=\"" + text + "\" fontSize=\"30\"><Dim w=\"400\" h=\"300\"/></TextTTF>",
    };
    for (const std::string& element : orders) {
        SCOPED_TRACE(element.substr(0, 60));
        uint64_t charged = 0;
        CCTextWorkCounts work;
        CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(make("<UI>" + element + "</UI>", &charged, &work));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(300u, work.characters) << "shaped once";
        EXPECT_GE(label->getContentSize().width, 400.0f);
        EXPECT_LT(label->getContentSize().width, 410.0f) << "in its box, with the effect's padding";
    }
}

// A content size a layout sets after the text stays, as when each prop drew
// at once.
TEST_F(LayoutTextCostTest, AContentSizeSetAfterTheTextStays)
{
    CCLabelTTF* label = instanceAs<CCLabelTTF>("<LabelTTF text=\"ab\"><Content w=\"77\" h=\"33\"/></LabelTTF>");
    ASSERT_NE(nullptr, label);
    EXPECT_TRUE(label->getContentSize().equals(CCSize(77, 33)));
    CCLabelTTF* after = instanceAs<CCLabelTTF>("<LabelTTF text=\"ab\"><Content w=\"77\" h=\"33\"/>"
                                               "<Stroke size=\"1\"/></LabelTTF>");
    ASSERT_NE(nullptr, after);
    EXPECT_FALSE(after->getContentSize().equals(CCSize(77, 33))) << "a stroke after it draws the label again";
}

} // namespace
