#ifndef STAGE2D_TESTS_SUPPORT_NODETESTSUPPORT_H
#define STAGE2D_TESTS_SUPPORT_NODETESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/kmath.h"
#include "script_support/CCScriptSupport.h"
#include "support/RecordingScriptEngine.h"

namespace stage2d_test {

// A node that logs its drawing and life-cycle calls as "<name>:<what>" into
// a shared log, and can run a hook from inside each.
class LoggingNode : public stage2d::CCNode {
public:
    static LoggingNode* create(const std::string& name, std::vector<std::string>* log)
    {
        LoggingNode* node = new LoggingNode(name, log);
        node->autorelease();
        return node;
    }

    void draw() override { note("draw"); }
    void onEnter() override
    {
        note("enter");
        if (onEnterHook) {
            onEnterHook();
        }
        stage2d::CCNode::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("enterDone");
        stage2d::CCNode::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        note("exitStart");
        stage2d::CCNode::onExitTransitionDidStart();
    }
    void onExit() override
    {
        note("exit");
        if (onExitHook) {
            onExitHook();
        }
        stage2d::CCNode::onExit();
    }
    void cleanup() override
    {
        note("cleanup");
        if (onCleanupHook) {
            onCleanupHook();
        }
        stage2d::CCNode::cleanup();
    }
    void tick(float dt)
    {
        ticks.push_back(dt);
        note("tick");
    }

    const std::string& name() const { return m_name; }

    std::function<void()> onEnterHook, onExitHook, onCleanupHook;
    std::vector<float> ticks;

private:
    LoggingNode(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void note(const char* what)
    {
        if (m_log) {
            m_log->push_back(m_name + ":" + what);
        }
    }

    std::string m_name;
    std::vector<std::string>* m_log;
};

// A clean director, pool and script-engine manager per test, all taken down
// afterwards so nothing leaks into the next test.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage2d::CCPoolManager::purgePoolManager();
        stage2d::CCScriptEngineManager::purgeSharedManager();
        director = stage2d::CCDirector::sharedDirector();
    }

    void TearDown() override
    {
        // as the director's purge does: nothing scheduled keeps a node alive
        director->getScheduler()->unscheduleAll();
        director->getActionManager()->removeAllActions();
        stage2d::CCPoolManager::sharedPoolManager()->pop();
        director->release();
        kmGLFreeAll();
        stage2d::CCScriptEngineManager::purgeSharedManager();
        stage2d::CCPoolManager::purgePoolManager();
    }

    RecordingScriptEngine* installEngine(stage2d::ccScriptType type = stage2d::kScriptTypeLua)
    {
        auto* engine = new RecordingScriptEngine();
        engine->scriptType = type;
        stage2d::CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
        return engine;
    }

    // One scheduler tick of the director's scheduler.
    void tick(float dt) { director->getScheduler()->update(dt); }

    stage2d::CCDirector* director = nullptr;
};

}  // namespace stage2d_test

#endif
