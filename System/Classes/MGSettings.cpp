/*
 * Keeps settings as a map from key to text and turns a text into a number or a boolean only when a
 * getter asks. LoadFile and SetFromAssignment write into the same map, so the later call wins for
 * a key and callers set the precedence by their order. ReadInt and ReadSeconds tell an absent
 * value, which gives the default and true, from an unusable one, which gives false; GetInt and
 * GetBool fall back to the default for both.
 */
#include "MGSettings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"

USING_NS_CC;

const char* const MGSettings::kFileName = "ClientSettings.plist";

const char* const MGSettings::kBundleIdentifier = "CFBundleIdentifier";
const char* const MGSettings::kBundleDisplayName = "CFBundleDisplayName";
const char* const MGSettings::kBundleVersion = "CFBundleShortVersionString";
const char* const MGSettings::kDataEyeAppId = "DataEyeAppId";
const char* const MGSettings::kGameAnalyticsAppId = "GameAnalyticsAppId";
const char* const MGSettings::kStoreAppId = "StoreAppId";
const char* const MGSettings::kStoreAppKey = "StoreAppKey";
const char* const MGSettings::kStoreURLScheme = "StoreURLScheme";
const char* const MGSettings::kStoreLoginString = "StoreLoginString";
const char* const MGSettings::kStorePayResult = "StorePayResult";
const char* const MGSettings::kStoreUpdatePasses = "StoreUpdatePasses";
const char* const MGSettings::kAdvertisingIdentifier = "AdvertisingIdentifier";
const char* const MGSettings::kNetworkInterfaces = "NetworkInterfaces";
const char* const MGSettings::kScriptMemoryLimit = "ScriptMemoryLimit";
const char* const MGSettings::kStopGraceSeconds = "StopGraceSeconds";
const char* const MGSettings::kExitFunctionSeconds = "ExitFunctionSeconds";

static MGSettings* s_pSharedSettings = nullptr;

MGSettings* MGSettings::sharedSettings()
{
    if (!s_pSharedSettings) {
        s_pSharedSettings = new MGSettings();
    }
    return s_pSharedSettings;
}

void MGSettings::purgeSharedSettings()
{
    // The values go with the object: the next sharedSettings call makes an empty one, and files
    // and assignments have to be read again.
    delete s_pSharedSettings;
    s_pSharedSettings = nullptr;
}

bool MGSettings::LoadFile(const std::string& path, std::string* error, std::map<std::string, std::string>* read)
{
    if (!ccIsRegularFile(path)) {
        return true;
    }
    CCDictionary* dict = CCFileUtils::sharedFileUtils()->createCCDictionaryWithContentsOfFile(path);
    if (!dict) {
        if (error) {
            *error = path + " is not a property list with a dictionary at its root";
        }
        return false;
    }
    CCDictElement* element = nullptr;
    CCDICT_FOREACH(dict, element)
    {
        // Nested arrays and dictionaries fail the cast and are passed over, leaving an earlier
        // value of that key in place.
        if (CCString* value = dynamic_cast<CCString*>(element->getObject())) {
            m_values[element->getKey()] = value->getCString();
            if (read) {
                (*read)[element->getKey()] = value->getCString();
            }
        }
    }
    // The create call hands over a reference, which is given back once the texts are copied.
    dict->release();
    return true;
}

bool MGSettings::SetFromAssignment(const std::string& assignment)
{
    // Only the first = splits, so A=b=c gives key A the value b=c, and A= stores an empty text.
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    m_values[assignment.substr(0, eq)] = assignment.substr(eq + 1);
    return true;
}

std::string MGSettings::GetString(const std::string& key, const std::string& def) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? def : it->second;
}

int MGSettings::GetInt(const std::string& key, int def) const
{
    int value = def;
    return ReadInt(key, def, &value) ? value : def;
}

bool MGSettings::ReadInt(const std::string& key, int def, int* value) const
{
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        *value = def;
        return true;
    }
    const char* text = it->second.c_str();
    // strtol would skip leading blanks and take a plus sign; testing the first character refuses
    // both. A lone minus passes here and fails below, where strtol consumes nothing.
    if (!isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long number = strtol(text, &end, 10);
    // Trailing text such as 12px is caught by *end. A long is wider than an int on 64-bit Linux,
    // so errno alone would not catch a number too large for int.
    if (errno != 0 || end == text || *end != '\0' || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

bool MGSettings::ReadSeconds(const std::string& key, double def, double* value) const
{
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        *value = def;
        return true;
    }
    const char* text = it->second.c_str();
    // Refuses signs, blanks and the words inf and nan, which strtod would accept; .5 passes and
    // reads as 0.5.
    if (!isdigit(static_cast<unsigned char>(text[0])) && text[0] != '.') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double number = strtod(text, &end);
    // (a hexadecimal number or an exponent is no plain number of seconds)
    if (errno != 0 || end == text || *end != '\0' || strpbrk(text, "xXeE") || !(number > 0) || number > 1e6) {
        return false;
    }
    *value = number;
    return true;
}

bool MGSettings::GetBool(const std::string& key, bool def) const
{
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return def;
    }
    std::string text;
    for (char c : it->second) {
        // tolower is defined only for unsigned char values and EOF, so a negative char is
        // converted first.
        text += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (text == "1" || text == "true" || text == "yes") {
        return true;
    }
    if (text == "0" || text == "false" || text == "no") {
        return false;
    }
    return def;
}
