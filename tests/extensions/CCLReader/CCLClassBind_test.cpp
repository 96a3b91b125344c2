/*
 * Checks how nodes made from a layout are tied to a native owner object, and how the library hands
 * out binding factories. A factory makes a binding around an owner node. The binding then passes
 * named members to the owner and asks it for the selector behind a handler name, which it sets on
 * the menu item. OwnerNode records what reaches it, and Listener shows whether an item kept its
 * first target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCLReader/CCLClassBind.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "menu_nodes/CCMenuItem.h"
#include "support/NodeTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// A native owner: takes its members and answers menu handlers by name.
class OwnerNode : public CCNode, public CCLCppBindBase {
public:
    // The node is autoreleased, so the caller gets it without owning it and must retain it to keep
    // it past the pool.
    static OwnerNode* create()
    {
        OwnerNode* node = new OwnerNode();
        node->init();
        node->autorelease();
        return node;
    }

    // Records the call without retaining the member, so lastMember is good for comparing while the
    // node is still alive.
    void OnBindMember(const std::string& memberName, CCNode* member) override
    {
        members.push_back(memberName);
        lastMember = member;
    }
    // Null means that the name is unknown, which tells the binding to leave the menu item alone.
    SEL_MenuHandler GetMenuItemSelector(const std::string& funcName) override
    {
        return funcName == "onStart" ? menu_selector(OwnerNode::onStart) : nullptr;
    }
    void onStart(CCObject* sender) { taps.push_back(sender); }

    std::vector<std::string> members;
    CCNode* lastMember = nullptr;
    std::vector<CCObject*> taps;
};

// Counts activations, so that a test can tell whether a menu item still calls the target it was
// created with.
class Listener : public CCObject {
public:
    void onTap(CCObject* sender) { ++taps; }
    int taps = 0;
};

class ClassBindTest : public stage2d_test::NodeTest {};

TEST_F(ClassBindTest, NativeBindingHandsMembersAndMenuHandlersToItsOwner)
{
    OwnerNode* owner = OwnerNode::create();
    CCLClassBindLibrary* library = CCLClassBindLibrary::CreateDefault();
    // Both strings are labels that the binding reports back; the owner here is an OwnerNode
    // although its type name is given as "CCNode".
    CCLClassBind* bind = library->GetCppClassBindFactory()->CreateClassBind(owner, "CCNode", "Owner");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->GetNode(), owner);
    EXPECT_EQ(bind->GetNodeTypeName(), "CCNode");
    EXPECT_EQ(bind->GetClassName(), "Owner");
    EXPECT_EQ(owner->retainCount(), 1u) << "the binding does not keep its node";

    CCNode* member = CCNode::create();
    bind->BindMember(member, "CCNode", "title");
    EXPECT_EQ(owner->members, std::vector<std::string>{"title"});
    EXPECT_EQ(owner->lastMember, member);

    CCMenuItem* item = CCMenuItem::create();
    bind->BindMenuItemEvent(item, "onStart");
    // Activating the item runs the selector found by name, and the owner receives the item itself
    // as the sender.
    item->activate();
    EXPECT_EQ(owner->taps, std::vector<CCObject*>{item});

    // An unknown handler leaves the item's target as it was.
    Listener listener;
    CCMenuItem* other = CCMenuItem::create(&listener, menu_selector(Listener::onTap));
    bind->BindMenuItemEvent(other, "onMissing");
    other->activate();
    EXPECT_EQ(listener.taps, 1);
    EXPECT_EQ(owner->taps.size(), 1u);

    // The other events are for native owners to register themselves.
    CCLayer* layer = CCLayer::create();
    bind->BindNodeEvent(owner, "onEnter");
    bind->BindTouchEvent(layer, "onTouch", false, 0, true);
    bind->BindKeypadEvent(layer, "onKey");
    bind->BindAccelerateEvent(layer, "onAcc");
    bind->BindTapEvent(item, "onStart");
    // The null targets in this call and the next have to be accepted too, as the native binding
    // ignores these events.
    bind->BindControlEvent(nullptr, "onClick", 32);
    bind->BindUpdateEvent(nullptr, "onUpdate");
    // Still the one entry from "title": none of the event calls was passed on as a member.
    EXPECT_EQ(owner->members.size(), 1u);
}

TEST_F(ClassBindTest, NativeBindingOfAPlainOrNullNodeDoesNothing)
{
    CCLClassBindCppFactory* factory = CCLClassBindCppFactory::Create();
    // Two ways to have no native owner: no node at all, and a node that does not derive from
    // CCLCppBindBase. A binding is made in both cases, and its calls leave the menu item's target
    // in place.
    for (CCNode* node : {static_cast<CCNode*>(nullptr), CCNode::create()}) {
        CCLClassBindCpp* bind = static_cast<CCLClassBindCpp*>(factory->CreateClassBind(node, "CCNode", "X"));
        EXPECT_EQ(bind->GetCppBind(), nullptr);
        bind->BindMember(CCNode::create(), "CCNode", "m");
        Listener listener;
        CCMenuItem* item = CCMenuItem::create(&listener, menu_selector(Listener::onTap));
        bind->BindMenuItemEvent(item, "onStart");
        item->activate();
        EXPECT_EQ(listener.taps, 1);
    }
    OwnerNode* owner = OwnerNode::create();
    CCLClassBindCpp* bind = static_cast<CCLClassBindCpp*>(factory->CreateClassBind(owner, "CCNode", "X"));
    // OwnerNode has two bases, and the binding part may lie at another address than the node part.
    // The cast makes sure the matching part is compared.
    EXPECT_EQ(bind->GetCppBind(), static_cast<CCLCppBindBase*>(owner));
    // A null item is tolerated even when the owner knows the handler name.
    bind->BindMenuItemEvent(nullptr, "onStart");
}

// Stands for a script-side factory. The test looks at which factory is registered and at its
// reference count, so no binding is needed from it.
class ScriptClassBindFactory : public CCLClassBindFactory {
public:
    CCLClassBind* CreateClassBind(CCNode* node, const std::string& nodeTypeName, const std::string& className) override
    {
        return nullptr;
    }
};

TEST_F(ClassBindTest, LibraryHoldsOneScriptFactory)
{
    CCLClassBindLibrary* library = CCLClassBindLibrary::SharedLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(CCLClassBindLibrary::SharedLibrary(), library);
    EXPECT_NE(library->GetCppClassBindFactory(), nullptr);
    EXPECT_EQ(library->GetScriptClassBindFactory(), nullptr);

    ScriptClassBindFactory* first = new ScriptClassBindFactory();
    ScriptClassBindFactory* second = new ScriptClassBindFactory();
    // The count goes from 1 for the test's own reference to 2 for the library's. Registering the
    // same factory again must leave it at 2, not 3.
    library->RegistScriptClassBindFactory(first);
    library->RegistScriptClassBindFactory(first);
    EXPECT_EQ(first->retainCount(), 2u);
    // Replacing the factory gives back the library's reference to the old one, and registering
    // null does the same for the new one.
    library->RegistScriptClassBindFactory(second);
    EXPECT_EQ(library->GetScriptClassBindFactory(), second);
    EXPECT_EQ(first->retainCount(), 1u);
    library->RegistScriptClassBindFactory(nullptr);
    EXPECT_EQ(library->GetScriptClassBindFactory(), nullptr);
    EXPECT_EQ(second->retainCount(), 1u);
    // Gives back the references from the two new expressions; the library holds none by now.
    first->release();
    second->release();
}

TEST(ClassBindDeathTest, SharedLibraryAfterThePurgeStops)
{
    // The purge happens in a child process, so the shared library used by the other tests
    // survives. The first call makes the library exist, and the one after the purge has to stop
    // rather than make another.
    EXPECT_DEATH(
        {
            CCLClassBindLibrary::SharedLibrary();
            CCLClassBindLibrary::PurgeSharedLibrary();
            CCLClassBindLibrary::SharedLibrary();
        },
        "Assert failed: CCLClassBindLibrary::SharedLibrary Purged");
}

} // namespace
