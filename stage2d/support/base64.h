#ifndef STAGE2D_SUPPORT_BASE64_H
#define STAGE2D_SUPPORT_BASE64_H

// Base64 (standard alphabet, "=" padding) for data embedded in text files
// and for the scripts' encoding helpers.

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Decodes `in` into a new buffer stored in `out` (the caller frees it with
// delete[]) and returns the decoded length. On a decoding error the buffer is
// freed, `out` is null and the result is 0. A result of 0 without an error
// still leaves a buffer in `out`.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// Decodes into `output`, which must hold inputLength * 3 / 4 + 1 bytes; the
// decoded length goes to `outputLength`. Returns the number of errors (0 or 1).
// Bytes outside the alphabet are skipped, "=" ends the input, and a partial
// group at the end of unpadded input is dropped.
int _base64Decode(const unsigned char* input, unsigned int inputLength, unsigned char* output,
                  unsigned int* outputLength);

// Appends the Base64 form of the bytes to `out`, padded, without line breaks.
void base64Encode(const unsigned char* in, unsigned int inLength, std::string& out);

// Strict decoding: the length must be a multiple of 4, every character before
// the padding must be in the alphabet (no white space), the padding must be
// exactly what the data needs and the unused bits of a final short group must
// be zero. Returns the decoded length with a new buffer in `out` (freed with
// delete[], present also for 0 bytes), or -1 with `out` null for a rejected
// text.
int base64DecodeStrict(const unsigned char* in, unsigned int inLength, unsigned char** out);

NS_CC_END

#endif
