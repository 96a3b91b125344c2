#ifndef MOBILEGAME_SYSTEM_MGSYSTEM_H
#define MOBILEGAME_SYSTEM_MGSYSTEM_H

#include <string>

// A local notification as the device keeps it: shown at its fire date, once
// or repeated by a calendar unit, with the user info "nid" (the scripts' id)
// and "autoCancel".
struct MGLocalNotification {
    // Repeat intervals, as calendar unit values.
    enum { kRepeatNone = 0, kRepeatDay = 16, kRepeatHour = 32, kRepeatWeek = 256 };

    int nid = 0;
    bool autoCancel = true;
    // seconds since 1970
    double fireDate = 0;
    int repeatInterval = kRepeatNone;
    std::string alertBody;
    std::string alertAction;
    // empty: the default sound
    std::string soundName;
    // The store's own name for this scheduling; tells a notification from a
    // later one with the same id.
    unsigned long long serial = 0;
};

// Device and application facts, a rough network check and local
// notifications, for the scripts. Class operations only.
class MGSystem {
public:
    static std::string GetPlatform();
    static std::string GetAppVersion();
    static std::string GetAppName();
    static std::string GetAppIdentify();
    // Some interface of the device's own network has an IPv4 address.
    static bool IsFastNetConnection();
    // "wifi" when IsFastNetConnection holds, else "none".
    static std::string GetNetType();
    // "XX:XX:XX:XX:XX:XX" of the device's first interface, or "".
    static std::string GetMacAddress();
    static std::string GetDeviceType();
    // MD5, 32 lower-case hex digits, of the hardware address followed by
    // the application identifier.
    static std::string GetDeviceID();
    static std::string GetIDFA();
    static std::string GetDeviceSoftwareVersion();
    // Does nothing on this platform.
    static void DownloadAndInstallApp(const std::string& text1, const std::string& text2 = std::string());

    // Replaces any notification with the same id by one shown after the
    // delay; the repeat unit is "hour", "day", "week" or anything else for
    // none. text1, text2 and text3 are not used on this platform; an empty
    // sound name is the default sound.
    static void AddNotification(int nid, const std::string& text1, const std::string& text2,
                                const std::string& alert, int delayMilliseconds,
                                const std::string& repeatUnit = std::string(), bool autoCancel = true,
                                const std::string& text3 = std::string(),
                                const std::string& soundName = std::string());
    // The first scheduled notification with the id, if any.
    static void DelNotification(int nid);
    static void CleanNotification();

    // The calendar unit of a repeat-unit text (exact words only).
    static int RepeatIntervalForUnit(const std::string& repeatUnit);
};

// A notification that reached the running application or launched it: it is
// cancelled, repetitions and all, when its "autoCancel" is set. Nothing
// reaches the scripts.
void MGSystem_ReceiveNotification(const MGLocalNotification& notification);

#endif
