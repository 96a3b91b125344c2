/*
 * Hands names through as paths, a null one as empty, and file reads to ccReadWholeFile.
 */
#include "textures/ccTextureFiles.h"

#include "support/zip_support/ccFileBytes.h"

NS_CC_BEGIN

std::string ccTextureFullPath(const char* name)
{
    return name ? std::string(name) : std::string();
}

unsigned char* ccTextureFileData(const char* path, unsigned long* size)
{
    return ccReadWholeFile(path, size);
}

NS_CC_END
