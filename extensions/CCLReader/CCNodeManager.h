#ifndef STAGE2D_EXTENSIONS_CCLREADER_CCNODEMANAGER_H
#define STAGE2D_EXTENSIONS_CCLREADER_CCNODEMANAGER_H

#include <set>
#include <string>

#include "CCXmlParser/CCXmlSourceFiles.h"
#include "cocoa/CCObject.h"

namespace stage2d {

class CCDictionary;
class CCNode;

namespace extension {

class CCLReader;
class CCNodeClass;

// The entry point for layout files: reads a file into its root prototype,
// keeps prototypes in a cache keyed by the normalised path, and instances a
// layout in one call.
class CCNodeManager : public CCObject {
public:
    CCNodeManager();
    virtual ~CCNodeManager();

    // With the cache on.
    static CCNodeManager* Create();
    static CCNodeManager* SharedManager();
    static void PurgeSharedManager();

    // On makes an empty cache unless one exists; off drops it.
    void EnableCache(bool enable);
    bool IsEnableCache() const { return m_pCache != nullptr; }
    bool IsCache(const std::string& path) const;
    void ClearCache(const std::string& path);
    void ClearAllCache();

    // The path with ".xml" appended unless it is longer than 4 characters
    // and already ends in it (byte-wise).
    static std::string NormalizeFilePath(const std::string& path);
    // A new autoreleased reader over the shared element library.
    CCLReader* CreateDefaultReader();
    // The root prototype of the file: cached, or read now with an outer
    // reader of `reader` (or a default one). Null for an empty path, a file
    // that cannot be read, one without a root node element, or one that is
    // being read already (it inherits itself). Inside a making a file is
    // read once, whatever it gives, and its reading is charged to the
    // making (CCXmlMakingRead); outside one the reading is a making.
    CCNodeClass* CreateNodeClass(const std::string& path, CCLReader* reader = nullptr);
    // The file's prototype instanced for the parent and owner; the node is
    // not added to the parent. Null when there is no prototype.
    CCNode* CreateNode(const std::string& path, CCNode* parent, CCNode* owner);

private:
    CCDictionary* m_pCache;
    // the files each cached class was made from
    CCXmlCachedSources m_sources;
    // Normalised paths being read by this manager right now.
    std::set<std::string> m_reading;
};

} // namespace extension
} // namespace stage2d

#endif
