#ifndef STAGE2D_SUPPORT_CCUTF8_H
#define STAGE2D_SUPPORT_CCUTF8_H

// UTF-8 to 16-bit character conversion and white-space helpers for the
// bitmap-font label. One 16-bit unit per character: code points above 0xFFFF
// keep only their low 16 bits, invalid sequences become 0xFFFF. And the
// strict decoding of the text the font renderer draws.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Byte length of a UTF-8 sequence, indexed by its first byte.
extern const unsigned char utf8_skip_data[256];

// Number of units before the terminating 0 unit (null counts as empty).
int cc_wcslen(const unsigned short* str);

// Removes the trailing run of white space, if the last unit is white space.
void cc_utf8_trim_ws(std::vector<unsigned short>* str);

bool isspace_unicode(unsigned short ch);

// Number of characters in `p`. A negative `max` counts up to the terminating
// 0 byte; otherwise at most `max` bytes are looked at and a character cut by
// `max` is not counted. A sequence never runs past a 0 byte.
long cc_utf8_strlen(const char* p, int max);

// Index of the last unit that differs from `c`, or -1.
int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c);

// The units of `str` before its 0 unit.
std::vector<unsigned short> cc_utf16_vec_from_utf16_str(const unsigned short* str);

// New 0-terminated 16-bit string of cc_utf8_strlen(str, length) units; the
// caller frees it with delete[]. The unit count goes to `rUtf16Size` when given.
unsigned short* cc_utf8_to_utf16(const char* str, int length = -1, int* rUtf16Size = nullptr);

// The code point at `*text` of 0-terminated UTF-8 text (text drawn by the
// font renderer), `*text` moved past it; false at its end or at a byte that
// is not valid UTF-8 (an overlong form, a surrogate, a code point past
// 0x10FFFF, a sequence cut short).
bool cc_utf8_next(const char** text, uint32_t* out);
// The code points of such text; -1 when it is not valid UTF-8.
long cc_utf8_count(const char* text);

// The first (or, fromEnd, the last) `count` characters of UTF-8 text, cut
// only between characters; all of it when it has no more.
std::string cc_utf8_part(const std::string& text, long count, bool fromEnd = false);

NS_CC_END

#endif
