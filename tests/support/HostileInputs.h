#ifndef STAGE2D_TESTS_SUPPORT_HOSTILEINPUTS_H
#define STAGE2D_TESTS_SUPPORT_HOSTILEINPUTS_H

// Small files built the way an attacker with a crafted download would build
// them: each makes a loader spend far more memory or time than its size
// unless the loader's limits hold. Made fresh by the tests and by the
// memory benchmark, never stored (several would be large on disk).

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hostile {

// ---- byte helpers

inline void putBE16(std::string* out, uint32_t v)
{
    out->push_back(static_cast<char>(v >> 8));
    out->push_back(static_cast<char>(v));
}

inline void putBE32(std::string* out, uint32_t v)
{
    putBE16(out, v >> 16);
    putBE16(out, v & 0xFFFF);
}

inline void putBE64(std::string* out, uint64_t v)
{
    putBE32(out, static_cast<uint32_t>(v >> 32));
    putBE32(out, static_cast<uint32_t>(v));
}

inline void putLE16(std::string* out, uint32_t v)
{
    out->push_back(static_cast<char>(v));
    out->push_back(static_cast<char>(v >> 8));
}

inline void putLE32(std::string* out, uint32_t v)
{
    putLE16(out, v & 0xFFFF);
    putLE16(out, v >> 16);
}

inline std::string base64(const std::string& in)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) {
            out += kAlphabet[(v >> s) & 63];
        }
    }
    if (i < in.size()) {
        const uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                           (i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Raw deflate of `data`, optionally continuing after a window that holds
// `dictionary`; Z_SYNC_FLUSH ends byte-aligned with the stream still open.
inline std::string rawDeflate(const std::string& data, const std::string* dictionary, int flush)
{
    z_stream zs = {};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    if (dictionary) {
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dictionary->data()),
                             static_cast<uInt>(dictionary->size()));
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::vector<unsigned char> buf(1 << 16);
    int rc;
    do {
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = deflate(&zs, flush);
        out.append(reinterpret_cast<char*>(buf.data()), buf.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    deflateEnd(&zs);
    return out;
}

// A zlib (or, with windowBits -15, raw deflate) stream of `total` bytes of
// the repeated pattern. Gigabytes cost one compressed megabyte: once the
// window holds the pattern, every further megabyte compresses to the same
// bytes, so that block is repeated.
inline std::string deflateRepeated(const std::string& pattern, uint64_t total, int windowBits = 15)
{
    std::string chunk;
    while (chunk.size() < (1u << 20)) {
        chunk += pattern;
    }
    const uLong chunkAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data()),
                                     static_cast<uInt>(chunk.size()));
    std::string raw;
    uLong adler;
    if (total <= chunk.size()) {
        raw = rawDeflate(chunk.substr(0, static_cast<size_t>(total)), nullptr, Z_FINISH);
        adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(total));
    } else {
        const std::string window = chunk.substr(chunk.size() - 32768);
        raw = rawDeflate(chunk, nullptr, Z_SYNC_FLUSH);
        adler = chunkAdler;
        const std::string next = rawDeflate(chunk, &window, Z_SYNC_FLUSH);
        uint64_t left = total - chunk.size();
        for (; left >= chunk.size(); left -= chunk.size()) {
            raw += next;
            adler = adler32_combine(adler, chunkAdler, static_cast<z_off_t>(chunk.size()));
        }
        if (left > 0) {
            raw += rawDeflate(chunk.substr(0, static_cast<size_t>(left)), &window, Z_FINISH);
            const uLong tail = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data()),
                                       static_cast<uInt>(left));
            adler = adler32_combine(adler, tail, static_cast<z_off_t>(left));
        } else {
            raw += std::string("\x03\x00", 2);  // an empty final block
        }
    }
    if (windowBits < 0) {
        return raw;
    }
    std::string out("\x78\xDA", 2);
    out += raw;
    putBE32(&out, static_cast<uint32_t>(adler));
    return out;
}

// CRC-32 of `total` bytes of the repeated pattern.
inline uint32_t crcRepeated(const std::string& pattern, uint64_t total)
{
    const uLong patternCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(pattern.data()),
                                   static_cast<uInt>(pattern.size()));
    uLong crc = crc32(0, nullptr, 0);
    uint64_t done = 0;
    for (; done + pattern.size() <= total; done += pattern.size()) {
        crc = crc32_combine(crc, patternCrc, static_cast<z_off_t>(pattern.size()));
    }
    return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(pattern.data()),
                                       static_cast<uInt>(total - done)));
}

// ---- property lists

// A binary property list of about 40 KB: a dictionary whose one key holds
// an array of 40 references to an array of 1000 references to one 40 KB
// string. Copied per reference it becomes 40 x 1000 x 40 KB, about 1.6 GB.
inline std::string binaryPlistSharedString(size_t stringLength = 40000, size_t innerRefs = 1000,
                                           size_t outerRefs = 40)
{
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    // object 0: {"k": object 1}
    offsets.push_back(out.size());
    out += std::string("\xD1\x04\x01", 3);
    // object 1: outerRefs references to object 2
    offsets.push_back(out.size());
    out.push_back(static_cast<char>(0xAF));
    out.push_back(0x11);  // a 2-byte count follows
    putBE16(&out, static_cast<uint32_t>(outerRefs));
    out.append(outerRefs, '\x02');
    // object 2: innerRefs references to object 3
    offsets.push_back(out.size());
    out.push_back(static_cast<char>(0xAF));
    out.push_back(0x11);
    putBE16(&out, static_cast<uint32_t>(innerRefs));
    out.append(innerRefs, '\x03');
    // object 3: the ASCII string
    offsets.push_back(out.size());
    out.push_back(0x5F);
    out.push_back(0x12);  // a 4-byte count follows
    putBE32(&out, static_cast<uint32_t>(stringLength));
    out.append(stringLength, 'x');
    // object 4: the key
    offsets.push_back(out.size());
    out += "\x51k";
    const uint64_t tableOffset = out.size();
    for (uint64_t o : offsets) {
        putBE32(&out, static_cast<uint32_t>(o));
    }
    out.append(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(1);  // reference size
    putBE64(&out, offsets.size());
    putBE64(&out, 0);
    putBE64(&out, tableOffset);
    return out;
}

// An animation file of one animation, "a", that names `sheets` sprite
// sheets none of which is there (9.6 KB at 290).
inline std::string animationFileOfMissingSheets(int sheets)
{
    std::string names;
    for (int i = 0; i < sheets; ++i) {
        names += "<string>missing" + std::to_string(i) + ".plist</string>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>animations</key><dict>"
           "<key>a</key><dict><key>delayPerUnit</key><string>0.1</string><key>frames</key><array/></dict></dict>"
           "<key>properties</key><dict><key>format</key><integer>2</integer><key>spritesheets</key><array>" +
           names + "</array></dict></dict></plist>";
}

// ---- particle files

// The text a particle file embeds a picture's bytes as: Base64 of their
// zlib stream.
inline std::string embeddedPicture(const std::string& bytes)
{
    return base64(deflateRepeated(bytes, bytes.size()));
}

// 6 MB of zero bytes embedded as a particle file's picture (8.8 KB of
// text): inflated in full before its decoding fails.
inline std::string embeddedSixMegabytesOfNoPicture()
{
    return base64(deflateRepeated(std::string(1, '\0'), 6u << 20));
}

// A particle file of 10 particles living a second, of the emitter type
// given (0 and 1 are the two there are), whose texture is the file
// `textureFileName` or, where that is not there, the picture embedded as
// `embedded` (embeddedPicture()).
inline std::string particleFile(int emitterType, const std::string& textureFileName, const std::string& embedded)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>maxParticles</key><integer>10</integer><key>particleLifespan</key><real>1</real>"
           "<key>duration</key><real>-1</real><key>startParticleSize</key><real>4</real>"
           "<key>emitterType</key><integer>" +
           std::to_string(emitterType) + "</integer><key>textureFileName</key><string>" + textureFileName +
           "</string><key>textureImageData</key><string>" + embedded + "</string></dict></plist>";
}

// ---- TMX maps

inline std::string tmxTileset(int firstGid, const std::string& image)
{
    return "<tileset firstgid=\"" + std::to_string(firstGid) +
           "\" name=\"t\" tilewidth=\"32\" tileheight=\"32\"><image source=\"" + image +
           "\" width=\"64\" height=\"64\"/></tileset>";
}

// A layer whose every cell holds `gid`, as zlib-compressed Base64.
inline std::string tmxLayer(const std::string& name, int side, uint32_t gid)
{
    std::string word;
    putLE32(&word, gid);
    return "<layer name=\"" + name + "\" width=\"" + std::to_string(side) + "\" height=\"" + std::to_string(side) +
           "\"><data encoding=\"base64\" compression=\"zlib\">" +
           base64(deflateRepeated(word, static_cast<uint64_t>(side) * side * 4)) + "</data></layer>";
}

inline std::string tmxMap(int side, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"" +
           std::to_string(side) + "\" height=\"" + std::to_string(side) +
           "\" tilewidth=\"32\" tileheight=\"32\">\n" + body + "\n</map>\n";
}

// A map of a few kilobytes that names itself (`selfName`) as an external
// tileset 100 times: read as a whole map each time, its layer is added again
// for every reference.
inline std::string tmxSelfReferencingMap(const std::string& selfName, const std::string& image)
{
    std::string body = tmxTileset(1, image);
    for (int i = 0; i < 100; ++i) {
        body += "<tileset firstgid=\"" + std::to_string(5 + i) + "\" source=\"" + selfName + "\"/>";
    }
    std::string words;
    for (int i = 0; i < 96 * 96; ++i) {
        putLE32(&words, 1 + (i * 7919u) % 4);
    }
    body += "<layer name=\"l\" width=\"96\" height=\"96\"><data encoding=\"base64\" compression=\"zlib\">" +
            base64(deflateRepeated(words, words.size())) + "</data></layer>";
    return tmxMap(96, body);
}

// A "tileset" file that is a map with one full 1024 x 1024 layer.
inline std::string tmxMapAsTileset(const std::string& image)
{
    return tmxMap(1024, tmxTileset(1, image) + tmxLayer("inner", 1024, 1));
}

// A map naming `tilesetName` as its external tileset.
inline std::string tmxWithExternalTileset(const std::string& tilesetName)
{
    return tmxMap(4, "<tileset firstgid=\"1\" source=\"" + tilesetName + "\"/>" + tmxLayer("l", 4, 1));
}

// 100 empty layers of 2048 x 2048 cells, about 2 MB: 1.6 GB of tile words.
inline std::string tmxManyLargeLayers(const std::string& image, int layers = 100)
{
    std::string body = tmxTileset(1, image);
    const std::string layer = tmxLayer("big", 2048, 0);
    for (int i = 0; i < layers; ++i) {
        body += layer;
    }
    return tmxMap(2048, body);
}

// One layer of side x side cells, every one a tile.
inline std::string tmxFullLayer(const std::string& image, int side)
{
    return tmxMap(side, tmxTileset(1, image) + tmxLayer("full", side, 1));
}

// ---- images

inline void pngChunk(std::string* out, const char* type, const std::string& body)
{
    putBE32(out, static_cast<uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out->append(typed);
    putBE32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                             static_cast<uInt>(typed.size()))));
}

// An Apple CgBI PNG of 79 bytes whose header claims 8192 x 8192 16-bit RGBA
// (half a gigabyte of pixel rows) and whose data holds next to nothing.
inline std::string cgbiHugeHeader()
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    pngChunk(&png, "CgBI", std::string("\x50\x00\x20\x06", 4));
    std::string ihdr;
    putBE32(&ihdr, 8192);
    putBE32(&ihdr, 8192);
    ihdr += std::string("\x10\x06\x00\x00\x00", 5);
    pngChunk(&png, "IHDR", ihdr);
    pngChunk(&png, "IDAT", deflateRepeated(std::string(1, '\0'), 1, -15));
    pngChunk(&png, "IEND", "");
    return png;
}

// A greyscale PNG of one bit a pixel, side x side and all black: 8192 x
// 8192 (64 Mpx, 256 MB decoded) in 8.2 KB.
inline std::string oneBitPng(uint32_t side)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBE32(&ihdr, side);
    putBE32(&ihdr, side);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);
    pngChunk(&png, "IHDR", ihdr);
    // each row a filter byte and side / 8 bytes of pixels, all zero
    pngChunk(&png, "IDAT", deflateRepeated(std::string(1, '\0'), static_cast<uint64_t>(side) * (1 + (side + 7) / 8)));
    pngChunk(&png, "IEND", "");
    return png;
}

// An RGBA PNG of side x side pixels, all zero, whose last row's filter byte
// is not one there is: every row before it is inflated and unfiltered before
// its decoding fails. 1536 x 1536 (9.4 MB of rows) is 9.3 KB.
inline std::string pngFailingOnItsLastRow(uint32_t side)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBE32(&ihdr, side);
    putBE32(&ihdr, side);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    pngChunk(&png, "IHDR", ihdr);
    const size_t row = 1 + 4 * static_cast<size_t>(side);
    std::string rows(row * side, '\0');
    rows[row * (side - 1)] = 5;
    std::string idat("\x78\xDA", 2);
    idat += rawDeflate(rows, nullptr, Z_FINISH);
    putBE32(&idat, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()),
                                                 static_cast<uInt>(rows.size()))));
    pngChunk(&png, "IDAT", idat);
    pngChunk(&png, "IEND", "");
    return png;
}

// JPEG markers of a progressive picture of side x side pixels, greyscale or
// with three full-size components, whose Huffman tables make every DC
// difference and the 14-bit end-of-band run one bit long; then its first DC
// scan.
inline std::string progressiveJpegHead(int side, int components = 1)
{
    std::string j("\xFF\xD8", 2);
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += "\xFF\xC2";
    putBE16(&j, static_cast<uint32_t>(8 + 3 * components));
    j.push_back(8);
    putBE16(&j, static_cast<uint32_t>(side));
    putBE16(&j, static_cast<uint32_t>(side));
    j.push_back(static_cast<char>(components));
    for (int c = 1; c <= components; ++c) {
        j += std::string(1, static_cast<char>(c)) + std::string("\x11\x00", 2);
    }
    // DC table 0: one code of length 1 for category 0
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    // AC table 0: one code of length 1 for EOB14 (a run of 2^14 + 14 bits)
    j += std::string("\xFF\xC4\x00\x14\x10\x01", 6) + std::string(15, '\0') + std::string(1, '\xE0');
    // first DC scan over every component: one bit per block
    j += "\xFF\xDA";
    putBE16(&j, static_cast<uint32_t>(6 + 2 * components));
    j.push_back(static_cast<char>(components));
    for (int c = 1; c <= components; ++c) {
        j += std::string(1, static_cast<char>(c)) + std::string(1, '\0');
    }
    j += std::string("\x00\x00\x00", 3);
    const size_t blocks = static_cast<size_t>((side + 7) / 8) * ((side + 7) / 8) * components;
    j += std::string(blocks / 8, '\0');
    if (blocks % 8) {
        j.push_back(static_cast<char>(0xFF >> (blocks % 8)));
    }
    return j;
}

// A progressive JPEG of 2048 x 2048 pixels with thousands of empty scans:
// each one still walks every block of the picture.
inline std::string progressiveJpegEmptyScans(int scans = 5000, int side = 2048)
{
    std::string j = progressiveJpegHead(side);
    for (int i = 0; i < scans; ++i) {
        j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
    }
    j += std::string("\xFF\xD9", 2);
    return j;
}

// The same with scans that are not empty: each codes end-of-band runs over
// all blocks of a 4096 x 4096 picture (a quarter of a million), which the
// decoder still walks block by block, scan after scan.
inline std::string progressiveJpegManyScans(int scans = 5000, int side = 4096)
{
    std::string j = progressiveJpegHead(side);
    // one EOB14 code (a 0 bit) and 14 zero bits: a run of 16384 blocks
    const size_t blocks = static_cast<size_t>((side + 7) / 8) * ((side + 7) / 8);
    const size_t bits = (blocks + 16383) / 16384 * 15;
    std::string data(bits / 8, '\0');
    if (bits % 8) {
        data.push_back(static_cast<char>(0xFF >> (bits % 8)));
    }
    for (int i = 0; i < scans; ++i) {
        j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10) + data;
    }
    j += std::string("\xFF\xD9", 2);
    return j;
}

// ---- compressed containers

// A CCZ file of about 1 MB whose stream inflates to 1 GiB of zeros, as its
// header says.
inline std::string cczGigabyte(uint64_t total = 1ull << 30)
{
    std::string out("CCZ!", 4);
    putBE16(&out, 0);
    putBE16(&out, 2);
    putBE32(&out, 0);
    putBE32(&out, static_cast<uint32_t>(total));
    return out + deflateRepeated(std::string(1, '\0'), total);
}

// A zip archive with one entry per name, each inflating to `total` zero
// bytes from one raw deflate stream. With `shared` the stream is stored once
// and every entry points at that one local entry (so the archive unpacks to
// names.size() times `total` from the bytes of one); otherwise each entry
// has its own copy.
inline std::string zipOfZeros(const std::vector<std::string>& names, uint64_t total, bool shared)
{
    const std::string data = deflateRepeated(std::string(1, '\0'), total, -15);
    const uint32_t crc = crcRepeated(std::string(1 << 20, '\0'), total);
    const uint32_t packed = static_cast<uint32_t>(data.size());
    std::string locals;
    std::string central;
    uint32_t offset = 0;
    for (const std::string& name : names) {
        const uint32_t nameLength = static_cast<uint32_t>(name.size());
        if (!shared || locals.empty()) {
            offset = static_cast<uint32_t>(locals.size());
            // version needed, flags, method (deflate), time and date, CRC,
            // sizes, name and extra lengths
            locals.append("PK\x03\x04", 4);
            for (uint32_t field : {20u, 0u, 8u}) {
                putLE16(&locals, field);
            }
            for (uint32_t field : {0u, crc, packed, static_cast<uint32_t>(total)}) {
                putLE32(&locals, field);
            }
            putLE16(&locals, nameLength);
            putLE16(&locals, 0);
            locals += name;
            locals += data;
        }
        // the same with the version made by, and comment, disk, attributes
        // and the local header's offset
        central.append("PK\x01\x02", 4);
        for (uint32_t field : {20u, 20u, 0u, 8u}) {
            putLE16(&central, field);
        }
        for (uint32_t field : {0u, crc, packed, static_cast<uint32_t>(total)}) {
            putLE32(&central, field);
        }
        for (uint32_t field : {nameLength, 0u, 0u, 0u, 0u}) {
            putLE16(&central, field);
        }
        putLE32(&central, 0);
        putLE32(&central, offset);
        central += name;
    }
    std::string end("PK\x05\x06", 4);
    putLE16(&end, 0);
    putLE16(&end, 0);
    putLE16(&end, static_cast<uint32_t>(names.size()));
    putLE16(&end, static_cast<uint32_t>(names.size()));
    putLE32(&end, static_cast<uint32_t>(central.size()));
    putLE32(&end, static_cast<uint32_t>(locals.size()));
    putLE16(&end, 0);
    return locals + central + end;
}

// A zip archive of about 1 MB with one entry `name` that inflates to 1 GiB.
inline std::string zipGigabyte(const std::string& name, uint64_t total = 1ull << 30)
{
    return zipOfZeros({ name }, total, true);
}

// The archive bomb: about 15 KB whose `copies` entries all inflate one
// 10 MiB stream, a gigabyte on disk when every entry is written.
inline std::string zipOverlappingEntries(size_t copies = 100, uint64_t total = 10ull << 20)
{
    // names of one length, as the one local header has
    std::vector<std::string> names;
    for (size_t i = 0; i < copies; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "copy%05zu.bin", i);
        names.push_back(name);
    }
    return zipOfZeros(names, total, true);
}

// A zip archive of `entries` folder entries, each naming a chain of `depth`
// nested folders of its own ("0000/a/a/.../a/", at most 511 bytes): the
// defaults make about 2.1 MB that names half a million folders.
inline std::string zipNestedFolders(size_t entries = 2000, size_t depth = 250)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < entries; ++i) {
        char top[32];
        snprintf(top, sizeof(top), "%04zu/", i);
        std::string name = top;
        for (size_t level = 1; level < depth; ++level) {
            name += "a/";
        }
        names.push_back(name);
    }
    return zipOfZeros(names, 0, false);
}

// A zip archive of `count` empty files, each in the folder `folder` (""
// for the top, else ending in "/").
inline std::string zipEmptyFiles(size_t count = 20000, const std::string& folder = std::string())
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof(name), "e%06zu", i);
        names.push_back(folder + name);
    }
    return zipOfZeros(names, 0, false);
}

// A version-3 PVR of one A8 level whose width passes the largest image side.
inline std::string pvrTooWide(uint32_t width = 65536, uint32_t height = 1)
{
    std::string out;
    // version, flags, pixel format (a 8), colour space, channel type, height,
    // width, depth, surfaces, faces, levels, metadata length
    for (uint32_t field : {0x03525650u, 0u, 0x61u, 0x08u, 0u, 0u, height, width, 1u, 1u, 1u, 1u, 0u}) {
        putLE32(&out, field);
    }
    out.append(static_cast<size_t>(width) * height, '\x7F');
    return out;
}

} // namespace hostile

#endif
