#ifndef STAGE2D_SUPPORT_ZIP_SUPPORT_CCFILEBYTES_H
#define STAGE2D_SUPPORT_ZIP_SUPPORT_CCFILEBYTES_H

// Internal to the support loaders (CCZ, TGA): the one place they read files.

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The whole file at `path` in a new buffer freed with delete[], its length in
// `size`; null and size 0 when the file cannot be opened or read.
unsigned char* ccReadWholeFile(const char* path, unsigned long* size);

NS_CC_END

#endif
