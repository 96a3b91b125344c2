#include <string>

#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/linux/CCFileUtilsLinux.h"

// The engine's own files in the writable folder, which content never writes.

NS_CC_BEGIN

const char kCCPreferencesFileName[] = "Preferences.plist";
const char kCCDamagedMark[] = ".damaged";
const char kCCSaveLockFileName[] = "Preferences.plist.lock";
const char kCCUserDefaultFileName[] = "UserDefault.xml";
const char kCCLocalNotificationsFileName[] = "LocalNotifications.plist";

// What the name of an entry of the writable folder is to the engine; null
// when it is not one of its files.
static const char* engineFileKind(const std::string& name)
{
    if (name == kCCPreferencesFileName) {
        return "the saved values";
    }
    const std::string damaged = std::string(kCCPreferencesFileName) + kCCDamagedMark;
    if (name.compare(0, damaged.size(), damaged) == 0) {
        const std::string rest = name.substr(damaged.size());
        if (rest.empty() ||
            (rest.size() > 1 && rest[0] == '-' && rest.find_first_not_of("0123456789", 1) == std::string::npos)) {
            return "damaged saved values kept aside";
        }
    }
    if (name == kCCSaveLockFileName) {
        return "the lock of the client that saves there";
    }
    if (name == kCCUserDefaultFileName) {
        return "the old saved values";
    }
    if (name == kCCLocalNotificationsFileName) {
        return "the scheduled local notifications";
    }
    return nullptr;
}

bool ccIsEngineFile(const std::string& path, std::string* what)
{
    const std::string resolved = ccResolvedPath(path);
    if (ccHasTemporaryPart(path) || ccHasTemporaryPart(resolved)) {
        if (what) {
            *what = "\"" + path + "\" takes the name of the engine's temporary files";
        }
        return true;
    }
    // the folder itself followed if a link, as every write into it finds it
    const std::string folder = ccResolvedPath(CCFileUtilsLinux::writableFolder() + ".");
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (resolved.size() <= prefix.size() || resolved.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const size_t end = resolved.find('/', prefix.size());
    const std::string name = resolved.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
    const char* kind = engineFileKind(name);
    if (kind && what) {
        *what = "\"" + prefix + name + "\" is the engine's own file (" + kind + ")";
    }
    return kind != nullptr;
}

NS_CC_END
