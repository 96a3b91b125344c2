#ifndef STAGE2D_SUPPORT_USER_DEFAULT_CCUSERDEFAULT_H
#define STAGE2D_SUPPORT_USER_DEFAULT_CCUSERDEFAULT_H

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Small persistent settings: typed values under string keys, kept in the
// platform's per-user preferences. Values still found in the legacy file
// "UserDefault.xml" in the writable folder are moved into the preferences on
// first read, and the file shrinks until it is deleted; it is never created.
class CC_DLL CCUserDefault {
public:
    ~CCUserDefault();

    bool getBoolForKey(const char* pKey);
    bool getBoolForKey(const char* pKey, bool defaultValue);
    int getIntegerForKey(const char* pKey);
    int getIntegerForKey(const char* pKey, int defaultValue);
    float getFloatForKey(const char* pKey);
    float getFloatForKey(const char* pKey, float defaultValue);
    double getDoubleForKey(const char* pKey);
    double getDoubleForKey(const char* pKey, double defaultValue);
    std::string getStringForKey(const char* pKey);
    std::string getStringForKey(const char* pKey, const std::string& defaultValue);

    // Setters do not write to disk; flush does.
    void setBoolForKey(const char* pKey, bool value);
    void setIntegerForKey(const char* pKey, int value);
    void setFloatForKey(const char* pKey, float value);
    void setDoubleForKey(const char* pKey, double value);
    void setStringForKey(const char* pKey, const std::string& value);

    void flush();

    static CCUserDefault* sharedUserDefault();
    // Forgets the instance and the legacy path (the writable folder is a
    // setting here and may change); pending preferences are written.
    static void purgeSharedUserDefault();
    static const std::string& getXMLFilePath();
    // Whether the legacy file can be read.
    static bool isXMLFileExist();

private:
    CCUserDefault();
    static void initXMLFilePath();

    static CCUserDefault* m_spUserDefault;
    static std::string m_sFilePath;
    static bool m_sbIsFilePathInitialized;
};

NS_CC_END

#endif
