#include <gtest/gtest.h>

#include <string>

#include "support/CCFailedContent.h"
#include "support/LogCapture.h"

using namespace stage2d;
using stage2d::test::LogCapture;

namespace {

// The conditions said once are kept to a bound (1024), the least recently
// met forgotten first: one met again is the last to go, so a game going
// round fewer texts than the bound says each once, and past it the one met
// longest ago is said again when it comes again.
TEST(FailedContentTest, ConditionsKeptAreForgottenLeastRecentlyMetFirst)
{
    const size_t bound = 1024;
    const auto condition = [](size_t n) { return "the condition " + std::to_string(n) + " of the bound's test"; };
    const auto meet = [&](size_t n) {
        CCFailedContent::sayLasting(condition(n), "its own", "made", "it is not made again", false);
    };
    LogCapture log;
    for (size_t n = 0; n < bound; ++n) {
        meet(n);
    }
    ASSERT_EQ(bound, log.all().size()) << "each said once";
    meet(0);
    EXPECT_EQ(bound, log.all().size()) << "met again: remembered, and now the last to go";
    meet(bound);
    ASSERT_EQ(bound + 1, log.all().size()) << "a new one is said";
    meet(0);
    EXPECT_EQ(bound + 1, log.all().size()) << "met lately: still remembered";
    meet(1);
    ASSERT_EQ(bound + 2, log.all().size()) << "the least recently met was forgotten, and is said again";
    EXPECT_NE(std::string::npos, log.all().back().find(condition(1))) << log.all().back();
}

} // namespace
