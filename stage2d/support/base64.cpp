/*
 * Converts between bytes and Base64 text, with a lenient and a strict way of decoding. Both
 * decoders allocate a buffer and let _base64Decode fill it; the strict one first checks the whole
 * text, so the skipping of foreign bytes never comes into play there. Encoding works alone and
 * appends to the caller's string.
 */
#include "support/base64.h"

#include <cerrno>
#include <new>

#include "support/CCFailedContent.h"

NS_CC_BEGIN

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, or -1. Built once and never written
// again, so decoding may run on any thread.
struct DecodeTable {
    signed char value[256];
    constexpr DecodeTable() : value()
    {
        for (int i = 0; i < 256; ++i) {
            value[i] = -1;
        }
        for (int i = 0; i < 64; ++i) {
            // The index goes through unsigned char so that it cannot be negative; a character's
            // value is its position in the alphabet.
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        }
    }
};

constexpr DecodeTable kDecode;

} // namespace

int _base64Decode(const unsigned char* input, unsigned int inputLength, unsigned char* output,
                  unsigned int* outputLength)
{
    unsigned int bits = 0;
    int pending = 0;
    unsigned int written = 0;
    bool padded = false;
    for (unsigned int i = 0; i < inputLength; ++i) {
        const unsigned char c = input[i];
        // Tested before the lookup, because the table holds -1 for "=" and it would otherwise be
        // skipped like a foreign byte.
        if (c == '=') {
            padded = true;
            break;
        }
        const int v = kDecode.value[c];
        if (v < 0) {
            continue;
        }
        // Each value enters the low six bits and is shifted up when the next is awaited. "TWFu"
        // has the values 19, 22, 5 and 46, which make 0x4D616E, the bytes of "Man".
        bits += static_cast<unsigned int>(v);
        if (++pending == 4) {
            output[written++] = static_cast<unsigned char>(bits >> 16);
            output[written++] = static_cast<unsigned char>(bits >> 8);
            output[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        } else {
            bits <<= 6;
        }
    }

    int errors = 0;
    if (padded) {
        switch (pending) {
        case 1:
            errors = 1;
            break;
        case 2:
            // The last shift left six empty low bits, so two characters hold their data in bits 6
            // to 17 and the byte is the top eight. "TQ==" gives 78848, and 78848 >> 10 is 77, "M".
            output[written++] = static_cast<unsigned char>(bits >> 10);
            break;
        case 3:
            output[written++] = static_cast<unsigned char>(bits >> 16);
            output[written++] = static_cast<unsigned char>(bits >> 8);
            break;
        default:
            break;
        }
    }
    *outputLength = written;
    return errors;
}

void base64Encode(const unsigned char* in, unsigned int inLength, std::string& out)
{
    // Four characters for every three bytes or part of them: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (static_cast<size_t>(inLength) + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= inLength; i += 3) {
        const unsigned int v = (static_cast<unsigned int>(in[i]) << 16) | (static_cast<unsigned int>(in[i + 1]) << 8)
            | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const unsigned int rest = inLength - i;
    if (rest > 0) {
        // Missing bytes count as zero, which leaves the unused bits zero as base64DecodeStrict
        // demands. A lone "M" becomes "TQ==".
        const unsigned int v = (static_cast<unsigned int>(in[i]) << 16)
            | (rest > 1 ? static_cast<unsigned int>(in[i + 1]) << 8 : 0u);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
}

int base64DecodeStrict(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    *out = nullptr;
    if (inLength % 4 != 0) {
        return -1;
    }
    unsigned int data = 0;
    while (data < inLength && in[data] != '=') {
        if (kDecode.value[in[data]] < 0) {
            return -1;
        }
        ++data;
    }
    // A final group of one character carries no byte; two or three carry one
    // or two and must be padded to four, and nothing may follow the padding.
    const unsigned int rest = data % 4;
    if (rest == 1 || data + (rest ? 4 - rest : 0) != inLength) {
        return -1;
    }
    for (unsigned int i = data; i < inLength; ++i) {
        if (in[i] != '=') {
            return -1;
        }
    }
    // Two characters carry 12 bits for one byte, so the low four must be zero. "TR==" is refused:
    // R is 17, and it would decode to the same byte as "TQ==".
    if (rest == 2 && (kDecode.value[in[data - 1]] & 0x0F) != 0) {
        return -1;
    }
    // Three characters carry 18 bits for two bytes, leaving two bits over.
    if (rest == 3 && (kDecode.value[in[data - 1]] & 0x03) != 0) {
        return -1;
    }

    // For "TWFuTQ==" data is 6 and rest is 2, so the size is 3 + 1 = 4.
    const unsigned long long size = static_cast<unsigned long long>(data) / 4 * 3 + (rest ? rest - 1 : 0);
    unsigned char* buffer = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    if (!buffer) {
        CCFailedContent::systemFailed(ENOMEM);
        return -1;
    }
    unsigned int written = 0;
    if (_base64Decode(in, inLength, buffer, &written) > 0 || written != size) {
        delete[] buffer;
        return -1;
    }
    *out = buffer;
    return static_cast<int>(written);
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    // Integer form of length * 3 / 4 + 1: exact for any length, where a float
    // would round large lengths down.
    const unsigned long long size = static_cast<unsigned long long>(inLength) * 3 / 4 + 1;
    *out = new (std::nothrow) unsigned char[size];
    if (!*out) {
        CCFailedContent::systemFailed(ENOMEM);
        return 0;
    }
    unsigned int outLength = 0;
    // A lone character before the padding fails the whole text, so the bytes already decoded from
    // full groups are discarded too.
    if (_base64Decode(in, inLength, *out, &outLength) > 0) {
        delete[] *out;
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

NS_CC_END
