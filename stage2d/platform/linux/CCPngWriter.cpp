/*
 * Encodes 8-bit RGB or RGBA pixels as a PNG file. writePng checks its arguments, packs them into a
 * PngImage and passes writePngRows as a callback to ccWriteFileAtomically, which supplies the open
 * stream. Errors inside libpng jump back into writePngRows, which frees its memory and returns
 * false.
 */
#include "platform/linux/CCPngWriter.h"

#include <csetjmp>
#include <new>

#include <png.h>

#include "platform/CCAtomicWrite.h"

NS_CC_BEGIN

namespace {

struct PngImage {
    const unsigned char* pixels;
    int width;
    int height;
    int bytesPerPixel;
    bool flipRows;
};

// libpng requires that an error handler does not return, so this jumps to the setjmp point in
// writePngRows.
void pngWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp)
{
}

// C-style on purpose: libpng longjmps here on error, so nothing with a
// destructor lives in this frame.
bool writePngRows(FILE* fp, void* context)
{
    const PngImage* img = static_cast<const PngImage*>(context);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError,
                                              pngWriteWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The pointer itself is volatile because it changes after setjmp; otherwise its value would be
    // indeterminate after the jump. While still null, delete[] does nothing.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    rows = new (std::nothrow) png_bytep[img->height];
    if (!rows) {
        png_error(png, "out of memory");
    }
    const size_t stride = static_cast<size_t>(img->width) * img->bytesPerPixel;
    for (int y = 0; y < img->height; ++y) {
        // With flipRows and a height of 4, output row 0 comes from source row 3. Rows must be
        // tightly packed, as stride allows no padding.
        int src = img->flipRows ? img->height - 1 - y : y;
        rows[y] = const_cast<png_bytep>(img->pixels + stride * src);
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, img->width, img->height, 8,
                 img->bytesPerPixel == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    delete[] rows;
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const char* path, const unsigned char* pixels, int width, int height,
              int bytesPerPixel, bool flipRows)
{
    if (!path || !pixels || width <= 0 || height <= 0 ||
        (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return false;
    }
    PngImage img = {pixels, width, height, bytesPerPixel, flipRows};
    return ccWriteFileAtomically(path, writePngRows, &img);
}

NS_CC_END
