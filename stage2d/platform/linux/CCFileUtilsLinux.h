#ifndef STAGE2D_PLATFORM_LINUX_CCFILEUTILSLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCFILEUTILSLINUX_H

#include <string>

#include "platform/CCFileUtils.h"

NS_CC_BEGIN

// The file utilities on Linux. The game folder stands in for the application
// bundle: a relative directory is looked up under the resource root. The
// writable folder is $XDG_DATA_HOME/<bundle id>/ unless set explicitly.
// Only regular files count as found.
class CC_DLL CCFileUtilsLinux : public CCFileUtils {
public:
    CCFileUtilsLinux();
    virtual ~CCFileUtilsLinux();

    virtual std::string getWritablePath() override;
    virtual bool isFileExist(const std::string& strFilePath) override;
    virtual bool isAbsolutePath(const std::string& strPath) override;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                           const std::string& strFilename) override;
    virtual CCDictionary* createCCDictionaryWithContentsOfFile(const std::string& filename) override;
    // Replaces the file atomically; false when it could not be written.
    virtual bool writeToFile(CCDictionary* dict, const std::string& fullPath) override;
    virtual CCArray* createCCArrayWithContentsOfFile(const std::string& filename) override;

    // Settings of the client; they outlive the instance. Changing one clears
    // the cache of the live instance.
    //
    // The folder relative names are resolved in; empty means the working
    // directory at the time of the lookup.
    static void setResourceRootPath(const std::string& path);
    // The absolute resource root, ending in "/".
    static std::string getResourceRootPath();
    // The writable folder; empty restores $XDG_DATA_HOME/<bundle id>/.
    static void setWritablePathOverride(const std::string& path);
    // Names the writable folder under $XDG_DATA_HOME.
    static void setBundleIdentifier(const std::string& bundleId);
    static std::string getBundleIdentifier();
    // The writable folder getWritablePath gives, ending in "/", without
    // making it; on any thread.
    static std::string writableFolder();
};

NS_CC_END

#endif
