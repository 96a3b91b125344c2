#ifndef STAGE2D_SUPPORT_ZIP_SUPPORT_ZIPUTILS_H
#define STAGE2D_SUPPORT_ZIP_SUPPORT_ZIPUTILS_H

// Inflation of zlib and gzip data in memory, of whole gzip files and of CCZ
// files (a 16-byte "CCZ!" header followed by one zlib stream).

#include "platform/CCPlatformMacros.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

class CC_DLL ZipUtils {
public:
    // Largest output of every inflation here (see ccLoaderLimits.h).
    static constexpr unsigned int kInflateOutputCap = stage2d::kInflateOutputCap;

    // First buffer size of ccInflateMemory.
    static constexpr unsigned int kDefaultInflateHint = 256u * 1024u;

    // Inflates a zlib or gzip stream (the header is detected) into a new
    // buffer (freed with delete[]) that starts at `outLengthHint` bytes and
    // doubles as needed. Returns a zlib code: Z_OK with the produced length in
    // `outLength`, or on failure an error code with `out` null and the length
    // 0: Z_DATA_ERROR for corrupt data, Z_BUF_ERROR when the input ends before
    // the stream does, Z_MEM_ERROR when the output would pass the cap.
    static int ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                       unsigned int* outLength, unsigned int outLengthHint);

    // As above with a lower cap, for callers that know the most they can
    // use: a stream that would produce more fails with Z_MEM_ERROR as soon
    // as it passes `outLengthCap`, without inflating the rest.
    static int ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                       unsigned int* outLength, unsigned int outLengthHint,
                                       unsigned int outLengthCap);

    // As above; returns the produced length, or 0 with `out` null on failure.
    static int ccInflateMemoryWithHint(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                       unsigned int outLengthHint);

    // The hinted form with kDefaultInflateHint.
    static int ccInflateMemory(const unsigned char* in, unsigned int inLength, unsigned char** out);

    // Inflates one zlib stream (no gzip header) into a new buffer (freed with
    // delete[]) of room for `maxLength` bytes, for callers that know the
    // inflated length. Returns Z_OK with the produced length in `outLength`;
    // otherwise a zlib code with `out` null and the length 0: Z_BUF_ERROR
    // when the stream inflates to more than `maxLength` bytes, Z_DATA_ERROR
    // for corrupt or truncated data, Z_MEM_ERROR when `maxLength` passes
    // kInflateOutputCap or the room cannot be had.
    static int ccUncompressMemory(const unsigned char* in, unsigned int inLength, unsigned char** out,
                                  unsigned int* outLength, unsigned int maxLength);

    // Reads the whole gzip file at `path` (opened as given; a plain file is
    // read as it stands) into a new buffer freed with free(). Returns the
    // length, or -1 with `out` null when the file cannot be opened or read,
    // the stream is corrupt or truncated, or the output would pass the cap.
    static int ccInflateGZipFile(const char* path, unsigned char** out);

    // Reads a CCZ file and inflates it into a new buffer freed with free() of
    // exactly the length its header gives. Returns that length, or -1 with
    // `out` null. The enciphered variant ("CCZp") and a length past the cap
    // are refused.
    static int ccInflateCCZFile(const char* path, unsigned char** out);
};

NS_CC_END

#endif
