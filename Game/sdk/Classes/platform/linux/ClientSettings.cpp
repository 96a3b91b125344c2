#include "ClientSettings.h"

#include <cstring>
#include <map>

#include "AppDelegate.h"
#include "ClientEntry.h"
#include "MGSettings.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"

USING_NS_CC;

namespace {

const char* const kProgram = "client";

// A setting the client uses: its check, and what it takes (for the line).
struct CheckedSetting {
    const char* key;
    const char* takes;
    bool (*valid)(const MGSettings& settings, const char* key);
};

bool validMiB(const MGSettings& settings, const char* key)
{
    int mib = 0;
    return settings.ReadInt(key, 0, &mib) && mib >= 0;
}

bool validSeconds(const MGSettings& settings, const char* key)
{
    double seconds = 0;
    return settings.ReadSeconds(key, 1, &seconds);
}

const char* const kSecondsTaken = "takes a number of seconds above 0 (at most 1000000)";

const CheckedSetting kCheckedSettings[] = {
    { MGSettings::kScriptMemoryLimit, "takes a whole number of MiB (0 for no limit)", validMiB },
    { MGSettings::kStopGraceSeconds, kSecondsTaken, validSeconds },
    { MGSettings::kExitFunctionSeconds, kSecondsTaken, validSeconds },
};

// The settings file the script memory limit came from; empty when it came
// from the command line or is the default.
std::string s_scriptMemoryLimitFile;

// Reads one settings file over what was read before. A file in the writable
// folder may have come with an archive or a download, and a start it stopped
// would stop every later one until someone removed it: a value the client
// cannot use is left out, with one line naming the file, the setting and the
// value, and the value before it (the default when there was none) stays.
// Only the game folder's own file must be a property list.
bool loadSettingsFile(const std::string& path, bool required, std::string* error)
{
    MGSettings* pSettings = MGSettings::sharedSettings();
    MGSettings before = *pSettings;
    std::map<std::string, std::string> read;
    std::string why;
    if (!pSettings->LoadFile(path, &why, &read)) {
        if (required) {
            *error = why;
            return false;
        }
        CCLog("%s: %s; its settings are left out", kProgram, why.c_str());
        return true;
    }
    for (const CheckedSetting& checked : kCheckedSettings) {
        std::map<std::string, std::string>::const_iterator it = read.find(checked.key);
        if (it == read.end()) {
            continue;
        }
        if (checked.valid(*pSettings, checked.key)) {
            if (strcmp(checked.key, MGSettings::kScriptMemoryLimit) == 0) {
                s_scriptMemoryLimitFile = path;
            }
            continue;
        }
        CCLog("%s: the setting %s in %s %s, not '%s'; it is left out", kProgram, checked.key, path.c_str(),
              checked.takes, it->second.c_str());
        if (before.Has(checked.key)) {
            pSettings->Set(checked.key, before.GetString(checked.key));
        } else {
            pSettings->Remove(checked.key);
        }
    }
    return true;
}

} // namespace

bool LoadClientSettings(const ClientOptions& options, ClientRunSettings* run, std::string* error)
{
    MGSettings* pSettings = MGSettings::sharedSettings();
    s_scriptMemoryLimitFile.clear();
    if (!loadSettingsFile(options.gameFolder + MGSettings::kFileName, true, error)) {
        return false;
    }
    for (const std::string& assignment : options.settings) {
        pSettings->SetFromAssignment(assignment);
    }
    // The bundle's identifier names the writable folder, whose settings
    // come next; the command line has the last word.
    if (pSettings->Has(MGSettings::kBundleIdentifier) &&
        !pSettings->GetString(MGSettings::kBundleIdentifier).empty()) {
        CCFileUtilsLinux::setBundleIdentifier(pSettings->GetString(MGSettings::kBundleIdentifier));
    } else {
        pSettings->Set(MGSettings::kBundleIdentifier, CCFileUtilsLinux::getBundleIdentifier());
    }
    std::string writableSettings = CCFileUtils::sharedFileUtils()->getWritablePath() + MGSettings::kFileName;
    loadSettingsFile(writableSettings, false, error);
    for (const std::string& assignment : options.settings) {
        if (pSettings->SetFromAssignment(assignment) &&
            assignment.compare(0, strlen(MGSettings::kScriptMemoryLimit) + 1,
                               std::string(MGSettings::kScriptMemoryLimit) + "=") == 0) {
            s_scriptMemoryLimitFile.clear();
        }
    }
    for (const CheckedSetting& checked : kCheckedSettings) {
        if (!checked.valid(*pSettings, checked.key)) {
            *error = std::string("the setting ") + checked.key + " " + checked.takes + ", not '" +
                     pSettings->GetString(checked.key) + "'";
            return false;
        }
    }
    AppDelegate::DATAEYE_APPID = pSettings->GetString(MGSettings::kDataEyeAppId);
    AppDelegate::GAME_ANALYTICS_APPID = pSettings->GetString(MGSettings::kGameAnalyticsAppId);
    AppDelegate::SCRIPT_MEMORY_LIMIT = static_cast<size_t>(pSettings->GetInt(MGSettings::kScriptMemoryLimit, 0)) << 20;
    pSettings->ReadSeconds(MGSettings::kStopGraceSeconds, 5.0, &run->stopGraceSeconds);
    pSettings->ReadSeconds(MGSettings::kExitFunctionSeconds, 10.0, &run->exitFunctionSeconds);
    return true;
}

bool CheckScriptMemoryLimit(const AppDelegate& application, std::string* error)
{
    const size_t limit = AppDelegate::SCRIPT_MEMORY_LIMIT;
    if (limit == 0 || application.LuaLibrariesFit(limit)) {
        return true;
    }
    const std::string tooSmall = std::string("the setting ") + MGSettings::kScriptMemoryLimit + " of " +
                                 std::to_string(limit >> 20) + " MiB";
    const std::string why = " is too small: the script libraries do not fit in it";
    if (!s_scriptMemoryLimitFile.empty()) {
        CCLog("%s: %s in %s%s; it is left out", kProgram, tooSmall.c_str(), s_scriptMemoryLimitFile.c_str(),
              why.c_str());
        MGSettings::sharedSettings()->Remove(MGSettings::kScriptMemoryLimit);
        AppDelegate::SCRIPT_MEMORY_LIMIT = 0;
        return true;
    }
    *error = tooSmall + why;
    return false;
}
