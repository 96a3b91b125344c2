/*
 * Runs the local notification schedule against a temporary store file and a fixed clock.
 * Notifications are added through MGSystem, held by the shared center and written to the store,
 * from which a new center reads them back. TakeDue moves what is due out of the schedule, or on to
 * its next date, and MGSystem_ReceiveNotification then handles the arrival, including auto-cancel.
 * Center and clock are process-wide, so the fixture sets them before each test and drops them
 * after it. The calendar rules are tested apart, under a time zone the test sets itself.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/MGLocalNotificationCenter.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "MGSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

USING_NS_CC;

namespace {

// SetClock takes a plain function, which can carry no state of its own, so the time it returns
// lives at file scope.
double s_now = 1700000000.0;
double fakeNow()
{
    return s_now;
}

// A notification store in a fresh file, on a clock the test moves.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 1700000000.0;
        MGLocalNotificationCenter::SetClock(fakeNow);
        center()->SetStorePath(m_tmp.path() + "notifications.plist");
    }
    void TearDown() override
    {
        // The shared center would otherwise carry its schedule, and a path in a folder about to be
        // removed, into the next test. TearDown runs before m_tmp is destroyed.
        MGLocalNotificationCenter::purgeSharedCenter();
        MGLocalNotificationCenter::SetClock(nullptr);
    }

    static MGLocalNotificationCenter* center() { return MGLocalNotificationCenter::sharedCenter(); }
    const std::string& path() const { return m_tmp.path(); }

    // The store read back from its file by a new center.
    static std::vector<MGLocalNotification> reloaded()
    {
        // The path is copied first, because the center that holds it is gone after the purge. The
        // schedule is likewise returned as a copy, so a later purge does not touch it.
        std::string file = center()->GetStorePath();
        MGLocalNotificationCenter::purgeSharedCenter();
        center()->SetStorePath(file);
        return center()->GetScheduled();
    }

    // The delay is in milliseconds while fire dates are in seconds: 1500 gives s_now + 1.5.
    static void add(int nid, int delay, const char* repeat = "", bool autoCancel = true)
    {
        MGSystem::AddNotification(nid, "t1", "t2", "alert " + std::to_string(nid), delay, repeat, autoCancel, "t3",
                                  "");
    }

private:
    TempDir m_tmp;
};

} // namespace

TEST_F(NotificationTest, AddingAnIdAgainReplacesTheScheduledOne)
{
    add(1, 1500);
    add(2, 5000);
    add(1, 2000);
    const std::vector<MGLocalNotification>& scheduled = center()->GetScheduled();
    ASSERT_EQ(scheduled.size(), 2u);
    // The replaced entry loses its place: 1, 2 and then 1 again leaves the order 2, 1.
    EXPECT_EQ(scheduled[0].nid, 2);
    EXPECT_EQ(scheduled[1].nid, 1);
    EXPECT_DOUBLE_EQ(scheduled[1].fireDate, s_now + 2.0);
    EXPECT_EQ(scheduled[1].alertBody, "alert 1");
    // The action text is the alert text again, not one of the "t" arguments.
    EXPECT_EQ(scheduled[1].alertAction, "alert 1");
    EXPECT_TRUE(scheduled[1].autoCancel);
}

TEST_F(NotificationTest, TheScheduleOutlivesTheClient)
{
    add(3, 1500, "week", false);
    MGSystem::AddNotification(4, "", "", "with sound", 60000, "", true, "", "bell.caf");
    std::vector<MGLocalNotification> stored = reloaded();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].nid, 3);
    EXPECT_DOUBLE_EQ(stored[0].fireDate, s_now + 1.5);
    EXPECT_EQ(stored[0].repeatInterval, MGLocalNotification::kRepeatWeek);
    EXPECT_FALSE(stored[0].autoCancel);
    EXPECT_EQ(stored[1].soundName, "bell.caf");
    // a later one made after the reload is told apart from the stored ones
    add(5, 0);
    // Serials go on from those in the store; a count begun anew after the reload could give the
    // new entry the serial of a stored one.
    EXPECT_NE(center()->GetScheduled()[2].serial, stored[0].serial);
    EXPECT_NE(center()->GetScheduled()[2].serial, stored[1].serial);
}

// The store in the writable folder is written as every file there is: a
// link on its way fails the write with a line, and nothing lands where it
// leads; the schedule in memory stands.
TEST_F(NotificationTest, TheStoreIsNeverWrittenThroughALink)
{
    // The link sits inside the writable folder but leads out of it, so a write that followed it
    // would leave a file in this second folder.
    TempDir outside;
    const std::string writable = path() + "writable/";
    ASSERT_EQ(mkdir(writable.c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (writable + "link").c_str()), 0);
    CCFileUtilsLinux::setWritablePathOverride(writable);
    center()->SetStorePath(writable + "link/notifications.plist");
    {
        test::LogCapture log;
        // Adding writes the store at once, so the failure is logged inside this capture.
        add(1, 1500);
        EXPECT_EQ(log.count("local notifications: cannot write " + writable + "link/notifications.plist: " +
                            strerror(ELOOP)),
                  1)
            << log.joined();
    }
    EXPECT_FALSE(TempDir::exists(outside.path() + "notifications.plist"));
    EXPECT_EQ(center()->GetScheduled().size(), 1u);
    // The override is process-wide and must not reach the tests that follow.
    CCFileUtilsLinux::setWritablePathOverride("");
}

TEST_F(NotificationTest, RepeatUnitsAreExactWords)
{
    // The match is exact: a capital letter, a trailing space or an unlisted unit gives 0, the same
    // as no unit.
    const struct {
        const char* unit;
        int interval;
    } cases[] = {
        { "hour", 32 }, { "day", 16 }, { "week", 256 }, { "Week", 0 }, { "", 0 }, { "month", 0 }, { "day ", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MGSystem::RepeatIntervalForUnit(c.unit), c.interval) << '"' << c.unit << '"';
    }
}

TEST_F(NotificationTest, DueNotificationsArriveOnTimeAndRepeatingOnesComeAgain)
{
    // The fire dates are 1.0, 0.5 and 10 seconds on. Nothing is due at 0.4; at 1.0 the first two
    // are, since a date equal to the time asked about counts as due.
    add(1, 1000);
    add(2, 500, "hour", false);
    add(3, 10000);
    EXPECT_TRUE(center()->TakeDue(s_now + 0.4).empty());

    std::vector<MGLocalNotification> due = center()->TakeDue(s_now + 1.0);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].nid, 2); // earliest first
    EXPECT_EQ(due[1].nid, 1);
    // Taking and receiving are separate steps. The loop runs over the vector TakeDue returned, so
    // a cancellation on arrival cannot disturb it.
    for (const MGLocalNotification& n : due) {
        MGSystem_ReceiveNotification(n);
    }
    // the one-off left the schedule; the repeating one without auto-cancel
    // stays, an hour on
    std::vector<MGLocalNotification> left = reloaded();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].nid, 2);
    // The next date is counted from the old fire date, 0.5, and not from the time of taking, 1.0,
    // so late polling does not make a repeating one drift.
    EXPECT_DOUBLE_EQ(left[0].fireDate, s_now + 0.5 + 3600);
    EXPECT_EQ(left[1].nid, 3);

    // with auto-cancel it is cancelled on arrival and does not come again
    add(4, 0, "day", true);
    due = center()->TakeDue(s_now);
    ASSERT_EQ(due.size(), 1u);
    MGSystem_ReceiveNotification(due[0]);
    for (const MGLocalNotification& n : center()->GetScheduled()) {
        EXPECT_NE(n.nid, 4);
    }
}

TEST_F(NotificationTest, DeletingCancelsTheFirstWithTheIdAndCleaningCancelsAll)
{
    add(1, 1000);
    add(2, 1000);
    MGSystem::DelNotification(1);
    // An id that is not scheduled is passed over and leaves the others as they are.
    MGSystem::DelNotification(99);
    ASSERT_EQ(center()->GetScheduled().size(), 1u);
    EXPECT_EQ(center()->GetScheduled()[0].nid, 2);
    add(3, 1000);
    MGSystem::CleanNotification();
    // Reading back from the file shows that cleaning empties the store too, not just the schedule
    // in memory.
    EXPECT_TRUE(reloaded().empty());
}

TEST_F(NotificationTest, ADamagedStoreLosesOnlyWhatIsDamaged)
{
    const std::string file = center()->GetStorePath();
    // Purging first means that the hand-written file is read by a center with no schedule of its
    // own.
    MGLocalNotificationCenter::purgeSharedCenter();
    TempDir::exists(file);
    {
        // One sound entry stands among three damaged ones: an id that is no number, a fire date of
        // 1e300 and a string where a dictionary belongs. The sound one has no auto-cancel key,
        // which reads as true.
        std::string good = "<dict><key>nid</key><string>5</string><key>serial</key><string>9</string>"
                           "<key>fireDate</key><string>1700000100</string></dict>";
        std::string text = std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)") +
                           "<key>Notifications</key><array>" + good +
                           "<dict><key>nid</key><string>x</string></dict>" +
                           "<dict><key>nid</key><string>6</string><key>serial</key><string>1</string>"
                           "<key>fireDate</key><string>1e300</string></dict>" +
                           "<string>stray</string></array></dict></plist>";
        FILE* fp = fopen(file.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        fputs(text.c_str(), fp);
        fclose(fp);
    }
    center()->SetStorePath(file);
    // The capture starts after the path is set and still gets the message, because the store is
    // not read until the schedule is first asked for.
    test::LogCapture log;
    const std::vector<MGLocalNotification>& scheduled = center()->GetScheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].nid, 5);
    EXPECT_TRUE(scheduled[0].autoCancel);
    EXPECT_TRUE(log.contains("3 damaged entries")) << log.joined();

    // not a property list at all: an empty schedule, which the next change
    // replaces
    FILE* fp = fopen(file.c_str(), "w");
    fputs("garbage", fp);
    fclose(fp);
    // Setting the path again, even to the same file, drops the schedule held and has the file read
    // anew.
    center()->SetStorePath(file);
    EXPECT_TRUE(center()->GetScheduled().empty());
    add(1, 0);
    EXPECT_EQ(reloaded().size(), 1u);
}

// A day is a calendar day: across a daylight-saving change the time of day
// stays, and a client away for a long time catches up in one step.
TEST(MGLocalNotificationCenter, NextFireDatesFollowTheCalendar)
{
    const char* oldTz = getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned; afterwards oldTz
    // serves just to tell whether TZ was set.
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // 2023-03-25 09:00 CET; the clocks go forward in the night after
    const double before = 1679731200.0;
    const double next = MGLocalNotificationCenter::NextFireDate(before, MGLocalNotification::kRepeatDay, before);
    // From 09:00 CET to 09:00 CEST is 23 hours, as the night between loses one. A fixed step of
    // 86400 seconds would arrive at 10:00.
    EXPECT_DOUBLE_EQ(next, before + 23 * 3600.0);
    // Two hours and half a second have passed, so the third hour is the first date still ahead.
    EXPECT_DOUBLE_EQ(MGLocalNotificationCenter::NextFireDate(before, MGLocalNotification::kRepeatHour, before + 7200.5),
                     before + 3 * 3600.0);
    // 365 days are 52 weeks and a day, so the next weekly date is 53 weeks, or 371 days, on; the
    // bounds below leave a day of room.
    const double yearLater = MGLocalNotificationCenter::NextFireDate(before, MGLocalNotification::kRepeatWeek,
                                                                     before + 365 * 86400.0);
    EXPECT_GT(yearLater, before + 365 * 86400.0);
    EXPECT_LE(yearLater, before + 372 * 86400.0);
    // Without a repeat the date comes back unchanged, even though it has passed.
    EXPECT_DOUBLE_EQ(MGLocalNotificationCenter::NextFireDate(before, MGLocalNotification::kRepeatNone, before + 10),
                     before);
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // An empty TZ means UTC, not the machine's own zone, so a variable that was unset has to
        // be unset again.
        unsetenv("TZ");
    }
    tzset();
}
