/*
 * Unpacks zlib, gzip and CCZ data into newly allocated buffers, with a cap on the output size. The
 * memory functions drive zlib directly, the gzip reader pulls from a file in growing requests, and
 * the CCZ reader loads the whole file, checks its header and then inflates the rest. How a result
 * is freed depends on its source: the memory functions allocate with new[], the gzip and CCZ file
 * functions with malloc. On failure the out pointer is left null. Shortages and file errors met
 * along the way are reported to CCFailedContent, while refused or damaged content just returns an
 * error.
 */
#include "support/zip_support/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CCFileUtils.h"
#include "support/CCFailedContent.h"
#include "support/zip_support/ccFileBytes.h"

NS_CC_BEGIN

constexpr unsigned int ZipUtils::kInflateOutputCap;
constexpr unsigned int ZipUtils::kDefaultInflateHint;

unsigned char* ccReadWholeFile(const char* path, unsigned long* size)
{
    *size = 0;
    // Callers get null and a size of 0 for a null path.
    if (!path) {
        return nullptr;
    }
    return CCFileUtils::sharedFileUtils()->getFileData(path, "rb", size);
}

namespace {

const unsigned char kCCZSignature[4] = {'C', 'C', 'Z', '!'};
const unsigned char kCCZEncipheredSignature[4] = {'C', 'C', 'Z', 'p'};
constexpr unsigned long kCCZHeaderSize = 16;
constexpr unsigned int kCCZCompressionZlib = 0;
constexpr unsigned int kCCZMaxVersion = 2;

unsigned int readBE16(const unsigned char* p)
{
    return (static_cast<unsigned int>(p[0]) << 8) | p[1];
}

unsigned long readBE32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a byte promoted to int could overflow at 24
    // bits. The bytes 00 01 00 00 give 65536.
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16)
        | (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Returns the unpacked length, or -1 with *out untouched. The fields read after the signature are
// the compression at byte 4, the version at 6 and the length at 12, all big-endian.
int inflateCCZData(const unsigned char* data, unsigned long size, unsigned char** out)
{
    if (size < kCCZHeaderSize) {
        return -1;
    }
    // The enciphered variant needs a key this engine does not carry.
    if (memcmp(data, kCCZEncipheredSignature, 4) == 0 || memcmp(data, kCCZSignature, 4) != 0) {
        return -1;
    }
    if (readBE16(data + 4) != kCCZCompressionZlib || readBE16(data + 6) > kCCZMaxVersion) {
        return -1;
    }
    const unsigned long length = readBE32(data + 12);
    const unsigned long compressed = size - kCCZHeaderSize;
    // The length comes from the file, so it is held against what the compressed bytes could expand
    // to, and against the cap, before memory is taken for it.
    if (length > compressed * kMaxDeflateRatio || length > ZipUtils::kInflateOutputCap) {
        return -1;
    }
    // malloc(0) may return null, which would look like a shortage, so an empty payload still gets
    // one byte.
    unsigned char* buffer = static_cast<unsigned char*>(malloc(std::max(length, 1ul)));
    if (!buffer) {
        CCFailedContent::systemFailed(ENOMEM);
        return -1;
    }
    uLongf produced = length;
    const int err = uncompress(buffer, &produced, data + kCCZHeaderSize, compressed);
    // A stream that ends early can still give Z_OK, so the produced size must also match the
    // announced one.
    if (err != Z_OK || produced != length) {
        free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(length);
}

} // namespace

int ZipUtils::ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                      unsigned int* outLength, unsigned int outLengthHint)
{
    return ccInflateMemoryWithHint(in, inLength, out, outLength, outLengthHint, kInflateOutputCap);
}

// Inflates into a buffer that starts at the hinted size and doubles whenever it fills up. A good
// hint saves the copies; a poor one costs time but does not change the result.
int ZipUtils::ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                      unsigned int* outLength, unsigned int outLengthHint,
                                      unsigned int outLengthCap)
{
    *out = nullptr;
    *outLength = 0;
    const unsigned int cap = std::max(std::min(outLengthCap, kInflateOutputCap), 1u);
    // The size starts at 1 or more because growth doubles it, and doubling 0 would never make
    // room.
    unsigned int size = std::min(std::max(outLengthHint, 1u), cap);
    unsigned char* buffer = new (std::nothrow) unsigned char[size];
    if (!buffer) {
        CCFailedContent::systemFailed(ENOMEM);
        return Z_MEM_ERROR;
    }

    z_stream stream;
    // Zeroed allocator fields make zlib use its own default allocator.
    memset(&stream, 0, sizeof(stream));
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = inLength;
    stream.next_out = buffer;
    stream.avail_out = size;
    // 15 window bits, +32: accept a zlib or a gzip header.
    int err = inflateInit2(&stream, 15 + 32);
    if (err != Z_OK) {
        if (err == Z_MEM_ERROR) {
            CCFailedContent::systemFailed(ENOMEM);
        }
        delete[] buffer;
        return err;
    }

    for (;;) {
        err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            break;
        }
        // No dictionary is ever supplied, so a stream that asks for one is treated as bad data.
        if (err == Z_NEED_DICT) {
            err = Z_DATA_ERROR;
        } else if (err == Z_MEM_ERROR) {
            CCFailedContent::systemFailed(ENOMEM); // (zlib's own state)
        }
        // Z_BUF_ERROR is not final here: zlib also gives it when the output is full, which growing
        // the buffer cures.
        if (err != Z_OK && err != Z_BUF_ERROR) {
            break;
        }
        // Room left but no stream end: the input ran out before the stream did.
        if (stream.avail_out != 0) {
            err = Z_BUF_ERROR;
            break;
        }
        // Reaching the cap returns the same code as a shortage but is not reported as one, since
        // memory did not run out.
        if (size >= cap) {
            err = Z_MEM_ERROR;
            break;
        }
        // Computed in 64 bits so that doubling cannot wrap. With a cap of 1000, a size of 300
        // grows to 600 and then to 1000.
        const unsigned int grown = static_cast<unsigned int>(std::min<unsigned long long>(2ull * size, cap));
        unsigned char* bigger = new (std::nothrow) unsigned char[grown];
        if (!bigger) {
            CCFailedContent::systemFailed(ENOMEM);
            err = Z_MEM_ERROR;
            break;
        }
        memcpy(bigger, buffer, size);
        delete[] buffer;
        buffer = bigger;
        // The old buffer is gone, so zlib must be pointed at the new one, right after the bytes
        // already produced. The input position carries on unchanged.
        stream.next_out = buffer + size;
        stream.avail_out = grown - size;
        size = grown;
    }

    const unsigned int produced = size - stream.avail_out;
    // The loop leaves by break on success and failure alike, so zlib's state is released here in
    // both cases.
    const int endErr = inflateEnd(&stream);
    if (err != Z_STREAM_END || endErr != Z_OK) {
        delete[] buffer;
        return err != Z_STREAM_END ? err : endErr;
    }
    *out = buffer;
    *outLength = produced;
    return Z_OK;
}

int ZipUtils::ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                      unsigned int outLengthHint)
{
    unsigned int outLength = 0;
    // Failure returns 0, and so does a valid stream with no content; *out tells them apart, being
    // null only on failure.
    if (ccInflateMemoryWithHint(in, inLength, out, &outLength, outLengthHint) != Z_OK) {
        return 0;
    }
    return static_cast<int>(outLength);
}

int ZipUtils::ccInflateMemory(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    return ccInflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

int ZipUtils::ccUncompressMemory(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                 unsigned int* outLength, unsigned int maxLength)
{
    *out = nullptr;
    *outLength = 0;
    if (maxLength > kInflateOutputCap) {
        return Z_MEM_ERROR;
    }
    unsigned char* buffer = new (std::nothrow) unsigned char[std::max(maxLength, 1u)];
    if (!buffer) {
        CCFailedContent::systemFailed(ENOMEM);
        return Z_MEM_ERROR;
    }
    // zlib gets the real limit, not the rounded-up allocation. Output longer than maxLength is an
    // error, while shorter output is accepted and its size is returned through outLength.
    uLongf produced = maxLength;
    const int err = uncompress(buffer, &produced, in, inLength);
    if (err != Z_OK) {
        if (err == Z_MEM_ERROR) {
            CCFailedContent::systemFailed(ENOMEM);
        }
        delete[] buffer;
        return err;
    }
    *out = buffer;
    *outLength = static_cast<unsigned int>(produced);
    return Z_OK;
}

int ZipUtils::ccInflateGZipFile(const char* path, unsigned char** out)
{
    *out = nullptr;
    if (!path) {
        return -1;
    }
    gzFile file = gzopen(path, "rb");
    if (!file) {
        const int error = errno;
        // A path that does not exist is an ordinary miss and is not reported as a system failure.
        if (error != 0 && error != ENOENT && error != ENOTDIR) {
            CCFailedContent::systemFailed(error);
        }
        return -1;
    }

    // Read 512 KiB, then grow by twice the previous request while reads come
    // back full. Requests are trimmed so that one byte past the cap is the
    // most ever read.
    unsigned int request = 512u * 1024u;
    unsigned long long total = 0;
    unsigned char* buffer = static_cast<unsigned char*>(malloc(request));
    bool ok = buffer != nullptr;
    if (!ok) {
        CCFailedContent::systemFailed(ENOMEM);
    }
    while (ok) {
        // Cleared so that an errno read after a failed gzread does not come from some earlier
        // call.
        errno = 0;
        const int n = gzread(file, buffer + total, request);
        if (n < 0) {
            int errnum = Z_OK;
            gzerror(file, &errnum);
            if (errnum == Z_ERRNO || errnum == Z_MEM_ERROR) {
                CCFailedContent::systemFailed(errnum == Z_ERRNO && errno != 0 ? errno : ENOMEM);
            }
            ok = false;
            break;
        }
        total += static_cast<unsigned int>(n);
        // The extra byte a request may ask for is what shows that the content goes past the cap.
        if (total > kInflateOutputCap) {
            ok = false;
            break;
        }
        if (static_cast<unsigned int>(n) < request) {
            break;
        }
        // Full reads bring the total to 512 KiB, then 1.5 MiB, then 3.5 MiB, as far as the cap
        // allows. The total is at most the cap here, so the request is at least 1.
        request = static_cast<unsigned int>(
            std::min<unsigned long long>(2ull * request, kInflateOutputCap + 1ull - total));
        unsigned char* bigger = static_cast<unsigned char*>(realloc(buffer, total + request));
        // A failed realloc leaves the old buffer allocated; it is freed after the loop.
        if (!bigger) {
            CCFailedContent::systemFailed(ENOMEM);
            ok = false;
            break;
        }
        buffer = bigger;
    }
    // A stream cut short reads like a short read; zlib reports it as an error.
    int errnum = Z_OK;
    if (ok) {
        // Must come before gzclose, which frees the handle that holds the error.
        gzerror(file, &errnum);
    }
    const int closeErr = gzclose(file);
    if (!ok || errnum != Z_OK || closeErr != Z_OK) {
        // Also reached when the first malloc failed, where free takes the null and does nothing.
        free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(total);
}

int ZipUtils::ccInflateCCZFile(const char* path, unsigned char** out)
{
    *out = nullptr;
    unsigned long size = 0;
    unsigned char* data = ccReadWholeFile(path, &size);
    int result = -1;
    if (data && size > 0) {
        result = inflateCCZData(data, size, out);
    }
    // The file bytes are released with delete[], unlike the malloc buffer handed out through out.
    delete[] data;
    return result;
}

NS_CC_END
