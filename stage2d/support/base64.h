#ifndef STAGE2D_SUPPORT_BASE64_H
#define STAGE2D_SUPPORT_BASE64_H

// Base64 decoding (standard alphabet) for data embedded in text files.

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

NS_CC_END

#endif
