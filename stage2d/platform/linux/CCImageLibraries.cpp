// The JPEG, TIFF and WebP libraries opened on first use instead of at the
// program's start: with what they pull in (TIFF's codecs above all) they
// are a good part of what the dynamic loader does before main, and most
// games draw PNG files only. The functions here stand in for the entries
// the image decoders and the JPEG writer call and forward to them. Without
// one of the libraries its format neither decodes nor is written, as with
// a damaged file.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "platform/linux/CCLazyLibrary.h"

namespace {

stage2d::CCLazyLibrary s_jpeg("libjpeg.so.62", "JPEG images neither decode nor are written");
stage2d::CCLazyLibrary s_tiff("libtiff.so.6", "TIFF images do not decode");
stage2d::CCLazyLibrary s_webp("libwebp.so.7", "WebP images do not decode");

// Without libjpeg an object fails as it is made, through the caller's own
// error exit (which does not return), as libjpeg fails a bad object.
void jpegFailWithoutLibrary(j_common_ptr cinfo)
{
    cinfo->mem = nullptr;
    cinfo->err->msg_code = JERR_BAD_LIB_VERSION;
    (*cinfo->err->error_exit)(cinfo);
}

} // namespace

// Each entry is looked up as CC_LAZY_ENTRY says.
#define CC_JPEG_ENTRY(name) CC_LAZY_ENTRY(s_jpeg, name)
#define CC_TIFF_ENTRY(name) CC_LAZY_ENTRY(s_tiff, name)
#define CC_WEBP_ENTRY(name) CC_LAZY_ENTRY(s_webp, name)

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err)
{
    CC_JPEG_ENTRY(jpeg_std_error);
    if (real) {
        return real(err);
    }
    memset(err, 0, sizeof(*err));
    return err;
}

void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structSize)
{
    CC_JPEG_ENTRY(jpeg_CreateDecompress);
    if (real) {
        real(cinfo, version, structSize);
    } else {
        jpegFailWithoutLibrary(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structSize)
{
    CC_JPEG_ENTRY(jpeg_CreateCompress);
    if (real) {
        real(cinfo, version, structSize);
    } else {
        jpegFailWithoutLibrary(reinterpret_cast<j_common_ptr>(cinfo));
    }
}

void jpeg_destroy_decompress(j_decompress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_destroy_decompress);
    if (real) {
        real(cinfo);
    }
}

void jpeg_destroy_compress(j_compress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_destroy_compress);
    if (real) {
        real(cinfo);
    }
}

void jpeg_mem_src(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size)
{
    CC_JPEG_ENTRY(jpeg_mem_src);
    if (real) {
        real(cinfo, data, size);
    }
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean requireImage)
{
    CC_JPEG_ENTRY(jpeg_read_header);
    return real ? real(cinfo, requireImage) : JPEG_SUSPENDED;
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_start_decompress);
    return real ? real(cinfo) : FALSE;
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count)
{
    CC_JPEG_ENTRY(jpeg_read_scanlines);
    return real ? real(cinfo, rows, count) : 0;
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_finish_decompress);
    return real ? real(cinfo) : FALSE;
}

void jpeg_stdio_dest(j_compress_ptr cinfo, FILE* file)
{
    CC_JPEG_ENTRY(jpeg_stdio_dest);
    if (real) {
        real(cinfo, file);
    }
}

void jpeg_set_defaults(j_compress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_set_defaults);
    if (real) {
        real(cinfo);
    }
}

void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean forceBaseline)
{
    CC_JPEG_ENTRY(jpeg_set_quality);
    if (real) {
        real(cinfo, quality, forceBaseline);
    }
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean writeAllTables)
{
    CC_JPEG_ENTRY(jpeg_start_compress);
    if (real) {
        real(cinfo, writeAllTables);
    }
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count)
{
    CC_JPEG_ENTRY(jpeg_write_scanlines);
    return real ? real(cinfo, rows, count) : 0;
}

void jpeg_finish_compress(j_compress_ptr cinfo)
{
    CC_JPEG_ENTRY(jpeg_finish_compress);
    if (real) {
        real(cinfo);
    }
}

TIFFOpenOptions* TIFFOpenOptionsAlloc(void)
{
    CC_TIFF_ENTRY(TIFFOpenOptionsAlloc);
    return real ? real() : nullptr;
}

void TIFFOpenOptionsFree(TIFFOpenOptions* options)
{
    CC_TIFF_ENTRY(TIFFOpenOptionsFree);
    if (real) {
        real(options);
    }
}

void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t most)
{
    CC_TIFF_ENTRY(TIFFOpenOptionsSetMaxSingleMemAlloc);
    if (real) {
        real(options, most);
    }
}

void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data)
{
    CC_TIFF_ENTRY(TIFFOpenOptionsSetErrorHandlerExtR);
    if (real) {
        real(options, handler, data);
    }
}

void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data)
{
    CC_TIFF_ENTRY(TIFFOpenOptionsSetWarningHandlerExtR);
    if (real) {
        real(options, handler, data);
    }
}

TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options)
{
    CC_TIFF_ENTRY(TIFFClientOpenExt);
    return real ? real(name, mode, handle, read, write, seek, close, size, map, unmap, options) : nullptr;
}

int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation, int stopOnError)
{
    CC_TIFF_ENTRY(TIFFReadRGBAImageOriented);
    return real ? real(tif, width, height, raster, orientation, stopOnError) : 0;
}

void TIFFClose(TIFF* tif)
{
    CC_TIFF_ENTRY(TIFFClose);
    if (real) {
        real(tif);
    }
}

// The fields' arguments depend on the tag; the va_list forms take them as
// they come.
int TIFFGetField(TIFF* tif, uint32_t tag, ...)
{
    CC_TIFF_ENTRY(TIFFVGetField);
    va_list args;
    va_start(args, tag);
    const int found = real ? real(tif, tag, args) : 0;
    va_end(args);
    return found;
}

int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...)
{
    CC_TIFF_ENTRY(TIFFVGetFieldDefaulted);
    va_list args;
    va_start(args, tag);
    const int found = real ? real(tif, tag, args) : 0;
    va_end(args);
    return found;
}

int WebPInitDecoderConfigInternal(WebPDecoderConfig* config, int version)
{
    CC_WEBP_ENTRY(WebPInitDecoderConfigInternal);
    return real ? real(config, version) : 0;
}

VP8StatusCode WebPGetFeaturesInternal(const uint8_t* data, size_t size, WebPBitstreamFeatures* features, int version)
{
    CC_WEBP_ENTRY(WebPGetFeaturesInternal);
    return real ? real(data, size, features, version) : VP8_STATUS_UNSUPPORTED_FEATURE;
}

VP8StatusCode WebPDecode(const uint8_t* data, size_t size, WebPDecoderConfig* config)
{
    CC_WEBP_ENTRY(WebPDecode);
    return real ? real(data, size, config) : VP8_STATUS_UNSUPPORTED_FEATURE;
}

void WebPFreeDecBuffer(WebPDecBuffer* buffer)
{
    CC_WEBP_ENTRY(WebPFreeDecBuffer);
    if (real) {
        real(buffer);
    }
}
