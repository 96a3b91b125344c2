#ifndef STAGE2D_EXTENSIONS_CCENCODE_CCENCODE_H
#define STAGE2D_EXTENSIONS_CCENCODE_CCENCODE_H

// Base64, zlib and MD5 over byte strings, for the scripts. A CCString here
// carries arbitrary bytes, zero bytes included.

#include <string>

#include "platform/CCPlatformMacros.h"

namespace Core {
namespace Encoding {

// One object per call.
class Base64 {
public:
    Base64();
    ~Base64();
    Base64(const Base64&) = delete;
    Base64& operator=(const Base64&) = delete;

    // Appends the Base64 form of the data to the encoded text and returns it.
    const std::string& Encode(const unsigned char* data, unsigned int length);
    // Strict decoding (see base64DecodeStrict). The buffer is owned by this
    // object and replaced by the next call; a rejected text gives null and a
    // count of 0.
    const unsigned char* Decode(const std::string& text, unsigned int* length);

private:
    std::string m_strEncoded;
    unsigned char* m_pDecoded;
    unsigned int m_uDecodedLength;
};

// The RFC 1321 digest of one string, computed on construction.
class MD5 {
public:
    explicit MD5(const std::string& text);

    const unsigned char* GetDigest() const { return m_digest; }
    // 32 lower-case hexadecimal digits.
    std::string ToString() const;

private:
    unsigned char m_digest[16];
};

std::string md5(const std::string& text);

} // namespace Encoding
} // namespace Core

NS_CC_BEGIN

class CCString;

class CCEncode {
public:
    static std::string EncodeBase64(CCString* data);
    // An empty string for a text the strict decoder rejects.
    static CCString* DecodeBase64(const std::string& text);
    // The zlib stream of the data, or null when it would not be shorter than
    // the data (the empty data included).
    static CCString* EncodeZCompress(CCString* data);
    // The inflated bytes, or null for damaged data or when they need more
    // than `size` bytes. A size past the inflate cap gives null at once.
    static CCString* DecodeZCompress(CCString* data, unsigned int size);
    static std::string EncodeMd5(const std::string& text);
};

NS_CC_END

#endif
