#ifndef STAGE2D_TESTS_EXTENSIONS_CCLREADER_LAYOUTTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCLREADER_LAYOUTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CCExtCore/CCObjectRef.h"
#include "CCLReader/CCLReader.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "extensions/FakeScriptTestSupport.h"
#include "platform/CCFileUtils.h"
#include "support/GLTestFixture.h"
#include "support/TempDir.h"

namespace stage2d_test {

using namespace stage2d;
using namespace stage2d::extension;

// The layouts written for these tests, beside this file.
inline std::string layoutFixtureDir()
{
    return STAGE2D_TESTS_DIR "/extensions/CCLReader/layouts/";
}

inline CCNode* childAt(CCNode* node, unsigned int index)
{
    CCArray* children = node ? node->getChildren() : nullptr;
    return children && index < children->count() ? static_cast<CCNode*>(children->objectAtIndex(index)) : nullptr;
}

inline unsigned int childCount(CCNode* node)
{
    return node && node->getChildren() ? node->getChildren()->count() : 0;
}

// Layout files come from a temporary folder first, then the fixtures; a
// fake script side is installed; the shared node manager's cache and the
// autorelease pool are emptied after each test. The GL context is current:
// colour layers and sprites take their programs from the shader cache.
class LayoutTest : public stage2d::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({dir.path(), layoutFixtureDir()});
        factory = new FakeScriptBindFactory(&script);
        extend = new FakeScriptExtend(factory);
        CCScriptExtend::InitSharedScriptExtend(extend);
    }

    void TearDown() override
    {
        CCNodeManager::SharedManager()->EnableCache(true);
        CCNodeManager::SharedManager()->ClearAllCache();
        CCPoolManager::sharedPoolManager()->pop();
        CCScriptExtend::PurgeSharedScriptExtend();
        extend->release();
        factory->release();
        CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        GLTest::TearDown();
    }

    void file(const std::string& name, const std::string& text) { dir.write(name, text); }

    // The root prototype of a one-off document (not cached).
    CCNodeClass* read(const std::string& name, const std::string& text)
    {
        file(name, text);
        CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(name, nullptr);
        CCNodeManager::SharedManager()->ClearCache(name);
        return cls;
    }

    // A node tree of a one-off document under a 400 x 300 parent.
    CCNode* instance(const std::string& text, CCNode* owner = nullptr)
    {
        CCNodeClass* cls = read("doc.xml", text);
        return cls ? cls->CreateNodeInstance(parent(), owner) : nullptr;
    }

    CCNode* parent()
    {
        if (!m_pParent) {
            m_pParent = CCNode::create();
            m_pParent->setContentSize(CCSize(400, 300));
        }
        return m_pParent;
    }

    // A node with a script object of the class, as the owner of a tree.
    CCNode* scriptedOwner(const std::string& className = "Owner")
    {
        script.classes.insert(className);
        CCNode* owner = CCNode::create();
        factory->CreateScriptBind(owner, "CCNode", className);
        return owner;
    }

    // The member of an object's script object, or null.
    CCObject* member(CCObject* object, const std::string& name, std::string* type = nullptr)
    {
        auto it = script.members.find({object, name});
        if (it == script.members.end()) {
            return nullptr;
        }
        if (type) {
            *type = it->second.second;
        }
        return it->second.first;
    }

    TempDir dir;
    std::vector<std::string> savedSearchPaths;
    FakeScript script;
    FakeScriptBindFactory* factory = nullptr;
    FakeScriptExtend* extend = nullptr;

private:
    CCNode* m_pParent = nullptr;
};

} // namespace stage2d_test

#endif
