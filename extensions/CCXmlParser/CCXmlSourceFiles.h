#ifndef STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLSOURCEFILES_H
#define STAGE2D_EXTENSIONS_CCXMLPARSER_CCXMLSOURCEFILES_H

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CCFileAccess.h"

namespace stage2d {

class CCDictionary;
class CCObject;

namespace extension {

// The files a class read from a document was made from: the document's own
// and those of every class it took in while it was read (a base inherited
// from another document, read then or taken from a cache), each as it was
// when read (CCFileVersion). A manager's cache keeps them beside its
// classes, so that a class is read again once the engine changed any file
// it was made from.
class CCXmlSourceFiles {
public:
    // Names as the file lookup is asked for them, with their versions.
    typedef std::vector<std::pair<std::string, CCFileVersion>> Files;

    // Starts collecting for the document at `path`, its version taken now,
    // before it is read. Collections nest on a thread as readings do; what
    // one collected counts for the one it is inside when it ends.
    explicit CCXmlSourceFiles(const std::string& path);
    ~CCXmlSourceFiles();
    CCXmlSourceFiles(const CCXmlSourceFiles&) = delete;
    CCXmlSourceFiles& operator=(const CCXmlSourceFiles&) = delete;

    const Files& GetFiles() const { return m_files; }
    // False when a reading inside could not add its files for want of
    // memory: the class made is not to be cached by what it knows of them.
    bool IsWhole() const { return m_bWhole; }

    // A class made from `files`, given to whatever reading is under way on
    // this thread (taken from a cache): they count for it too.
    static void TakeIn(const Files& files);
    // Whether every file is still what its name leads to, unchanged.
    static bool AreCurrent(Files& files);

private:
    Files m_files;
    CCXmlSourceFiles* m_pOuter;
    bool m_bWhole;
};

// What a manager's cache keeps of the files its classes were made from, by
// the cache's key.
class CCXmlCachedSources {
public:
    // The class `cache` holds under `key`, when it was made from files all
    // unchanged (or from none known); its files then count for the reading
    // under way (CCXmlSourceFiles::TakeIn). One made from a file changed
    // since leaves the cache (living to the frame's end, as a making under
    // way may still use it), and null.
    CCObject* Give(CCDictionary* cache, const std::string& key);
    // Caches `made` under `key` with the files it was made from, only where
    // the reading knew them all. Without memory to cache it, it is left out:
    // the next naming reads the file again.
    void Put(CCDictionary* cache, const std::string& key, CCObject* made, const CCXmlSourceFiles& sources);
    void Keep(const std::string& key, const CCXmlSourceFiles::Files& files) { m_files[key] = files; }
    void Forget(const std::string& key) { m_files.erase(key); }
    void Clear() { m_files.clear(); }

private:
    std::unordered_map<std::string, CCXmlSourceFiles::Files> m_files;
};

} // namespace extension
} // namespace stage2d

#endif
