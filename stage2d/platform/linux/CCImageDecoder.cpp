#include "platform/linux/CCImageDecoder.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"

// The libpng and libjpeg decoders below report errors by longjmp back to
// their setjmp point. They are written C-style on purpose: between setjmp
// and a possible longjmp no object with a destructor is alive, and whatever
// the error path frees is held in volatile locals.

NS_CC_BEGIN

void premultiplyRGBA(unsigned char* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* p = pixels + i * 4;
        const unsigned a = p[3];
        if (a == 255) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // exact round(p * a / 255)
            unsigned t = p[c] * a + 128;
            p[c] = static_cast<unsigned char>((t + (t >> 8)) >> 8);
        }
    }
}

// ---------------------------------------------------------------- PNG

namespace {

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

void pngReadData(png_structp png, png_bytep out, png_size_t count)
{
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->pos) {
        png_error(png, "truncated data");
    }
    memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// libpng names a failed allocation of its own ("Out of memory",
// "insufficient memory", "zlib memory error"): the system's, not the file's.
void pngErrorFn(png_structp png, png_const_charp message)
{
    if (message && (strstr(message, "memory") || strstr(message, "Memory"))) {
        CCFailedContent::systemFailed(ENOMEM);
    }
    png_longjmp(png, 1);
}

void pngWarningFn(png_structp, png_const_charp)
{
}

uint32_t readBE32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Every chunk must fit in the data and the chunks must reach IEND. libpng
// allocates an ancillary chunk's buffer from its length field before
// reading it, so a bogus length is refused here, against the real size.
bool pngChunksFit(const unsigned char* data, size_t length)
{
    size_t pos = 8;
    while (length - pos >= 12) {
        const uint64_t chunk = readBE32(data + pos);
        if (chunk > 0x7fffffffu || chunk + 12 > length - pos) {
            return false;
        }
        if (memcmp(data + pos + 4, "IEND", 4) == 0) {
            return true;
        }
        pos += 12 + static_cast<size_t>(chunk);
    }
    return false;
}

// cgbi: the data is a rebuilt CgBI picture whose pixels are BGRA and
// already premultiplied.
bool decodePng(const unsigned char* data, size_t length, CCDecodedImage* out, bool cgbi)
{
    if (!pngChunksFit(data, length)) {
        return false;
    }
    PngSource src = {data, length, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
    if (!png) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        CCFailedContent::systemFailed(ENOMEM);
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] pixels;
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngReadData);
    png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!imageSizeAllowed(width, height) || !CCCostBudget::chargePicture("a decoded picture", width, height, 4)) {
        png_error(png, "image too large");
    }
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (hasTrns) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (!hasAlpha) {
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
        png_error(png, "unexpected row layout");
    }

    pixels = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
    rows = new (std::nothrow) png_bytep[height];
    if (!pixels || !rows) {
        png_error(png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    if (cgbi) {
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            unsigned char t = pixels[i * 4];
            pixels[i * 4] = pixels[i * 4 + 2];
            pixels[i * 4 + 2] = t;
        }
    } else if (hasAlpha) {
        premultiplyRGBA(pixels, static_cast<size_t>(width) * height);
    }
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->hasAlpha = hasAlpha;
    return true;
}

void appendChunk(std::vector<unsigned char>* out, const char* type, const unsigned char* body,
                 size_t length)
{
    const unsigned char header[8] = {
        static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
        static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length),
        static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1]),
        static_cast<unsigned char>(type[2]), static_cast<unsigned char>(type[3])};
    out->insert(out->end(), header, header + 8);
    if (length > 0) {
        out->insert(out->end(), body, body + length);
    }
    uLong crc = crc32(0, header + 4, 4);
    if (length > 0) {
        crc = crc32(crc, body, static_cast<uInt>(length));
    }
    const unsigned char tail[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                   static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    out->insert(out->end(), tail, tail + 4);
}

// Turns the raw deflate data of a CgBI picture into a zlib stream, inflating
// and deflating through a small buffer, so that memory follows what the data
// really holds and never what the header claims. More than rawLimit bytes of
// pixel rows is refused.
bool rezlibCgbiData(const std::vector<unsigned char>& packed, uint64_t rawLimit, std::vector<unsigned char>* out)
{
    z_stream in = {};
    z_stream zout = {};
    if (inflateInit2(&in, -15) != Z_OK) {
        return false;
    }
    if (deflateInit(&zout, Z_BEST_SPEED) != Z_OK) {
        inflateEnd(&in);
        return false;
    }
    unsigned char raw[65536];
    unsigned char zipped[65536];
    uint64_t rawTotal = 0;
    in.next_in = const_cast<unsigned char*>(packed.data());
    in.avail_in = static_cast<uInt>(packed.size());
    bool ok = true;
    bool inputDone = false;
    while (ok) {
        size_t rawSize = 0;
        if (!inputDone) {
            in.next_out = raw;
            in.avail_out = sizeof(raw);
            const int rc = inflate(&in, Z_NO_FLUSH);
            rawSize = sizeof(raw) - in.avail_out;
            rawTotal += rawSize;
            if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && in.avail_in == 0)) {
                // Data cut short at a block boundary still gives its rows;
                // libpng finds out whether they are enough.
                inputDone = true;
            } else if (rc != Z_OK) {
                ok = false;
                break;
            }
            if (rawTotal > rawLimit) {
                ok = false;
                break;
            }
        }
        zout.next_in = raw;
        zout.avail_in = static_cast<uInt>(rawSize);
        const int flush = inputDone ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            zout.next_out = zipped;
            zout.avail_out = sizeof(zipped);
            rc = deflate(&zout, flush);
            out->insert(out->end(), zipped, zipped + (sizeof(zipped) - zout.avail_out));
        } while (zout.avail_out == 0 && rc != Z_STREAM_END);
        if (rc == Z_STREAM_ERROR) {
            ok = false;
        }
        if (inputDone) {
            ok = ok && rc == Z_STREAM_END;
            break;
        }
    }
    inflateEnd(&in);
    deflateEnd(&zout);
    return ok;
}

// Apple's CgBI variant (PNGs crushed for iOS bundles, which the device
// decoder reads): a "CgBI" chunk first, image data as raw deflate without
// the zlib wrapper, BGRA pixels with premultiplied alpha. Rebuilt here as a
// standard PNG for libpng; the caller swaps the channels back.
bool rebuildCgbi(const unsigned char* data, size_t length, std::vector<unsigned char>* out)
{
    if (!pngChunksFit(data, length)) {
        return false;
    }
    std::vector<unsigned char> packed;
    uint64_t rawLimit = 0;
    bool idatWritten = false;
    out->assign(data, data + 8);
    size_t pos = 8;
    while (true) {
        const size_t chunk = readBE32(data + pos);
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (crc32(crc32(0, type, 4), body, static_cast<uInt>(chunk)) != readBE32(body + chunk)) {
            return false;
        }
        if (memcmp(type, "IHDR", 4) == 0 && chunk >= 13) {
            const uint64_t w = readBE32(body), h = readBE32(body + 4);
            const int depth = body[8], colorType = body[9];
            const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
            if (!imageSizeAllowed(w, h) || depth == 0 || depth > 16) {
                return false;
            }
            // Filter bytes per row, plus the seven interlace passes' own rows.
            rawLimit = ((w * channels * depth + 7) / 8 + 16) * h + 64;
        }
        if (memcmp(type, "IDAT", 4) == 0) {
            packed.insert(packed.end(), body, body + chunk);
        } else if (memcmp(type, "CgBI", 4) != 0) {
            if (!packed.empty() && !idatWritten) {
                std::vector<unsigned char> idat;
                if (rawLimit == 0 || !rezlibCgbiData(packed, rawLimit, &idat)) {
                    return false;
                }
                appendChunk(out, "IDAT", idat.data(), idat.size());
                idatWritten = true;
            }
            appendChunk(out, reinterpret_cast<const char*>(type), body, chunk);
        }
        if (memcmp(type, "IEND", 4) == 0) {
            return idatWritten;
        }
        pos += 12 + chunk;
    }
}

// ---------------------------------------------------------------- JPEG

struct JpegErrorManager {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
};

// Called by the decoder as it goes; a progressive picture gets one pass per
// scan, and a file of thousands of tiny scans would keep it busy for
// minutes.
void jpegProgress(j_common_ptr cinfo)
{
    j_decompress_ptr dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kJpegMaxScans) {
        ERREXIT(cinfo, JERR_NOTIMPL);
    }
}

// An allocation of the decoder's that the system refused is the system's
// failure: malloc says so in errno, cleared before the decode. The decoder's
// own cap on its memory allocates nothing and fails otherwise (no backing
// store), so a picture past the cap stays the file's failure.
void jpegErrorExit(j_common_ptr cinfo)
{
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (err->pub.msg_code == JERR_OUT_OF_MEMORY && errno == ENOMEM) {
        CCFailedContent::systemFailed(ENOMEM);
    }
    longjmp(err->jump, 1);
}

// Warnings are silent, but running out of data (at the end of the file or
// inside a scan) means the rest of the picture would be invented: the
// decode fails there and then, without working through the scans after it.
void jpegEmitMessage(j_common_ptr cinfo, int level)
{
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0 && (err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER)) {
        longjmp(err->jump, 1);
    }
}

void jpegOutputMessage(j_common_ptr)
{
}

void cmykToRgba(unsigned char* row, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x) {
        unsigned char* p = row + x * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        p[0] = static_cast<unsigned char>((c * k + 127) / 255);
        p[1] = static_cast<unsigned char>((m * k + 127) / 255);
        p[2] = static_cast<unsigned char>((y * k + 127) / 255);
        p[3] = 255;
    }
}

bool decodeJpeg(const unsigned char* data, size_t length, CCDecodedImage* out)
{
    struct jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegOutputMessage;
    unsigned char* volatile pixels = nullptr;
    if (setjmp(err.jump)) {
        delete[] pixels;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    struct jpeg_progress_mgr progress;
    progress.progress_monitor = jpegProgress;
    errno = 0;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = static_cast<long>(kJpegMaxDecoderMemory);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    if (!imageSizeAllowed(cinfo.image_width, cinfo.image_height) ||
        !CCCostBudget::chargePicture("a decoded picture", cinfo.image_width, cinfo.image_height, 4)) {
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) {
        ERREXIT(&cinfo, JERR_INPUT_EOF);
    }
    const unsigned width = cinfo.output_width;
    const unsigned height = cinfo.output_height;
    pixels = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
    if (!pixels) {
        errno = ENOMEM;
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    }
    while (cinfo.output_scanline < height) {
        JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            ERREXIT(&cinfo, JERR_INPUT_EOF);
        }
        if (cmyk) {
            cmykToRgba(row, width, cinfo.saw_Adobe_marker != 0);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->hasAlpha = false;
    return true;
}

// ---------------------------------------------------------------- TIFF

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t pos;
};

tmsize_t tiffRead(thandle_t handle, void* buf, tmsize_t count)
{
    TiffSource* src = static_cast<TiffSource*>(handle);
    if (count <= 0 || src->pos >= src->size) {
        return 0;
    }
    toff_t n = static_cast<toff_t>(count);
    if (n > src->size - src->pos) {
        n = src->size - src->pos;
    }
    memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    TiffSource* src = static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = src->pos;
    } else if (whence == SEEK_END) {
        base = src->size;
    }
    uint64_t target = base + offset;
    if (target < base) {
        return static_cast<toff_t>(-1);
    }
    src->pos = target;
    return target;
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

int tiffMap(thandle_t handle, void** base, toff_t* size)
{
    TiffSource* src = static_cast<TiffSource*>(handle);
    *base = const_cast<unsigned char*>(src->data);
    *size = src->size;
    return 1;
}

void tiffUnmap(thandle_t, void*, toff_t)
{
}

// Said nothing of; an error met just after an allocation the system refused
// (malloc's ENOMEM, errno cleared before each call) marks the decode as the
// system's failure. libtiff's own cap on an allocation allocates nothing.
int tiffQuietHandler(TIFF*, void* systemShort, const char*, const char*, va_list)
{
    if (errno == ENOMEM) {
        *static_cast<bool*>(systemShort) = true;
    }
    errno = 0;
    return 1;
}

bool decodeTiff(const unsigned char* data, size_t length, CCDecodedImage* out)
{
    TiffSource src = {data, static_cast<toff_t>(length), 0};
    bool systemShort = false;
    errno = 0;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffQuietHandler, &systemShort);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffQuietHandler, &systemShort);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kImageMaxPixels * 4));
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                  tiffSize, tiffMap, tiffUnmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif) {
        if (systemShort) {
            CCFailedContent::systemFailed(ENOMEM);
        }
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
              TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
              imageSizeAllowed(width, height) && CCCostBudget::chargePicture("a decoded picture", width, height, 8);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const bool hasAlpha = extraCount > 0;
    const size_t count = static_cast<size_t>(width) * height;
    uint32_t* raster = nullptr;
    if (ok) {
        raster = new (std::nothrow) uint32_t[count];
        ok = raster != nullptr;
        if (!ok) {
            CCFailedContent::systemFailed(ENOMEM);
        }
    }
    // libtiff delivers associated (premultiplied) alpha, converting
    // unassociated alpha itself.
    if (ok) {
        ok = TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1) == 1;
    }
    TIFFClose(tif);
    if (!ok) {
        if (systemShort) {
            CCFailedContent::systemFailed(ENOMEM);
        }
        delete[] raster;
        return false;
    }
    unsigned char* pixels = new (std::nothrow) unsigned char[count * 4];
    if (!pixels) {
        CCFailedContent::systemFailed(ENOMEM);
        delete[] raster;
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = raster[i];
        pixels[i * 4 + 0] = static_cast<unsigned char>(TIFFGetR(v));
        pixels[i * 4 + 1] = static_cast<unsigned char>(TIFFGetG(v));
        pixels[i * 4 + 2] = static_cast<unsigned char>(TIFFGetB(v));
        pixels[i * 4 + 3] = hasAlpha ? static_cast<unsigned char>(TIFFGetA(v)) : 255;
    }
    delete[] raster;
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->hasAlpha = hasAlpha;
    return true;
}

} // namespace

bool decodePlatformImage(const unsigned char* data, size_t length, CCDecodedImage* out)
{
    if (!data || !out || length < 4) {
        return false;
    }
    static const unsigned char kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 8 && memcmp(data, kPngSig, 8) == 0) {
        if (length >= 16 && memcmp(data + 12, "CgBI", 4) == 0) {
            std::vector<unsigned char> rebuilt;
            return rebuildCgbi(data, length, &rebuilt) &&
                   decodePng(rebuilt.data(), rebuilt.size(), out, true);
        }
        return decodePng(data, length, out, false);
    }
    if (data[0] == 0xff && data[1] == 0xd8) {
        return decodeJpeg(data, length, out);
    }
    if ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
        (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) ||
        (data[0] == 'I' && data[1] == 'I' && data[2] == 43 && data[3] == 0) ||
        (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 43)) {
        return decodeTiff(data, length, out);
    }
    return false;
}

NS_CC_END
