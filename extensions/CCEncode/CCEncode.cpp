/*
 * Wraps Base64, MD5 and zlib for strings that may hold binary data. The Core::Encoding classes do
 * the Base64 and MD5 work and keep the results in their own members; the CCEncode functions use
 * them through short-lived objects and return copies. Compression calls zlib directly,
 * decompression goes through ZipUtils, and both report failure as null.
 */
#include "CCEncode/CCEncode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

#include "cocoa/CCString.h"
#include "support/base64.h"
#include "support/ccDigest.h"
#include "support/zip_support/ZipUtils.h"

namespace Core {
namespace Encoding {

Base64::Base64() : m_pDecoded(nullptr), m_uDecodedLength(0) {}

Base64::~Base64()
{
    // The decoded buffer belongs to this object, so a pointer from Decode is valid only until the
    // next Decode or the destructor.
    delete[] m_pDecoded;
}

const std::string& Base64::Encode(const unsigned char* data, unsigned int length)
{
    // Null data skips the encoding and returns whatever the previous call left, which is an empty
    // string on a new object.
    if (data) {
        stage2d::base64Encode(data, length, m_strEncoded);
    }
    return m_strEncoded;
}

const unsigned char* Base64::Decode(const std::string& text, unsigned int* length)
{
    delete[] m_pDecoded;
    m_pDecoded = nullptr;
    m_uDecodedLength = 0;
    // The decoder takes an unsigned int length; a longer text is not decoded and yields null with
    // length 0.
    if (text.size() <= 0xFFFFFFFFu) {
        const int n = stage2d::base64DecodeStrict(reinterpret_cast<const unsigned char*>(text.data()),
                                                  static_cast<unsigned int>(text.size()), &m_pDecoded);
        m_uDecodedLength = n > 0 ? static_cast<unsigned int>(n) : 0;
    }
    if (length) {
        *length = m_uDecodedLength;
    }
    return m_pDecoded;
}

MD5::MD5(const std::string& text)
{
    const std::string digest = stage2d::ccMD5Digest(text.data(), text.size());
    memcpy(m_digest, digest.data(), sizeof(m_digest));
}

std::string MD5::ToString() const
{
    return stage2d::ccHexDigits(std::string(reinterpret_cast<const char*>(m_digest), sizeof(m_digest)));
}

std::string md5(const std::string& text)
{
    return MD5(text).ToString();
}

} // namespace Encoding
} // namespace Core

NS_CC_BEGIN

std::string CCEncode::EncodeBase64(CCString* data)
{
    Core::Encoding::Base64 base64;
    if (!data) {
        return std::string();
    }
    return base64.Encode(reinterpret_cast<const unsigned char*>(data->getCString()), data->length());
}

CCString* CCEncode::DecodeBase64(const std::string& text)
{
    Core::Encoding::Base64 base64;
    unsigned int length = 0;
    const unsigned char* bytes = base64.Decode(text, &length);
    // Text that does not decode gives an empty string object, not null. Passing the length keeps
    // zero bytes, and the copy is made before base64 frees its buffer.
    return CCString::create(bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string());
}

CCString* CCEncode::EncodeZCompress(CCString* data)
{
    if (!data) {
        return nullptr;
    }
    // Room for exactly the input: a stream that is not shorter fails.
    const unsigned int length = data->length();
    // At least one byte is allocated so that out.data() points to real storage for empty input.
    // The limit given to compress is still 0 then, so the call fails and null is returned.
    std::vector<Bytef> out(std::max(length, 1u));
    uLongf produced = length;
    if (compress(out.data(), &produced, reinterpret_cast<const Bytef*>(data->getCString()), length) != Z_OK) {
        return nullptr;
    }
    return CCString::create(std::string(reinterpret_cast<const char*>(out.data()), produced));
}

CCString* CCEncode::DecodeZCompress(CCString* data, unsigned int size)
{
    if (!data) {
        return nullptr;
    }
    unsigned char* out = nullptr;
    unsigned int produced = 0;
    if (ZipUtils::ccUncompressMemory(reinterpret_cast<const unsigned char*>(data->getCString()), data->length(), &out,
                                     &produced, size)
        != Z_OK) {
        return nullptr;
    }
    // The string copies the bytes by length, so the buffer can be deleted right after.
    CCString* result = CCString::create(std::string(reinterpret_cast<const char*>(out), produced));
    delete[] out;
    return result;
}

std::string CCEncode::EncodeMd5(const std::string& text)
{
    return Core::Encoding::md5(text);
}

NS_CC_END
