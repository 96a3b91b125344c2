#include "support/base64.h"

#include <new>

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
        if (c == '=') {
            padded = true;
            break;
        }
        const int v = kDecode.value[c];
        if (v < 0) {
            continue;
        }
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

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    // Integer form of length * 3 / 4 + 1: exact for any length, where a float
    // would round large lengths down.
    const unsigned long long size = static_cast<unsigned long long>(inLength) * 3 / 4 + 1;
    *out = new (std::nothrow) unsigned char[size];
    if (!*out) {
        return 0;
    }
    unsigned int outLength = 0;
    if (_base64Decode(in, inLength, *out, &outLength) > 0) {
        delete[] *out;
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

NS_CC_END
