#ifndef STAGE2D_TEXTURES_CCTEXTUREFILES_H
#define STAGE2D_TEXTURES_CCTEXTUREFILES_H

// How the texture loaders reach files: the one place that resolves names and
// reads bytes for them.

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The full path for a resource name; the name itself when nothing is found.
std::string ccTextureFullPath(const char* name);

// The whole file in a new[] buffer, or null with *size 0.
unsigned char* ccTextureFileData(const char* path, unsigned long* size);

NS_CC_END

#endif
