#ifndef STAGE2D_PLATFORM_CCFILEUTILS_H
#define STAGE2D_PLATFORM_CCFILEUTILS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"
#include "platform/CCTypeInfo.h"

NS_CC_BEGIN

class CCArray;
class CCDictionary;

// Turns short resource names into full paths and reads files. Search paths
// are tried in order, and inside each of them the resolution directories in
// order; a found name is remembered so that it is searched only once. What
// the engine itself writes, moves or removes (ccNoteChangedPath) is
// searched again at the next look-up of the names it may change, so an
// update unpacked or downloaded into a search path is found at once.
// One instance per process, of the platform's class.
class CC_DLL CCFileUtils : public TypeInfo {
public:
    virtual long getClassTypeInfo() override;

    static CCFileUtils* sharedFileUtils();
    static void purgeFileUtils();

    virtual ~CCFileUtils();

    // Forgets every resolved name (for files changed other than through the
    // engine).
    virtual void purgeCachedEntries();

    // The whole file, found through fullPathForFilename; a new[] buffer the
    // caller frees with delete[]. Null and *pSize 0 when it cannot be read.
    virtual unsigned char* getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize);

    // One entry of a zip archive, read whole; a new[] buffer the caller frees
    // with delete[]. Null and *pSize 0 on any failure.
    virtual unsigned char* getFileDataFromZip(const char* pszZipFilePath, const char* pszFileName,
                                              unsigned long* pSize);

    // The full path of a resource name, or the name itself when nothing is
    // found. Absolute names come back unchanged.
    virtual std::string fullPathForFilename(const char* pszFileName);

    // Reads a property list with "metadata" (version 1) and "filenames" and
    // makes its "filenames" the lookup dictionary.
    virtual void loadFilenameLookupDictionaryFromFile(const char* filename);
    // Names found in the dictionary are searched under their replacement.
    virtual void setFilenameLookupDictionary(CCDictionary* pFilenameLookupDict);

    // The directory of pszRelativeFile joined with pszFilename; valid until
    // the current autorelease pool drains.
    virtual const char* fullPathFromRelativeFile(const char* pszFilename, const char* pszRelativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    // Appends the directory as given: no "/" is added and the cache is kept.
    virtual void addSearchResolutionsOrder(const char* order);
    virtual const std::vector<std::string>& getSearchResolutionsOrder();

    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths();

    // The folder the program may write to, ending in "/".
    virtual std::string getWritablePath() = 0;
    virtual bool isFileExist(const std::string& strFilePath) = 0;
    virtual bool isAbsolutePath(const std::string& strPath);

    virtual void setPopupNotify(bool bNotify);
    virtual bool isPopupNotify();

    // Called where a load of a file the game named has failed: when the
    // file is not there, logs `<what> not found: "<name>"` with the name as
    // the game gave it, once per name (a name asked every frame is logged
    // once). Nothing while popup notify is off, as it is for a caller trying
    // a name it can do without.
    void notifyMissingFile(const char* what, const char* name, const std::string& fullPath);
    // The same line for a thing of content other than a file that is not
    // there (a sprite frame a name asks for), once per name.
    static void notifyMissing(const char* what, const char* name);

    virtual bool init();

    // The lookup dictionary's replacement for the name, or the name.
    virtual std::string getNewFilename(const char* pszFileName);
    // Looks for file part of filename in searchPath + directory part of
    // filename + resolutionDirectory.
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                           const std::string& strFilename);

    // Property lists; the platform class reads and writes them.
    virtual CCDictionary* createCCDictionaryWithContentsOfFile(const std::string& filename);
    virtual bool writeToFile(CCDictionary* dict, const std::string& fullPath);
    virtual CCArray* createCCArrayWithContentsOfFile(const std::string& filename);

    // Inserts the path before the entry at index, or appends it when index is
    // not less than the number of search paths (every negative index
    // appends). The cache is kept: names resolved before keep their paths.
    void addSearchPath(const char* path, int index = -1);

protected:
    CCFileUtils();

    // Forgets the resolved names whose paths lead through a file or folder
    // the engine changed since the last look-up.
    void forgetChangedNames();

    CCDictionary* m_pFilenameLookupDict;
    std::vector<std::string> m_searchResolutionsOrderArray;
    std::vector<std::string> m_searchPathArray;
    // Prefix of relative search paths.
    std::string m_strDefaultResRootPath;
    std::map<std::string, std::string> m_fullPathCache;
    // The count of the engine's file changes the cache has been checked
    // against.
    uint64_t m_uChangesSeen;

    static CCFileUtils* s_sharedFileUtils;
    static bool s_bPopupNotify;
};

NS_CC_END

#endif
