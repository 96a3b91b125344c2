/*
 * Records which files a reading depended on and uses that record to decide whether a cached object
 * may be handed out again. Collections form a per-thread stack through t_sourceFiles: the
 * constructor pushes, the destructor pops and merges into the outer one, so they must end in the
 * reverse order of their start. Put stores an object with its collected files; Give checks those
 * files later and passes them on to the collection then open.
 */
#include "CCXmlParser/CCXmlSourceFiles.h"

#include <algorithm>
#include <new>

#include "cocoa/CCDictionary.h"
#include "platform/CCFileUtils.h"

namespace stage2d {
namespace extension {

namespace {

// The innermost collection of source files on this thread.
thread_local CCXmlSourceFiles* t_sourceFiles = nullptr;

} // namespace

CCXmlSourceFiles::CCXmlSourceFiles(const std::string& path) : m_pOuter(t_sourceFiles), m_bWhole(true)
{
    m_files.emplace_back(path, CCFileVersion(CCFileUtils::sharedFileUtils()->fullPathForFilename(path.c_str())));
    // Set last: if recording the file throws, the destructor does not run, and the thread must not
    // be left pointing at a dead object.
    t_sourceFiles = this;
}

CCXmlSourceFiles::~CCXmlSourceFiles()
{
    // Popped first, because TakeIn adds to whatever t_sourceFiles points at.
    t_sourceFiles = m_pOuter;
    if (!m_pOuter) {
        return;
    }
    // (never out of a destructor: the outer reading, refused these files,
    // knows it misses some)
    try {
        TakeIn(m_files);
    } catch (const std::bad_alloc&) {
        m_pOuter->m_bWhole = false;
    }
    if (!m_bWhole) {
        m_pOuter->m_bWhole = false;
    }
}

void CCXmlSourceFiles::TakeIn(const Files& files)
{
    if (!t_sourceFiles) {
        return;
    }
    // each document once, however many of the classes taken in it made
    Files& into = t_sourceFiles->m_files;
    for (const auto& file : files) {
        auto same = [&file](const Files::value_type& had) { return had.first == file.first; };
        if (std::find_if(into.begin(), into.end(), same) == into.end()) {
            // A name already present keeps the version recorded first.
            into.push_back(file);
        }
    }
}

bool CCXmlSourceFiles::AreCurrent(Files& files)
{
    CCFileUtils* lookup = CCFileUtils::sharedFileUtils();
    for (auto& file : files) {
        if (!file.second.isCurrent(lookup->fullPathForFilename(file.first.c_str()))) {
            return false;
        }
    }
    return true;
}

CCObject* CCXmlCachedSources::Give(CCDictionary* cache, const std::string& key)
{
    CCObject* cached = cache ? cache->objectForKey(key) : nullptr;
    if (!cached) {
        return nullptr;
    }
    auto kept = m_files.find(key);
    if (kept == m_files.end()) {
        return cached;
    }
    if (CCXmlSourceFiles::AreCurrent(kept->second)) {
        CCXmlSourceFiles::TakeIn(kept->second);
        return cached;
    }
    cached->retain();
    cached->autorelease();
    cache->removeObjectForKey(key);
    m_files.erase(kept);
    return nullptr;
}

void CCXmlCachedSources::Put(CCDictionary* cache, const std::string& key, CCObject* made,
                             const CCXmlSourceFiles& sources)
{
    if (!made || !cache || !sources.IsWhole()) {
        return;
    }
    try {
        cache->setObject(made, key);
        Keep(key, sources.GetFiles());
    } catch (const std::bad_alloc&) {
        // An object cached without its file list would be given out by Give unchecked, so it must
        // not stay.
        cache->removeObjectForKey(key);
    }
}

} // namespace extension
} // namespace stage2d
