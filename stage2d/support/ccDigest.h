#ifndef STAGE2D_SUPPORT_CCDIGEST_H
#define STAGE2D_SUPPORT_CCDIGEST_H

#include <cstddef>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The RFC 1321 (MD5) digest of `length` bytes at `data`: 16 bytes. What
// tells one piece of data from another where the data itself is too large
// to keep as a key; not for secrets.
CC_DLL std::string ccMD5Digest(const void* data, size_t length);
// The bytes as lower-case hexadecimal digits, two a byte.
CC_DLL std::string ccHexDigits(const std::string& bytes);

NS_CC_END

#endif
