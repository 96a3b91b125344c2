#ifndef STAGE2D_TESTS_TILEMAP_PARALLAX_NODES_TILEMAPTESTSUPPORT_H
#define STAGE2D_TESTS_TILEMAP_PARALLAX_NODES_TILEMAPTESTSUPPORT_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/CCPngWriter.h"
#include "stage2d/sprite_nodes/SpriteTestSupport.h"
#include "support/TempDir.h"
#include "tilemap_parallax_nodes/CCTMXLayer.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

namespace stage2d {
namespace test {

inline std::string base64Encode(const Bytes& in)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = in[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

inline Bytes wordBytes(const std::vector<uint32_t>& words)
{
    Bytes out;
    for (uint32_t w : words) {
        putLE32(&out, w);
    }
    return out;
}

inline Bytes zlibCompress(const Bytes& data)
{
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    Bytes z(bound);
    EXPECT_EQ(compress(z.data(), &bound, data.data(), static_cast<uLong>(data.size())), Z_OK);
    z.resize(bound);
    return z;
}

// A "data" element in the given encoding: "base64", "zlib", "gzip" or "csv".
inline std::string dataElement(const std::vector<uint32_t>& words, const std::string& kind)
{
    if (kind == "csv") {
        std::string text;
        for (size_t i = 0; i < words.size(); ++i) {
            text += (i ? "," : "") + std::to_string(words[i]);
        }
        return "<data encoding=\"csv\">\n" + text + "\n</data>";
    }
    const Bytes raw = wordBytes(words);
    if (kind == "zlib") {
        return "<data encoding=\"base64\" compression=\"zlib\">" + base64Encode(zlibCompress(raw)) + "</data>";
    }
    if (kind == "gzip") {
        return "<data encoding=\"base64\" compression=\"gzip\">" + base64Encode(wrapGzip(raw)) + "</data>";
    }
    return "<data encoding=\"base64\">\n   " + base64Encode(raw) + "\n</data>";
}

inline std::string mapXml(const std::string& orientation, int w, int h, int tw, int th, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"" + orientation +
           "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" +
           std::to_string(tw) + "\" tileheight=\"" + std::to_string(th) + "\">\n" + body + "\n</map>\n";
}

// The 64 x 64 sheet of four 32-pixel tiles: GID 1 red (top left), 2 green,
// 3 blue, 4 white (bottom right).
inline std::string tilesetXml(int firstGid = 1, const std::string& image = "tiles.png")
{
    return "<tileset firstgid=\"" + std::to_string(firstGid) +
           "\" name=\"tiles\" tilewidth=\"32\" tileheight=\"32\"><image source=\"" + image +
           "\" width=\"64\" height=\"64\"/></tileset>";
}

inline std::string layerXml(const std::string& name, int w, int h, const std::vector<uint32_t>& words,
                            const std::string& kind = "base64", const std::string& extra = "")
{
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"" +
           extra + ">" + dataElement(words, kind) + "</layer>";
}

class TileMapTest : public SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        writeSheet("tiles.png", 64, 64);
    }

    void TearDown() override
    {
        drainPool();
        SpriteTest::TearDown();
    }

    // A sheet of 32-pixel tiles coloured red, green, blue, white, ... in
    // row order.
    void writeSheet(const std::string& name, int w, int h)
    {
        static const unsigned char kColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        Bytes pixels(static_cast<size_t>(w) * h * 4);
        const int columns = w / 32 > 0 ? w / 32 : 1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int tile = (y / 32) * columns + x / 32;
                unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = kColors[tile % 4][0];
                p[1] = kColors[tile % 4][1];
                p[2] = kColors[tile % 4][2];
                p[3] = 255;
            }
        }
        ASSERT_TRUE(writePngRGBA((dir.path() + name).c_str(), pixels.data(), w, h, false));
    }

    CCTMXTiledMap* mapFromXml(const std::string& xml) { return CCTMXTiledMap::createWithXML(xml.c_str(), resources().c_str()); }
    CCTMXMapInfo* infoFromXml(const std::string& xml) { return CCTMXMapInfo::formatWithXML(xml.c_str(), resources().c_str()); }
    // The folder without its trailing "/", as a resource directory is given.
    std::string resources() const { return dir.path().substr(0, dir.path().size() - 1); }

    TempDir dir;
};

} // namespace test
} // namespace stage2d

#endif
