/*
 * Stands in for a script engine, so that code using script bindings can be tested without one. All
 * state lives in one FakeScript, which a test fills with classes and functions; binds made by the
 * factory read and change it, keyed by the object they are bound to. FakeScriptInstall puts an
 * extension with that factory in the shared place and takes it out again. The FakeScript must
 * outlive the binds and the factory, which keep plain pointers to it.
 */
#ifndef STAGE2D_TESTS_EXTENSIONS_FAKESCRIPTTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_FAKESCRIPTTESTSUPPORT_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CCExtCore/CCScriptBind.h"
#include "base_nodes/CCNode.h"

namespace stage2d_test {

using stage2d::CCObject;
using stage2d::extension::CCScriptBind;
using stage2d::extension::CCScriptBindFactory;
using stage2d::extension::CCScriptExtend;

// A script side in a few maps, for the script-binding paths.
struct FakeScript {
    std::set<std::string> classes;
    // The class each object was bound to. The keys are bare addresses and hold no reference.
    std::map<const CCObject*, std::string> objects;
    // From owner and member name to the member object and the type name it was bound under.
    std::map<std::pair<const CCObject*, std::string>, std::pair<CCObject*, std::string>> members;
    std::set<std::pair<const CCObject*, std::string>> functions;
    // One entry per reference taken over, so an object handed over twice is released twice.
    std::vector<CCObject*> owned;
    // Starts at 1 because GetFunction answers 0 when there is no such function.
    int nextHandler = 1;
    // The member function each handler id given out stands for.
    std::map<int, std::string> handlerNames;
    ~FakeScript()
    {
        for (CCObject* o : owned) {
            o->release();
        }
    }
};

class FakeScriptBind : public CCScriptBind {
public:
    explicit FakeScriptBind(FakeScript* script) : CCScriptBind(nullptr), m_script(script) {}

    void Bind(const std::string& className) override
    {
        // An unknown class leaves no entry, so ExistScriptBind goes on answering false for the
        // object.
        if (m_script->classes.count(className)) {
            m_script->objects[GetObject()] = className;
        }
    }
    void BindMember(const std::string& name, CCObject* object, const std::string& typeName) override
    {
        m_script->members[{GetObject(), name}] = {object, typeName};
    }
    void ClearMember(const std::string& name) override { m_script->members.erase({GetObject(), name}); }
    void BindMemberAndTakeOwner(const std::string& name, CCObject* object, const std::string& typeName) override
    {
        BindMember(name, object, typeName);
        // No retain here: the caller's reference passes to the script side. Clearing or replacing
        // the member does not release it; that waits for the FakeScript destructor.
        m_script->owned.push_back(object);
    }
    int GetFunction(const std::string& name) override
    {
        if (!m_script->functions.count({GetObject(), name})) {
            return 0;
        }
        m_script->handlerNames[m_script->nextHandler] = name;
        // Every successful call gives a new id, even for the same name: asking twice on a fresh
        // script gives 1 and 2, both mapped to that name.
        return m_script->nextHandler++;
    }
    // Of the type asked for; a node of any class counts as "CCNode", as the
    // script side's class tree has it.
    CCObject* GetMember(const std::string& name, const std::string& typeName) override
    {
        auto it = m_script->members.find({GetObject(), name});
        if (it == m_script->members.end()) {
            return nullptr;
        }
        CCObject* object = it->second.first;
        // A node bound as "CCSprite" is found when asked for as "CCSprite" or "CCNode", but gives
        // null for "CCLayer".
        const bool node = typeName == "CCNode" && dynamic_cast<stage2d::CCNode*>(object) != nullptr;
        return it->second.second == typeName || node ? object : nullptr;
    }

private:
    FakeScript* m_script;
};

class FakeScriptBindFactory : public CCScriptBindFactory {
public:
    explicit FakeScriptBindFactory(FakeScript* script) : m_script(script) {}
    bool ExistScriptBind(CCObject* object, const std::string&) override { return m_script->objects.count(object) > 0; }
    CCScriptBind* CreateScriptBindImpl() override
    {
        FakeScriptBind* bind = new FakeScriptBind(m_script);
        bind->autorelease();
        return bind;
    }

private:
    FakeScript* m_script;
};

class FakeScriptExtend : public CCScriptExtend {
public:
    explicit FakeScriptExtend(CCScriptBindFactory* factory) : CCScriptExtend(nullptr, factory) {}
    stage2d::extension::CCControlEventHandler* CreateControlEventHandler(int) override { return nullptr; }
    stage2d::extension::CCRichLabelDelegate* CreateRichLabelDelegate(int) override { return nullptr; }
};

// The fake script side installed as the shared script extension while this
// lives.
class FakeScriptInstall {
public:
    explicit FakeScriptInstall(FakeScript* script)
        : factory(new FakeScriptBindFactory(script)), extend(new FakeScriptExtend(factory))
    {
        CCScriptExtend::InitSharedScriptExtend(extend);
    }
    ~FakeScriptInstall()
    {
        // Runs while both references below are still held, so the purge cannot destroy either
        // object early.
        CCScriptExtend::PurgeSharedScriptExtend();
        extend->release();
        factory->release();
    }
    // A copy would release the same two objects a second time.
    FakeScriptInstall(const FakeScriptInstall&) = delete;
    FakeScriptInstall& operator=(const FakeScriptInstall&) = delete;

    // Must stay declared before extend: members are initialised in declaration order, and extend
    // is built from factory.
    FakeScriptBindFactory* factory;
    FakeScriptExtend* extend;
};

} // namespace stage2d_test

#endif
