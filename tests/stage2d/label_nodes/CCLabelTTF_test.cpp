#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "stage2d/label_nodes/LabelTestSupport.h"
#include "support/LogCapture.h"
#include "support/ccUTF8.h"

using namespace stage2d;
using namespace stage2d::test;

TEST_F(LabelTest, SystemFontLabelRendersItsTextAndOnlyChangesRenderAgain)
{
    CCLabelTTF* label = CCLabelTTF::create("Hi", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getHorizontalAlignment(), kCCTextAlignmentCenter) << "create centres";
    EXPECT_EQ(label->getShaderProgram(),
              CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    CCTexture2D* first = label->getTexture();
    ASSERT_NE(first, nullptr);
    const CCSize shortSize = label->getContentSize();
    EXPECT_GT(shortSize.width, 0);
    EXPECT_GT(shortSize.height, 0);
    EXPECT_TRUE(shortSize.equals(first->getContentSize()));
    EXPECT_EQ(first->retainCount(), 1u) << "the sprite holds the only reference";

    label->setString("Hi");
    EXPECT_EQ(label->getTexture(), first) << "the same text renders nothing";

    label->setString("Hi there, a longer text");
    EXPECT_NE(label->getTexture(), first);
    EXPECT_GT(label->getContentSize().width, shortSize.width);
    EXPECT_FLOAT_EQ(label->getContentSize().height, shortSize.height);
    EXPECT_STREQ(label->getString(), "Hi there, a longer text");

    CCTexture2D* before = label->getTexture();
    label->setFontSize(20);
    label->setHorizontalAlignment(kCCTextAlignmentCenter);
    label->setFontName("Helvetica");
    EXPECT_EQ(label->getTexture(), before) << "equal values render nothing";
    label->setFontSize(40);
    EXPECT_NE(label->getTexture(), before);
    EXPECT_GT(label->getContentSize().height, shortSize.height);

    // A fixed box gives the texture that size.
    label->setDimensions(CCSizeMake(300, 100));
    EXPECT_TRUE(label->getContentSize().equals(CCSizeMake(300, 100)));

    // no text is the empty text, as for the other labels
    label->setString(nullptr);
    EXPECT_STREQ(label->getString(), "");
}

TEST_F(LabelTest, SystemFontLabelSettersWaitForAText)
{
    CCLabelTTF* label = CCLabelTTF::create();
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->getFontSize(), 12);
    EXPECT_EQ(label->getHorizontalAlignment(), kCCTextAlignmentLeft) << "init aligns left";
    CCTexture2D* blank = label->getTexture();

    label->setFontSize(30);
    EXPECT_EQ(label->getTexture(), blank) << "nothing to render yet";
    label->setString("Text");
    const float tall = label->getContentSize().height;

    CCLabelTTF* small = CCLabelTTF::create("Text", "Helvetica", 12);
    EXPECT_GT(tall, small->getContentSize().height) << "rendered with the stored size";

    CCTexture2D* shadowed;
    label->enableShadow(CCSizeMake(1, -1), 0.5f, 1, true);
    shadowed = label->getTexture();
    label->enableShadow(CCSizeMake(1, -1), 0.5f, 1, true);
    EXPECT_EQ(label->getTexture(), shadowed) << "the same shadow again renders nothing";
    label->enableStroke(ccRED, 2, false);
    label->setFontFillColor(ccGREEN, false);
    EXPECT_EQ(label->getTexture(), shadowed) << "update false defers the rendering";
    label->disableShadow(true);
    EXPECT_NE(label->getTexture(), shadowed);

    CCLabelTTF::setDefaultFontName("Arial");
    EXPECT_STREQ(CCLabelTTF::create()->getFontName(), "Arial");
}

// Sizes no text can have, as a script may pass them: the label stays usable
// and renders nothing it cannot hold.
TEST_F(LabelTest, SystemFontLabelWithImpossibleSizes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fontSize;
        CCSize dimensions;
    } cases[] = {
        {1e30f, CCSizeZero}, {-1e30f, CCSizeZero}, {nan, CCSizeZero},
        {12, CCSize(1e30f, 1e30f)}, {12, CCSize(-1e30f, -1e30f)}, {12, CCSize(nan, nan)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fontSize) + " " + std::to_string(c.dimensions.width));
        CCLabelTTF* label = CCLabelTTF::create("Text", "Helvetica", c.fontSize, c.dimensions, kCCTextAlignmentLeft);
        if (label) {
            label->setString("More");
            EXPECT_LE(label->getContentSize().width, 65535.0f);
        }
    }
}

// A text too wide for any texture fails on its own: said once, however
// many labels show it, by its first 40 characters, whole ones (a
// non-Latin text too: the line stays UTF-8).
TEST_F(LabelTest, SystemFontLabelTooWideForAnyTextureIsSaidOnceByItsStart)
{
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "\xE6\x97\xA5"; // (a CJK character of 3 bytes)
    }
    LogCapture log;
    CCLabelTTF* first = CCLabelTTF::create(text.c_str(), "Helvetica", 1000);
    CCLabelTTF* second = CCLabelTTF::create(text.c_str(), "Helvetica", 1000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(0.0f, first->getContentSize().width);
    ASSERT_EQ(1u, log.all().size()) << log.joined();
    const std::string& line = log.all().front();
    EXPECT_NE(-1, cc_utf8_count(line.c_str())) << line;
    std::string start;
    for (int i = 0; i < 40; ++i) {
        start += "\xE6\x97\xA5";
    }
    EXPECT_NE(std::string::npos, line.find("the text \"" + start + "\" of a label")) << line;
}

// What is remembered of texts too wide for any texture stays bounded, as a
// game may show ever new ones: past a hundred or so, the oldest is forgotten,
// and said again when it comes again.
// A game going round more texts too wide for any texture than it ever
// shows at once (130, past the old bound of 128 remembered): each is said
// once, however many rounds. (The bound itself: CCFailedContent_test.cpp.)
TEST_F(LabelTest, SystemFontLabelsTooWideAreRememberedWithinABound)
{
    auto tooWide = [](int n) { return std::to_string(n) + " too wide " + std::string(16, 'W'); };
    LogCapture log;
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 130; ++n) {
            CCLabelTTF::create(tooWide(n).c_str(), "Helvetica", 1000);
        }
    }
    ASSERT_EQ(130u, log.all().size()) << "one line each";
    EXPECT_NE(std::string::npos, log.all().front().find("\"0 too wide WWW")) << log.all().front();
}

TEST_F(LabelTest, SystemFontLabelRendersInPixelsOnAScaledDisplay)
{
    CCLabelTTF* plain = CCLabelTTF::create("Scale", "Helvetica", 12);
    const CCSize pointSize = plain->getContentSize();

    CCDirector::sharedDirector()->setContentScaleFactor(2);
    CCLabelTTF* label = CCLabelTTF::create("Scale", "Helvetica", 12);
    label->enableShadow(CCSizeMake(1, -1), 1, 0, true);
    const ccFontDefinition def = label->_prepareTextDefinition(true);
    EXPECT_EQ(def.m_fontSize, 24);
    EXPECT_TRUE(def.m_shadow.m_shadowOffset.equals(CCSizeMake(2, -2)));
    const ccFontDefinition unscaled = label->_prepareTextDefinition(false);
    EXPECT_EQ(unscaled.m_fontSize, 12);

    label->disableShadow(true);
    CCTexture2D* texture = label->getTexture();
    EXPECT_FLOAT_EQ(label->getContentSize().width * 2, texture->getPixelsWide()) << "shown at its point size";
    EXPECT_NEAR(label->getContentSize().width, pointSize.width, pointSize.width * 0.2f);
}

TEST_F(LabelTest, SystemFontLabelDrawsItsTextTinted)
{
    CCLabelTTF* label = CCLabelTTF::create("HHHH", "Helvetica", 48);
    label->setAnchorPoint(ccp(0, 0));
    label->setPosition(ccp(100, 100));
    label->setColor(ccc3(255, 0, 0));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    label->visit();

    const int w = static_cast<int>(label->getContentSize().width);
    const int h = static_cast<int>(label->getContentSize().height);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glReadPixels(100, 100, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int red = 0, other = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] > 200 && pixels[i + 1] < 30 && pixels[i + 2] < 30) {
            ++red;
        } else if (pixels[i + 1] > 30 || pixels[i + 2] > 30) {
            ++other;
        }
    }
    EXPECT_GT(red, w * h / 20) << "the strokes of the H's";
    EXPECT_EQ(other, 0) << "nothing but red and black";
    EXPECT_PIXEL_NEAR(100 + w + 20, 120, (RGBA{0, 0, 0, 255}), 3);
}
