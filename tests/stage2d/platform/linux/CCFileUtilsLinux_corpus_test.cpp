/*
 * Loads sprite sheets and particle files from a corpus folder and compares chosen entries with
 * fixed expected values. The fixture makes STAGE2D_CORPUS_DIR the resource root, so the tests can
 * name files by relative path. Both tests walk a table of cases, parse each file with the
 * autoreleasing create calls and put the file name in the failure message. Two static helpers turn
 * a missing key or a value of another type into a plain result, so a check fails instead of
 * dereferencing null.
 */
#include <gtest/gtest.h>

#include <string>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"

using namespace stage2d;

namespace {

class PlistCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCFileUtilsLinux::setResourceRootPath(STAGE2D_CORPUS_DIR);
        fu = CCFileUtils::sharedFileUtils();
    }
    void TearDown() override
    {
        // The pool goes first, while the file utilities and the pool manager still exist. The root
        // is a static setting that would otherwise carry over into the next test.
        CCPoolManager::sharedPoolManager()->pop();
        CCFileUtils::purgeFileUtils();
        CCPoolManager::purgePoolManager();
        CCFileUtilsLinux::setResourceRootPath("");
    }

    static std::string text(CCDictionary* d, const char* key)
    {
        CCString* s = d ? dynamic_cast<CCString*>(d->objectForKey(key)) : nullptr;
        return s ? s->text : "<none>";
    }
    // Null in gives null out, so calls can be nested, as in text(dict(d, "metadata"), "format").
    static CCDictionary* dict(CCDictionary* d, const char* key)
    {
        return d ? dynamic_cast<CCDictionary*>(d->objectForKey(key)) : nullptr;
    }

    CCFileUtils* fu = nullptr;
};

TEST_F(PlistCorpus, SpriteSheetsInEveryFormat)
{
    // Expected values are text even for counts and flags, since the parser hands scalars over as
    // CCString: rotated is compared with "1".
    struct Case {
        const char* file;
        unsigned frames;
        const char* format;
        const char* firstFrame;
        const char* key;
        const char* value;
    } cases[] = {
        {"plist/untp/v0.plist", 10, "0", "testAnimationResource/1.png", "width", "201"},
        {"plist/untp/v1.plist", 20, "1", "oooo_001.png", "frame", "{{1704,106},{38,40}}"},
        {"plist/untp/v2.plist", 20, "2", "oooo_001.png", "rotated", "1"},
        {"plist/untp/subdir/v3.plist", 20, "3", "oooo_001.png", "textureRect", "{{193,1075},{40,42}}"},
        {"pvr/untp-ccz/normal.plist", 20, "3", "oooo_001.png", "textureRotated", "0"},
        {"pvr/untp-ccz/protection.plist", 20, "3", "oooo_001.png", "spriteSourceSize", "{160,160}"},
    };
    for (const Case& c : cases) {
        CCDictionary* d = CCDictionary::createWithContentsOfFile(c.file);
        ASSERT_NE(d, nullptr) << c.file;
        CCDictionary* frames = dict(d, "frames");
        ASSERT_NE(frames, nullptr) << c.file;
        EXPECT_EQ(frames->count(), c.frames) << c.file;
        EXPECT_EQ(text(dict(d, "metadata"), "format"), c.format) << c.file;
        ASSERT_NE(frames->elements, nullptr);
        // The head element must be the frame named in the table, which fails if the dictionary
        // stops keeping its order.
        EXPECT_EQ(frames->elements->getKey(), c.firstFrame) << c.file;
        EXPECT_EQ(text(dict(frames, c.firstFrame), c.key), c.value) << c.file;
    }
    // Format 3 aliases are empty arrays.
    CCDictionary* v3 = CCDictionary::createWithContentsOfFile("plist/untp/subdir/v3.plist");
    CCArray* aliases = dynamic_cast<CCArray*>(dict(dict(v3, "frames"), "oooo_001.png")->objectForKey("aliases"));
    // A missing key would give null here, so this tells an empty array from none at all.
    ASSERT_NE(aliases, nullptr);
    EXPECT_EQ(aliases->count(), 0u);
}

TEST_F(PlistCorpus, ParticleFilesKeepNumbersAsText)
{
    struct Case {
        const char* file;
        unsigned keys;
        const char* maxParticles;
        const char* textureFileName;
        const char* imageDataLength;
    } cases[] = {
        {"particles/urho3d/LavaFlow.plist", 47, "861", "Urho2D/LavaFlow.png", "none"},
        {"particles/zame/duman-2.plist", 55, "2000", "duman-2.png", "23420"},
        {"particles/zame/ex.plist", 55, "343", "Untitled 1.png", "26372"},
        {"particles/zame/fire.plist", 57, "500", "fire.png", "0"},
        {"particles/zame/hyperflash.plist", 57, "10", "hyperflash.png", "0"},
        {"particles/zame/sun.plist", 57, "2000", "sun.png", "0"},
    };
    for (const Case& c : cases) {
        CCDictionary* d = CCDictionary::createWithContentsOfFile(c.file);
        ASSERT_NE(d, nullptr) << c.file;
        EXPECT_EQ(d->count(), c.keys) << c.file;
        EXPECT_EQ(text(d, "maxParticles"), c.maxParticles) << c.file;
        EXPECT_EQ(text(d, "textureFileName"), c.textureFileName) << c.file;
        CCString* data = dynamic_cast<CCString*>(d->objectForKey("textureImageData"));
        // The length is compared as text so that an absent key ("none", as in LavaFlow) stays
        // distinct from a string of length zero ("0", as in fire).
        EXPECT_EQ(data ? std::to_string(data->length()) : "none", c.imageDataLength) << c.file;
    }
    CCDictionary* fire = CCDictionary::createWithContentsOfFile("particles/zame/fire.plist");
    EXPECT_FLOAT_EQ(static_cast<CCString*>(fire->objectForKey("angle"))->floatValue(), 244.11f);

    // Other XML, malformed XML and other files are no property lists.
    for (const char* file : {"xml/tinyxml2_dream.xml", "xml/tinyxml2_empty.xml", "xml/tinyxml2_fuzz_deep_nesting.xml",
                             "particles/zame/galaxy.pex", "zip/libzip_test.zip"}) {
        EXPECT_EQ(CCDictionary::createWithContentsOfFile(file), nullptr) << file;
        CCArray* a = CCArray::createWithContentsOfFile(file);
        // The two classes report failure differently: the dictionary call returns null, the array
        // call an empty array.
        ASSERT_NE(a, nullptr) << file;
        EXPECT_EQ(a->count(), 0u) << file;
    }
}

}  // namespace
