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
// saved; the lines name the system's reason and what mends it (a
// process out of file descriptors is not a file to make readable). The store
// is read and written outside any making's cost budget
// (support/CCCostBudget.h), whichever making first asks for it.
//
// One running process saves in a writable folder: the store takes it
// (claimSaveFolder) before it reads. In a process started on a folder
// another holds, the store reads the values saved there but writes nothing
// all run, moves nothing aside and leaves the old saved values' file as it
// is: each flush says so, and so does the store's end when the play set
// anything.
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

    // Takes the writable folder for this process's saves: an exclusive
    // advisory lock on its file kCCSaveLockFileName, held until the process
    // ends, however it ends (or until a claim for another writable folder).
    // False when another running process holds it: one line names the
    // folder, that process and the remedy (a folder of its own through
    // XDG_DATA_HOME), once a folder. A lock that cannot be taken for another
    // reason (the file system has none) says so once, and saves go on
    // without it. The client claims at its start; the store does before its
    // first read.
    static bool claimSaveFolder();
    // Whether this store writes its file: false in a process that found its
    // folder held by another.
    bool writesSave() const;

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
    void readWhileHeld();
    void finish();
    struct Impl;
    Impl* m_pImpl;
};

NS_CC_END

#endif
