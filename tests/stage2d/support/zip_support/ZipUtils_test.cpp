/*
 * Checks the inflate functions on streams and files built on the spot, from plain round trips to
 * damaged input and output limits. payload makes repeatable data, deflateBytes packs it as zlib or
 * gzip, ccz adds a CCZ header, and ZipScratch keeps the files in a temporary directory. The memory
 * calls report a zlib code or a length and are freed with delete[]; the file calls return a length
 * or -1 and are freed with free. Failure cases start from a non-null pointer, so a null afterwards
 * was written by the call under test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/HostileInputs.h"
#include "support/zip_support/ZipUtils.h"

using namespace stage2d;

namespace {

typedef std::vector<unsigned char> Bytes;

// Compressible but not trivial: short runs of a pseudo-random byte.
Bytes payload(size_t size, unsigned seed = 1)
{
    Bytes out(size);
    unsigned state = seed;
    for (size_t i = 0; i < size; ++i) {
        // The state moves on at every seventh byte, so ten bytes come out as a run of seven and a
        // run of three. The same size and seed give the same data again, as unsigned overflow
        // wraps.
        if (i % 7 == 0) {
            state = state * 1103515245u + 12345u;
        }
        out[i] = static_cast<unsigned char>(state >> 16);
    }
    return out;
}

// zlib stream (windowBits 15) or gzip stream (31) of `chunks` copies of `data`.
Bytes deflateBytes(const Bytes& data, bool gzip, int chunks = 1)
{
    z_stream s{};
    // Adding 16 to the window bits of 15 asks zlib for a gzip wrapper instead of its own.
    EXPECT_EQ(deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out;
    unsigned char buf[1 << 16];
    for (int c = 0; c < chunks; ++c) {
        // Each round feeds the same bytes again, so a stream of many megabytes needs only one
        // chunk of input in memory.
        s.next_in = const_cast<Bytef*>(data.data());
        s.avail_in = static_cast<uInt>(data.size());
        // Z_FINISH closes the stream, so it must wait for the last chunk; with chunks at 1 the
        // first round already uses it.
        const int flush = c + 1 == chunks ? Z_FINISH : Z_NO_FLUSH;
        int err;
        // A completely filled buffer may mean that more output is pending, so deflate runs again
        // until it leaves room. On the last chunk the loop also waits for Z_STREAM_END, since
        // without it the checksum trailer could be missing.
        do {
            s.next_out = buf;
            s.avail_out = sizeof(buf);
            err = deflate(&s, flush);
            // avail_out counts the unused tail of buf, so the difference is what this call wrote.
            out.insert(out.end(), buf, buf + (sizeof(buf) - s.avail_out));
        } while (s.avail_out == 0 || (flush == Z_FINISH && err != Z_STREAM_END));
    }
    deflateEnd(&s);
    return out;
}

struct Inflated {
    int code;
    unsigned int length;
    Bytes bytes;
    // Set from the pointer and the length whatever the code was, so it says something only once
    // code shows a failure.
    bool nullOnFailure;
};

// Runs the overload that reports its length separately and gathers what it left behind. The
// pointer 1 and the length 12345 are marks that a failing call has to replace with null and zero.
Inflated inflateWithHint(const Bytes& in, unsigned int hint)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    unsigned int length = 12345;
    Inflated r;
    r.code = ZipUtils::ccInflateMemoryWithHint(in.data(), static_cast<unsigned int>(in.size()), &out, &length, hint);
    r.length = length;
    r.nullOnFailure = out == nullptr && length == 0;
    // The bytes are copied only on Z_OK, because after a failure there is no output to read.
    if (r.code == Z_OK) {
        r.bytes.assign(out, out + length);
    }
    // The mark was not allocated and must not reach delete[]; a null pointer may.
    if (out != reinterpret_cast<unsigned char*>(1)) {
        delete[] out;
    }
    return r;
}

// Owns a fresh temporary directory for one test. Paths it returns are good only while the object
// lives, as the destructor removes the directory with its contents.
class ZipScratch {
public:
    ZipScratch()
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/stage2d_zip_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ZipScratch() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const Bytes& bytes) const
    {
        const std::string p = path_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when its path is returned. Writing to a used name replaces the old contents.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    }
    // Only builds the name and creates nothing, which suits both a missing file and one that
    // gzopen will write.
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TEST(InflateMemory, ZlibAndGzipStreamsWithAnyHint)
{
    const Bytes data = payload(100000);
    const Bytes zlibStream = deflateBytes(data, false);
    const Bytes gzipStream = deflateBytes(data, true);
    // The hint is only a starting size: 0 and 1 lie far below the 100000 bytes needed, 100000
    // matches exactly and 1 << 20 leaves room to spare. The result must be the same for each.
    for (unsigned int hint : {0u, 1u, 1000u, 100000u, 1u << 20}) {
        for (const Bytes* in : {&zlibStream, &gzipStream}) {
            const Inflated r = inflateWithHint(*in, hint);
            ASSERT_EQ(r.code, Z_OK) << "hint " << hint;
            EXPECT_EQ(r.length, data.size());
            EXPECT_TRUE(r.bytes == data) << "hint " << hint;
        }
    }
}

TEST(InflateMemory, SixHundredKiBPayloadSurvivesTheDoublings)
{
    const Bytes data = payload(600 * 1024, 7);
    const Bytes in = deflateBytes(data, false);
    unsigned char* out = nullptr;
    // This form takes no hint and returns the length itself, here 614400, so its failure value is
    // 0 rather than a zlib code.
    const int n = ZipUtils::ccInflateMemory(in.data(), static_cast<unsigned int>(in.size()), &out);
    ASSERT_EQ(n, static_cast<int>(data.size()));
    EXPECT_TRUE(Bytes(out, out + n) == data);
    delete[] out;
}

TEST(InflateMemory, BadStreamsFailWithoutOutput)
{
    const Bytes data = payload(600 * 1024, 3);
    const Bytes good = deflateBytes(data, false);
    Bytes corrupt = good;
    // Flipping bits in the middle damages the compressed body while the header and the trailer
    // stay intact.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0xAA;
    Bytes badCheck = good;
    badCheck.back() ^= 1; // Adler-32 trailer
    Bytes gzipBadCrc = deflateBytes(data, true);
    // A gzip stream ends with a four-byte CRC and a four-byte length, so the fifth byte from the
    // end is the last one of the CRC.
    gzipBadCrc[gzipBadCrc.size() - 5] ^= 1;

    const struct {
        const char* what;
        Bytes in;
    } cases[] = {
        {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"missing its last byte", Bytes(good.begin(), good.end() - 1)},
        {"header only", Bytes(good.begin(), good.begin() + 2)},
        {"empty", Bytes()},
        {"not a stream", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"corrupt body", corrupt},
        {"bad Adler-32", badCheck},
        {"gzip with bad CRC", gzipBadCrc},
    };
    // Each bad input goes through both forms: the one with a hint must give a code other than
    // Z_OK, the short one a length of 0. Both must clear the pointer.
    for (const auto& c : cases) {
        const Inflated r = inflateWithHint(c.in, 1024);
        EXPECT_NE(r.code, Z_OK) << c.what;
        EXPECT_TRUE(r.nullOnFailure) << c.what;

        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(ZipUtils::ccInflateMemory(c.in.data(), static_cast<unsigned int>(c.in.size()), &out), 0) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    // The codes tell the causes apart. Losing ten bytes takes the four-byte checksum and the end
    // of the body, so input runs out and gives Z_BUF_ERROR; 1, 2, 3, 4 does not begin with a valid
    // header and gives Z_DATA_ERROR.
    EXPECT_EQ(inflateWithHint(Bytes(good.begin(), good.end() - 10), 1024).code, Z_BUF_ERROR);
    EXPECT_EQ(inflateWithHint(Bytes{1, 2, 3, 4}, 1024).code, Z_DATA_ERROR);
}

TEST(InflateMemory, StopsAtTheOutputCap)
{
    const Bytes zeros(1 << 20, 0);
    // The count comes out exact only if the cap is a whole number of MiB. atCap then inflates to
    // the cap itself and overCap to one MiB more, while zeros keep both packed streams small.
    const int chunks = ZipUtils::kInflateOutputCap / zeros.size();
    const Bytes atCap = deflateBytes(zeros, false, chunks);
    Bytes overCap = deflateBytes(zeros, false, chunks + 1);

    const Inflated over = inflateWithHint(overCap, ZipUtils::kDefaultInflateHint);
    EXPECT_EQ(over.code, Z_MEM_ERROR);
    EXPECT_TRUE(over.nullOnFailure);

    // A hint above the cap is trimmed to it, and the cap itself still fits.
    const Inflated at = inflateWithHint(atCap, ZipUtils::kInflateOutputCap * 2u);
    EXPECT_EQ(at.code, Z_OK);
    EXPECT_EQ(at.length, ZipUtils::kInflateOutputCap);
}

TEST(UncompressMemory, ExactRoomFitsAndLessFails)
{
    const Bytes data = payload(5000, 3);
    const Bytes packed = deflateBytes(data, false);
    // room is a fixed output size: 5000 bytes fit in 5000 or 9000 but not in 4999. The codes
    // differ from those of the growing inflater, as a truncated stream is Z_DATA_ERROR here and a
    // gzip header is refused. Room above the cap fails although the data would need only 5000
    // bytes.
    struct Case {
        const char* what;
        Bytes in;
        unsigned int room;
        int code;
    } cases[] = {
        {"exact room", packed, 5000, Z_OK},
        {"more room", packed, 9000, Z_OK},
        {"one byte short", packed, 4999, Z_BUF_ERROR},
        {"truncated", Bytes(packed.begin(), packed.begin() + packed.size() / 2), 5000, Z_DATA_ERROR},
        {"not a stream", Bytes{1, 2, 3, 4}, 5000, Z_DATA_ERROR},
        {"gzip header", deflateBytes(data, true), 5000, Z_DATA_ERROR},
        {"room past the cap", packed, ZipUtils::kInflateOutputCap + 1u, Z_MEM_ERROR},
    };
    for (const Case& c : cases) {
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        unsigned int length = 77;
        const int code = ZipUtils::ccUncompressMemory(c.in.data(), static_cast<unsigned int>(c.in.size()), &out,
                                                      &length, c.room);
        EXPECT_EQ(code, c.code) << c.what;
        if (code == Z_OK) {
            // The length must be what was inflated, not the room offered: 5000 also for the case
            // with 9000.
            EXPECT_EQ(Bytes(out, out + length), data) << c.what;
        } else {
            EXPECT_EQ(out, nullptr) << c.what;
            EXPECT_EQ(length, 0u) << c.what;
        }
        if (out != reinterpret_cast<unsigned char*>(1)) {
            delete[] out;
        }
    }
}

TEST(GZipFile, RoundTrips)
{
    ZipScratch dir;
    // 512 KiB, 1 MiB and 2 MiB reads: sizes at, around and past those edges.
    for (size_t size : {size_t(0), size_t(10), size_t(512 * 1024), size_t(1536 * 1024), size_t(2 * 1024 * 1024 + 123)}) {
        const Bytes data = payload(size, static_cast<unsigned>(size));
        const std::string path = dir.path("data.gz");
        gzFile f = gzopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (size) {
            ASSERT_EQ(gzwrite(f, data.data(), static_cast<unsigned>(size)), static_cast<int>(size));
        }
        // Closing flushes the remaining data and writes the trailer, so it has to happen before
        // the file is read back.
        ASSERT_EQ(gzclose(f), Z_OK);

        unsigned char* out = nullptr;
        const int n = ZipUtils::ccInflateGZipFile(path.c_str(), &out);
        ASSERT_EQ(n, static_cast<int>(size));
        // An empty payload is a success with length 0 and still yields a buffer, which sets it
        // apart from a failure with -1 and null.
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(Bytes(out, out + n) == data) << size;
        free(out);
    }
}

TEST(GZipFile, FailuresGiveMinusOne)
{
    ZipScratch dir;
    const Bytes data = payload(300000);
    const Bytes gz = deflateBytes(data, true);
    Bytes badCrc = gz;
    // The sixth byte from the end lies in the CRC, ahead of the four length bytes, so only the
    // checksum is wrong.
    badCrc[badCrc.size() - 6] ^= 1;

    // Cutting eight bytes removes exactly the CRC and the length. All the data could still be
    // inflated then, yet the file must be refused because nothing confirms it.
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", dir.path("missing.gz")},
        {"truncated stream", dir.file("cut.gz", Bytes(gz.begin(), gz.begin() + gz.size() / 2))},
        {"stream without its trailer", dir.file("notrailer.gz", Bytes(gz.begin(), gz.end() - 8))},
        {"bad CRC", dir.file("crc.gz", badCrc)},
    };
    for (const auto& c : cases) {
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(ZipUtils::ccInflateGZipFile(c.path.c_str(), &out), -1) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

TEST(GZipFile, PlainFileReadsAsItStands)
{
    ZipScratch dir;
    // The first seven bytes of a payload are equal, so they cannot be the gzip signature 1F 8B,
    // and the file is read as plain data.
    const Bytes data = payload(70000);
    const std::string path = dir.file("plain.bin", data);
    unsigned char* out = nullptr;
    const int n = ZipUtils::ccInflateGZipFile(path.c_str(), &out);
    ASSERT_EQ(n, static_cast<int>(data.size()));
    EXPECT_TRUE(Bytes(out, out + n) == data);
    free(out);
}

// A caller that knows how much it can use stops inflation there, and the
// cap it gives never lifts the common one.
TEST(InflateMemory, CallerCapStopsEarlier)
{
    const Bytes data = payload(300000, 3);
    const Bytes z = deflateBytes(data, false);
    unsigned char* out = nullptr;
    unsigned int length = 0;
    // The last argument is the caller's own cap. A cap of 300000 admits exactly 300000 bytes, and
    // 299999 turns the same stream into Z_MEM_ERROR; the hint of 1000 plays no part in that.
    EXPECT_EQ(ZipUtils::ccInflateMemoryWithHint(z.data(), static_cast<unsigned>(z.size()), &out, &length, 1000, 300000),
              Z_OK);
    EXPECT_EQ(length, 300000u);
    EXPECT_TRUE(Bytes(out, out + length) == data);
    delete[] out;
    EXPECT_EQ(ZipUtils::ccInflateMemoryWithHint(z.data(), static_cast<unsigned>(z.size()), &out, &length, 1000, 299999),
              Z_MEM_ERROR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);

    // The repeated streams the hostile files are made of hold what they
    // claim (a cap one byte short stops them).
    const std::string repeated = hostile::deflateRepeated("abc", (3u << 20) + 7);
    const auto* in = reinterpret_cast<const unsigned char*>(repeated.data());
    ASSERT_EQ(ZipUtils::ccInflateMemoryWithHint(in, static_cast<unsigned>(repeated.size()), &out, &length, 1000,
                                                (3u << 20) + 7),
              Z_OK);
    ASSERT_EQ(length, (3u << 20) + 7);
    // The pattern has three letters and 3 << 20 is a multiple of three, so the remainder decides:
    // the last index is 6 past it, giving 'a', and 5 past it gives 'c'.
    EXPECT_EQ(out[length - 1], 'a');
    EXPECT_EQ(out[(3u << 20) + 5], 'c');
    delete[] out;
    EXPECT_EQ(ZipUtils::ccInflateMemoryWithHint(in, static_cast<unsigned>(repeated.size()), &out, &length, 1000,
                                                (3u << 20) + 6),
              Z_MEM_ERROR);
}

TEST(GZipFile, StopsAtTheOutputCap)
{
    ZipScratch dir;
    const Bytes zeros(1 << 20, 0);
    // One chunk more than the cap holds. The file call has no error code to return, so this shows
    // up as -1 like other failures.
    const std::string path = dir.file("big.gz", deflateBytes(zeros, true, ZipUtils::kInflateOutputCap / zeros.size() + 1));
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZipUtils::ccInflateGZipFile(path.c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

// 16-byte header: signature, type, version, reserved, length (big-endian).
Bytes ccz(const char sig[4], unsigned type, unsigned version, unsigned long length, const Bytes& body)
{
    Bytes out(sig, sig + 4);
    out.push_back(static_cast<unsigned char>(type >> 8));
    out.push_back(static_cast<unsigned char>(type));
    out.push_back(static_cast<unsigned char>(version >> 8));
    out.push_back(static_cast<unsigned char>(version));
    // The reserved field is filled with non-zero bytes, so the valid cases also show that its
    // value does not matter.
    out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    // Writes the highest byte first: 200000 is 0x00030D40 and goes out as 00 03 0D 40.
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(static_cast<unsigned char>(length >> s));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(CCZFile, HeadersAndBodies)
{
    ZipScratch dir;
    const Bytes data = payload(200000, 9);
    const Bytes z = deflateBytes(data, false);
    const Bytes half(z.begin(), z.begin() + z.size() / 2);
    const Bytes valid = ccz("CCZ!", 0, 2, data.size(), z);

    // Versions 0 and 2 are accepted, and 0x0100 catches a reader that looks at the low byte alone.
    // The stated length must match the inflated data exactly, as one byte more or less is refused.
    // The cut headers keep 10 of the 16 bytes, or all 16 with no body behind them.
    const struct {
        const char* what;
        Bytes file;
        bool ok;
    } cases[] = {
        {"version 2", valid, true},
        {"version 0", ccz("CCZ!", 0, 0, data.size(), z), true},
        {"bad signature", ccz("CCZ?", 0, 2, data.size(), z), false},
        {"lower-case signature", ccz("ccz!", 0, 2, data.size(), z), false},
        {"compression type 1", ccz("CCZ!", 1, 2, data.size(), z), false},
        {"version 3", ccz("CCZ!", 0, 3, data.size(), z), false},
        {"version 0x0100", ccz("CCZ!", 0, 0x100, data.size(), z), false},
        {"enciphered variant", ccz("CCZp", 0, 0, data.size(), z), false},
        {"truncated header", Bytes(valid.begin(), valid.begin() + 10), false},
        {"header without data", Bytes(valid.begin(), valid.begin() + 16), false},
        {"truncated data", ccz("CCZ!", 0, 2, data.size(), half), false},
        {"length larger than the data", ccz("CCZ!", 0, 2, data.size() + 1, z), false},
        {"length smaller than the data", ccz("CCZ!", 0, 2, data.size() - 1, z), false},
        {"absurd length", ccz("CCZ!", 0, 2, 0xFFFFFFFFul, z), false},
        {"not zlib", ccz("CCZ!", 0, 2, data.size(), payload(5000)), false},
        {"empty file", Bytes(), false},
    };
    for (const auto& c : cases) {
        // The cases share one file name, and each write replaces the file before it.
        const std::string path = dir.file("t.ccz", c.file);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = ZipUtils::ccInflateCCZFile(path.c_str(), &out);
        if (c.ok) {
            ASSERT_EQ(n, static_cast<int>(data.size())) << c.what;
            EXPECT_TRUE(Bytes(out, out + n) == data) << c.what;
            free(out);
        } else {
            EXPECT_EQ(n, -1) << c.what;
            EXPECT_EQ(out, nullptr) << c.what;
        }
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZipUtils::ccInflateCCZFile(dir.path("missing.ccz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

// A CCZ file of 1 MB whose stream really holds 1 GiB: its length passes the
// inflate cap, so nothing is allocated for it.
TEST(CCZFile, LengthPastTheCapIsRefused)
{
    ZipScratch dir;
    const std::string bytes = hostile::cczGigabyte();
    // The file itself stays under 1126400 bytes, so it is the length in its header that leads to
    // the refusal.
    ASSERT_LT(bytes.size(), 1100u * 1024u);
    const std::string path = dir.file("huge.pvr.ccz", Bytes(bytes.begin(), bytes.end()));
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZipUtils::ccInflateCCZFile(path.c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
}

} // namespace
