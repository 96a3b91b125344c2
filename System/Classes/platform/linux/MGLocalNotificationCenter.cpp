/*
 * Keeps the schedule of local notifications in memory and mirrors it to a property list.
 * GetScheduled reads the file on first need, and Schedule, Cancel, CancelAll and TakeDue go
 * through it before touching the list, since a later Load would clear what they added. They write
 * the whole list back through Save when they change it; if that fails, the change still holds in
 * memory. TakeDue hands out what has come due and moves repeating entries on through NextFireDate.
 * Entries are told apart by serial, not by nid.
 */
#include "MGLocalNotificationCenter.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/CCPreferences.h"

USING_NS_CC;

const char* const MGLocalNotificationCenter::kStoreFileName = kCCLocalNotificationsFileName;

static MGLocalNotificationCenter* s_pSharedCenter = nullptr;

// Fire dates a stored entry may hold (seconds from 1970, about 3000 years
// either way); anything past them is damage.
static const double kLatestDate = 1e11;

static double systemNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

static double (*s_clock)() = systemNow;

MGLocalNotificationCenter* MGLocalNotificationCenter::sharedCenter()
{
    if (!s_pSharedCenter) {
        s_pSharedCenter = new MGLocalNotificationCenter();
    }
    return s_pSharedCenter;
}

void MGLocalNotificationCenter::purgeSharedCenter()
{
    delete s_pSharedCenter;
    s_pSharedCenter = nullptr;
}

double MGLocalNotificationCenter::Now()
{
    return s_clock();
}

void MGLocalNotificationCenter::SetClock(double (*clock)())
{
    s_clock = clock ? clock : systemNow;
}

void MGLocalNotificationCenter::SetStorePath(const std::string& path)
{
    m_strStorePath = path;
    // The list in memory is dropped unsaved and the next GetScheduled reads the new path. An empty
    // path brings back the default one.
    m_bLoaded = false;
    m_vecScheduled.clear();
}

const std::string& MGLocalNotificationCenter::GetStorePath()
{
    if (m_strStorePath.empty()) {
        m_strStorePath = CCFileUtils::sharedFileUtils()->getWritablePath() + kStoreFileName;
    }
    return m_strStorePath;
}

// ------------------------------------------------------------------ the file

static std::string text(CCDictionary* dict, const char* key)
{
    CCString* value = dynamic_cast<CCString*>(dict->objectForKey(key));
    return value ? value->getCString() : std::string();
}

static bool number(CCDictionary* dict, const char* key, double* out)
{
    std::string value = text(dict, key);
    if (value.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    double d = strtod(value.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(d)) {
        return false;
    }
    *out = d;
    return true;
}

static std::string numberText(double d)
{
    char buf[64];
    // 17 significant digits bring any double back exactly when read, so fire dates keep their
    // fraction and serials below 9e15 every digit.
    snprintf(buf, sizeof(buf), "%.17g", d);
    return buf;
}

void MGLocalNotificationCenter::Load()
{
    // Set before reading, so a missing or unreadable file counts as an empty schedule and is not
    // tried again at each call.
    m_bLoaded = true;
    m_vecScheduled.clear();
    const std::string& path = GetStorePath();
    if (!ccIsRegularFile(path)) {
        return;
    }
    CCDictionary* root = CCFileUtils::sharedFileUtils()->createCCDictionaryWithContentsOfFile(path);
    if (!root) {
        CCLog("local notifications: %s cannot be read; starting with none", path.c_str());
        return;
    }
    double next = 0;
    // Below 9e15 a double still holds every whole number exactly (the limit is 2^53, about
    // 9.007e15), so the conversion loses nothing. A missing or bad value leaves the counter as it
    // is.
    if (number(root, "NextSerial", &next) && next >= 1 && next < 9e15) {
        m_uNextSerial = static_cast<unsigned long long>(next);
    }
    CCArray* list = dynamic_cast<CCArray*>(root->objectForKey("Notifications"));
    CCObject* item = nullptr;
    unsigned int skipped = 0;
    CCARRAY_FOREACH(list, item)
    {
        CCDictionary* entry = dynamic_cast<CCDictionary*>(item);
        double nid = 0, fireDate = 0, repeat = 0, autoCancel = 0, serial = 0;
        // nid, fireDate and serial are required. The nid range is that of a 32-bit int, checked
        // before the cast because converting a double outside it is undefined.
        if (!entry || !number(entry, "nid", &nid) || !number(entry, "fireDate", &fireDate) ||
            !number(entry, "serial", &serial) || nid < -2147483648.0 || nid > 2147483647.0 || serial < 0 ||
            serial >= 9e15 || std::fabs(fireDate) > kLatestDate) {
            ++skipped;
            continue;
        }
        MGLocalNotification n;
        n.nid = static_cast<int>(nid);
        n.fireDate = fireDate;
        n.serial = static_cast<unsigned long long>(serial);
        if (number(entry, "repeatInterval", &repeat)) {
            n.repeatInterval = static_cast<int>(repeat);
        }
        if (n.repeatInterval != MGLocalNotification::kRepeatHour && n.repeatInterval != MGLocalNotification::kRepeatDay &&
            n.repeatInterval != MGLocalNotification::kRepeatWeek) {
            n.repeatInterval = MGLocalNotification::kRepeatNone;
        }
        // Missing or unreadable counts as set; only a readable zero turns it off.
        n.autoCancel = !number(entry, "autoCancel", &autoCancel) || autoCancel != 0;
        n.alertBody = text(entry, "alertBody");
        n.alertAction = text(entry, "alertAction");
        n.soundName = text(entry, "soundName");
        // Keeps new serials above the loaded ones even when NextSerial is missing or too low: an
        // entry with serial 7 raises the counter to at least 8.
        m_uNextSerial = std::max(m_uNextSerial, n.serial + 1);
        m_vecScheduled.push_back(n);
    }
    if (skipped) {
        CCLog("local notifications: %u damaged entries of %s left out", skipped, path.c_str());
    }
    root->release();
}

bool MGLocalNotificationCenter::Save()
{
    const std::string& path = GetStorePath();
    // The claim is asked for only when the path is the default one in the writable folder; a store
    // path set elsewhere is written without it.
    if (path == CCFileUtils::sharedFileUtils()->getWritablePath() + kStoreFileName &&
        !CCPreferences::claimSaveFolder()) {
        if (!m_bToldUnwritten) {
            m_bToldUnwritten = true;
            CCLog("local notifications: nothing is written to %s: its folder is in use by another running client, "
                  "whose schedule it is; this one's changes to it last for its run",
                  path.c_str());
        }
        return false;
    }
    CCArray* list = CCArray::create();
    for (const MGLocalNotification& n : m_vecScheduled) {
        CCDictionary* entry = CCDictionary::create();
        entry->setObject(CCString::create(numberText(n.nid)), "nid");
        entry->setObject(CCString::create(numberText(static_cast<double>(n.serial))), "serial");
        entry->setObject(CCString::create(numberText(n.fireDate)), "fireDate");
        entry->setObject(CCString::create(numberText(n.repeatInterval)), "repeatInterval");
        entry->setObject(CCString::create(n.autoCancel ? "1" : "0"), "autoCancel");
        entry->setObject(CCString::create(n.alertBody), "alertBody");
        entry->setObject(CCString::create(n.alertAction), "alertAction");
        entry->setObject(CCString::create(n.soundName), "soundName");
        list->addObject(entry);
    }
    CCDictionary* root = CCDictionary::create();
    root->setObject(CCString::create(numberText(static_cast<double>(m_uNextSerial))), "NextSerial");
    root->setObject(list, "Notifications");
    if (!CCFileUtils::sharedFileUtils()->writeToFile(root, path)) {
        CCLog("local notifications: cannot write %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ schedule

const std::vector<MGLocalNotification>& MGLocalNotificationCenter::GetScheduled()
{
    if (!m_bLoaded) {
        Load();
    }
    return m_vecScheduled;
}

void MGLocalNotificationCenter::Schedule(const MGLocalNotification& notification)
{
    GetScheduled();
    MGLocalNotification n = notification;
    n.serial = m_uNextSerial++;
    m_vecScheduled.push_back(n);
    Save();
}

bool MGLocalNotificationCenter::Cancel(const MGLocalNotification& notification)
{
    GetScheduled();
    for (auto it = m_vecScheduled.begin(); it != m_vecScheduled.end(); ++it) {
        // A repeating entry keeps its serial when TakeDue moves it on, so the copy handed out as
        // due still finds it here.
        if (it->serial == notification.serial) {
            m_vecScheduled.erase(it);
            Save();
            return true;
        }
    }
    return false;
}

void MGLocalNotificationCenter::CancelAll()
{
    // Read even though the list is emptied, so that Save writes back a NextSerial no lower than
    // the stored one.
    GetScheduled();
    m_vecScheduled.clear();
    Save();
}

std::vector<MGLocalNotification> MGLocalNotificationCenter::TakeDue(double now)
{
    GetScheduled();
    std::vector<MGLocalNotification> due;
    std::vector<MGLocalNotification> kept;
    for (const MGLocalNotification& n : m_vecScheduled) {
        if (n.fireDate > now) {
            kept.push_back(n);
            continue;
        }
        // Handed out with its old date and once only, however many repetitions were missed in
        // between.
        due.push_back(n);
        if (n.repeatInterval != MGLocalNotification::kRepeatNone) {
            MGLocalNotification next = n;
            next.fireDate = NextFireDate(n.fireDate, n.repeatInterval, now);
            kept.push_back(next);
        }
    }
    if (due.empty()) {
        return due;
    }
    m_vecScheduled.swap(kept);
    Save();
    // Earliest first; the stable sort leaves entries with equal dates in list order.
    std::stable_sort(due.begin(), due.end(),
                     [](const MGLocalNotification& a, const MGLocalNotification& b) { return a.fireDate < b.fireDate; });
    return due;
}

// The date `count` units after `date`, in local time for days and weeks.
static double addUnits(double date, int repeatInterval, long long count)
{
    if (repeatInterval == MGLocalNotification::kRepeatHour) {
        return date + 3600.0 * static_cast<double>(count);
    }
    const long long days = repeatInterval == MGLocalNotification::kRepeatWeek ? 7 * count : count;
    // floor, not truncation, keeps the fraction from going negative before 1970: -0.5 splits into
    // -1 and 0.5.
    time_t whole = static_cast<time_t>(std::floor(date));
    const double fraction = date - static_cast<double>(whole);
    struct tm local;
    if (!localtime_r(&whole, &local)) {
        return date + 86400.0 * static_cast<double>(days);
    }
    // mktime carries a day past the month's end into the next month: 30 January plus 7 is day 37,
    // which becomes 6 February.
    local.tm_mday += static_cast<int>(days);
    // Lets mktime work out whether daylight saving holds on the new day, so the local hour stays
    // the same across a change.
    local.tm_isdst = -1;
    time_t moved = mktime(&local);
    if (moved == static_cast<time_t>(-1)) {
        return date + 86400.0 * static_cast<double>(days);
    }
    return static_cast<double>(moved) + fraction;
}

double MGLocalNotificationCenter::NextFireDate(double fireDate, int repeatInterval, double now)
{
    double period = 3600.0;
    if (repeatInterval == MGLocalNotification::kRepeatDay) {
        period = 86400.0;
    } else if (repeatInterval == MGLocalNotification::kRepeatWeek) {
        period = 7 * 86400.0;
    } else if (repeatInterval != MGLocalNotification::kRepeatHour) {
        return fireDate;
    }
    if (fireDate > now) {
        return fireDate;
    }
    // close to the answer in one step (a client off for months), then by
    // single units across a daylight-saving change
    const double behind = std::floor((now - fireDate) / period);
    // One unit short of the estimate, since a local day may last 23 or 25 hours and the step must
    // not overshoot. With a daily repeat 10.5 days behind, behind is 10 and count 9; the loop then
    // tries day 10, still past, and returns day 11.
    long long count = behind > 1 ? static_cast<long long>(behind - 1) : 0;
    double next = count > 0 ? addUnits(fireDate, repeatInterval, count) : fireDate;
    while (next <= now) {
        ++count;
        // Counted from the original date rather than from the last result, so an hour shifted by a
        // daylight-saving gap on one day does not carry over to the next.
        next = addUnits(fireDate, repeatInterval, count);
    }
    return next;
}
