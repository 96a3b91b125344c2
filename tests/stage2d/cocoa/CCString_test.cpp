/*
 * Exercises the string object: printf-style creation, number and boolean parsing, raw bytes,
 * files, comparison and copying, along with the small boxed value types. Objects from the create
 * functions are autoreleased, so the tests use them without releasing them and the fixture's purge
 * frees them at the end. Objects from copy are the exception and are released by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <string>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"

using namespace stage2d;

namespace {

class StringTest : public ::testing::Test {
protected:
    void TearDown() override { CCPoolManager::purgePoolManager(); }
};

} // namespace

TEST_F(StringTest, Formatting)
{
    CCString* s = CCString::createWithFormat("%d-%s", 7, "x");
    EXPECT_STREQ(s->getCString(), "7-x");
    EXPECT_EQ(s->length(), 3u);
    EXPECT_EQ(s->retainCount(), 1u);
    // 2.25 is an exact tie in binary and rounds to the even digit, giving 2.2, which is then
    // zero-padded to five characters.
    EXPECT_STREQ(CCString::createWithFormat("%05.1f|%x|%%", 2.25, 255u)->getCString(), "002.2|ff|%");
    EXPECT_STREQ(CCString::createWithFormat("%s", "")->getCString(), "");

    // Output past the 100 KiB buffer is cut, leaving room for the terminator.
    const std::string big(150000, 'q');
    CCString* cut = CCString::createWithFormat("ab%s", big.c_str());
    // 100 * 1024 is 102400 bytes, less one for the terminator. The "ab" prefix counts too, so
    // 102397 of the q's remain.
    ASSERT_EQ(cut->length(), 102399u);
    EXPECT_EQ(cut->text, ("ab" + big).substr(0, 102399));

    // The longest text that fits whole, to catch a limit that is off by one.
    const std::string exact(102399, 'e');
    EXPECT_EQ(CCString::createWithFormat("%s", exact.c_str())->text, exact);
}

TEST_F(StringTest, NumberConversions)
{
    struct Case {
        const char* text;
        int i;
        unsigned int u;
        double d;
    };
    // Parsing skips leading white space and stops at the first character that does not fit.
    // Integers are read in base 10, so "0x10" gives 0 while the double parser accepts hex and
    // gives 16. Negative text wraps as unsigned: " -5" becomes 2^32 - 5.
    const Case cases[] = {
        {"", 0, 0u, 0.0},
        {"12abc", 12, 12u, 12.0},
        {"abc", 0, 0u, 0.0},
        {" -5", -5, 4294967291u, -5.0},
        {"+3", 3, 3u, 3.0},
        {"1.5e2", 1, 1u, 150.0},
        {"0x10", 0, 0u, 16.0},
        {"\t\n42 7", 42, 42u, 42.0},
        {"-1", -1, UINT_MAX, -1.0},
        {".25", 0, 0u, 0.25},
    };
    for (const Case& c : cases) {
        CCString s(c.text);
        EXPECT_EQ(s.intValue(), c.i) << '"' << c.text << '"';
        EXPECT_EQ(s.uintValue(), c.u) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(s.doubleValue(), c.d) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(s.floatValue(), static_cast<float>(c.d)) << '"' << c.text << '"';
    }
    EXPECT_EQ(CCString("0.1").floatValue(), 0.1f);
}

TEST_F(StringTest, BoolValue)
{
    for (const char* f : {"", "0", "false"}) {
        EXPECT_FALSE(CCString(f).boolValue()) << '"' << f << '"';
    }
    // Just the three exact spellings above are false. Case, padding or a second zero makes the
    // text true, even where its number is 0.
    for (const char* t : {"False", "FALSE", "no", "00", "0.0", " 0", "false ", "1", "true", "x"}) {
        EXPECT_TRUE(CCString(t).boolValue()) << '"' << t << '"';
    }
}

TEST_F(StringTest, CreateWithDataStopsAtTheFirstZero)
{
    const unsigned char bytes[] = {'a', 0, 'b'};
    CCString* s = CCString::createWithData(bytes, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->text, "a");
    EXPECT_EQ(s->length(), 1u);

    // There is no terminator in this array, so the length alone must stop the read; a length of 3
    // leaves out the w.
    const unsigned char plain[] = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(CCString::createWithData(plain, 3)->text, "xyz");
    EXPECT_EQ(CCString::createWithData(plain, 0)->text, "");
    // Null data yields no object at all, unlike a length of 0, which yields an empty string.
    EXPECT_EQ(CCString::createWithData(nullptr, 3), nullptr);
}

TEST_F(StringTest, ComparisonEqualityAndCopy)
{
    CCString* a = CCString::create("same");
    CCString* b = CCString::create(std::string("same"));
    EXPECT_EQ(a->compare("same"), 0);
    EXPECT_LT(a->compare("samf"), 0);
    EXPECT_GT(a->compare("sam"), 0);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(CCString::create("Same")));
    EXPECT_FALSE(a->isEqual(CCInteger::create(0)));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(CCString::create("")->isEqual(CCBool::create(false)));

    // The copy arrives with one reference that belongs to the caller, hence the release below.
    CCString* c = static_cast<CCString*>(a->copy());
    EXPECT_NE(c, a);
    EXPECT_EQ(c->retainCount(), 1u);
    EXPECT_EQ(c->text, "same");
    EXPECT_TRUE(c->isEqual(a));
    c->release();

    // Arrays compare and copy strings by text.
    CCArray* arr = CCArray::create(a, CCString::create("z"), nullptr);
    CCArray* other = CCArray::create(b, CCString::create("z"), nullptr);
    EXPECT_TRUE(arr->isEqualToArray(other));
    // The elements are copied rather than shared, so the new array holds the one reference to its
    // first string.
    CCArray* deep = CCArray::createWithArray(arr);
    EXPECT_NE(deep->objectAtIndex(0), a);
    EXPECT_EQ(deep->objectAtIndex(0)->retainCount(), 1u);
    EXPECT_TRUE(deep->isEqualToArray(arr));
}

TEST_F(StringTest, BoxedValues)
{
    CCBool* t = CCBool::create(true);
    CCInteger* i = CCInteger::create(INT_MIN);
    CCFloat* f = CCFloat::create(-0.5f);
    CCDouble* d = CCDouble::create(1e300);
    EXPECT_TRUE(t->getValue());
    EXPECT_FALSE(CCBool::create(false)->getValue());
    EXPECT_EQ(i->getValue(), INT_MIN);
    EXPECT_EQ(f->getValue(), -0.5f);
    EXPECT_EQ(d->getValue(), 1e300);
    // Autoreleased: the pool holds the only reference.
    EXPECT_EQ(i->retainCount(), 1u);
    // Four boxes are kept in variables and the fifth is the false one made inside an expectation.
    EXPECT_EQ(CCPoolManager::sharedPoolManager()->currentPool()->count(), 5u);
}

TEST_F(StringTest, ContentsOfFileAreReadThroughFileLookup)
{
    char dir[] = "/tmp/stage2d-string-XXXXXX";
    // mkdtemp rewrites the X's in place, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/text.txt";
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("hello\nworld", fp);
    fclose(fp);

    CCString* s = CCString::createWithContentsOfFile(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "hello\nworld");
    EXPECT_EQ(CCString::createWithContentsOfFile((std::string(dir) + "/missing.txt").c_str()), nullptr);
    EXPECT_EQ(CCString::createWithContentsOfFile(dir), nullptr);  // a folder is not a file

    // rmdir refuses a folder that is not empty, so the file goes first.
    remove(path.c_str());
    rmdir(dir);
}
