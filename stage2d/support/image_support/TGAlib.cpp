/*
 * Turns the bytes of a TGA file into a record of RGB(A) pixels. tgaLoad reads the file and hands
 * it to tgaLoadBuffer, which parses the header, refuses types and sizes it cannot serve, allocates
 * the pixels, runs the plain or run-length decoder and then flips the rows if needed. The record
 * carries the state between these steps: the decoders rely on the size and depth that
 * tgaLoadHeader stored and on pixels being allocated to match, so the order matters.
 */
#include "support/image_support/TGAlib.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "support/zip_support/ccFileBytes.h"

NS_CC_BEGIN

namespace {

constexpr unsigned long kHeaderSize = 18;
constexpr unsigned char kTypeColorMapped = 1;
constexpr unsigned char kTypeTrueColor = 2;
constexpr unsigned char kTypeGrey = 3;
constexpr unsigned char kTypeTrueColorRLE = 10;
constexpr unsigned char kDescriptorTopDown = 0x20;
// A run-length packet covers at most this many pixels.
constexpr unsigned long long kMaxPacketPixels = 128;

unsigned int readLE16(const unsigned char* p)
{
    return p[0] | (static_cast<unsigned int>(p[1]) << 8);
}

// Offset of the first pixel: after the header, the ID field and the colour map.
unsigned long long pixelDataOffset(const unsigned char* buffer)
{
    const unsigned long long idLength = buffer[0];
    unsigned long long mapBytes = 0;
    // A colour map is skipped whatever the image type. Bytes 5 and 6 hold its entry count and byte
    // 7 the bits per entry, rounded up to whole bytes: 256 entries of 15 bits take 256 * 2 = 512
    // bytes.
    if (buffer[1] == 1) {
        mapBytes = static_cast<unsigned long long>(readLE16(buffer + 5)) * ((buffer[7] + 7u) / 8u);
    }
    return kHeaderSize + idLength + mapBytes;
}

unsigned int bytesPerPixel(const sImageTGA* info)
{
    // Rounds down: 15 bits count as 1 byte, and fewer than 8 as 0, which tgaLoadHeader rejects.
    // The depth is a single byte, so the result is at most 255 / 8 = 31.
    return info->bitsPerPixel / 8u;
}

unsigned long long pixelCount(const sImageTGA* info)
{
    // Widened before multiplying, so that callers can scale by the pixel size: 32767 * 32767
    // pixels of 4 bytes need more than 32 bits.
    return static_cast<unsigned long long>(info->width) * static_cast<unsigned long long>(info->height);
}

// BGR(A) as stored to RGB(A).
void swapRedBlue(unsigned char* pixel, unsigned int bpp)
{
    if (bpp >= 3) {
        const unsigned char t = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = t;
    }
}

} // namespace

bool tgaLoadHeader(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info)
{
    if (!buffer || bufSize < kHeaderSize) {
        return false;
    }
    info->type = buffer[2];
    // The 16-bit size is kept in a short, so a stored width of 40000 becomes -25536 and fails the
    // positive check below.
    info->width = static_cast<short>(readLE16(buffer + 12));
    info->height = static_cast<short>(readLE16(buffer + 14));
    info->bitsPerPixel = buffer[16];
    info->needsFlip = (buffer[17] & kDescriptorTopDown) ? 1 : 0;
    return info->width > 0 && info->height > 0 && bytesPerPixel(info) > 0;
}

bool tgaLoadImageData(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info)
{
    if (!buffer || bufSize < kHeaderSize || !info->pixels) {
        return false;
    }
    const unsigned int bpp = bytesPerPixel(info);
    const unsigned long long total = pixelCount(info) * bpp;
    const unsigned long long offset = pixelDataOffset(buffer);
    // The offset is tested first because the subtraction is unsigned and would wrap if the offset
    // were larger.
    if (offset > bufSize || bufSize - offset < total) {
        return false;
    }
    memcpy(info->pixels, buffer + offset, static_cast<size_t>(total));
    if (bpp >= 3) {
        for (unsigned long long i = 0; i < total; i += bpp) {
            swapRedBlue(info->pixels + i, bpp);
        }
    }
    return true;
}

bool tgaLoadRLEImageData(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info)
{
    if (!buffer || bufSize < kHeaderSize || !info->pixels) {
        return false;
    }
    const unsigned int bpp = bytesPerPixel(info);
    const unsigned long long count = pixelCount(info);
    unsigned long long pos = pixelDataOffset(buffer);
    // Holds the latest pixel for runs to repeat; 32 bytes cover the largest pixel size, 31.
    unsigned char pixel[32] = {};
    unsigned int left = 0; // pixels still to come in the current packet
    bool run = false;
    unsigned char* dst = info->pixels;

    for (unsigned long long i = 0; i < count; ++i, dst += bpp) {
        bool read;
        if (left > 0) {
            --left;
            read = !run;
        } else {
            if (pos >= bufSize) {
                return false;
            }
            // The high bit marks a run and the low seven bits hold the pixel count minus one. 0x82
            // is a run of 3: this pass reads one pixel and the next two copy it. 0x02 is 3 pixels,
            // each read from the data.
            const unsigned char header = buffer[pos++];
            run = (header & 0x80) != 0;
            left = header & 0x7F;
            read = true;
        }
        if (read) {
            if (pos > bufSize || bufSize - pos < bpp) {
                return false;
            }
            memcpy(pixel, buffer + pos, bpp);
            pos += bpp;
            // Swapped once when read, so the repeats of a run copy a pixel that is already
            // converted.
            swapRedBlue(pixel, bpp);
        }
        memcpy(dst, pixel, bpp);
    }
    return true;
}

void tgaFlipImage(sImageTGA* info)
{
    if (!info || !info->pixels) {
        return;
    }
    const size_t rowSize = static_cast<size_t>(info->width) * bytesPerPixel(info);
    unsigned char* row = new (std::nothrow) unsigned char[rowSize];
    if (!row) {
        return;
    }
    // Swaps rows from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places, and
    // row 2 stays.
    for (int y = 0; y < info->height / 2; ++y) {
        unsigned char* top = info->pixels + static_cast<size_t>(y) * rowSize;
        unsigned char* bottom = info->pixels + static_cast<size_t>(info->height - 1 - y) * rowSize;
        memcpy(row, top, rowSize);
        memcpy(top, bottom, rowSize);
        memcpy(bottom, row, rowSize);
    }
    delete[] row;
    info->needsFlip = 0;
}

void tgaDestroy(sImageTGA* info)
{
    if (info) {
        delete[] info->pixels;
        delete info;
    }
}

namespace {

// Decodes a whole file image into `info`, setting its status.
void tgaLoadBuffer(const unsigned char* buffer, unsigned long size, sImageTGA* info)
{
    if (!tgaLoadHeader(buffer, size, info)) {
        info->status = TGA_ERROR_MEMORY;
        return;
    }
    if (info->type == kTypeColorMapped) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return;
    }
    const bool rle = info->type == kTypeTrueColorRLE;
    if (info->type != kTypeTrueColor && info->type != kTypeGrey && !rle) {
        info->status = TGA_ERROR_UNSUPPORTED_TYPE;
        return;
    }

    // Refuse sizes the file cannot back before allocating for them.
    const unsigned int bpp = bytesPerPixel(info);
    const unsigned long long count = pixelCount(info);
    const unsigned long long offset = pixelDataOffset(buffer);
    // The fewest bytes that could encode the image. For 300 pixels of 3 bytes, run-length data
    // needs at least 3 packets of 1 + 3 bytes, so 12; plain data needs 900.
    const unsigned long long least =
        rle ? (count + kMaxPacketPixels - 1) / kMaxPacketPixels * (1ull + bpp) : count * bpp;
    if (offset > size || size - offset < least) {
        info->status = TGA_ERROR_READING_FILE;
        return;
    }

    // The buffer stays in the record even when decoding fails below, and tgaDestroy frees it.
    info->pixels = new (std::nothrow) unsigned char[static_cast<size_t>(count * bpp)]();
    if (!info->pixels) {
        info->status = TGA_ERROR_MEMORY;
        return;
    }
    const bool loaded = rle ? tgaLoadRLEImageData(buffer, size, info) : tgaLoadImageData(buffer, size, info);
    if (!loaded) {
        info->status = TGA_ERROR_READING_FILE;
        return;
    }

    info->status = TGA_OK;
    if (info->needsFlip) {
        tgaFlipImage(info);
        // tgaFlipImage returns nothing; a flag that is still set means it could not get its row
        // buffer.
        if (info->needsFlip) {
            info->status = TGA_ERROR_MEMORY;
        }
    }
}

} // namespace

sImageTGA* tgaLoad(const char* path)
{
    unsigned long size = 0;
    unsigned char* buffer = ccReadWholeFile(path, &size);
    if (!buffer) {
        return nullptr;
    }
    // The parentheses zero the record, so pixels is null and tgaDestroy works even if loading
    // stops before the allocation.
    sImageTGA* info = new sImageTGA();
    tgaLoadBuffer(buffer, size, info);
    delete[] buffer;
    return info;
}

NS_CC_END
