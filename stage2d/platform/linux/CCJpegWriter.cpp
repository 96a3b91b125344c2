/*
 * Encodes an RGB image through libjpeg into a file that ccWriteFileAtomically provides. The entry
 * point checks its arguments, packs them into a struct and passes a callback that compresses row
 * by row; a libjpeg error jumps back into that callback, which reports false.
 */
#include "platform/linux/CCJpegWriter.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/CCAtomicWrite.h"

NS_CC_BEGIN

namespace {

struct JpegImage {
    const unsigned char* pixels;
    int width;
    int height;
    int quality;
};

// `pub` stays first, so the pointer libjpeg holds to it converts back to the whole struct.
struct JpegWriteError {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg requires that this never returns; its default handler would exit the process.
void jpegWriteErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegWriteError*>(cinfo->err)->jump, 1);
}

void jpegWriteOutputMessage(j_common_ptr)
{
}

// C-style on purpose: libjpeg longjmps here on error, so nothing with a
// destructor lives in this frame.
bool writeJpegScanlines(FILE* fp, void* context)
{
    const JpegImage* img = static_cast<const JpegImage*>(context);
    struct jpeg_compress_struct cinfo;
    JpegWriteError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegWriteErrorExit;
    err.pub.output_message = jpegWriteOutputMessage;
    // Armed before jpeg_create_compress, which can itself fail through error_exit.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = static_cast<JDIMENSION>(img->width);
    cinfo.image_height = static_cast<JDIMENSION>(img->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set already, and resets the quality, so jpeg_set_quality follows it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, img->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Computed as size_t: at 65535 by 65535, row offsets pass 12 billion.
    const size_t stride = static_cast<size_t>(img->width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img->pixels + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool writeJpegRGB(const char* path, const unsigned char* pixels, int width, int height,
                  int quality)
{
    // JPEG stores each dimension in 16 bits.
    if (!path || !pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        return false;
    }
    if (quality < 1) {
        quality = 1;
    } else if (quality > 100) {
        quality = 100;
    }
    JpegImage img = {pixels, width, height, quality};
    return ccWriteFileAtomically(path, writeJpegScanlines, &img);
}

NS_CC_END
