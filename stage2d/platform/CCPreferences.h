#ifndef STAGE2D_PLATFORM_CCPREFERENCES_H
#define STAGE2D_PLATFORM_CCPREFERENCES_H

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The application's per-user preferences: typed values under string keys,
// read from a file under the writable folder on first use and written back
// by synchronize, which replaces the file atomically. Pending changes are
// also written when the store is purged and at program exit, but never once
// a stop cut the game short (ccStopCutShort): the last synchronize then
// stands. A file there whose bytes, read whole, are not a store (damaged on
// disk) is never written over: it is moved aside as
// "Preferences.plist.damaged" (or "-2", "-3", ... after that name when
// taken), one line names it, and the store starts empty; when it cannot be
// moved, nothing is written this run. A file the system does not let be
// read (permission, descriptors, an I/O error) is left where it is: one line
// names it and the reason, the store starts empty, and nothing is written
// over it this run, even once it reads again: each flush says it writes
// nothing, and the store's end (the program's) that the play was not
// saved. The store is read and written outside any making's cost budget
// (support/CCCostBudget.h), whichever making first asks for it.
//
// Reading a key with another type than it holds converts: numbers and
// booleans to one another, to their text, and from text ("yes" or "true" or
// a non-zero number is a true boolean).
class CC_DLL CCPreferences {
public:
    static CCPreferences* sharedPreferences();
    // Writes pending changes and forgets the in-memory copy.
    static void purgeSharedPreferences();

    // The file the store lives in: the writable path + "Preferences.plist".
    static std::string storePath();

    bool hasKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    int integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void removeKey(const std::string& key);

    // Writes the store when it has changed; false when the write failed, a
    // stop cut the game short, or a save there was not read or kept aside.
    bool synchronize();

    ~CCPreferences();

private:
    CCPreferences();
    void keepDamaged();
    void keepUnread(int error);
    void finish();
    struct Impl;
    Impl* m_pImpl;
};

NS_CC_END

#endif
