/*
 * Checks how script bindings are created for an owner and how the one shared script extension is
 * installed and purged, with fakes in place of a script engine. The factory makes FakeScriptBind
 * objects that all work on the FakeScript of the fixture, so what one binding stores another can
 * read, and the log of calls shows the order of the steps. Bindings are autoreleased and retain
 * their owner, so the tests pop the pool before they check or drop the last references. The shared
 * extension outlives a single test unless purged, which TearDown does.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CCExtCore/CCScriptBind.h"
#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "GUI/CCLabel/CCRichLabel.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/RecordingScriptEngine.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// A script side in a few maps: classes that "load", the script objects set
// up by Bind, their members and their functions.
struct FakeScript {
    std::set<std::string> classes;
    // Keyed by the object's address, and nothing here retains it: entries are only good while the
    // test keeps the object alive.
    std::map<const CCObject*, std::string> objects;
    // From owner and member name to the member and the type name it was bound under.
    std::map<std::pair<const CCObject*, std::string>, std::pair<CCObject*, std::string>> members;
    std::set<std::pair<const CCObject*, std::string>> functions;
    std::vector<std::string> calls;
    // Starts at 1 because GetFunction answers 0 for a function that is not there.
    int nextHandler = 1;
};

class FakeScriptBind : public CCScriptBind {
public:
    FakeScriptBind(CCScriptEngineProtocol* engine, FakeScript* script) : CCScriptBind(engine), m_script(script) {}

    void Bind(const std::string& className) override
    {
        // Logging the type name here lets a test prove that it was set before Bind ran.
        m_script->calls.push_back("Bind " + className + " on " + GetTypeName());
        if (!m_script->classes.count(className)) {
            // A class that does not load turns off this binding alone and leaves no entry in
            // `objects`, so ExistScriptBind stays false for the owner.
            m_valid = false;
            return;
        }
        m_script->objects[GetObject()] = className;
    }
    void BindMember(const std::string& name, CCObject* object, const std::string& typeName) override
    {
        if (m_valid) {
            m_script->members[{GetObject(), name}] = {object, typeName};
        }
    }
    void ClearMember(const std::string& name) override
    {
        if (m_valid) {
            m_script->members.erase({GetObject(), name});
        }
    }
    void BindMemberAndTakeOwner(const std::string& name, CCObject* object, const std::string& typeName) override
    {
        // The fake takes no ownership: no reference is added or dropped, and the member stays the
        // test's to release.
        BindMember(name, object, typeName);
    }
    int GetFunction(const std::string& name) override
    {
        // Every successful call hands out a new number, even for the same function: the first
        // gives 1, the next 2.
        return m_valid && m_script->functions.count({GetObject(), name}) ? m_script->nextHandler++ : 0;
    }
    CCObject* GetMember(const std::string& name, const std::string& typeName) override
    {
        // The type name must equal the one given to BindMember; a member asked for under another
        // type gives null, as if it were not bound.
        auto it = m_script->members.find({GetObject(), name});
        return m_valid && it != m_script->members.end() && it->second.second == typeName ? it->second.first : nullptr;
    }

private:
    FakeScript* m_script;
    // True from the start, so that a wrapper made without Bind can reach the members and functions
    // of its object.
    bool m_valid = true;
};

class FakeScriptBindFactory : public CCScriptBindFactory {
public:
    explicit FakeScriptBindFactory(FakeScript* script) : m_script(script) {}

    bool ExistScriptBind(CCObject* object, const std::string& typeName) override
    {
        // Only the object decides; the type name is ignored.
        return m_script->objects.count(object) > 0;
    }
    CCScriptBind* CreateScriptBindImpl() override
    {
        m_script->calls.push_back("CreateScriptBindImpl");
        FakeScriptBind* bind = new FakeScriptBind(nullptr, m_script);
        // The caller gets no reference of its own and must retain the binding to keep it past the
        // next pool pop.
        bind->autorelease();
        return bind;
    }

private:
    FakeScript* m_script;
};

class FakeHandler : public CCControlEventHandler {
public:
    explicit FakeHandler(int handler) : handler(handler) {}
    void HandleEvent(CCObject* sender, CCControlEvent controlEvent) override {}
    int handler;
};

class FakeDelegate : public CCRichLabelDelegate {
public:
    explicit FakeDelegate(int handler) : handler(handler) {}
    void onClickLink(CCRichLabel* label, const std::string& link) override {}
    int handler;
};

class FakeScriptExtend : public CCScriptExtend {
public:
    FakeScriptExtend(CCScriptEngineProtocol* engine, CCScriptBindFactory* factory) : CCScriptExtend(engine, factory) {}
    ~FakeScriptExtend() override { ++destroyed; }

    // Comes with the one reference from `new`, not autoreleased, so the caller must release it.
    // The delegate below is likewise the caller's, who deletes it.
    CCControlEventHandler* CreateControlEventHandler(int handler) override { return new FakeHandler(handler); }
    CCRichLabelDelegate* CreateRichLabelDelegate(int handler) override { return new FakeDelegate(handler); }

    // Shared by all tests in the process, so a test that reads it sets it to zero first.
    static int destroyed;
};

int FakeScriptExtend::destroyed = 0;

class ScriptBindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The only class that loads; binding any other name takes the failure path.
        script.classes = {"game.Panel"};
        factory = new FakeScriptBindFactory(&script);
    }
    void TearDown() override
    {
        // Purging with nothing installed does nothing, so this suits tests that never install an
        // extension. The pop then frees leftover bindings while `script`, which they point to,
        // still exists.
        CCScriptExtend::PurgeSharedScriptExtend();
        factory->release();
        CCPoolManager::sharedPoolManager()->pop();
    }

    FakeScript script;
    FakeScriptBindFactory* factory = nullptr;
};

TEST_F(ScriptBindTest, CreateScriptBindInitsThenBindsAndHoldsItsOwner)
{
    CCObject* owner = new CCObject();
    CCScriptBind* bind = factory->CreateScriptBind(owner, "CCNode", "game.Panel");
    ASSERT_NE(bind, nullptr);
    bind->retain();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"CreateScriptBindImpl", "Bind game.Panel on CCNode"}))
        << "the owner and type are in place before Bind";
    EXPECT_EQ(bind->GetObject(), owner);
    EXPECT_EQ(bind->GetTypeName(), "CCNode");
    // One reference from `new` and one held by the binding.
    EXPECT_EQ(owner->retainCount(), 2u);
    EXPECT_TRUE(factory->ExistScriptBind(owner, "CCNode"));

    // A second wrapper reaches the same script object, without Bind.
    script.calls.clear();
    CCScriptBind* wrapper = factory->GetScriptBind(owner, "CCNode");
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(wrapper, bind);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"CreateScriptBindImpl"}));
    CCObject* member = new CCObject();
    wrapper->BindMember("btn", member, "CCNode");
    // Members are filed under the owner, not the binding, so what the wrapper stored is visible
    // through the first one.
    EXPECT_EQ(bind->GetMember("btn", "CCNode"), member);
    EXPECT_EQ(bind->GetMember("btn", "CCSprite"), nullptr);
    wrapper->ClearMember("btn");
    EXPECT_EQ(bind->GetMember("btn", "CCNode"), nullptr);

    bind->release();
    // With the test's own reference dropped above, the pool holds the last ones to both bindings.
    // The pop destroys them, and a count of 1 shows that each gave up the owner.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(owner->retainCount(), 1u) << "the bindings release their owner";
    owner->release();
    member->release();
}

TEST_F(ScriptBindTest, FailedBindGivesAnInertBindingNotNull)
{
    CCObject* owner = new CCObject();
    EXPECT_FALSE(factory->ExistScriptBind(owner, "CCNode"));
    CCScriptBind* bind = factory->CreateScriptBind(owner, "CCNode", "game.Missing");
    ASSERT_NE(bind, nullptr);
    EXPECT_FALSE(factory->ExistScriptBind(owner, "CCNode"));
    // The function does exist for this owner, so the 0 below comes from the failed Bind and not
    // from a missing name.
    script.functions.insert({owner, "onClick"});
    EXPECT_EQ(bind->GetFunction("onClick"), 0);
    bind->BindMember("x", owner, "CCObject");
    EXPECT_EQ(bind->GetMember("x", "CCObject"), nullptr);

    EXPECT_NE(factory->GetScriptBind(owner, "CCNode"), nullptr) << "a wrapper exists even without a script object";
    // A new wrapper never went through the failed Bind, so it finds the function that the inert
    // binding would not give.
    EXPECT_NE(factory->GetScriptBind(owner, "CCNode")->GetFunction("onClick"), 0);
    CCPoolManager::sharedPoolManager()->pop();
    owner->release();
}

TEST_F(ScriptBindTest, OneExtensionIsInstalledUntilPurged)
{
    EXPECT_EQ(CCScriptExtend::SharedScriptExtend(), nullptr);
    CCScriptExtend::PurgeSharedScriptExtend(); // nothing installed: nothing happens

    FakeScriptExtend::destroyed = 0;
    FakeScriptExtend* extend = new FakeScriptExtend(nullptr, factory);
    EXPECT_EQ(factory->retainCount(), 2u);
    CCScriptExtend::InitSharedScriptExtend(extend);
    // The installed extension keeps a reference of its own, so it survives this release, and the
    // purge below drops the last one.
    extend->release();
    EXPECT_EQ(CCScriptExtend::SharedScriptExtend(), extend);
    EXPECT_EQ(CCScriptExtend::SharedScriptExtend()->GetScriptBindFactory(), factory);

    CCControlEventHandler* handler = extend->CreateControlEventHandler(7);
    EXPECT_EQ(static_cast<FakeHandler*>(handler)->handler, 7);
    EXPECT_EQ(handler->retainCount(), 1u);
    handler->release();
    CCRichLabelDelegate* delegate = extend->CreateRichLabelDelegate(8);
    delete delegate;

    CCScriptExtend::PurgeSharedScriptExtend();
    EXPECT_EQ(CCScriptExtend::SharedScriptExtend(), nullptr);
    EXPECT_EQ(FakeScriptExtend::destroyed, 1);
    EXPECT_EQ(factory->retainCount(), 1u) << "the extension released its factory";

    // No purged mark: a later installation is allowed.
    FakeScriptExtend* again = new FakeScriptExtend(nullptr, factory);
    CCScriptExtend::InitSharedScriptExtend(again);
    again->release();
    EXPECT_EQ(CCScriptExtend::SharedScriptExtend(), again);
}

TEST_F(ScriptBindTest, InstallingTwiceOrNullStops)
{
    // A death test runs its statement in a child process, so nothing is installed in this one. The
    // second argument is matched against what the child printed as it died.
    EXPECT_DEATH(CCScriptExtend::InitSharedScriptExtend(nullptr), "pScriptExtend");
    // The first installation has to succeed; the expected message belongs to the second, which
    // finds an extension already in place.
    EXPECT_DEATH(
        {
            CCScriptExtend::InitSharedScriptExtend(new FakeScriptExtend(nullptr, factory));
            CCScriptExtend::InitSharedScriptExtend(new FakeScriptExtend(nullptr, factory));
        },
        "s_instance == NULL");
}

} // namespace
