/*
 * Checks that property lists, binary or XML, turn into a tree of CCPlistValue, and that malformed
 * or over-expanding input is refused by a false return. Bytes go through parse, which hands
 * pointer and length to ccPlistParse, and child then finds a dictionary's value by key for the
 * comparisons. Binary input is either a fixed sample, a list assembled object by object with
 * binaryPlist and bytes, or a generated file of shared strings. The last tests turn to output: how
 * ccFormatReal spells a double, and whether ccPlistToXML writes text that reads back to the same
 * tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cocoa/CCDictionary.h"
#include "platform/linux/CCPlistLinux.h"
#include "support/HostileInputs.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

bool parse(const std::string& bytes, CCPlistValue& out)
{
    // The length travels beside the pointer, so zero bytes, which binary lists are full of, count
    // as input instead of ending it.
    return ccPlistParse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

bool parses(const std::string& bytes)
{
    CCPlistValue v;
    return parse(bytes, v);
}

// Keys and items are parallel vectors: the key at index i belongs to the item at index i. The
// result points into the dictionary's own items, so it holds only while that value lives and its
// items are not resized; an absent key gives null.
const CCPlistValue* child(const CCPlistValue& dict, const std::string& key)
{
    for (size_t i = 0; i < dict.keys.size(); ++i) {
        if (dict.keys[i] == key) {
            return &dict.items[i];
        }
    }
    return nullptr;
}

// A binary property list from its objects (each a marker and its bytes),
// with one-byte references and two-byte offsets.
std::string binaryPlist(const std::vector<std::string>& objects, unsigned top = 0)
{
    std::string out = "bplist00";
    std::vector<size_t> offsets;
    for (const std::string& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    size_t table = out.size();
    for (size_t off : offsets) {
        // Offsets are big-endian and counted from the start of the file, header included. For the
        // single object "\x51x" the offset is 8, the table starts at 10 and the whole file has 44
        // bytes.
        out += static_cast<char>(off >> 8);
        out += static_cast<char>(off & 0xFF);
    }
    // The trailer is the last 32 bytes: offset size at 6, reference size at 7, then three
    // big-endian 8-byte numbers for the object count, the top object and the table's offset. Only
    // their low bytes are filled in, which limits the builder to 255 objects and a table below
    // 65536.
    std::string trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 1;
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[30] = static_cast<char>(table >> 8);
    trailer[31] = static_cast<char>(table & 0xFF);
    return out + trailer;
}

// Takes ints so that markers above 0x7F and zero bytes can be listed plainly; a string built from
// a literal would stop at the first zero.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) {
        s += static_cast<char>(b);
    }
    return s;
}

// Written by Python's plistlib: {a: 3, b: 0.5, c: true, d: <data>,
// e: [x, {y: "é😀"}], f: false, g: -7, h: 2^64-1}.
const unsigned char kBinary[] = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0a, 0x0b, 0x0c, 0x0d, 0x12, 0x13, 0x14, 0x51, 0x61, 0x51, 0x62, 0x51, 0x63, 0x51, 0x64, 0x51, 0x65, 0x51,
    0x66, 0x51, 0x67, 0x51, 0x68, 0x10, 0x03, 0x23, 0x3f, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x44,
    0x64, 0x61, 0x74, 0x61, 0xa2, 0x0e, 0x0f, 0x51, 0x78, 0xd1, 0x10, 0x11, 0x51, 0x79, 0x63, 0x00, 0xe9, 0xd8,
    0x3d, 0xde, 0x00, 0x08, 0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf9, 0x14, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x08, 0x19, 0x1b, 0x1d, 0x1f, 0x21,
    0x23, 0x25, 0x27, 0x29, 0x2b, 0x34, 0x35, 0x3a, 0x3d, 0x3f, 0x42, 0x44, 0x4b, 0x4c, 0x55, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66};

TEST(Plist, BinaryFormReadsLikeTheXMLForm)
{
    std::string bin(reinterpret_cast<const char*>(kBinary), sizeof(kBinary));
    CCPlistValue v;
    ASSERT_TRUE(parse(bin, v));
    ASSERT_EQ(v.kind, CCPlistValue::kDict);
    // The data value is left out together with its key.
    EXPECT_EQ(v.keys, std::vector<std::string>({"a", "b", "c", "e", "f", "g", "h"}));
    EXPECT_EQ(child(v, "a")->scalarText(), "3");
    EXPECT_EQ(child(v, "b")->scalarText(), "0.5");
    EXPECT_EQ(child(v, "c")->scalarText(), "1");
    EXPECT_EQ(child(v, "f")->scalarText(), "0");
    EXPECT_EQ(child(v, "g")->scalarText(), "-7");
    // Stored as a 16-byte integer, because 2^64-1 does not fit a signed 64-bit one; it must not
    // come out as -1.
    EXPECT_EQ(child(v, "h")->scalarText(), "18446744073709551615");
    const CCPlistValue* e = child(v, "e");
    ASSERT_EQ(e->kind, CCPlistValue::kArray);
    ASSERT_EQ(e->items.size(), 2u);
    EXPECT_EQ(e->items[0].text, "x");
    // The sample holds three UTF-16 units, 00E9 D83D DE00. The last two are a surrogate pair and
    // must join into one four-byte UTF-8 character.
    EXPECT_EQ(child(e->items[1], "y")->text, "\xC3\xA9\xF0\x9F\x98\x80");

    // Every cut of the file fails cleanly.
    for (size_t n = 0; n < bin.size(); ++n) {
        EXPECT_FALSE(parses(bin.substr(0, n))) << n;
    }
}

TEST(Plist, BinaryCountsAndReferencesAreChecked)
{
    // Sanity of the builder: a one-element array of one string.
    CCPlistValue ok;
    // 0xA1 is an array of one, followed by a reference to object 1; 0x51 is an ASCII string of one
    // character. The escape ends before the x, which is no hex digit.
    ASSERT_TRUE(parse(binaryPlist({bytes({0xA1, 1}), "\x51x"}), ok));
    ASSERT_EQ(ok.items.size(), 1u);

    // A low nibble of F means the count follows as an integer object. So 5F 10 F0 claims 240
    // characters where three follow, 6F 11 7FFF claims 32767 two-byte units, and AF 13 with its
    // eight bytes claims 2^63-1 references, a count that overflows once it is multiplied
    // carelessly.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"reference past the last object", binaryPlist({bytes({0xA1, 5}), "\x51x"})},
        {"top object past the last object", binaryPlist({"\x51x"}, 3)},
        {"string longer than the file", binaryPlist({bytes({0x5F, 0x10, 0xF0}) + "abc"})},
        {"UTF-16 string longer than the file", binaryPlist({bytes({0x6F, 0x11, 0x7F, 0xFF, 0, 0x41})})},
        {"array count beyond the file", binaryPlist({bytes({0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0})})},
        {"array that holds itself", binaryPlist({bytes({0xA1, 0})})},
        {"dictionary key that is not a string", binaryPlist({bytes({0xD1, 1, 1}), bytes({0x10, 1})})},
        {"unknown marker", binaryPlist({bytes({0x70})})},
        {"integer of 32 bytes", binaryPlist({bytes({0x15, 0, 0})})},
        {"one-byte real", binaryPlist({bytes({0x20, 0})})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parses(c.data)) << c.what;
    }

    // Trailer fields out of range.
    std::string good = binaryPlist({"\x51x"});
    std::string badTable = good;
    // High byte of the table's offset: 10 becomes 0x7F0A, or 32522, in a file of 44 bytes.
    badTable[badTable.size() - 2] = '\x7F';
    EXPECT_FALSE(parses(badTable));
    std::string badCount = good;
    // Top byte of the eight-byte object count, so the count is far beyond what the file could
    // hold.
    badCount[badCount.size() - 32 + 8] = '\x7F';
    EXPECT_FALSE(parses(badCount));
    std::string badRefSize = good;
    // With references of zero bytes, an array of any length would take no room in the file.
    badRefSize[badRefSize.size() - 32 + 7] = 0;
    EXPECT_FALSE(parses(badRefSize));
}

TEST(Plist, SharedContainersCannotBlowUp)
{
    // Each array holds the next one twice: 2^40 leaves if expanded.
    std::vector<std::string> objects;
    // Object i refers twice to object i + 1, and object 40 is the string. Nothing refers back to
    // itself, so a check for cycles alone would let this 244-byte file through.
    for (int i = 0; i < 40; ++i) {
        objects.push_back(bytes({0xA2, i + 1, i + 1}));
    }
    objects.push_back("\x51x");
    EXPECT_FALSE(parses(binaryPlist(objects)));

    // Sharing a string many times is how real writers save space.
    std::vector<std::string> shared = {std::string(1, static_cast<char>(0xAF)) + bytes({0x10, 100})};
    for (int i = 0; i < 100; ++i) {
        shared[0] += '\x01';
    }
    shared.push_back("\x51x");
    CCPlistValue v;
    ASSERT_TRUE(parse(binaryPlist(shared), v));
    EXPECT_EQ(v.items.size(), 100u);
}

// One long string shared by many references: counted by the bytes each copy
// adds, not by the number of objects, the 40 KB file that would expand to
// gigabytes is refused.
TEST(Plist, SharedStringsCountByTheirBytes)
{
    const std::string hostileFile = hostile::binaryPlistSharedString();
    ASSERT_LT(hostileFile.size(), 100u * 1024u);
    EXPECT_FALSE(parses(hostileFile));

    // The same shape within the budget still reads: 20 x 50 copies of 2 KB.
    CCPlistValue v;
    // The arguments are the string's length, the references in each inner array and the number of
    // inner arrays: 2000 x 50 x 20 is two million bytes of text.
    ASSERT_TRUE(parse(hostile::binaryPlistSharedString(2000, 50, 20), v));
    const CCPlistValue* outer = child(v, "k");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->items.size(), 20u);
    ASSERT_EQ(outer->items[19].items.size(), 50u);
    EXPECT_EQ(outer->items[19].items[49].text, std::string(2000, 'x'));

    // And through the dictionary reader every consumer uses.
    TempDir dir;
    EXPECT_EQ(CCDictionary::createWithContentsOfFile(dir.write("shared.plist", hostileFile).c_str()), nullptr);
    CCDictionary* small = CCDictionary::createWithContentsOfFile(
        dir.write("small.plist", hostile::binaryPlistSharedString(2000, 50, 20)).c_str());
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->count(), 1u);
}

TEST(Plist, MalformedXMLFails)
{
    const char* head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // Besides broken structure, these cover numbers that must be read whole: trailing letters, no
    // digits at all, and a value above 2^64-1, the largest the binary sample reads.
    const char* cases[] = {
        "",
        "<plist><dict><key>a</key><string>b</string></dict>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><key>a</key><key>b</key><string>c</string></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><dict><key>a</key><integer>12abc</integer></dict></plist>",
        "<plist><dict><key>a</key><integer></integer></dict></plist>",
        "<plist><dict><key>a</key><integer>99999999999999999999</integer></dict></plist>",
        "<plist><dict><key>a</key><real>x</real></dict></plist>",
        "<plist><dict><key>a</key><widget/></dict></plist>",
        "<plist><array><string>a<b/></string></array></plist>",
        "<plist></plist>",
    };
    for (const char* c : cases) {
        EXPECT_FALSE(parses(c)) << c;
    }
    EXPECT_TRUE(parses(std::string(head) + "<dict/></plist>"));
}

TEST(Plist, XMLValuesReadAsText)
{
    const char* doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "  <key>int</key><integer> -42 </integer>\n"
        "  <key>hex</key><integer>0x1F</integer>\n"
        "  <key>real</key><real>2.5e1</real>\n"
        "  <key>t</key><true/>\n"
        "  <key>when</key><date>2024-01-01T00:00:00Z</date>\n"
        "  <key>s</key><string>  a &amp; b &lt;c&gt; &#233;<!-- note --><![CDATA[<raw>]]></string>\n"
        "  <key></key><string/>\n"
        "</dict></plist>";
    CCPlistValue v;
    ASSERT_TRUE(parse(doc, v));
    // The date is dropped together with its key, which keeps the two vectors in step, while an
    // empty key is kept as a real one.
    EXPECT_EQ(v.keys, std::vector<std::string>({"int", "hex", "real", "t", "s", ""}));
    EXPECT_EQ(child(v, "int")->scalarText(), "-42");
    EXPECT_EQ(child(v, "hex")->scalarText(), "31");
    EXPECT_EQ(child(v, "real")->scalarText(), "25");
    EXPECT_EQ(child(v, "t")->scalarText(), "1");
    // Blanks around an integer are ignored, but those inside a string stay. Entities are decoded,
    // the comment vanishes, and the CDATA text is joined on unchanged.
    EXPECT_EQ(child(v, "s")->text, "  a & b <c> \xC3\xA9<raw>");
    EXPECT_EQ(child(v, "")->text, "");
}

TEST(Plist, RealsUseTheShortestTextThatReadsBack)
{
    EXPECT_EQ(ccFormatReal(0.5), "0.5");
    EXPECT_EQ(ccFormatReal(0.1), "0.1");
    EXPECT_EQ(ccFormatReal(100), "100");
    EXPECT_EQ(ccFormatReal(-1e-300), "-1e-300");
    EXPECT_EQ(ccFormatReal(1e20), "1e+20");
    EXPECT_EQ(ccFormatReal(-3), "-3");
    // Exact equality is intended: every bit must survive. 0.1f widened to double is not 0.1 and
    // needs more digits to say so, and 5e-324 is the smallest positive double.
    for (double d : {1.0 / 3, M_PI, 1e300, 123456789.123456789, static_cast<double>(0.1f), 5e-324}) {
        EXPECT_EQ(atof(ccFormatReal(d).c_str()), d) << ccFormatReal(d);
    }
    EXPECT_TRUE(std::isinf(atof(ccFormatReal(INFINITY).c_str())));
}

TEST(Plist, XMLWritingRoundTrips)
{
    CCPlistValue root = CCPlistValue::makeDict();
    // Key and item are pushed together, since child relies on their matching indexes.
    auto add = [&](const std::string& k, CCPlistValue v) {
        root.keys.push_back(k);
        root.items.push_back(std::move(v));
    };
    // Each odd character tests the escaping: an XML reader turns a bare carriage return into a
    // line feed, XML 1.0 has no place for the byte 0x01, and "]]>" may not stand raw in text.
    add("text", CCPlistValue::makeString("a<&>\r\n\t\x01 \xE2\x82\xAC ]]>"));
    // One below the smallest 32-bit integer, so a narrowing anywhere on the way would show.
    add("int", CCPlistValue::makeInteger(-2147483649LL));
    add("real", CCPlistValue::makeReal(0.1));
    add("yes", CCPlistValue::makeBool(true));
    add("no", CCPlistValue::makeBool(false));
    CCPlistValue arr = CCPlistValue::makeArray();
    arr.items.push_back(CCPlistValue::makeDict());
    arr.items.push_back(CCPlistValue::makeArray());
    arr.items.push_back(CCPlistValue::makeString(""));
    add("k&<y>", arr);

    std::string xml = ccPlistToXML(root);
    CCPlistValue back;
    ASSERT_TRUE(parse(xml, back)) << xml;
    EXPECT_EQ(back.keys, root.keys);
    EXPECT_EQ(child(back, "text")->text, "a<&>\r\n\t\x01 \xE2\x82\xAC ]]>");
    EXPECT_EQ(child(back, "int")->integer, -2147483649LL);
    EXPECT_EQ(child(back, "real")->real, 0.1);
    // scalarText gives "1" for true, so the kind is compared to tell a boolean from an integer.
    EXPECT_EQ(child(back, "yes")->kind, CCPlistValue::kBool);
    EXPECT_TRUE(child(back, "yes")->boolean);
    EXPECT_FALSE(child(back, "no")->boolean);
    const CCPlistValue* a = child(back, "k&<y>");
    ASSERT_EQ(a->items.size(), 3u);
    // Empty containers and an empty string have no content to tell them apart, so their kinds must
    // survive by the element names alone.
    EXPECT_EQ(a->items[0].kind, CCPlistValue::kDict);
    EXPECT_EQ(a->items[1].kind, CCPlistValue::kArray);
    EXPECT_EQ(a->items[2].kind, CCPlistValue::kString);
    // Writing the tree that was read must give the same text again, which also covers details not
    // compared one by one above.
    EXPECT_EQ(xml, ccPlistToXML(back));
}

}  // namespace
