// The device services on Linux: bundle facts and the identifiers come from
// the client's settings, interface facts from getifaddrs, the system's from
// uname, and local notifications go to the client's notification store.

#include "MGSystem.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdio>
#include <string>
#include <sstream>
#include <vector>

#include "CCEncode/CCEncode.h"
#include "MGLocalNotificationCenter.h"
#include "MGSettings.h"
#include "platform/CCCommon.h"

namespace {

// The interfaces that count as the device's own network (the stand-ins of a
// phone's "en0" and "en1"): those the settings name, in their order, or
// else every interface but loopback ones, by index.
struct InterfaceChoice {
    // True when the setting yields at least one name; it switches both counts() and rank() between
    // the listed names and the fallback on interface flags and index.
    bool named = false;
    std::vector<std::string> names;

    // Splits the setting at commas and trims blanks: " eth0, ,wlan0" gives "eth0" and "wlan0". An
    // empty setting gives no names and so the fallback.
    InterfaceChoice()
    {
        std::string list = MGSettings::sharedSettings()->GetString(MGSettings::kNetworkInterfaces);
        std::stringstream in(list);
        std::string name;
        while (std::getline(in, name, ',')) {
            size_t first = name.find_first_not_of(" \t");
            size_t last = name.find_last_not_of(" \t");
            // A piece that is empty or all blanks has no first character to keep; passing npos on
            // to substr would throw.
            if (first != std::string::npos) {
                names.push_back(name.substr(first, last - first + 1));
            }
        }
        named = !names.empty();
    }

    bool counts(const struct ifaddrs* ifa) const
    {
        if (!ifa->ifa_name) {
            return false;
        }
        if (named) {
            for (const std::string& n : names) {
                if (n == ifa->ifa_name) {
                    return true;
                }
            }
            return false;
        }
        return !(ifa->ifa_flags & IFF_LOOPBACK);
    }

    // Lower ranks first: the order of the names, else the interface index.
    unsigned int rank(const char* ifname) const
    {
        if (named) {
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i] == ifname) {
                    return static_cast<unsigned int>(i);
                }
            }
            // Past every listed position, so a name outside the list sorts last.
            return ~0u;
        }
        return if_nametoindex(ifname);
    }
};

std::string formatHardwareAddress(const unsigned char* bytes)
{
    // Six pairs of hex digits, five colons and the terminating zero: 12 + 5 + 1 = 18.
    char buf[18];
    snprintf(buf, sizeof(buf), "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
             bytes[5]);
    return buf;
}

struct utsname systemName()
{
    struct utsname name;
    if (uname(&name) != 0) {
        // On failure every field becomes an empty string, so callers can still build a std::string
        // from it.
        name = {};
    }
    return name;
}

} // namespace

std::string MGSystem::GetPlatform()
{
    // The client stands in for the phone build: scripts choose their store
    // and services by this name.
    return "ios";
}

std::string MGSystem::GetAppVersion()
{
    return MGSettings::sharedSettings()->GetString(MGSettings::kBundleVersion);
}

std::string MGSystem::GetAppName()
{
    return MGSettings::sharedSettings()->GetString(MGSettings::kBundleDisplayName);
}

std::string MGSystem::GetAppIdentify()
{
    return MGSettings::sharedSettings()->GetString(MGSettings::kBundleIdentifier);
}

// Looks for an IPv4 address on an interface that counts; link speed is not measured, and an
// interface with only IPv6 addresses does not qualify.
bool MGSystem::IsFastNetConnection()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    InterfaceChoice choice;
    bool found = false;
    for (struct ifaddrs* ifa = list; ifa && !found; ifa = ifa->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        found = ifa->ifa_addr && ifa->ifa_addr->sa_family == AF_INET && choice.counts(ifa);
    }
    freeifaddrs(list);
    return found;
}

// Only two answers exist here: a wired interface with an IPv4 address also reports "wifi".
std::string MGSystem::GetNetType()
{
    return IsFastNetConnection() ? "wifi" : "none";
}

// Takes the hardware address of the best-ranked interface that counts, from its AF_PACKET entry;
// empty when there is none.
std::string MGSystem::GetMacAddress()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::string();
    }
    InterfaceChoice choice;
    std::string address;
    unsigned int bestRank = ~0u;
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET || !choice.counts(ifa)) {
            continue;
        }
        const struct sockaddr_ll* link = reinterpret_cast<const struct sockaddr_ll*>(ifa->ifa_addr);
        // formatHardwareAddress reads exactly six bytes, so link addresses of other lengths are
        // passed over.
        if (link->sll_halen != 6) {
            continue;
        }
        unsigned int rank = choice.rank(ifa->ifa_name);
        // The first candidate is taken whatever its rank, since even ~0u must beat having no
        // address; later ones need a strictly lower rank.
        if (address.empty() || rank < bestRank) {
            bestRank = rank;
            address = formatHardwareAddress(link->sll_addr);
        }
    }
    freeifaddrs(list);
    return address;
}

std::string MGSystem::GetDeviceType()
{
    return systemName().machine;
}

// The identifier follows the chosen interface: reordering the names in the settings can change it.
// Without a hardware address it is the hash of the bundle identifier alone.
std::string MGSystem::GetDeviceID()
{
    return Core::Encoding::md5(GetMacAddress() + GetAppIdentify());
}

std::string MGSystem::GetIDFA()
{
    return MGSettings::sharedSettings()->GetString(MGSettings::kAdvertisingIdentifier);
}

std::string MGSystem::GetDeviceSoftwareVersion()
{
    return systemName().release;
}

void MGSystem::DownloadAndInstallApp(const std::string&, const std::string&) {}

// The match is exact and case-sensitive; any other text, the empty string included, means no
// repeat.
int MGSystem::RepeatIntervalForUnit(const std::string& repeatUnit)
{
    if (repeatUnit == "hour") {
        return MGLocalNotification::kRepeatHour;
    }
    if (repeatUnit == "day") {
        return MGLocalNotification::kRepeatDay;
    }
    if (repeatUnit == "week") {
        return MGLocalNotification::kRepeatWeek;
    }
    return MGLocalNotification::kRepeatNone;
}

void MGSystem::AddNotification(int nid, const std::string&, const std::string&, const std::string& alert,
                               int delayMilliseconds, const std::string& repeatUnit, bool autoCancel,
                               const std::string&, const std::string& soundName)
{
    // Drops an earlier notification of the same nid first, so scheduling it again replaces it
    // instead of adding a second.
    DelNotification(nid);
    MGLocalNotification notification;
    notification.nid = nid;
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s, where integer division would
    // give 1.
    notification.fireDate = MGLocalNotificationCenter::Now() + delayMilliseconds / 1000.0;
    notification.repeatInterval = RepeatIntervalForUnit(repeatUnit);
    notification.alertBody = alert;
    notification.alertAction = alert;
    notification.soundName = soundName;
    notification.autoCancel = autoCancel;
    MGLocalNotificationCenter::sharedCenter()->Schedule(notification);
    stage2d::CCLogDebug("local notification %d scheduled in %d ms", nid, delayMilliseconds);
}

void MGSystem::DelNotification(int nid)
{
    MGLocalNotificationCenter* center = MGLocalNotificationCenter::sharedCenter();
    for (const MGLocalNotification& n : center->GetScheduled()) {
        if (n.nid == nid) {
            // n refers into the list that Cancel changes, hence the copy, and the return at once:
            // the loop must not go on over a changed list.
            center->Cancel(MGLocalNotification(n));
            return;
        }
    }
}

void MGSystem::CleanNotification()
{
    MGLocalNotificationCenter::sharedCenter()->CancelAll();
}

void MGSystem_ReceiveNotification(const MGLocalNotification& notification)
{
    // A one-off notification handed out by TakeDue has already left the schedule, so Cancel finds
    // nothing and its result is ignored. A repeating one is still there with its next fire date,
    // and this ends the repetition.
    if (notification.autoCancel) {
        MGLocalNotificationCenter::sharedCenter()->Cancel(notification);
    }
}
