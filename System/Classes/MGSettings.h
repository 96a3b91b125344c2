#ifndef MOBILEGAME_SYSTEM_MGSETTINGS_H
#define MOBILEGAME_SYSTEM_MGSETTINGS_H

#include <map>
#include <string>

// The client's settings: what a device's bundle and the store's and the
// analytics services' consoles would supply (bundle facts, application ids
// and keys) and how the local stand-ins of those services answer. They come
// from the file kFileName beside the game, then the one in the writable
// folder, then the command line, each replacing the keys it names. Values
// are texts; the typed getters read them.
class MGSettings {
public:
    static const char* const kFileName;

    // Keys, with what they stand for and their defaults.
    static const char* const kBundleIdentifier;   // names the writable folder; "stage2d"
    static const char* const kBundleDisplayName;  // the application's name; ""
    static const char* const kBundleVersion;      // the application's version; ""
    static const char* const kDataEyeAppId;       // analytics application id; ""
    static const char* const kGameAnalyticsAppId; // game-analytics kit application id; ""
    static const char* const kStoreAppId;         // the store's numeric application id; 0
    static const char* const kStoreAppKey;        // the store's application key; ""
    static const char* const kStoreURLScheme;     // scheme of the URLs the store's kit takes; ""
    static const char* const kStoreLoginString;   // what a login reports; empty: the player gives up
    static const char* const kStorePayResult;     // the result code a payment reports; 0
    static const char* const kStoreUpdatePasses;  // whether the update check passes; true
    static const char* const kAdvertisingIdentifier; // ""
    static const char* const kNetworkInterfaces;  // interfaces that count as the device's own network
    static const char* const kScriptMemoryLimit;  // the most the script state may hold, in MiB; 0: no limit
    static const char* const kStopGraceSeconds;   // the work's processor time after a stop before it is cut; 5
    static const char* const kExitFunctionSeconds; // the exit functions' processor time at the end; 10

    static MGSettings* sharedSettings();
    static void purgeSharedSettings();

    // Reads a property list whose root is a dictionary; its scalar entries
    // replace the keys read before (others are left out) and are added to
    // *read when it is not null. A missing file is no error; one that is not
    // such a list is, with the reason in *error.
    bool LoadFile(const std::string& path, std::string* error, std::map<std::string, std::string>* read = nullptr);

    // "KEY=VALUE", as the command line gives it; false without "=" or key.
    bool SetFromAssignment(const std::string& assignment);
    void Set(const std::string& key, const std::string& value) { m_values[key] = value; }
    void Remove(const std::string& key) { m_values.erase(key); }
    void Clear() { m_values.clear(); }

    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    std::string GetString(const std::string& key, const std::string& def = std::string()) const;
    // The default when the value is absent or not a whole number in range.
    int GetInt(const std::string& key, int def) const;
    // The value as a whole number in range into *value (the default when
    // it is absent); false, *value untouched, when it is some other text.
    bool ReadInt(const std::string& key, int def, int* value) const;
    // The value as a number of seconds above 0 and at most a million
    // (decimals allowed) into *value (the default when it is absent);
    // false, *value untouched, when it is some other text.
    bool ReadSeconds(const std::string& key, double def, double* value) const;
    // "1", "true", "yes" and "0", "false", "no" (any case); else the default.
    bool GetBool(const std::string& key, bool def) const;

private:
    std::map<std::string, std::string> m_values;
};

#endif
