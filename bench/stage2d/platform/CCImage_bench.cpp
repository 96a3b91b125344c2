/*
 * Times two jobs of CCImage: decoding a large PNG with alpha and rendering a paragraph of text,
 * each beside a lighter case to compare with. The picture is painted and encoded in memory with
 * libpng on first use and kept in a static, so the decoding benchmarks read the same bytes, and
 * neither painting nor encoding falls inside a timed loop. The text benchmarks share one
 * paragraph, font and size, and differ in the stroke and shadow arguments. A failed decode stops
 * its benchmark with an error.
 */
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <png.h>

#include "platform/CCImage.h"

using namespace stage2d;

namespace {

// libpng hands over the encoded stream in pieces, in order; each is added to the end of the vector
// given to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed so that libpng does not fall back on its own flush, which would treat the vector as a
// FILE.
void noFlush(png_structp)
{
}

// The rows vector comes from the caller because a libpng error leaves by longjmp, which runs no
// destructors: a vector made here after setjmp could be lost. It must hold h pointers, each to w *
// 4 bytes.
bool encodeRgba(const unsigned char* pixels, int w, int h, std::vector<png_bytep>* rows,
                std::vector<unsigned char>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below jump back here, so this must come before them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows->data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A 2048 x 2048 picture with soft gradients and varying alpha, so that
// filtering, inflating and premultiplying all do real work.
const std::vector<unsigned char>& largePng()
{
    static std::vector<unsigned char> png;
    if (png.empty()) {
        const int n = 2048;
        std::vector<unsigned char> pixels(static_cast<size_t>(n) * n * 4);
        // A fixed seed repeats the same noise on each run, and so the same compressed size.
        srand(7);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                unsigned char* p = &pixels[(static_cast<size_t>(y) * n + x) * 4];
                p[0] = static_cast<unsigned char>(x / 8);
                p[1] = static_cast<unsigned char>(y / 8);
                // The cast wraps: at x = y = 2047 the sum is 255 plus up to 7, so 262 becomes 6.
                p[2] = static_cast<unsigned char>((x + y) / 16 + (rand() & 7));
                // The 0x10 bit keeps alpha at 16 or more, so no pixel is fully transparent. At x =
                // 5, y = 3 the xor is 6 and alpha is 22.
                p[3] = static_cast<unsigned char>(((x ^ y) & 0xff) | 0x10);
            }
        }
        std::vector<png_bytep> rows(n);
        for (int y = 0; y < n; ++y) {
            rows[y] = &pixels[static_cast<size_t>(y) * n * 4];
        }
        encodeRgba(pixels.data(), n, n, &rows, &png);
    }
    return png;
}

} // namespace

static void BM_DecodePng2048Alpha(benchmark::State& state)
{
    std::vector<unsigned char> data = largePng();
    for (auto _ : state) {
        CCImage image;
        bool ok = image.initWithImageData(data.data(), static_cast<int>(data.size()), CCImage::kFmtPng);
        if (!ok) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.getData());
    }
    // Counts decoded bytes, 16,777,216 a picture, not the compressed ones.
    state.SetBytesProcessed(state.iterations() * 2048LL * 2048 * 4);
    state.counters["png_bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_DecodePng2048Alpha)->Unit(benchmark::kMillisecond);

// Baseline: libpng's simplified reader into straight RGBA, no premultiply.
static void BM_DecodePng2048Alpha_LibpngBaseline(benchmark::State& state)
{
    std::vector<unsigned char> data = largePng();
    std::vector<unsigned char> pixels(2048u * 2048u * 4);
    for (auto _ : state) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
            state.SkipWithError("begin failed");
            break;
        }
        // Set between the two calls: begin fills in the format found in the file, and changing it
        // asks finish to convert. The stride of 0 below means tightly packed rows.
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            state.SkipWithError("finish failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * 2048LL * 2048 * 4);
}
BENCHMARK(BM_DecodePng2048Alpha_LibpngBaseline)->Unit(benchmark::kMillisecond);

static const char* kParagraph =
    "The caravan crossed the salt flats at dawn, its lanterns still lit in the grey light. "
    "Traders counted coin, children chased the dogs, and the guide hummed a song about the rain "
    "that no one remembered.";

static void BM_RenderParagraphStrokeShadow(benchmark::State& state)
{
    for (auto _ : state) {
        CCImage image;
        bool ok = image.initWithStringShadowStroke(kParagraph, 400, 0, CCImage::kAlignTopLeft,
                                                   "Helvetica", 24, 1, 0.9f, 0.6f, true, 3, -3, 1,
                                                   2, true, 0.1f, 0.1f, 0.3f, 2);
        if (!ok) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(image.getData());
    }
    // The paragraph is 200 characters long (86 + 91 + 23), so an item is one character.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RenderParagraphStrokeShadow)->Unit(benchmark::kMillisecond);

static void BM_RenderParagraphPlain(benchmark::State& state)
{
    for (auto _ : state) {
        CCImage image;
        image.initWithString(kParagraph, 400, 0, CCImage::kAlignTopLeft, "Helvetica", 24);
        benchmark::DoNotOptimize(image.getData());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RenderParagraphPlain)->Unit(benchmark::kMillisecond);
