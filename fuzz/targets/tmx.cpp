// TMX maps, read and built into layers over a small tile sheet that the
// maps may name as "tiles.png".

#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/linux/CCPngWriter.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

using namespace stage2d;

// Reads the input as map XML, first into the map description alone and then into a full tiled map,
// which is built again inside a scheduler update; each pass frees its objects through a pool.
STAGE2D_FUZZ_TARGET(tmx)
{
    fuzz::ensureGL();
    static std::string s_resources;
    // An empty string marks the first input; the sheet is written once and reused.
    if (s_resources.empty()) {
        std::vector<unsigned char> pixels(64 * 64 * 4, 255);
        writePngRGBA((fuzz::scratchFolder() + "tiles.png").c_str(), pixels.data(), 64, 64, false);
        s_resources = fuzz::scratchFolder();
        // The scratch folder's path ends in a separator, as the file name is appended to it
        // directly above; the resource path is passed without it.
        s_resources.pop_back();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCPoolManager::sharedPoolManager()->push();
    CCTMXMapInfo::formatWithXML(text.c_str(), s_resources.c_str());
    CCTMXTiledMap::createWithXML(text.c_str(), s_resources.c_str());
    CCPoolManager::sharedPoolManager()->pop();
    // This pass needs its own pool, so the map is freed before the scheduler's update ends.
    fuzz::insideSchedulerUpdate([&text] {
        CCPoolManager::sharedPoolManager()->push();
        CCTMXTiledMap::createWithXML(text.c_str(), s_resources.c_str());
        CCPoolManager::sharedPoolManager()->pop();
    });
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
