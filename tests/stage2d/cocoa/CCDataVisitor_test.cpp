/*
 * Sends each value and container kind through acceptVisitor and checks what the visitor collected.
 * One visitor records the objects it is handed, which tests the forwarding defaults;
 * CCPrettyPrinter builds text, which is compared character for character. Objects made by create()
 * belong to the autorelease pool, so the tests hold borrowed pointers that last until the fixture
 * tears the pool down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCBool.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCFloat.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCSet.h"
#include "cocoa/CCString.h"

using namespace stage2d;

namespace {

class VisitorTest : public ::testing::Test {
protected:
    // Purging after each test releases the objects still in the pool, so nothing carries over into
    // the next test.
    void TearDown() override { CCPoolManager::purgePoolManager(); }
};

// Implements only visitObject, so every kind reaches it through the defaults.
class ObjectOnly : public CCDataVisitor {
public:
    void visitObject(const CCObject* p) override { seen.push_back(p); }
    std::vector<const CCObject*> seen;
};

// Makes a new printer for each call, because a printer keeps its earlier text; level is the number
// of tabs put before the outermost tags.
std::string pretty(CCObject* p, int level = 0)
{
    CCPrettyPrinter printer(level);
    p->acceptVisitor(printer);
    return printer.getResult();
}

} // namespace

TEST_F(VisitorTest, DefaultsForwardEveryKindToVisitObject)
{
    std::vector<CCObject*> all = {
        CCBool::create(true), CCInteger::create(1),  CCFloat::create(1), CCDouble::create(1),
        CCString::create(""), CCArray::create(),     CCDictionary::create(), CCSet::create(),
    };
    CCObject* plain = new CCObject();
    plain->autorelease();
    all.push_back(plain);

    ObjectOnly v;
    for (CCObject* o : all) {
        o->acceptVisitor(v);
    }
    // Stops the test on a size mismatch, since the loop below indexes seen by the size of all.
    ASSERT_EQ(v.seen.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(v.seen[i], all[i]) << "kind " << i;
    }
}

TEST_F(VisitorTest, PrettyPrintsValues)
{
    EXPECT_EQ(pretty(CCBool::create(true)), "true");
    EXPECT_EQ(pretty(CCBool::create(false)), "false");
    EXPECT_EQ(pretty(CCInteger::create(-42)), "-42");
    EXPECT_EQ(pretty(CCFloat::create(1.5f)), "1.500000");
    // 1e30 has no exact float, so the nearest one is printed, with 31 digits before the point and
    // 38 characters in all.
    EXPECT_EQ(pretty(CCFloat::create(1e30f)), "1000000015047466219876688855040.000000");
    EXPECT_EQ(pretty(CCDouble::create(-0.125)), "-0.125000");
    EXPECT_EQ(pretty(CCString::create("hi\tthere")), "hi\tthere");

    CCObject* plain = new CCObject();
    char expected[32];
    // The text of %p differs between platforms, so the expected string is formed with the same
    // conversion.
    snprintf(expected, sizeof(expected), "%p", static_cast<void*>(plain));
    EXPECT_EQ(pretty(plain), expected);
    plain->release();
}

TEST_F(VisitorTest, PrettyPrintsContainers)
{
    CCArray* ab = CCArray::create(CCString::create("a"), CCString::create("b"), nullptr);
    EXPECT_EQ(pretty(ab), "\n<array>\n\t00: a\n\t01: b\n</array>");
    EXPECT_EQ(pretty(CCArray::create()), "\n<array>\n\n</array>");
    EXPECT_EQ(pretty(ab, 2), "\n\t\t<array>\n\t\t\t00: a\n\t\t\t01: b\n\t\t</array>");

    CCDictionary* d = CCDictionary::create();
    d->setObject(CCBool::create(true), "k");
    EXPECT_EQ(pretty(d), "\n<dict>\n\tk: true\n</dict>");
    EXPECT_EQ(pretty(CCDictionary::create()), "\n<dict>\n\n</dict>");

    CCSet* s = CCSet::create();
    s->addObject(CCInteger::create(1));
    // Set members carry no index, and a set ends with a newline that arrays and dictionaries do
    // not add.
    EXPECT_EQ(pretty(s), "\n<set>\n\t1\n</set>\n");

    // Two-digit indexes widen past 99.
    CCArray* many = CCArray::create();
    for (int i = 0; i < 101; ++i) {
        many->addObject(CCInteger::create(i));
    }
    std::string text = pretty(many);
    EXPECT_NE(text.find("\n\t09: 9\n\t10: 10\n"), std::string::npos);
    EXPECT_NE(text.find("\n\t100: 100\n</array>"), std::string::npos);

    // The printer accumulates until cleared.
    CCPrettyPrinter printer;
    CCInteger::create(1)->acceptVisitor(printer);
    CCInteger::create(2)->acceptVisitor(printer);
    EXPECT_EQ(printer.getResult(), "12");
    printer.clear();
    EXPECT_EQ(printer.getResult(), "");
    printer.setIndentLevel(1);
    CCArray::create()->acceptVisitor(printer);
    EXPECT_EQ(printer.getResult(), "\n\t<array>\n\n\t</array>");
}

TEST_F(VisitorTest, PrettyPrintsANestedTree)
{
    CCDictionary* root = CCDictionary::create();
    root->setObject(CCString::create("hero"), "name");
    root->setObject(CCArray::create(CCInteger::create(7), CCFloat::create(1.5f), CCDouble::create(0.25), nullptr),
                    "stats");
    CCDictionary* flags = CCDictionary::create();
    flags->setObject(CCBool::create(true), "on");
    root->setObject(flags, "flags");
    CCSet* tags = CCSet::create();
    tags->addObject(CCString::create("t"));
    root->setObject(tags, "tags");
    CCDictionary* ids = CCDictionary::create();
    // The printer shows a blank key for an integer entry, so this one comes out as ": false"
    // without the 5.
    ids->setObject(CCBool::create(false), 5);
    root->setObject(ids, "ids");
    CCArray* deep = CCArray::create(CCArray::create(CCString::create("x"), nullptr), nullptr);
    root->setObject(deep, "deep");

    // A container starts with its own newline, so "stats: " ends its line and the array follows
    // one level deeper. The closing newline of the set adds to that of its entry, which gives the
    // blank line after tags.
    const char* expected =
        "\n<dict>\n"
        "\tname: hero\n"
        "\tstats: \n\t<array>\n\t\t00: 7\n\t\t01: 1.500000\n\t\t02: 0.250000\n\t</array>\n"
        "\tflags: \n\t<dict>\n\t\ton: true\n\t</dict>\n"
        "\ttags: \n\t<set>\n\t\tt\n\t</set>\n\n"
        "\tids: \n\t<dict>\n\t\t: false\n\t</dict>\n"
        "\tdeep: \n\t<array>\n\t\t00: \n\t\t<array>\n\t\t\t00: x\n\t\t</array>\n\t</array>\n"
        "</dict>";
    EXPECT_EQ(pretty(root), expected);
}
