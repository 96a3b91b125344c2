/*
 * Runs the sample program in a child process, has it save a screenshot, and compares chosen pixels
 * of that picture with recorded colours. The table gives the points and their colours, the PNG
 * reader turns the screenshot into one flat array of bytes, and the test looks the points up in
 * that array. The steps depend on one another: the program must exit with 0 before the picture is
 * read, and the picture's size must be right before a pixel is indexed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "support/TempDir.h"

namespace {

// The table fills this by position, so a change in the order of the fields must be made in the
// rows too.
struct Sample {
    int x, y;  // from the top left of the picture
    // Red, green, blue from 0 to 255; alpha is not compared.
    int rgb[3];
    // Used just in the failure message, so names may repeat.
    const char* what;
};

// Points well inside flat or slowly changing areas, so that a rasteriser a
// little different from this one still lands within the tolerance, while a
// sprite moved, turned or tinted differently does not.
const Sample kLastFrame[] = {
    { 20, 25, { 50, 87, 150 }, "sky, top left" },
    { 617, 18, { 62, 76, 139 }, "sky, top right" },
    { 320, 157, { 49, 73, 132 }, "sky between the rows" },
    { 300, 470, { 32, 54, 103 }, "sky above the field" },
    { 70, 450, { 33, 56, 105 }, "sky above the field" },
    { 176, 564, { 29, 47, 93 }, "sky between bunnies" },
    { 484, 680, { 25, 38, 80 }, "sky between bunnies" },
    { 364, 740, { 22, 34, 74 }, "sky between bunnies" },
    { 60, 903, { 15, 22, 57 }, "sky below the field" },
    { 320, 903, { 15, 22, 57 }, "sky below the field" },
    { 600, 903, { 15, 22, 57 }, "sky below the field" },
    { 92, 76, { 230, 183, 151 }, "turning ball" },
    { 205, 90, { 45, 180, 213 }, "flipping gem" },
    { 320, 79, { 255, 216, 38 }, "pulsing star" },
    { 440, 80, { 148, 78, 126 }, "fading heart" },
    { 560, 80, { 74, 61, 31 }, "tinted crate" },
    { 495, 165, { 255, 200, 38 }, "star behind the batched crate" },
    { 470, 230, { 115, 71, 31 }, "batched crate" },
    { 450, 268, { 242, 83, 115 }, "heart in front of the batched crate" },
    { 180, 259, { 255, 203, 51 }, "orange quad" },
    { 250, 230, { 248, 135, 58 }, "orange quad" },
    { 120, 300, { 249, 140, 57 }, "orange quad" },
    { 430, 400, { 34, 147, 193 }, "blue quad" },
    { 520, 420, { 38, 164, 174 }, "blue quad" },
    { 560, 480, { 33, 145, 195 }, "blue quad" },
    { 170, 656, { 201, 157, 214 }, "translucent quad" },
    { 280, 720, { 198, 142, 211 }, "translucent quad" },
    { 200, 760, { 206, 187, 215 }, "translucent quad" },
    { 30, 505, { 247, 247, 255 }, "batched bunny" },
    { 180, 490, { 247, 247, 255 }, "batched bunny" },
    { 210, 484, { 247, 247, 255 }, "batched bunny" },
    { 487, 457, { 247, 247, 255 }, "batched bunny" },
    { 251, 650, { 247, 247, 255 }, "batched bunny" },
    { 100, 505, { 247, 145, 190 }, "tinted bunny" },
    { 520, 484, { 247, 145, 190 }, "tinted bunny" },
    { 136, 580, { 247, 145, 190 }, "tinted bunny" },
    { 334, 560, { 247, 145, 190 }, "tinted bunny" },
    { 264, 594, { 247, 145, 190 }, "tinted bunny" },
};

// Allowed difference per channel, both ends included: an expected 50 accepts 44 to 56.
const int kTolerance = 6;

// The picture as stored: straight (not premultiplied) RGBA rows, top first.
bool readPng(const std::string& path, std::vector<unsigned char>& rgba, unsigned int& width, unsigned int& height)
{
    png_image image;
    // libpng's simplified API needs the struct zeroed and the version set before the first call on
    // it.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which counts bytes from it: 640 x 960 in RGBA takes 2457600.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    width = image.width;
    height = image.height;
    // A row stride of 0 means tightly packed rows, which the pixel lookup in the test relies on.
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

} // namespace

// The bundled sample runs on a fixed time line, so its last frame is the same
// picture on every machine.
TEST(Sample, LastFrameOfItsFixedTimeLine)
{
    TempDir tmp;
    const std::string shot = tmp.path() + "last.png";
    const std::string log = tmp.path() + "log.txt";
    // The quotes keep a path with spaces in one piece for the shell. The error stream follows
    // standard output into the log, which is printed if the run fails.
    const std::string command = std::string("'") + STAGE2D_SAMPLE_PROGRAM + "' --frames 30 --screenshot '" + shot +
                                "' '" + STAGE2D_SAMPLE_GAME + "' > '" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << TempDir::read(log);

    std::vector<unsigned char> pixels;
    unsigned int width = 0;
    unsigned int height = 0;
    ASSERT_TRUE(readPng(shot, pixels, width, height));
    // These must hold before the loop: the table's coordinates are made for this size, and another
    // one could put an index outside the array.
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 960u);
    for (const Sample& s : kLastFrame) {
        // Four bytes per pixel, row by row: the point 20,25 starts at byte (25 * 640 + 20) * 4 =
        // 64080.
        const unsigned char* p = pixels.data() + (static_cast<size_t>(s.y) * width + s.x) * 4;
        for (int c = 0; c < 3; ++c) {
            // EXPECT rather than ASSERT, so one run lists the wrong points and channels together.
            EXPECT_NEAR(p[c], s.rgb[c], kTolerance) << s.what << " at " << s.x << "," << s.y << ", channel " << c;
        }
    }
}
