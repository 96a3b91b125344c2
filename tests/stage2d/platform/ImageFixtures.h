/*
 * Turns raw pixel buffers into PNG, JPEG, WebP, TIFF and JPNG bytes held in memory, with helpers
 * that move such bytes to and from disk. The image encoders take the buffer's size on trust, so
 * callers must pass tightly packed rows for the full width and height. PNG goes through encodePng,
 * which prepares row pointers for encodePngInto; TIFF passes through a scratch file; JPNG is
 * joined from an already encoded JPEG and an alpha stream.
 */
#ifndef STAGE2D_TESTS_PLATFORM_IMAGEFIXTURES_H
#define STAGE2D_TESTS_PLATFORM_IMAGEFIXTURES_H

// Encoders for the small images the image tests decode, written with the
// reference libraries so the fixtures are made fresh in every run.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

namespace fixtures {

typedef std::vector<unsigned char> Bytes;

struct PngLayout {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    // Entry i is the alpha of palette entry i; a list shorter than the palette leaves the
    // remaining colours opaque.
    std::vector<unsigned char> trns; // palette alpha
    // Must hold pngRowBytes() * height bytes, since encodePng points into it without a check.
    Bytes rows;                      // packed rows exactly as PNG stores them (big-endian 16-bit)
};

// libpng hands over the stream piece by piece; the io pointer is the Bytes that encodePngInto
// registered, so the pieces join up in order.
inline void pngAppend(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here. Passing null instead would make libpng install its own flush, which
// takes the io pointer for a FILE*.
inline void pngNoFlush(png_structp)
{
}

// Bits in a row, rounded up to whole bytes: 3 gray pixels of 1 bit give (3 + 7) / 8 = 1, and 3 RGB
// pixels of 8 bits give (72 + 7) / 8 = 9.
inline size_t pngRowBytes(const PngLayout& s)
{
    int channels = 1;
    switch (s.colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    // Gray and palette images both store one value a pixel.
    default: channels = 1; break;
    }
    return (static_cast<size_t>(s.width) * channels * s.bitDepth + 7) / 8;
}

// Encodes into *out; false when libpng refused. No object with a destructor
// is created between setjmp and the libpng calls.
inline bool encodePngInto(const PngLayout& s, Bytes* out, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the structs have to be freed on
    // this path as well as at the normal end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngAppend, pngNoFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    if (!s.trns.empty()) {
        png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    }
    // Writes the chunks that precede the pixels, so the header, palette and alpha must be set by
    // now.
    png_write_info(png, info);
    // Makes all the Adam7 passes itself when interlaced, so each row is supplied once, in full.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

inline Bytes encodePng(const PngLayout& s)
{
    Bytes out;
    // The row table lives in this frame and not in encodePngInto, where a jump out of libpng would
    // skip its destructor.
    std::vector<png_bytep> rows(s.height);
    const size_t stride = pngRowBytes(s);
    for (int y = 0; y < s.height; ++y) {
        rows[y] = const_cast<png_bytep>(s.rows.data() + stride * y);
    }
    if (!encodePngInto(s, &out, rows.data())) {
        // A failed encode may already have appended some bytes; callers see an empty result
        // instead of a truncated PNG.
        out.clear();
    }
    return out;
}

// Reads 3 bytes a pixel, or 1 when gray is set. The standard error handler ends the process on a
// fatal libjpeg error, so there is no failure result.
inline Bytes encodeJpeg(const Bytes& rgb, int width, int height, int quality, bool progressive,
                        bool gray = false)
{
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Starting from null makes libjpeg allocate and grow the buffer, which is then ours to free.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The scan script builds on the defaults and must be in place before compression starts.
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const int comps = gray ? 1 : 3;
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(cinfo.next_scanline) * width * comps);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // mem and memSize are final only after jpeg_finish_compress; the bytes are copied before the
    // buffer is freed.
    Bytes out(mem, mem + memSize);
    free(mem);
    return out;
}

// The stride is width * 3, so rows carry no padding. WebP returns size 0 when it refuses the
// input, which gives an empty result.
inline Bytes encodeWebpLossy(const Bytes& rgb, int width, int height, float quality)
{
    uint8_t* mem = nullptr;
    size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, quality, &mem);
    Bytes out(mem, mem + size);
    WebPFree(mem);
    return out;
}

// Takes 4 bytes a pixel, alpha last.
inline Bytes encodeWebpLossless(const Bytes& rgba, int width, int height)
{
    uint8_t* mem = nullptr;
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &mem);
    Bytes out(mem, mem + size);
    WebPFree(mem);
    return out;
}

// A file that can't be opened gives the same empty result as an empty file.
inline Bytes readFile(const std::string& path)
{
    Bytes out;
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) {
        return out;
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    fclose(fp);
    return out;
}

// Replaces any earlier content; a path that can't be opened is passed over silently.
inline void writeFile(const std::string& path, const Bytes& data)
{
    FILE* fp = fopen(path.c_str(), "wb");
    if (fp) {
        fwrite(data.data(), 1, data.size(), fp);
        fclose(fp);
    }
}

// TIFF with 3 or 4 samples a pixel (the fourth unassociated alpha) of 8 or
// 16 bits (native order), LZW-compressed in strips of `rowsPerStrip` rows,
// written by libtiff to a scratch file and read back.
inline Bytes encodeTiff(const Bytes& pixels, int width, int height, int samples, const std::string& scratchPath,
                        int bitsPerSample = 8, int rowsPerStrip = 1)
{
    TIFF* tif = TIFFOpen(scratchPath.c_str(), "w");
    if (!tif) {
        return Bytes();
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // Without this tag a reader isn't told that the fourth sample is alpha, nor that the colours
    // aren't multiplied by it.
    if (samples == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Two pixels of 4 samples at 16 bits take 2 * 4 * 2 = 16 bytes.
    const size_t row = static_cast<size_t>(width) * samples * (bitsPerSample / 8);
    for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, const_cast<unsigned char*>(pixels.data() + static_cast<size_t>(y) * row), y, 0);
    }
    // Closing writes out the last strip and the directory, so the file can be read only
    // afterwards.
    TIFFClose(tif);
    Bytes out = readFile(scratchPath);
    remove(scratchPath.c_str());
    return out;
}

// Lowest byte first, whatever the host's order: 0x0A0B0C0D is stored as 0D 0C 0B 0A.
inline void putLE32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

inline Bytes zlibCompress(const Bytes& data)
{
    // The worst-case size, so compress can't run out of room; the call then overwrites size with
    // the length used, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// JPNG container: header, JPEG colour plane, zlib alpha plane.
inline Bytes makeJpng(const Bytes& jpeg, uint32_t alphaSize, const Bytes& alphaStream,
                      uint32_t jpegLengthField, uint32_t version = 0x01000001)
{
    // The header takes 16 bytes: four letters and three 32-bit fields. Both length fields are
    // written as given, not measured, so a caller can make them disagree with the data that
    // follows.
    Bytes out;
    out.push_back('J');
    out.push_back('P');
    out.push_back('N');
    out.push_back('G');
    putLE32(&out, version);
    putLE32(&out, jpegLengthField);
    putLE32(&out, alphaSize);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    out.insert(out.end(), alphaStream.begin(), alphaStream.end());
    return out;
}

} // namespace fixtures

#endif
