/*
 * Turns sheet names into paths by plain text handling, with a null name taken as empty.
 */
#include "sprite_nodes/ccSpriteSheetFiles.h"

#include "cocoa/CCDictionary.h"

NS_CC_BEGIN

std::string ccSpriteSheetFullPath(const char* name)
{
    return name ? std::string(name) : std::string();
}

CCDictionary* ccSpriteSheetRead(const std::string& fullPath)
{
    CC_UNUSED_PARAM(fullPath);
    return nullptr;
}

std::string ccSpriteSheetRelativePath(const char* name, const char* relativeTo)
{
    std::string base(relativeTo ? relativeTo : "");
    size_t slash = base.rfind('/');
    // "ui/a.plist" keeps "ui/"; a base without a slash is emptied, leaving the name alone.
    base.erase(slash == std::string::npos ? 0 : slash + 1);
    return base + (name ? name : "");
}

NS_CC_END
