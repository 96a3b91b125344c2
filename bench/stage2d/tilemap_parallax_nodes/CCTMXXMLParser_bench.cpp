/*
 * Measures how long CCTMXMapInfo takes to parse a TMX map held in memory. The map is built once:
 * tile ids are packed into bytes, compressed with zlib, encoded as base64 and pasted into four
 * identical layers. The benchmark then parses that same string in each iteration, with a new map
 * object every time.
 */
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "tilemap_parallax_nodes/CCTMXXMLParser.h"

using namespace stage2d;

namespace {

std::string base64(const std::vector<unsigned char>& in)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        for (int s = 18; s >= 0; s -= 6) {
            out += kAlphabet[(v >> s) & 63];
        }
    }
    // One or two bytes are left over, and padding fills the last group to four characters. The
    // single byte 77 makes v 0x4D0000 and gives "TQ==".
    if (i < in.size()) {
        const unsigned v = (in[i] << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A 256 x 256 map of four zlib layers.
const std::string& largeMap()
{
    static std::string xml;
    if (xml.empty()) {
        const int n = 256;
        std::vector<unsigned char> raw;
        for (int i = 0; i < n * n; ++i) {
            // Ids run from 1 to 60, so no cell holds 0, the empty tile of TMX.
            const unsigned gid = 1 + (i * 7) % 60;
            // Low byte first, four bytes a tile, as TMX layer data is laid out.
            for (int b = 0; b < 4; ++b) {
                raw.push_back(static_cast<unsigned char>(gid >> (8 * b)));
            }
        }
        uLongf len = compressBound(static_cast<uLong>(raw.size()));
        std::vector<unsigned char> z(len);
        // compress replaces len, the worst-case bound, with the size it really wrote, so the
        // buffer is cut to it before encoding.
        compress(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()));
        z.resize(len);
        const std::string data = base64(z);
        xml = "<map orientation=\"orthogonal\" width=\"256\" height=\"256\" tilewidth=\"32\" tileheight=\"32\">"
              "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" tileheight=\"32\"><image source=\"t.png\"/></tileset>";
        for (int l = 0; l < 4; ++l) {
            xml += "<layer name=\"l" + std::to_string(l) +
                   "\" width=\"256\" height=\"256\"><data encoding=\"base64\" compression=\"zlib\">" + data +
                   "</data></layer>";
        }
        xml += "</map>";
    }
    return xml;
}

void BM_TMXMapInfo_Parse256x256x4Zlib(benchmark::State& state)
{
    const std::string& xml = largeMap();
    for (auto _ : state) {
        CCTMXMapInfo* info = new CCTMXMapInfo();
        const bool ok = info->parseXMLString(xml.c_str());
        benchmark::DoNotOptimize(ok);
        info->release();
    }
    // An item is one tile: 262,144 per iteration.
    state.SetItemsProcessed(state.iterations() * 4 * 256 * 256);
}
BENCHMARK(BM_TMXMapInfo_Parse256x256x4Zlib)->Unit(benchmark::kMillisecond);

} // namespace
