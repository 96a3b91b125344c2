/*
 * Resolves file names against a resource root, works out the folder for writing, and turns
 * property lists into engine objects and back. A load finds the full path, parses the file into a
 * CCPlistValue tree, charges the tree's size to the cost budget and only then builds the objects;
 * a save runs the other way, from objects to tree to XML to an atomic write. The settings are
 * file-wide statics shared by all instances, and those that make up the writable folder are read
 * and written under one lock.
 */
#include "platform/linux/CCFileUtilsLinux.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileAccess.h"
#include "platform/linux/CCPlistLinux.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCScopeExit.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

static std::string s_resourceRoot;
// Writes on any thread (the downloader's) ask for the writable folder.
static std::mutex s_writableLock;
static std::string s_writablePathOverride;
static std::string s_bundleIdentifier = "stage2d";

// An empty path stays empty: adding a slash would turn "nothing" into the file system's root.
static std::string withSlash(const std::string& path)
{
    if (!path.empty() && path.back() != '/') {
        return path + "/";
    }
    return path;
}

// A new engine object (reference count 1) holding the value; numbers and
// booleans become their text. A refused allocation throws std::bad_alloc
// with nothing made kept.
static CCObject* objectFromPlist(const CCPlistValue& value)
{
    switch (value.kind) {
    case CCPlistValue::kDict: {
        CCDictionary* dict = new CCDictionary();
        try {
            // Keys and items are parallel lists: keys[i] names items[i], so both must have the
            // same length.
            for (size_t i = 0; i < value.items.size(); ++i) {
                CCObject* item = objectFromPlist(value.items[i]);
                // Drops the creation reference on every way out, also when setObject throws; the
                // dictionary's own reference then keeps the item alive.
                CCScopeExit release([item] { item->release(); });
                dict->setObject(item, value.keys[i]);
            }
        } catch (const std::bad_alloc&) {
            // Releasing the half-filled dictionary also lets go of the items already put in, so
            // each level of the recursion cleans up after itself before passing the exception on.
            dict->release();
            throw;
        }
        return dict;
    }
    case CCPlistValue::kArray: {
        // The capacity asked for is at least 1, even for an empty list.
        CCArray* array = new CCArray(value.items.empty() ? 1u : static_cast<unsigned int>(value.items.size()));
        try {
            for (const CCPlistValue& item : value.items) {
                CCObject* object = objectFromPlist(item);
                CCScopeExit release([object] { object->release(); });
                array->addObject(object);
            }
        } catch (const std::bad_alloc&) {
            array->release();
            throw;
        }
        return array;
    }
    default:
        return new CCString(value.scalarText());
    }
}

// The objects of a property list read whole; null when the system refuses
// memory for them: said as its failure, and the file read again when next
// named.
static CCObject* objectsOfPlistFile(const CCPlistValue& root, const std::string& fullPath)
{
    CCFailedContent file("property list", fullPath, root.kind);
    try {
        return objectFromPlist(root);
    } catch (const std::bad_alloc&) {
        CCFailedContent::systemFailed(ENOMEM);
        file.failed(nullptr);
    }
    return nullptr;
}

// Dictionaries, arrays and strings; anything else is left out.
static bool plistFromObject(CCObject* object, CCPlistValue& out)
{
    // Tells the kinds apart by dynamic_cast, so a null object matches none of them and gives
    // false.
    if (CCString* str = dynamic_cast<CCString*>(object)) {
        out = CCPlistValue::makeString(str->text);
        return true;
    }
    if (CCDictionary* dict = dynamic_cast<CCDictionary*>(object)) {
        out = CCPlistValue::makeDict();
        CCDictElement* element = nullptr;
        CCDICT_FOREACH(dict, element)
        {
            CCPlistValue item;
            if (plistFromObject(element->getObject(), item)) {
                // Integer keys are written as decimal text, so key 7 becomes "7" and is a string
                // key when the file is loaded again. The key is added only once its value has been
                // converted, which keeps keys and items the same length when a value is left out.
                out.keys.push_back(dict->getKeyKind() == CCDictionary::kCCDictInt
                                       ? std::to_string(element->getIntKey())
                                       : element->getKey());
                out.items.push_back(std::move(item));
            }
        }
        return true;
    }
    if (CCArray* array = dynamic_cast<CCArray*>(object)) {
        out = CCPlistValue::makeArray();
        CCObject* element = nullptr;
        CCARRAY_FOREACH(array, element)
        {
            CCPlistValue item;
            if (plistFromObject(element, item)) {
                out.items.push_back(std::move(item));
            }
        }
        return true;
    }
    return false;
}

// The values of a property list read for the making under way, each made
// into an object: charged before they are made.
static uint64_t plistValueCount(const CCPlistValue& value)
{
    // Containers count as well as what they hold: a dictionary with two strings gives 3, and an
    // array holding just that dictionary gives 4.
    uint64_t count = 1;
    for (const CCPlistValue& item : value.items) {
        count += plistValueCount(item);
    }
    return count;
}

static bool chargePlistValues(const CCPlistValue& root, const std::string& path)
{
    const uint64_t values = plistValueCount(root);
    return CCCostBudget::charge(values * kCostOfPlistValue, "the %llu values of the property list %s",
                                static_cast<unsigned long long>(values), path.c_str());
}

CCFileUtilsLinux::CCFileUtilsLinux()
{
}

CCFileUtilsLinux::~CCFileUtilsLinux()
{
}

void CCFileUtilsLinux::setResourceRootPath(const std::string& path)
{
    // Entries cached under the old root could point to the wrong files, so they are purged once
    // the new root is set.
    s_resourceRoot = path;
    if (s_sharedFileUtils) {
        s_sharedFileUtils->purgeCachedEntries();
    }
}

std::string CCFileUtilsLinux::getResourceRootPath()
{
    // With the working directory "/home/app", a root of "res" gives "/home/app/res/" and an empty
    // one gives "/home/app/". If getcwd fails, the root is used as it was set.
    std::string root = s_resourceRoot;
    if (root.empty() || root[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd))) {
            root = root.empty() ? std::string(cwd) : std::string(cwd) + "/" + root;
        }
    }
    return withSlash(root);
}

void CCFileUtilsLinux::setWritablePathOverride(const std::string& path)
{
    std::lock_guard<std::mutex> guard(s_writableLock);
    s_writablePathOverride = path;
}

void CCFileUtilsLinux::setBundleIdentifier(const std::string& bundleId)
{
    std::lock_guard<std::mutex> guard(s_writableLock);
    s_bundleIdentifier = bundleId;
}

std::string CCFileUtilsLinux::getBundleIdentifier()
{
    std::lock_guard<std::mutex> guard(s_writableLock);
    return s_bundleIdentifier;
}

// An override wins and is used without the bundle identifier. Otherwise the identifier is added to
// the data folder: with HOME "/home/ann" and no XDG_DATA_HOME, the default gives
// "/home/ann/.local/share/stage2d/". The result always ends with a slash.
std::string CCFileUtilsLinux::writableFolder()
{
    std::lock_guard<std::mutex> guard(s_writableLock);
    if (!s_writablePathOverride.empty()) {
        return withSlash(s_writablePathOverride);
    }
    std::string path;
    const char* dataHome = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as if it were not set.
    if (dataHome && dataHome[0] == '/') {
        path = withSlash(dataHome);
    } else {
        const char* home = getenv("HOME");
        path = withSlash(home && *home ? home : "/tmp") + ".local/share/";
    }
    // Reads the static directly: getBundleIdentifier() would lock the same non-recursive mutex
    // again.
    return path + s_bundleIdentifier + "/";
}

std::string CCFileUtilsLinux::getWritablePath()
{
    // The lock is already released when the folder is made. The path is returned even if making it
    // fails, so callers learn of that only when their write fails.
    const std::string path = writableFolder();
    // The folder exists from the program's start on the device; here it is
    // made on first use so that writes into it succeed.
    if (!ccMakeDirectories(path.substr(0, path.size() - 1))) {
        CCLog("can not create the writable folder %s", path.c_str());
    }
    return path;
}

bool CCFileUtilsLinux::isAbsolutePath(const std::string& strPath)
{
    return !strPath.empty() && strPath[0] == '/';
}

bool CCFileUtilsLinux::isFileExist(const std::string& strFilePath)
{
    if (strFilePath.empty()) {
        return false;
    }
    if (strFilePath[0] == '/') {
        return ccIsRegularFile(strFilePath);
    }
    return ccIsRegularFile(getResourceRootPath() + strFilePath);
}

std::string CCFileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& strDirectory,
                                                                 const std::string& strFilename)
{
    // The two are joined as they are, so the directory must bring its own slash: "img/" and
    // "a.png" give "img/a.png". An empty result means no regular file is there.
    std::string candidate = strDirectory + strFilename;
    if (strDirectory.empty() || strDirectory[0] != '/') {
        candidate = getResourceRootPath() + candidate;
    }
    return ccIsRegularFile(candidate) ? candidate : std::string();
}

CCDictionary* CCFileUtilsLinux::createCCDictionaryWithContentsOfFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename.c_str());
    CCPlistValue root;
    // The charge is evaluated only after a successful read, and a refused charge gives null before
    // any object is made. The cast below relies on the root being of the kind asked for here. The
    // caller owns the returned reference.
    if (!ccPlistReadFile(fullPath, CCPlistValue::kDict, root) || !chargePlistValues(root, fullPath)) {
        return nullptr;
    }
    return static_cast<CCDictionary*>(objectsOfPlistFile(root, fullPath));
}

bool CCFileUtilsLinux::writeToFile(CCDictionary* dict, const std::string& fullPath)
{
    // A null dictionary is saved as an empty one. The path is used as given, with no search
    // through the resource root.
    CCPlistValue root = CCPlistValue::makeDict();
    if (dict) {
        plistFromObject(dict, root);
    }
    std::string xml = ccPlistToXML(root);
    return ccWriteFileAtomically(fullPath, xml.data(), xml.size());
}

CCArray* CCFileUtilsLinux::createCCArrayWithContentsOfFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename.c_str());
    CCPlistValue root;
    if (!ccPlistReadFile(fullPath, CCPlistValue::kArray, root) || !chargePlistValues(root, fullPath)) {
        // Unlike the dictionary loader, failure gives a new empty array instead of null, so
        // callers can't tell a failed load from an empty list, and own the result either way.
        return new CCArray();
    }
    CCObject* array = objectsOfPlistFile(root, fullPath);
    return array ? static_cast<CCArray*>(array) : new CCArray();
}

NS_CC_END
