#ifndef STAGE2D_SPRITE_NODES_CCSPRITESHEETFILES_H
#define STAGE2D_SPRITE_NODES_CCSPRITESHEETFILES_H

// How the sprite-frame cache reaches sheet files: the one place that
// resolves names and reads property lists for it.

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCDictionary;

std::string ccSpriteSheetFullPath(const char* name);

// The property list at a full path as a new dictionary the caller owns, or
// null when it cannot be read.
CCDictionary* ccSpriteSheetRead(const std::string& fullPath);

// name taken relative to the folder of relativeTo.
std::string ccSpriteSheetRelativePath(const char* name, const char* relativeTo);

NS_CC_END

#endif
