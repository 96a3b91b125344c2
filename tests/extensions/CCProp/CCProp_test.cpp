#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCProp/CCProp.h"

using namespace stage2d::extension;

namespace {

std::vector<std::string> walk(CCPropList& list)
{
    std::vector<std::string> out;
    list.ResetIterator();
    while (list.NextIterator()) {
        out.push_back(list.GetProp().m_strName + "=" + list.GetProp().m_strValue);
    }
    return out;
}

TEST(CCPropList, WalksAttributesInDocumentOrder)
{
    const char* atts[] = {"b", "2", "a", " 1 ", "c", "", nullptr};
    CCPropList list(atts);
    EXPECT_EQ(walk(list), (std::vector<std::string>{"b=2", "a= 1 ", "c="}));
    // a second walk starts over; past the end the iterator wraps to the start
    EXPECT_EQ(walk(list), (std::vector<std::string>{"b=2", "a= 1 ", "c="}));
    EXPECT_TRUE(list.NextIterator());
    EXPECT_EQ(list.GetProp().GetName(), "b");

    // a copy starts at the end, whatever the original's position
    CCPropList copy(list);
    EXPECT_TRUE(copy.NextIterator());
    EXPECT_EQ(copy.GetProp().GetName(), "b");
}

TEST(CCPropList, EmptyAndNullListsEndAtOnce)
{
    CCPropList empty;
    EXPECT_FALSE(empty.NextIterator());
    CCPropList fromNull(nullptr);
    EXPECT_FALSE(fromNull.NextIterator());
    const char* none[] = {nullptr};
    CCPropList fromEmpty(none);
    EXPECT_FALSE(fromEmpty.NextIterator());
    EXPECT_FALSE(fromEmpty.NextIterator()) << "stays at the end";
}

TEST(CCPropListDeathTest, GetPropAtTheEndStops)
{
    CCPropList empty;
    EXPECT_DEATH(empty.GetProp(), "m_ite != m_props.end\\(\\)");
}

} // namespace
