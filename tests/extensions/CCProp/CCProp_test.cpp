/*
 * Checks how a property list built from a null-terminated array of name and value pairs is walked,
 * copied and reassigned. The tests share one helper that turns a walk into "name=value" strings,
 * so order, blanks and empty values can be compared at once. A property may be fetched only after
 * the iterator has moved onto one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCProp/CCProp.h"

using namespace stage2d::extension;

namespace {

// Rewinds first, so the result does not depend on where an earlier walk stopped.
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
    // The blanks around 1 must survive untrimmed, and the empty value of c must not be taken for
    // the end of the list.
    const char* atts[] = {"b", "2", "a", " 1 ", "c", "", nullptr};
    CCPropList list(atts);
    EXPECT_EQ(walk(list), (std::vector<std::string>{"b=2", "a= 1 ", "c="}));
    // a second walk starts over; past the end the iterator wraps to the start
    EXPECT_EQ(walk(list), (std::vector<std::string>{"b=2", "a= 1 ", "c="}));
    // The walk above ended with a false return, so this step lands on the first pair again.
    EXPECT_TRUE(list.NextIterator());
    EXPECT_EQ(list.GetProp().GetName(), "b");

    // a copy starts at the end, whatever the original's position
    CCPropList copy(list);
    EXPECT_TRUE(copy.NextIterator());
    EXPECT_EQ(copy.GetProp().GetName(), "b");
}

TEST(CCPropList, AssignReplacesTheAttributesWhateverCameBefore)
{
    const char* three[] = {"x", "1", "y", "2", "relative", "Center", nullptr};
    const char* one[] = {"file", "icon.png", nullptr};
    // A null in a value position becomes an empty value, while a null in a name position ends the
    // list.
    const char* two[] = {"w", nullptr, "h", "20", nullptr};
    CCPropList list;
    list.Assign(three);
    EXPECT_EQ(walk(list), (std::vector<std::string>{"x=1", "y=2", "relative=Center"}));
    // Going from three pairs to one shows that no leftover of the longer list remains.
    list.Assign(one);
    EXPECT_EQ(walk(list), (std::vector<std::string>{"file=icon.png"}));
    CCPropList copy(list);
    EXPECT_EQ(walk(copy), (std::vector<std::string>{"file=icon.png"}));
    CCPropList assigned;
    assigned = list;
    EXPECT_EQ(walk(assigned), (std::vector<std::string>{"file=icon.png"}));
    list.Assign(two);
    EXPECT_EQ(walk(list), (std::vector<std::string>{"w=", "h=20"}));
    list.Assign(nullptr);
    EXPECT_FALSE(list.NextIterator());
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
    // The pattern is a regular expression matched against the death message, hence the escaped
    // parentheses.
    EXPECT_DEATH(empty.GetProp(), "m_ite != End\\(\\)");
}

} // namespace
