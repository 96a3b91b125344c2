#include "platform/linux/CCPngWriter.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

NS_CC_BEGIN

static bool writeRows(FILE* fp, const unsigned char* pixels, int width, int height, bool flipRows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        int src = flipRows ? height - 1 - y : y;
        rows[y] = const_cast<png_bytep>(pixels + stride * src);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePngRGBA(const char* path, const unsigned char* pixels, int width, int height, bool flipRows)
{
    if (!path || !pixels || width <= 0 || height <= 0) {
        return false;
    }
    std::string tmp = std::string(path) + ".tmp";
    FILE* fp = fopen(tmp.c_str(), "wb");
    if (!fp) {
        return false;
    }
    bool ok = writeRows(fp, pixels, width, height, flipRows);
    ok = (fflush(fp) == 0) && ok;
    ok = (fsync(fileno(fp)) == 0) && ok;
    ok = (fclose(fp) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

NS_CC_END
