#ifndef STAGE2D_TESTS_TEXTURES_TEXTURETESTSUPPORT_H
#define STAGE2D_TESTS_TEXTURES_TEXTURETESTSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/GL/matrix.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "stage2d/shaders/ShaderTestSupport.h"
#include "support/TempDir.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

namespace stage2d {
namespace test {

typedef std::vector<unsigned char> Bytes;

// A scratch folder for files the tests make, removed with its contents.
class ScratchDir {
public:
    std::string path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.path() + name; }

    // Writes the bytes, making the parent folders; answers the full path.
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        return m_dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    TempDir m_dir;
};

// A decoded image made directly from bytes: RGBA (4 bytes a pixel) or,
// without alpha, RGB (3 bytes a pixel), with any size.
class TestImage : public CCImage {
public:
    TestImage(int width, int height, const Bytes& pixels, bool hasAlpha = true, bool premultiplied = false,
              int bitsPerComponent = 8)
    {
        m_nWidth = static_cast<unsigned short>(width);
        m_nHeight = static_cast<unsigned short>(height);
        m_nBitsPerComponent = bitsPerComponent;
        m_pData = new unsigned char[pixels.empty() ? 1 : pixels.size()];
        if (!pixels.empty()) {
            memcpy(m_pData, pixels.data(), pixels.size());
        }
        m_bHasAlpha = hasAlpha;
        m_bPreMulti = premultiplied;
    }
};

// An RGBA image of one colour.
inline TestImage* solidImage(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                             unsigned char a = 255)
{
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return new TestImage(width, height, pixels);
}

// Little-endian writers for file headers.
inline void putLE32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

inline void putLE64(Bytes* out, uint64_t v)
{
    putLE32(out, static_cast<uint32_t>(v));
    putLE32(out, static_cast<uint32_t>(v >> 32));
}

// A version-2 PVR file: header fields as given, then the payload.
struct PVRv2 {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t pixelType = 0x12;
    uint32_t alphaMask = 0xFF000000;
    uint32_t dataLength = 0; // taken from the payload when 0 and autoLength
    bool autoLength = true;
    uint32_t tag = 0x21525650;
    Bytes payload;

    Bytes bytes() const
    {
        Bytes out;
        putLE32(&out, 52);
        putLE32(&out, height);
        putLE32(&out, width);
        putLE32(&out, 0);
        putLE32(&out, 0x8000 | pixelType);
        putLE32(&out, autoLength ? static_cast<uint32_t>(payload.size()) : dataLength);
        putLE32(&out, 0);
        putLE32(&out, 0);
        putLE32(&out, 0);
        putLE32(&out, 0);
        putLE32(&out, alphaMask);
        putLE32(&out, tag);
        putLE32(&out, 1);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
};

// A version-3 PVR file.
struct PVRv3 {
    uint32_t flags = 0;
    uint64_t pixelFormat = 0x0808080861626772ULL; // rgba 8888
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipmaps = 1;
    Bytes metadata;
    uint32_t metadataLength = 0;
    bool autoMetadataLength = true;
    uint32_t version = 0x03525650;
    Bytes payload;

    Bytes bytes() const
    {
        Bytes out;
        putLE32(&out, version);
        putLE32(&out, flags);
        putLE64(&out, pixelFormat);
        putLE32(&out, 0);
        putLE32(&out, 0);
        putLE32(&out, height);
        putLE32(&out, width);
        putLE32(&out, 1);
        putLE32(&out, 1);
        putLE32(&out, 1);
        putLE32(&out, mipmaps);
        putLE32(&out, autoMetadataLength ? static_cast<uint32_t>(metadata.size()) : metadataLength);
        out.insert(out.end(), metadata.begin(), metadata.end());
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
};

// `count` bytes repeating the pattern.
inline Bytes repeated(const Bytes& pattern, size_t count)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = pattern[i % pattern.size()];
    }
    return out;
}

// The CCZ wrapping: "CCZ!", zlib, version 2, the length, a zlib stream.
inline Bytes wrapCCZ(const Bytes& data)
{
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    Bytes z(bound);
    EXPECT_EQ(compress(z.data(), &bound, data.data(), static_cast<uLong>(data.size())), Z_OK);
    z.resize(bound);
    Bytes out = { 'C', 'C', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0 };
    const uint32_t n = static_cast<uint32_t>(data.size());
    out.push_back(static_cast<unsigned char>(n >> 24));
    out.push_back(static_cast<unsigned char>(n >> 16));
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), z.begin(), z.end());
    return out;
}

inline Bytes wrapGzip(const Bytes& data)
{
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Drawing tests: an orthographic projection over the 640 x 960 surface,
// blending off, a cleared surface, GPU limits known, texture settings at
// their defaults. Every cache and pool is emptied afterwards.
class TextureTest : public ShaderTest {
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_Default);
        CCTexture2D::PVRImagesHavePremultipliedAlpha(false);

        kmMat4 projection;
        kmMat4OrthographicProjection(&projection, 0, 640, 0, 960, -1024, 1024);
        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadMatrix(&projection);
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();

        ccGLBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        drainPool();
        CCTextureCache::purgeSharedTextureCache();
        drainPool();
        CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_Default);
        CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
        CCConfiguration::purgeConfiguration();
        CCFileUtils::purgeFileUtils();
        ShaderTest::TearDown();
    }

    static void drainPool() { CCPoolManager::sharedPoolManager()->pop(); }

    // Draws the texture over (x, y, w, h). Textures from PVR files come
    // without a program of their own: they get the plain textured one.
    static void draw(CCTexture2D* texture, float x, float y, float w, float h)
    {
        if (!texture->getShaderProgram()) {
            texture->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));
        }
        texture->drawInRect(CCRectMake(x, y, w, h));
    }

    // The same with nearest filtering, so each screen pixel shows one texel.
    static void drawNearest(CCTexture2D* texture, float x, float y, float w, float h)
    {
        texture->setAliasTexParameters();
        draw(texture, x, y, w, h);
    }
};

} // namespace test
} // namespace stage2d

#endif
