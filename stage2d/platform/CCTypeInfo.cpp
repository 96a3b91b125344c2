/*
 * Hashes a text in wrapping unsigned arithmetic, case folded: "a" and "A" both give 65, null gives
 * 0.
 */
#include "platform/CCTypeInfo.h"

#include <cctype>

NS_CC_BEGIN

unsigned int getHashCodeByString(const char* key)
{
    unsigned int h = 0;
    if (!key) {
        return h;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
        h = (h * 16777619u) ^ static_cast<unsigned char>(toupper(*p));
    }
    return h;
}

NS_CC_END
