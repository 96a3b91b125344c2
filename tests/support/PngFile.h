#ifndef STAGE2D_TESTS_SUPPORT_PNGFILE_H
#define STAGE2D_TESTS_SUPPORT_PNGFILE_H

#include <cstring>
#include <string>
#include <vector>

#include <png.h>

// A PNG file as stored: straight (not premultiplied) RGBA rows, top first.
// Without `rgba` only the size is read. False when it cannot be read.
inline bool readPngFile(const std::string& path, unsigned int* width, unsigned int* height,
                        std::vector<unsigned char>* rgba = nullptr)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    *width = image.width;
    *height = image.height;
    if (!rgba) {
        png_image_free(&image);
        return true;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
}

#endif
