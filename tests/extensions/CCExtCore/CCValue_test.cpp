/*
 * Checks the typed values that layouts and scripts pass around, and the registry that makes them.
 * The registry holds one prototype per type code; a kind name is turned into a code, the prototype
 * is copied, and a text may then be parsed into the copy. Tests compare values through their float
 * lists, which gives the numeric kinds one common form. The fixture makes a fresh default registry
 * for each test, so a test may unregister kinds without disturbing the next one. Where log output
 * matters, a LogCapture is alive during the calls being checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CCExtCore/CCValue.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

typedef std::vector<float> Numbers;

class CCValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The extra retain gives the fixture its own reference, which TearDown gives back.
        manager = CCValueManager::CreateDefault();
        manager->retain();
    }
    void TearDown() override
    {
        // The fixture's reference goes first; popping the pool afterwards clears autoreleased
        // objects so they do not pile up across tests.
        manager->release();
        CCPoolManager::sharedPoolManager()->pop();
    }

    // Goes from name to code to a new value that the caller must delete, hence the unique_ptr. A
    // misspelt kind name does not fail here: the lookup logs it and answers int, so the test would
    // go on with an int value.
    std::unique_ptr<CCValue> make(const std::string& type, const std::string& text)
    {
        return std::unique_ptr<CCValue>(manager->CreateValueFromString(manager->ValueTypeFromString(type), text));
    }

    Numbers numbers(const std::string& type, const std::string& text) { return make(type, text)->GetNumberList(); }

    CCValueManager* manager = nullptr;
};

TEST_F(CCValueTest, EveryKindHasItsCodeNameAndDefault)
{
    // Codes run from 0 to 12 in table order. The empty lists of bool and string mean that they
    // expose no numbers, not that their numbers are zero, and a colour starts out white.
    const struct {
        const char* name;
        int code;
        Numbers defaults;
    } kinds[] = {
        {"char", 0, {0}},      {"uchar", 1, {0}},  {"short", 2, {0}},          {"ushort", 3, {0}},
        {"int", 4, {0}},       {"uint", 5, {0}},   {"float", 6, {0}},          {"bool", 7, {}},
        {"string", 8, {}},     {"point", 9, {0, 0}}, {"size", 10, {0, 0}},     {"rect", 11, {0, 0, 0, 0}},
        {"color", 12, {255, 255, 255}},
    };
    LogCapture log;
    for (const auto& k : kinds) {
        EXPECT_EQ(manager->ValueTypeFromString(k.name), k.code) << k.name;
        std::unique_ptr<CCValue> v(manager->CreateValue(static_cast<char>(k.code)));
        ASSERT_NE(v, nullptr) << k.name;
        EXPECT_EQ(v->GetType(), k.code);
        EXPECT_STREQ(v->GetTypeString(), k.name);
        EXPECT_NE(v.get(), manager->GetValue(static_cast<char>(k.code))) << "a new value, not the prototype";
        EXPECT_EQ(v->GetNumberList(), k.defaults) << k.name;
    }
    // Looking up a known name is silent; the messages checked further down come from failed
    // lookups.
    EXPECT_EQ(log.all(), std::vector<std::string>());

    // Names are case-sensitive. A miss logs and falls back to int, so the returned code alone does
    // not tell an unknown name from "int".
    EXPECT_EQ(manager->ValueTypeFromString("Color"), EValueType_Int);
    EXPECT_EQ(manager->ValueTypeFromString(""), EValueType_Int);
    EXPECT_EQ(log.all(), (std::vector<std::string> {"Stage2d: CCValueManager::ValueTypeFromString: no value type Color",
                                                    "Stage2d: CCValueManager::ValueTypeFromString: no value type "}));
    // 13 is one past the last default code. Creation and lookup answer null for a code with no
    // prototype, so callers have to check the result.
    EXPECT_EQ(manager->CreateValue(13), nullptr);
    EXPECT_EQ(manager->CreateValue(-1), nullptr);
    EXPECT_EQ(manager->CreateValueFromString(13, "1"), nullptr);
    EXPECT_EQ(manager->GetValue(13), nullptr);
}

TEST_F(CCValueTest, TextForms)
{
    // Integers read the leading number and then wrap to their width: 300 - 256 = 44 for uchar, 200
    // - 256 = -56 for char, 40000 - 65536 = -25536 for short. Geometry texts ignore surplus parts,
    // and a part that is no number reads as 0. Colour parts are read as whole numbers but not
    // limited to 0..255, so "300,-1,7.9" gives 300, -1 and 7.
    const struct {
        const char* type;
        const char* text;
        Numbers result;
    } cases[] = {
        {"int", "42abc", {42}},
        {"int", "  -7", {-7}},
        {"int", "x1", {0}},
        {"int", "3.9", {3}},
        {"uint", "-1", {4294967295.0f}},
        {"uchar", "300", {44}},
        {"uchar", "-1", {255}},
        {"char", "200", {-56}},
        {"short", "40000", {-25536}},
        {"ushort", "-2", {65534}},
        {"float", "2.5e1x", {25}},
        {"float", "nope", {0}},
        {"point", "3.5,-2", {3.5f, -2}},
        {"point", "1,2,3", {1, 2}},
        {"point", ",", {0, 0}},
        {"point", "10", {0, 0}},
        {"size", "4,5", {4, 5}},
        {"rect", "1,2,3,4,5", {1, 2, 3, 4}},
        {"rect", " 1, 2 ,3,x", {1, 2, 3, 0}},
        {"color", "300,-1,7.9", {300, -1, 7}},
        {"color", "1,2,3,4", {1, 2, 3}},
    };
    LogCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(numbers(c.type, c.text), c.result) << c.type << " \"" << c.text << '"';
    }
    EXPECT_EQ(log.all(), std::vector<std::string>()) << "valid texts log nothing";

    std::unique_ptr<CCValue> b = make("bool", "true");
    EXPECT_TRUE(static_cast<CCValueBool*>(b.get())->m_value);
    // The match is exact, with no trimming or case folding. The first round starts from true, so
    // it also shows that a text that does not match clears the flag.
    for (const char* text : {"TRUE", "1", " true", "true ", ""}) {
        b->FromString(text);
        EXPECT_FALSE(static_cast<CCValueBool*>(b.get())->m_value) << text;
    }
    // A string takes its text verbatim, including the leading blank and the newline.
    std::unique_ptr<CCValue> s = make("string", " as is,\n");
    EXPECT_EQ(static_cast<CCValueString*>(s.get())->m_value, " as is,\n");
}

TEST_F(CCValueTest, InvalidGeometryTextsLeaveTheValueAndLog)
{
    // A null log means that the text must be refused in silence, as a point does; the other kinds
    // name the rejected text. In each row the text has too few parts, and the kept column shows
    // that none of them is written.
    const struct {
        const char* type;
        const char* text;
        const char* log;
        Numbers kept;
    } cases[] = {
        {"point", "10", nullptr, {1, 2}},
        {"size", "10", "CCValueSize::SetValue Invalid Value 10", {1, 2}},
        {"rect", "1,2,3", "CCValueRect::SetValue Invalid Value 1,2,3", {1, 2, 3, 4}},
        {"color", "255,128", "CCValueColor::SetValue Invalid Value 255,128", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        // One starting text serves all four kinds, because each takes as many leading numbers as
        // it has components.
        std::unique_ptr<CCValue> v = make(c.type, "1,2,3,4");
        // The capture starts after the value is made, so it sees messages from the FromString call
        // below and not from the set-up.
        LogCapture log;
        v->FromString(c.text);
        EXPECT_EQ(v->GetNumberList(), c.kept) << c.type;
        EXPECT_EQ(log.all(), c.log ? std::vector<std::string>{std::string("Stage2d: ") + c.log}
                                   : std::vector<std::string>())
            << c.type;
    }

    LogCapture log;
    EXPECT_EQ(numbers("color", "255,128"), (Numbers{255, 255, 255})) << "a new colour keeps its default";
    EXPECT_EQ(log.all(), std::vector<std::string>{"Stage2d: CCValueColor::SetValue Invalid Value 255,128"});
}

// Integer kinds wrap to their width; float-to-integer conversions saturate
// to the 32-bit range first and NaN gives 0.
TEST_F(CCValueTest, Arithmetic)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum Op { Add, Sub, Mul, Scale };
    // Small kinds wrap: 200 + 100 = 300 becomes 44, and 300 * 300 = 90000 becomes 90000 - 65536 =
    // 24464. Scaling drops the fraction toward zero, so 3.5 gives 3 and -3.5 gives -3. Scaling by
    // -1 separates the unsigned kinds: uint saturates -7 at 0, while ushort passes through a
    // 32-bit integer that can hold -7 and then wraps to 65529. Colours are not clamped, so 255 +
    // 255 stays 510.
    const struct {
        const char* type;
        const char* a;
        Op op;
        const char* b;
        float factor;
        Numbers result;
    } cases[] = {
        {"uchar", "200", Add, "100", 0, {44}},
        {"uchar", "5", Sub, "10", 0, {251}},
        {"uchar", "16", Mul, "17", 0, {16}},
        {"char", "100", Scale, nullptr, 2, {-56}},
        {"char", "-128", Sub, "1", 0, {127}},
        {"short", "32767", Add, "1", 0, {-32768}},
        {"ushort", "300", Mul, "300", 0, {24464}},
        {"int", "7", Scale, nullptr, 0.5f, {3}},
        {"int", "-7", Scale, nullptr, 0.5f, {-3}},
        {"int", "2147483647", Add, "1", 0, {-2147483648.0f}},
        {"int", "65536", Mul, "65536", 0, {0}},
        {"int", "5", Scale, nullptr, 1e20f, {2147483647.0f}},
        {"int", "5", Scale, nullptr, -1e20f, {-2147483648.0f}},
        {"int", "5", Scale, nullptr, nan, {0}},
        {"uint", "7", Scale, nullptr, -1, {0}},
        {"uint", "7", Scale, nullptr, 1e20f, {4294967295.0f}},
        {"uint", "0", Sub, "1", 0, {4294967295.0f}},
        {"ushort", "7", Scale, nullptr, -1, {65529}},
        {"float", "1.5", Mul, "4", 0, {6}},
        {"float", "1", Scale, nullptr, -0.5f, {-0.5f}},
        {"point", "1,2", Add, "10,20", 0, {11, 22}},
        {"point", "1,2", Mul, "3,4", 0, {3, 8}},
        {"size", "4,6", Scale, nullptr, 0.5f, {2, 3}},
        {"size", "4,6", Sub, "1,1", 0, {3, 5}},
        {"rect", "1,2,3,4", Add, "1,1,1,1", 0, {2, 3, 4, 5}},
        {"rect", "1,2,3,4", Scale, nullptr, -1, {-1, -2, -3, -4}},
        {"color", "255,255,255", Add, "255,0,1", 0, {510, 255, 256}},
        {"color", "10,20,30", Mul, "2,2,2", 0, {20, 40, 60}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CCValue> a = make(c.type, c.a);
        // Scale rows have no right operand. The left text is used again there, since a std::string
        // must not be built from a null pointer.
        std::unique_ptr<CCValue> b = make(c.type, c.b ? c.b : c.a);
        switch (c.op) {
        case Add: a->Add(*b); break;
        case Sub: a->Sub(*b); break;
        case Mul: a->Mul(*b); break;
        case Scale: a->Scale(c.factor); break;
        }
        // Both sides are floats, so 2147483647 and 4294967295 round up to the next power of two in
        // the expected and the actual list alike.
        EXPECT_EQ(a->GetNumberList(), c.result) << c.type << " " << c.a << " op " << c.op;
    }
}

TEST_F(CCValueTest, BoolAndStringHaveNoNumbersAndNoArithmetic)
{
    for (const char* type : {"bool", "string"}) {
        std::unique_ptr<CCValue> v = make(type, "true");
        std::unique_ptr<CCValue> w = make(type, "true");
        EXPECT_TRUE(v->GetNumberList().empty());
        Numbers none;
        // The list is a named variable and empty, which matches what these kinds report
        // themselves.
        v->SetNumberList(none);
        v->Add(*w);
        v->Sub(*w);
        v->Mul(*w);
        v->Scale(0);
        // The copy is taken after all the calls above, so finding the payload in it shows both
        // that they changed nothing and that copying carries the payload.
        std::unique_ptr<CCValue> copy(v->Copy(nullptr));
        if (std::string(type) == "bool") {
            EXPECT_TRUE(static_cast<CCValueBool*>(copy.get())->m_value);
        } else {
            EXPECT_EQ(static_cast<CCValueString*>(copy.get())->m_value, "true");
        }
    }
}

TEST_F(CCValueTest, NumberListsRoundTripAndNarrowLikeScale)
{
    // Numbers set through a list narrow as they do in Scale: -7.9 becomes -7 for int and 0 for
    // uint, while 3e9 lies beyond int but fits uint. Surplus entries are ignored. A colour keeps
    // 0.5 here, because its components are floats and the fraction is lost only when it is read
    // from text.
    const struct {
        const char* type;
        Numbers in;
        Numbers out;
    } cases[] = {
        {"int", {-7.9f}, {-7}},
        {"uint", {-7.9f}, {0}},
        {"uint", {3e9f}, {3e9f}},
        {"char", {200}, {-56}},
        {"uchar", {-1}, {255}},
        {"float", {1.25f, 9}, {1.25f}},
        {"point", {1, 2, 3}, {1, 2}},
        {"rect", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"color", {-5, 300, 0.5f}, {-5, 300, 0.5f}},
        // a short list leaves the components it does not reach
        {"rect", {9}, {9, 0, 0, 0}},
        {"int", {}, {0}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CCValue> v(manager->CreateValue(manager->ValueTypeFromString(c.type)));
        // The table is const, so the setter is given a local copy of the row's list.
        Numbers in = c.in;
        v->SetNumberList(in);
        EXPECT_EQ(v->GetNumberList(), c.out) << c.type;
    }
}

TEST_F(CCValueTest, CopyMakesIndependentValuesOfTheSameKind)
{
    std::unique_ptr<CCValue> s = make("string", "hello");
    // With a null target, Copy allocates a value that the caller owns. Changing the source
    // afterwards must not show in it.
    std::unique_ptr<CCValue> copy(s->Copy(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), EValueType_String);
    static_cast<CCValueString*>(s.get())->m_value = "changed";
    EXPECT_EQ(static_cast<CCValueString*>(copy.get())->m_value, "hello");

    std::unique_ptr<CCValue> p = make("point", "1,2");
    std::unique_ptr<CCValue> target = make("point", "8,9");
    // With a target of the same kind, Copy overwrites that object and returns it. The result is
    // then not a new object and must not be given a second owner.
    EXPECT_EQ(p->Copy(target.get()), target.get());
    EXPECT_EQ(target->GetNumberList(), (Numbers{1, 2}));
}

// Scripts can hand any kind to Copy and the arithmetic: another kind is left
// alone instead of being read with the wrong layout.
TEST_F(CCValueTest, OtherKindsAreIgnored)
{
    std::unique_ptr<CCValue> i = make("int", "5");
    std::unique_ptr<CCValue> rect = make("rect", "1,2,3,4");
    std::unique_ptr<CCValue> str = make("string", "x");
    i->Add(*rect);
    i->Mul(*str);
    rect->Sub(*i);
    rect->Add(*str);
    EXPECT_EQ(i->GetNumberList(), (Numbers{5}));
    EXPECT_EQ(rect->GetNumberList(), (Numbers{1, 2, 3, 4}));
    // A mismatched target comes back unchanged, so a non-null result does not prove that anything
    // was copied.
    EXPECT_EQ(i->Copy(rect.get()), rect.get());
    EXPECT_EQ(rect->GetNumberList(), (Numbers{1, 2, 3, 4}));
    std::unique_ptr<CCValue> u = make("uint", "5");
    i->Add(*u);
    EXPECT_EQ(i->GetNumberList(), (Numbers{5})) << "same width, other kind";
}

TEST_F(CCValueTest, ColorBytes)
{
    CCValueColor color(ccc3(1, 2, 3));
    EXPECT_EQ(color.GetNumberList(), (Numbers{1, 2, 3}));
    // Each byte is the component cut to a whole number and wrapped to 8 bits: 300.7 becomes 300
    // and then 44, and -1.5 becomes -1 and then 255. A NaN gives 0.
    color.r = 300.7f;
    color.g = -1.5f;
    color.b = std::numeric_limits<float>::quiet_NaN();
    const ccColor3B bytes = color.GetColor();
    EXPECT_EQ(bytes.r, 44);
    EXPECT_EQ(bytes.g, 255);
    EXPECT_EQ(bytes.b, 0);
    color.SetColor(ccc3(9, 8, 7));
    EXPECT_EQ(color.GetNumberList(), (Numbers{9, 8, 7}));
    EXPECT_EQ(CCValueColor(4, 5, 6).GetNumberList(), (Numbers{4, 5, 6}));
}

TEST_F(CCValueTest, RegistryRegistersAndUnregistersByCode)
{
    // Create gives a registry with no prototypes, unlike CreateDefault. Unregistering a code that
    // is not there has no effect.
    CCValueManager* empty = CCValueManager::Create();
    EXPECT_EQ(empty->GetValue(EValueType_Int), nullptr);
    empty->UnregistValue(EValueType_Int);

    CCValueInt* proto = new CCValueInt(12);
    // From here the registry owns the prototype, so the test must not delete it.
    empty->RegistValue(proto);
    EXPECT_EQ(empty->GetValue(EValueType_Int), proto);
    std::unique_ptr<CCValue> made(empty->CreateValue(EValueType_Int));
    EXPECT_EQ(made->GetNumberList(), (Numbers{12})) << "made by copying the prototype";

    // The first form deletes the registered prototype, not its argument.
    CCValueInt other(1);
    // The argument serves as a key through its type code, which is why an object on the stack can
    // be passed.
    empty->UnregistValue(&other);
    EXPECT_EQ(empty->GetValue(EValueType_Int), nullptr);
    EXPECT_EQ(empty->CreateValue(EValueType_Int), nullptr);

    // Unregistering through the prototype itself is safe too.
    CCValueFloat* f = new CCValueFloat();
    empty->RegistValue(f);
    // Here the argument is the very object being deleted, so its code has to be read before the
    // deletion. The test must not use f afterwards except through the registry's answer.
    empty->UnregistValue(f);
    EXPECT_EQ(empty->GetValue(EValueType_Float), nullptr);

    // Removing a prototype also removes its name: "point" now falls back to int, while "size" is
    // still found.
    manager->UnregistValue(EValueType_Point);
    EXPECT_EQ(manager->ValueTypeFromString("size"), EValueType_Size);
    LogCapture log;
    EXPECT_EQ(manager->ValueTypeFromString("point"), EValueType_Int);
}

TEST_F(CCValueTest, SharedManagerIsMadeOnce)
{
    // The shared registry comes filled with the default kinds, as the colour lookup shows, and
    // repeated calls return the same object.
    CCValueManager* shared = CCValueManager::SharedManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(CCValueManager::SharedManager(), shared);
    EXPECT_NE(shared->GetValue(EValueType_Color), nullptr);
}

TEST(CCValueDeathTest, TakenCodeAndPurgedRegistryStop)
{
    // Death tests run their statement in a child process, so the purge further down does not reach
    // the shared registry of this one. The default registry already has an int prototype, so a
    // second one trips the assertion; the pattern is a regular expression, hence the escaped
    // brackets.
    EXPECT_DEATH(
        {
            CCValueManager* m = CCValueManager::CreateDefault();
            m->RegistValue(new CCValueInt());
        },
        "m_mapValues.find\\(pValue->GetType\\(\\)\\) == m_mapValues.end\\(\\)");
    // Purging is final: asking for the shared registry afterwards stops the program instead of
    // building a new one.
    EXPECT_DEATH(
        {
            CCValueManager::PurgeSharedManager();
            CCValueManager::SharedManager();
        },
        "Assert failed: CCValueManager::SharedManager Purged");
}

} // namespace
