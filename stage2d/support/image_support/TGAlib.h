#ifndef STAGE2D_SUPPORT_IMAGE_SUPPORT_TGALIB_H
#define STAGE2D_SUPPORT_IMAGE_SUPPORT_TGALIB_H

// TGA reader for tile-map images: uncompressed true colour (type 2), grey
// (type 3) and run-length true colour (type 10). Pixels come out in RGB(A)
// byte order with the rows bottom-up.

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,  // the file holds less data than it announces
    TGA_ERROR_INDEXED_COLOR = 3, // colour-mapped images are not read
    TGA_ERROR_MEMORY = 4,        // allocation failed, or the header is unusable
    TGA_ERROR_UNSUPPORTED_TYPE = 5,
};

struct sImageTGA {
    int status;
    unsigned char type;
    unsigned char bitsPerPixel;
    short width;
    short height;
    unsigned char* pixels; // width * height * (bitsPerPixel / 8) bytes; null until allocated
    int needsFlip;         // rows are stored top-down
};

// Null when the file cannot be read; otherwise a new record (freed with
// tgaDestroy) whose status tells the outcome.
sImageTGA* tgaLoad(const char* path);

// Fills type, size, depth and needsFlip from the 18-byte header. False when the
// header is short, the width or height is not positive, or a pixel has fewer
// than 8 bits.
bool tgaLoadHeader(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info);

// Copies uncompressed pixels into info->pixels, which must be allocated for the
// header's size. False when the file is shorter than the pixel data.
bool tgaLoadImageData(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info);

// Decodes run-length pixels into info->pixels, allocated as above. False when
// the data ends before every pixel is decoded.
bool tgaLoadRLEImageData(const unsigned char* buffer, unsigned long bufSize, sImageTGA* info);

// Reverses the row order in place and clears needsFlip; changes nothing when
// it cannot allocate its row buffer.
void tgaFlipImage(sImageTGA* info);

// Frees the pixels and the record; null does nothing.
void tgaDestroy(sImageTGA* info);

NS_CC_END

#endif
