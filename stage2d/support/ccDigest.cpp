/*
 * Computes MD5 digests as raw bytes and spells byte strings out as hexadecimal text.
 */
#include "support/ccDigest.h"

#include <md5.h>

#include <cstdint>

NS_CC_BEGIN

std::string ccMD5Digest(const void* data, size_t length)
{
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, static_cast<const uint8_t*>(data), length);
    MD5Final(digest, &context);
    // The length is passed explicitly because a digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

std::string ccHexDigits(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up would give negative indexes.
        const unsigned char b = static_cast<unsigned char>(byte);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

NS_CC_END
