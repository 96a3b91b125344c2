/*
 * Checks the text helpers behind layout loading: resolving a path against the document that names
 * it, cutting the last part off paths and module names, and reading floats. Path and name cases
 * pair an input with its exact result. The float cases have no such table; they take atof,
 * narrowed to float, as the reference and compare bytes, so a result that is merely close fails.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CCExtCore/CCStrHelper.h"
#include "CCXmlParser/CCXmlElemParser.h"

using namespace stage2d::extension;

namespace {

TEST(CCStrHelper, TranslatePathResolvesAgainstTheDocument)
{
    // The base is a document, so the part after its last slash is dropped before joining. A ".."
    // beyond the top is discarded, which is why three of them from ui/panels still give "x.png". A
    // leading slash in the path skips the base and the clean-up: "/../a//b" loses just that slash.
    // A closing "." or ".." with no slash after it is kept as a name.
    const struct {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"bg.png", "ui/panels/main.xml", "ui/panels/bg.png"},
        {"../common/btn.png", "ui/panels/main.xml", "ui/common/btn.png"},
        {"./a//b.png", "ui/panels/main.xml", "ui/panels/a/b.png"},
        {"../../../x.png", "ui/panels/main.xml", "x.png"},
        {"/fonts/a.fnt", "ui/panels/main.xml", "fonts/a.fnt"},
        {"/../a//b", "ui/main.xml", "../a//b"},
        {"img/../a.png", "", "a.png"},
        {"", "ui/main.xml", "ui/"},
        {"a.png", "main.xml", "a.png"},
        {"a.png", "ui/", "ui/a.png"},
        {"a/.", "ui/main.xml", "ui/a/."},
        {"a/..", "ui/main.xml", "ui/a/.."},
        {"..", "", ".."},
        {"x/", "/abs/doc.xml", "abs/x/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCStrHelper::TranslatePath(c.path, c.base), c.result) << c.path << " against " << c.base;
    }

    // The parse context supplies the base itself, so callers pass the relative path alone; here
    // "../x.png" climbs from ui/panels to ui.
    CCXmlParseGlobal global;
    global.SetDocPath("ui/panels/main.xml");
    EXPECT_EQ(global.TranslatePath("../x.png"), "ui/x.png");
}

TEST(CCStrHelper, FileAndModuleNames)
{
    // The cut is at the last slash, so a path ending in one has an empty name, and dots do not
    // matter: "c.tar.gz" stays whole.
    EXPECT_EQ(CCStrHelper::GetFileName("ui/main.xml"), "main.xml");
    EXPECT_EQ(CCStrHelper::GetFileName("main.xml"), "main.xml");
    EXPECT_EQ(CCStrHelper::GetFileName("ui/"), "");
    EXPECT_EQ(CCStrHelper::GetFileName(""), "");
    EXPECT_EQ(CCStrHelper::GetFileName("/a/b/c.tar.gz"), "c.tar.gz");

    EXPECT_EQ(CCStrHelper::GetLastModuleName("game.ui.MainPanel"), "MainPanel");
    EXPECT_EQ(CCStrHelper::GetLastModuleName("MainPanel"), "MainPanel");
    EXPECT_EQ(CCStrHelper::GetLastModuleName("game."), "");
    EXPECT_EQ(CCStrHelper::GetLastModuleName(""), "");
}

TEST(CCStrHelper, ToFloatReadsWhatAtofReads)
{
    // A 1 with 400 zeros is too large for a double, and the next text is too small for one, so
    // both ends of the range are covered.
    const std::string manyDigits = "1" + std::string(400, '0');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const char* const texts[] = {
        "", "0", "-0", "12", "-12.5", "0.1", "0.3", ".5", "5.", "-.5", "3.4028236e38", "340282366920938463463374607431768211456",
        "16777217", "0.30000000000000004", "+3", " 7", "1e3", "1E-2", "0x10", "inf", "-nan", "1.5abc", "12%", "-", ".",
        "--1", "1.2.3", manyDigits.c_str(), tiny.c_str(), "123456789012345", "1234567890123456", "0.123456789012345",
        "0.1234567890123456", "999999999999999.9", "0.000000000000001", "-0.0", "007.50", "16777216.5",
    };
    for (const char* text : texts) {
        const float expected = static_cast<float>(atof(text));
        const float read = CCStrHelper::ToFloat(text);
        // Bytes are compared because == would treat -0 and 0 as equal and would reject a NaN that
        // matches.
        EXPECT_EQ(0, memcmp(&expected, &read, sizeof(float))) << "\"" << text << "\": " << read << " vs " << expected;
    }
    // Short decimals, as layouts write them, across their digit counts.
    char buffer[32];
    for (int i = 0; i < 200000; i += 7) {
        for (int decimals = 0; decimals <= 6; decimals += 2) {
            // The width is a minimum that pads with zeros. For i = 7 the fraction is 91, giving
            // "0.91", "0.0091" and "0.000091" at 2, 4 and 6 decimals; i = 21 is divisible by 3 and
            // gives "-0.273" at 2.
            snprintf(buffer, sizeof(buffer), "%s%d.%0*d", i % 3 ? "" : "-", i / 100, decimals, i % 97 * 13);
            const float expected = static_cast<float>(atof(buffer));
            const float read = CCStrHelper::ToFloat(buffer);
            ASSERT_EQ(0, memcmp(&expected, &read, sizeof(float))) << buffer;
        }
    }
    // A range stops where it says, whatever follows.
    const char* text = "25%-10";
    // The end pointer is exclusive: text + 2 stops before the percent sign, and 3 to 6 covers
    // "-10".
    EXPECT_EQ(25.0f, CCStrHelper::ToFloat(text, text + 2));
    EXPECT_EQ(-10.0f, CCStrHelper::ToFloat(text + 3, text + 6));
}

} // namespace
