/*
 * Feeds MGSettings from property list files, "key=value" assignments and direct Set calls, then
 * reads the values back as text, int, bool and seconds. A later source wins key by key, so a key
 * that a second file leaves out keeps its earlier value. Two kinds of reading are told apart: Get
 * calls return the default for text that does not fit, while Read calls return false and leave the
 * output alone. An absent key is no failure for either: it reads as the default.
 */
#include <gtest/gtest.h>

#include <string>

#include "MGSettings.h"
#include "support/TempDir.h"

TEST(MGSettings, LaterFilesAndAssignmentsReplaceTheKeysTheyName)
{
    TempDir tmp;
    const std::string game = tmp.write("game.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleDisplayName</key><string>Game</string>
  <key>StoreAppId</key><integer>4321</integer>
  <key>StoreUpdatePasses</key><false/>
  <key>Nested</key><dict><key>x</key><string>y</string></dict>
</dict></plist>)");
    const std::string user = tmp.write("user.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleDisplayName</key><string>Mine</string>
</dict></plist>)");
    MGSettings settings;
    std::string error;
    ASSERT_TRUE(settings.LoadFile(game, &error)) << error;
    ASSERT_TRUE(settings.LoadFile(user, &error)) << error;
    // A missing file loads with true and changes nothing, so an optional file needs no check
    // beforehand.
    ASSERT_TRUE(settings.LoadFile(tmp.path() + "absent.plist", &error));
    EXPECT_TRUE(settings.SetFromAssignment("StorePayResult=88"));
    // An empty value is stored and counts as present; an empty key, or text without "=", is
    // refused.
    EXPECT_TRUE(settings.SetFromAssignment("Empty="));
    EXPECT_FALSE(settings.SetFromAssignment("=x"));
    EXPECT_FALSE(settings.SetFromAssignment("novalue"));

    EXPECT_EQ(settings.GetString(MGSettings::kBundleDisplayName), "Mine");
    EXPECT_EQ(settings.GetInt(MGSettings::kStoreAppId, 0), 4321);
    EXPECT_FALSE(settings.GetBool(MGSettings::kStoreUpdatePasses, true));
    EXPECT_EQ(settings.GetInt(MGSettings::kStorePayResult, 0), 88);
    EXPECT_TRUE(settings.Has("Empty"));
    EXPECT_EQ(settings.GetString("Empty", "d"), "");
    // A dictionary is not taken as a value, yet it does not fail the load of the keys beside it.
    EXPECT_FALSE(settings.Has("Nested"));
    EXPECT_EQ(settings.GetString("absent", "d"), "d");
}

TEST(MGSettings, AnAbsentValueReadsAsItsDefault)
{
    MGSettings settings;
    // -55 is neither the default nor a likely result, so it shows whether the output was written.
    int value = -55;
    EXPECT_TRUE(settings.ReadInt("absent", 7, &value));
    EXPECT_EQ(value, 7);
}

TEST(MGSettings, AFileThatIsNotASettingsListIsAnError)
{
    TempDir tmp;
    const std::string bad = tmp.write("bad.plist", "not a property list");
    MGSettings settings;
    std::string error;
    EXPECT_FALSE(settings.LoadFile(bad, &error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
}

TEST(MGSettings, TypedValuesFallBackToTheirDefaults)
{
    MGSettings settings;
    // In asInt -99 marks text that is not a whole number. "99999999999" does not fit a 32-bit int
    // and is refused, not cut down; " 3" is refused for its space, and "12x" for what follows the
    // digits.
    const struct {
        const char* text;
        int asInt;
        int asBool; // -1: the default
    } cases[] = {
        { "12", 12, -1 },       { "-7", -7, -1 },     { "1", 1, 1 },       { "0", 0, 0 },
        { "TRUE", -99, 1 },     { "no", -99, 0 },     { "Yes", -99, 1 },   { "12x", -99, -1 },
        { "", -99, -1 },        { "99999999999", -99, -1 }, { " 3", -99, -1 },
    };
    for (const auto& c : cases) {
        settings.Set("k", c.text);
        EXPECT_EQ(settings.GetInt("k", -99), c.asInt) << '"' << c.text << '"';
        // read strictly, anything but a whole number is told apart from the
        // default
        int value = -55;
        EXPECT_EQ(settings.ReadInt("k", -99, &value), c.asInt != -99) << '"' << c.text << '"';
        EXPECT_EQ(value, c.asInt != -99 ? c.asInt : -55) << '"' << c.text << '"';
        if (c.asBool < 0) {
            EXPECT_TRUE(settings.GetBool("k", true)) << c.text;
            EXPECT_FALSE(settings.GetBool("k", false)) << c.text;
        } else {
            // The default passed is the opposite of the expected answer, so falling back to it
            // would fail the check.
            EXPECT_EQ(settings.GetBool("k", !c.asBool), c.asBool != 0) << c.text;
        }
    }
}

// Seconds are a plain number above 0 and at most a million; anything else is
// told apart from the default.
TEST(MGSettings, SecondsAreAPlainNumberAboveZero)
{
    MGSettings settings;
    // "1e3", "0x10", "inf" and "nan" are forms strtod would accept, and are refused here. 1000000
    // is the last whole number accepted, 1000001 the first refused.
    const struct {
        const char* text;
        double seconds; // 0: refused
    } cases[] = {
        { "5", 5 },  { "0.3", 0.3 }, { ".25", 0.25 }, { "1000000", 1e6 }, { "0", 0 },    { "-1", 0 },
        { "", 0 },   { "soon", 0 },  { "1e3", 0 },    { "0x10", 0 },      { "inf", 0 },  { "nan", 0 },
        { "3 ", 0 }, { " 3", 0 },    { "1000001", 0 },
    };
    for (const auto& c : cases) {
        settings.Set("k", c.text);
        double value = -1;
        EXPECT_EQ(settings.ReadSeconds("k", 7, &value), c.seconds > 0) << '"' << c.text << '"';
        EXPECT_EQ(value, c.seconds > 0 ? c.seconds : -1) << '"' << c.text << '"';
    }
    double value = -1;
    EXPECT_TRUE(settings.ReadSeconds("absent", 7, &value));
    EXPECT_EQ(value, 7);
}
