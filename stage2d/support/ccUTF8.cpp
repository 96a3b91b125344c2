/*
 * Turns UTF-8 bytes into 16-bit units or code points in two separate ways. The lenient way
 * measures text with cc_utf8_strlen, then cc_utf8_to_utf16 allocates that many units and decodes
 * into them; both move by nextChar, which takes its step from the first byte, so a bad sequence
 * yields a marker unit instead of ending the walk. The strict way, cc_utf8_next, refuses bad
 * input, and cc_utf8_count repeats it over a whole string. The other helpers work on 16-bit
 * strings or cut UTF-8 text, and nothing is remembered between calls.
 */
#include "support/ccUTF8.h"

#include <cstddef>
#include <cstdint>
#include <string>

NS_CC_BEGIN

namespace {

// Continuation bytes (0x80 to 0xBF) and 0xFE and 0xFF give 1, so a walk that lands on a stray byte
// still moves forward. 0xE4 is below 0xF0 and gives 3.
constexpr unsigned char skipFor(int b)
{
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : b < 0xFE ? 6 : 1;
}

constexpr size_t kNoLimit = SIZE_MAX;

// Offset just past the character at `pos`. The step never crosses a 0 byte
// below `limit`, so a sequence cut by the terminator cannot run past it.
// Bytes at or above `limit` are never read.
size_t nextChar(const unsigned char* s, size_t pos, size_t limit)
{
    // The result may lie past `limit`. For E4 B8 00 the step is 3, but the 0 at offset 2 ends it
    // there, so the next read finds the terminator.
    size_t n = utf8_skip_data[s[pos]];
    for (size_t i = 1; i < n; ++i) {
        if (pos + i < limit && s[pos + i] == 0) {
            return pos + i;
        }
    }
    return pos + n;
}

// Decodes the character at `pos`; bytes at or above `limit` count as missing.
unsigned short decodeChar(const unsigned char* s, size_t pos, size_t limit)
{
    const unsigned char c = s[pos];
    int len;
    unsigned int mask;
    if (c < 0x80) {
        len = 1;
        mask = 0x7F;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        mask = 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        mask = 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        mask = 0x07;
    } else if ((c & 0xFC) == 0xF8) {
        len = 5;
        mask = 0x03;
    } else if ((c & 0xFE) == 0xFC) {
        len = 6;
        mask = 0x01;
    } else {
        return 0xFFFF;
    }
    // The mask strips the length bits, then each continuation byte appends six more: E4 BD A0 goes
    // 0x4, 0x13D, 0x4F60.
    unsigned int value = c & mask;
    for (int i = 1; i < len; ++i) {
        if (pos + i >= limit) {
            return 0xFFFF;
        }
        const unsigned char b = s[pos + i];
        if ((b & 0xC0) != 0x80) {
            return 0xFFFF;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // U+1F600 comes out as 0xF600 here.
    return static_cast<unsigned short>(value);
}

} // namespace

// Every entry is a constant expression, so the table is filled before dynamic initialisers
// elsewhere can run and use it.
const unsigned char utf8_skip_data[256] = {
#define S16(b) skipFor(b), skipFor(b + 1), skipFor(b + 2), skipFor(b + 3), skipFor(b + 4), skipFor(b + 5), \
               skipFor(b + 6), skipFor(b + 7), skipFor(b + 8), skipFor(b + 9), skipFor(b + 10),          \
               skipFor(b + 11), skipFor(b + 12), skipFor(b + 13), skipFor(b + 14), skipFor(b + 15)
    S16(0x00), S16(0x10), S16(0x20), S16(0x30), S16(0x40), S16(0x50), S16(0x60), S16(0x70),
    S16(0x80), S16(0x90), S16(0xA0), S16(0xB0), S16(0xC0), S16(0xD0), S16(0xE0), S16(0xF0),
#undef S16
};

int cc_wcslen(const unsigned short* str)
{
    int n = 0;
    if (str) {
        while (str[n]) {
            ++n;
        }
    }
    return n;
}

bool isspace_unicode(unsigned short ch)
{
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680
        || (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F
        || ch == 0x3000;
}

void cc_utf8_trim_ws(std::vector<unsigned short>* str)
{
    if (!str || str->empty() || !isspace_unicode(str->back())) {
        return;
    }
    size_t keep = str->size();
    // Testing `keep` first lets an all-space string shrink to empty without indexing below 0.
    while (keep > 0 && isspace_unicode((*str)[keep - 1])) {
        --keep;
    }
    str->resize(keep);
}

long cc_utf8_strlen(const char* p, int max)
{
    if (!p) {
        return 0;
    }
    // The bytes must be unsigned because they index the skip table; where char is signed, a lead
    // byte would be a negative index.
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    long len = 0;
    if (max < 0) {
        size_t pos = 0;
        while (s[pos]) {
            pos = nextChar(s, pos, kNoLimit);
            ++len;
        }
        return len;
    }
    if (max == 0 || !s[0]) {
        return 0;
    }
    const size_t limit = static_cast<size_t>(max);
    size_t pos = nextChar(s, 0, limit);
    while (pos < limit && s[pos]) {
        ++len;
        pos = nextChar(s, pos, limit);
    }
    // The character stepped over last counts only when it ended exactly at max.
    if (pos == limit) {
        ++len;
    }
    return len;
}

int cc_utf8_find_last_not_char(const std::vector<unsigned short>& str, unsigned short c)
{
    // The index is signed so that an empty vector starts at -1 and skips the loop.
    for (int i = static_cast<int>(str.size()) - 1; i >= 0; --i) {
        if (str[i] != c) {
            return i;
        }
    }
    return -1;
}

std::vector<unsigned short> cc_utf16_vec_from_utf16_str(const unsigned short* str)
{
    // Null has length 0 and so gives an empty vector.
    const int len = cc_wcslen(str);
    return std::vector<unsigned short>(str, str + len);
}

unsigned short* cc_utf8_to_utf16(const char* str, int length, int* rUtf16Size)
{
    // Counting first fixes the buffer size. The loop below has to step with the same nextChar and
    // limit, or its units would no longer match the count. A null `str` counts as 0 and yields
    // just the terminator.
    const long count = cc_utf8_strlen(str, length);
    if (rUtf16Size) {
        *rUtf16Size = static_cast<int>(count);
    }
    unsigned short* out = new unsigned short[count + 1];
    const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
    const size_t limit = length < 0 ? kNoLimit : static_cast<size_t>(length);
    size_t pos = 0;
    for (long i = 0; i < count; ++i) {
        out[i] = decodeChar(s, pos, limit);
        pos = nextChar(s, pos, limit);
    }
    out[count] = 0;
    return out;
}

// Works on local copies and stores through `text` and `out` only on success, so after a failure
// `*text` still points at the refused sequence.
bool cc_utf8_next(const char** text, uint32_t* out)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*text);
    uint32_t c = *p;
    int extra = 0;
    uint32_t min = 0;
    if (c == 0) {
        return false;
    }
    if (c < 0x80) {
        extra = 0;
    } else if ((c & 0xe0) == 0xc0) {
        extra = 1;
        c &= 0x1f;
        // `min` is the smallest code point that needs this many bytes. It exposes overlong forms:
        // C0 80 decodes to 0, below 0x80, and is refused.
        min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        extra = 2;
        c &= 0x0f;
        min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        extra = 3;
        c &= 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
        // A terminating 0 fails this test as well, so a sequence cut short is refused before `p`
        // moves beyond the text.
        if ((*p & 0xc0) != 0x80) {
            return false;
        }
        c = (c << 6) | (*p & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return false;
    }
    *out = c;
    *text = reinterpret_cast<const char*>(p);
    return true;
}

long cc_utf8_count(const char* text)
{
    long count = 0;
    uint32_t c = 0;
    // cc_utf8_next returns false both at the end and at bad bytes; testing for the end here leaves
    // false to mean bad bytes.
    while (*text) {
        if (!cc_utf8_next(&text, &c)) {
            return -1;
        }
        ++count;
    }
    return count;
}

std::string cc_utf8_part(const std::string& text, long count, bool fromEnd)
{
    // (a character starts at any byte but a continuation byte)
    auto starts = [&text](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80; };
    if (count <= 0) {
        return std::string();
    }
    long seen = 0;
    if (fromEnd) {
        // Walking back, a character is counted when its first byte is reached, so the cut falls on
        // that byte. For 61 C3 A9 and count 1, index 2 is skipped and the text from index 1 is
        // returned.
        for (size_t i = text.size(); i-- > 0;) {
            if (starts(i) && ++seen == count) {
                return text.substr(i);
            }
        }
        return text;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // The old value of `seen` is compared, so the cut comes at the start of character count +
        // 1, after the last byte of the one before.
        if (starts(i) && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

NS_CC_END
