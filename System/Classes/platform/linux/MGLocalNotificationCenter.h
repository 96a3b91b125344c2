#ifndef MOBILEGAME_SYSTEM_LINUX_MGLOCALNOTIFICATIONCENTER_H
#define MOBILEGAME_SYSTEM_LINUX_MGLOCALNOTIFICATIONCENTER_H

#include <string>
#include <vector>

#include "MGSystem.h"

// The device's local-notification schedule, standing in for the operating
// system's: kept in a file of the writable folder (replaced atomically on
// every change) so it outlives the client, and delivered while the client
// runs. A client started on a writable folder another running client holds
// (CCPreferences::claimSaveFolder) reads the schedule there but keeps its
// changes to its run: written, they would drop what the holder scheduled.
// Main thread only.
class MGLocalNotificationCenter {
public:
    static const char* const kStoreFileName;

    static MGLocalNotificationCenter* sharedCenter();
    static void purgeSharedCenter();

    // The file the schedule lives in: kStoreFileName in the writable folder
    // unless set (tests). Read on first use after it is set.
    void SetStorePath(const std::string& path);
    const std::string& GetStorePath();

    // In scheduling order.
    const std::vector<MGLocalNotification>& GetScheduled();
    void Schedule(const MGLocalNotification& notification);
    // The scheduled notification of the same scheduling; false when it is
    // no longer scheduled.
    bool Cancel(const MGLocalNotification& notification);
    void CancelAll();

    // The notifications whose fire date has come at `now`, earliest first.
    // A one-off one leaves the schedule; a repeating one stays with its next
    // fire date after `now`.
    std::vector<MGLocalNotification> TakeDue(double now);

    // The next fire date after `now` of a notification repeating by a
    // calendar unit, counted in local time (a day is a calendar day).
    static double NextFireDate(double fireDate, int repeatInterval, double now);

    // Seconds since 1970; tests replace the clock (null restores the
    // system's).
    static double Now();
    static void SetClock(double (*clock)());

private:
    MGLocalNotificationCenter() {}
    void Load();
    bool Save();

    std::string m_strStorePath;
    bool m_bLoaded = false;
    bool m_bToldUnwritten = false;
    std::vector<MGLocalNotification> m_vecScheduled;
    unsigned long long m_uNextSerial = 1;
};

#endif
