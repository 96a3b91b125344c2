/*
 * Resolves short resource names to full paths, reads whole files and zip entries, and logs names
 * that could not be found. A look-up in fullPathForFilename goes from the cache through the lookup
 * dictionary to a walk over search paths and resolution directories. The cache is keyed by the
 * name as asked, so replacing either list or the dictionary empties it, and forgetChangedNames
 * prunes it once the engine's change count has moved. The platform's class supplies isFileExist,
 * on which the whole search rests.
 */
#include "platform/CCFileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <unordered_set>

#include <minizip/unzip.h>

#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

CCFileUtils* CCFileUtils::s_sharedFileUtils = nullptr;
// Static, so the setting outlives purgeFileUtils and is shared with the static notifyMissing.
bool CCFileUtils::s_bPopupNotify = true;

long CCFileUtils::getClassTypeInfo()
{
    return classTypeInfoOf<CCFileUtils>();
}

CCFileUtils* CCFileUtils::sharedFileUtils()
{
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new CCFileUtilsLinux();
        // Called after construction because init is virtual: from the base constructor it would
        // not reach the platform's override.
        s_sharedFileUtils->init();
    }
    return s_sharedFileUtils;
}

void CCFileUtils::purgeFileUtils()
{
    // The macro also nulls the pointer, so the next sharedFileUtils builds a new instance, without
    // the search paths, resolutions and dictionary set on the old one.
    CC_SAFE_DELETE(s_sharedFileUtils);
}

// The cache starts empty, so changes counted before this moment cannot make it stale and need no
// check.
CCFileUtils::CCFileUtils()
    : m_pFilenameLookupDict(nullptr)
    , m_uChangesSeen(ccChangedPathCount())
{
}

CCFileUtils::~CCFileUtils()
{
    // Releases the reference taken when the dictionary was set.
    setFilenameLookupDictionary(nullptr);
}

// Copies m_strDefaultResRootPath into the search list, so a platform class has to set the root
// before it calls this. The empty resolution stands for the search path's own directory.
bool CCFileUtils::init()
{
    m_searchPathArray.clear();
    m_searchPathArray.push_back(m_strDefaultResRootPath);
    m_searchResolutionsOrderArray.clear();
    m_searchResolutionsOrderArray.push_back("");
    return true;
}

void CCFileUtils::purgeCachedEntries()
{
    m_fullPathCache.clear();
}

// pszMode is only tested for null; its value does not change how the file is read.
unsigned char* CCFileUtils::getFileData(const char* pszFileName, const char* pszMode, unsigned long* pSize)
{
    unsigned long sizeStore = 0;
    unsigned long* size = pSize ? pSize : &sizeStore;
    *size = 0;
    if (!pszFileName || !pszMode) {
        return nullptr;
    }

    // A folder of the same name is not the file.
    return ccReadRegularFile(fullPathForFilename(pszFileName), size);
}

// The archive path is used as given, without a look-up in the search paths. *pSize is set as the
// last step, so a failure at any stage leaves it 0.
unsigned char* CCFileUtils::getFileDataFromZip(const char* pszZipFilePath, const char* pszFileName,
                                               unsigned long* pSize)
{
    unsigned long sizeStore = 0;
    unsigned long* size = pSize ? pSize : &sizeStore;
    *size = 0;
    if (!pszZipFilePath || !*pszZipFilePath || !pszFileName) {
        return nullptr;
    }

    // The sizes in the archive are checked against the archive itself before
    // anything is allocated for them.
    unsigned long long archiveSize = 0;
    if (!ccRegularFileSize(pszZipFilePath, &archiveSize)) {
        return nullptr;
    }

    unzFile zip = unzOpen(pszZipFilePath);
    if (!zip) {
        return nullptr;
    }

    unsigned char* buffer = nullptr;
    // Runs once; the loop is there so that a break from any failing step still reaches unzClose.
    do {
        // The 1 asks minizip for a case-sensitive match.
        if (unzLocateFile(zip, pszFileName, 1) != UNZ_OK) {
            break;
        }
        char entryName[260];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        // Encrypted entries need a password this reader never has.
        if (info.flag & 1) {
            break;
        }
        const unsigned long long unpacked = info.uncompressed_size;
        if (!zipEntrySizesAllowed(info.compression_method, info.compressed_size, unpacked, archiveSize)) {
            break;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            break;
        }

        // At least one byte is allocated, so an empty entry gives a non-null buffer with size 0
        // and can be told from a failure.
        unsigned char* data = new (std::nothrow) unsigned char[std::max<size_t>(static_cast<size_t>(unpacked), 1)];
        if (!data) {
            unzCloseCurrentFile(zip);
            break;
        }
        unsigned long long done = 0;
        bool ok = true;
        // minizip may return fewer bytes than asked, so reading goes on from where it stopped. A
        // result of 0 before the end means the entry is shorter than its header says; without that
        // exit the loop would not finish.
        while (done < unpacked) {
            unsigned long long want = unpacked - done;
            int got = unzReadCurrentFile(zip, data + done, static_cast<unsigned>(want));
            if (got <= 0) {
                ok = false;
                break;
            }
            done += static_cast<unsigned long long>(got);
        }
        // Closing checks the CRC once the whole entry has been read.
        if (unzCloseCurrentFile(zip) != UNZ_OK) {
            ok = false;
        }
        if (!ok) {
            delete[] data;
            break;
        }
        buffer = data;
        *size = static_cast<unsigned long>(unpacked);
    } while (0);

    unzClose(zip);
    return buffer;
}

// A missing, non-string or empty replacement leaves the name as it was; null becomes an empty
// name.
std::string CCFileUtils::getNewFilename(const char* pszFileName)
{
    std::string name = pszFileName ? pszFileName : "";
    if (m_pFilenameLookupDict) {
        CCString* replacement = dynamic_cast<CCString*>(m_pFilenameLookupDict->objectForKey(name));
        if (replacement && replacement->length() > 0) {
            return replacement->getCString();
        }
    }
    return name;
}

// The resolution directory goes between the name's own folder and the file: "ui/btn.png" with
// "hd/" under "/res/" is looked for as "/res/ui/hd/btn.png". The parts are joined without adding
// slashes, so each directory has to bring its own.
std::string CCFileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                            const std::string& searchPath)
{
    std::string file = filename;
    std::string filePath;
    size_t pos = filename.find_last_of('/');
    if (pos != std::string::npos) {
        filePath = filename.substr(0, pos + 1);
        file = filename.substr(pos + 1);
    }
    std::string directory = searchPath + filePath + resolutionDirectory;
    return getFullPathForDirectoryAndFilename(directory, file);
}

std::string CCFileUtils::fullPathForFilename(const char* pszFileName)
{
    if (!pszFileName) {
        return "";
    }
    std::string name(pszFileName);
    if (isAbsolutePath(name)) {
        return name;
    }

    // Has to come before the cache is read, or a path that the engine has since removed or hidden
    // could be returned.
    if (ccChangedPathCount() != m_uChangesSeen) {
        forgetChangedNames();
    }
    auto cached = m_fullPathCache.find(name);
    if (cached != m_fullPathCache.end()) {
        return cached->second;
    }
    // Found nowhere already in the making under way: however many of its
    // parts name it, it is looked for once (once again after the engine
    // changed a file).
    static const char* const kNotFound = "a name found in no search path";
    // The change count is part of the key, so a miss noted as "7:hero.png" no longer answers once
    // the count is 8.
    const std::string notFound = std::to_string(m_uChangesSeen) + ':' + name;
    if (CCCostBudget::noted(kNotFound, notFound)) {
        return name;
    }

    std::string newFilename = getNewFilename(pszFileName);
    // With paths a/ and b/ and resolutions hd/ and "", the order is a/hd/, a/, b/hd/, b/: an
    // earlier path wins even when a later one has the better resolution.
    for (const std::string& searchPath : m_searchPathArray) {
        for (const std::string& resolution : m_searchResolutionsOrderArray) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                // Stored under the name asked for, not its replacement, because the cache is read
                // before the dictionary is consulted.
                m_fullPathCache.insert(std::make_pair(name, fullPath));
                return fullPath;
            }
        }
    }
    CCCostBudget::note(kNotFound, notFound);
    return name;
}

// A file put in place can hide one found under a later search path or
// resolution, or be one found nowhere before, and every path a name can
// resolve to ends in that name's last component; a removal or a move
// can take a found file, or a folder on its way, away. So a resolved name
// is forgotten when any component of its path is the last component of a
// changed path: few are, and the rest keep their paths.
void CCFileUtils::forgetChangedNames()
{
    std::unordered_set<std::string> changed;
    ccTakeChangedNames(&changed, &m_uChangesSeen);
    // The loop below skips empty components and could not match an empty name, so its presence
    // drops the whole cache instead.
    if (changed.count(std::string())) {
        m_fullPathCache.clear();
        return;
    }
    // (most components are told apart by their length alone, at no cost)
    std::set<size_t> lengths;
    for (const std::string& name : changed) {
        lengths.insert(name.size());
    }
    for (auto entry = m_fullPathCache.begin(); entry != m_fullPathCache.end();) {
        const std::string& path = entry->second;
        bool through = false;
        // Walks the components between slashes. For "/res/ui/a.png" it skips the empty piece
        // before the first slash, then tests "res", "ui" and "a.png"; the end of the string serves
        // as the last slash, and from then passes path.size() and ends the loop.
        for (size_t from = 0; from <= path.size() && !through;) {
            size_t slash = path.find('/', from);
            if (slash == std::string::npos) {
                slash = path.size();
            }
            through =
                slash > from && lengths.count(slash - from) > 0 && changed.count(path.substr(from, slash - from)) > 0;
            from = slash + 1;
        }
        // erase returns the following entry, so the iterator stays valid whether the entry goes or
        // stays.
        entry = through ? m_fullPathCache.erase(entry) : std::next(entry);
    }
}

// Purely textual, with no check that the file exists: "btn.png" beside "ui/menu.plist" gives
// "ui/btn.png", and without a slash in the relative file the name stands alone.
const char* CCFileUtils::fullPathFromRelativeFile(const char* pszFilename, const char* pszRelativeFile)
{
    std::string relative = pszRelativeFile ? pszRelativeFile : "";
    size_t slash = relative.find_last_of('/');
    std::string directory = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    return CCString::create(directory + getNewFilename(pszFilename))->getCString();
}

// Adds the missing slash, so {"hd"} becomes {"hd/", ""}. The empty entry is appended if not given,
// so files outside resolution directories are still found; a caller who lists it decides its rank.
void CCFileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    bool existDefault = false;
    m_fullPathCache.clear();
    m_searchResolutionsOrderArray.clear();
    for (const std::string& given : searchResolutionsOrder) {
        std::string order = given;
        if (order.empty()) {
            existDefault = true;
        } else if (order.back() != '/') {
            order += "/";
        }
        m_searchResolutionsOrderArray.push_back(order);
    }
    if (!existDefault) {
        m_searchResolutionsOrderArray.push_back("");
    }
}

void CCFileUtils::addSearchResolutionsOrder(const char* order)
{
    m_searchResolutionsOrderArray.push_back(order ? order : "");
}

const std::vector<std::string>& CCFileUtils::getSearchResolutionsOrder()
{
    return m_searchResolutionsOrderArray;
}

// With the root "/game/res/", {"patch", "/data/dl"} becomes "/game/res/patch/", "/data/dl/" and
// "/game/res/". The root goes last unless the caller placed it, and an empty string places it,
// being the prefix alone.
void CCFileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    bool existDefaultRootPath = false;
    m_fullPathCache.clear();
    m_searchPathArray.clear();
    for (const std::string& given : searchPaths) {
        std::string prefix;
        if (!isAbsolutePath(given)) {
            prefix = m_strDefaultResRootPath;
        }
        std::string path = prefix + given;
        if (!path.empty() && path.back() != '/') {
            path += "/";
        }
        if (!existDefaultRootPath && path == m_strDefaultResRootPath) {
            existDefaultRootPath = true;
        }
        m_searchPathArray.push_back(path);
    }
    if (!existDefaultRootPath) {
        m_searchPathArray.push_back(m_strDefaultResRootPath);
    }
}

void CCFileUtils::addSearchPath(const char* path, int index)
{
    std::string given = path ? path : "";
    std::string prefix;
    if (!isAbsolutePath(given)) {
        prefix = m_strDefaultResRootPath;
    }
    std::string entry = prefix + given;
    if (!entry.empty() && entry.back() != '/') {
        entry += "/";
    }
    // The cast turns -1 into 4294967295, which is past the end, so one comparison covers negative
    // and too large indexes.
    if (static_cast<unsigned int>(index) < m_searchPathArray.size()) {
        m_searchPathArray.insert(m_searchPathArray.begin() + index, entry);
    } else {
        m_searchPathArray.push_back(entry);
    }
}

const std::vector<std::string>& CCFileUtils::getSearchPaths()
{
    return m_searchPathArray;
}

// The cache is emptied because its paths were found under the old replacements. The dictionary is
// retained here and released when replaced.
void CCFileUtils::setFilenameLookupDictionary(CCDictionary* pFilenameLookupDict)
{
    m_fullPathCache.clear();
    // Retained before the old one goes, in case they are the same.
    CC_SAFE_RETAIN(pFilenameLookupDict);
    CC_SAFE_RELEASE(m_pFilenameLookupDict);
    m_pFilenameLookupDict = pFilenameLookupDict;
}

void CCFileUtils::loadFilenameLookupDictionaryFromFile(const char* filename)
{
    // Dropped first, so that the lookup file is found under its own name.
    setFilenameLookupDictionary(nullptr);
    std::string fullPath = fullPathForFilename(filename);
    // Empty only for a null or empty filename, since a name that is not found comes back as
    // itself.
    if (fullPath.empty()) {
        return;
    }
    CCDictionary* dict = CCDictionary::createWithContentsOfFile(fullPath.c_str());
    if (!dict) {
        return;
    }
    // dynamic_cast gives null for a null or differently typed object, so a malformed file ends
    // without a dictionary. The previous one is already gone by then.
    CCDictionary* metadata = dynamic_cast<CCDictionary*>(dict->objectForKey("metadata"));
    CCString* version = metadata ? dynamic_cast<CCString*>(metadata->objectForKey("version")) : nullptr;
    if (version && version->intValue() == 1) {
        setFilenameLookupDictionary(dynamic_cast<CCDictionary*>(dict->objectForKey("filenames")));
    }
}

bool CCFileUtils::isAbsolutePath(const std::string& strPath)
{
    return !strPath.empty() && strPath[0] == '/';
}

// The empty string tells fullPathForFilename to try the next candidate.
std::string CCFileUtils::getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                            const std::string& strFilename)
{
    std::string ret = strDirectory + strFilename;
    if (!isFileExist(ret)) {
        ret = "";
    }
    return ret;
}

CCDictionary* CCFileUtils::createCCDictionaryWithContentsOfFile(const std::string& filename)
{
    return nullptr;
}

bool CCFileUtils::writeToFile(CCDictionary* dict, const std::string& fullPath)
{
    return false;
}

CCArray* CCFileUtils::createCCArrayWithContentsOfFile(const std::string& filename)
{
    return nullptr;
}

// The existence test keeps a file that is there but failed to load for another reason from being
// logged as missing.
void CCFileUtils::notifyMissingFile(const char* what, const char* name, const std::string& fullPath)
{
    if (!s_bPopupNotify || !name || !*name || isFileExist(fullPath)) {
        return;
    }
    notifyMissing(what, name);
}

void CCFileUtils::notifyMissing(const char* what, const char* name)
{
    // Returns before the name is recorded, so a name missed while notify is off can still be
    // logged later.
    if (!s_bPopupNotify || !name || !*name) {
        return;
    }
    // loaders of sounds may run on their own threads
    static std::mutex s_lock;
    static std::set<std::string> s_named;
    // The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // make the same entry.
    const std::string entry = std::string(what ? what : "file") + '\0' + name;
    {
        // Held for the set alone; the log call runs after the lock is released.
        std::lock_guard<std::mutex> hold(s_lock);
        if (!s_named.insert(entry).second) {
            return;
        }
    }
    CCLog("%s not found: \"%s\"", what ? what : "file", name);
}

void CCFileUtils::setPopupNotify(bool bNotify)
{
    s_bPopupNotify = bNotify;
}

bool CCFileUtils::isPopupNotify()
{
    return s_bPopupNotify;
}

NS_CC_END
