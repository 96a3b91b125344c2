#ifndef STAGE2D_TESTS_ACTIONS_ACTIONTESTSUPPORT_H
#define STAGE2D_TESTS_ACTIONS_ACTIONTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "base_nodes/CCNodeRGBA.h"
#include "support/NodeTestSupport.h"

namespace stage2d_test {

// An interval action that logs its protocol calls as "<name>:start",
// "<name>:<progress>", "<name>:stop" into a shared log and keeps the
// progress values it was given.
class ProbeAction : public stage2d::CCActionInterval {
public:
    static ProbeAction* create(const std::string& name, float d, std::vector<std::string>* log)
    {
        auto* a = new ProbeAction();
        a->initWithDuration(d);
        a->m_name = name;
        a->m_log = log;
        a->autorelease();
        return a;
    }

    void startWithTarget(stage2d::CCNode* target) override
    {
        note("start");
        stage2d::CCActionInterval::startWithTarget(target);
    }
    void stop() override
    {
        note("stop");
        stage2d::CCActionInterval::stop();
    }
    void update(float t) override
    {
        progress.push_back(t);
        char buf[32];
        snprintf(buf, sizeof buf, "%g", t);
        note(buf);
    }
    stage2d::CCObject* copyWithZone(stage2d::CCZone* zone) override
    {
        auto* copy = new ProbeAction();
        copy->initWithDuration(m_fDuration);
        copy->m_name = m_name + "'";
        copy->m_log = m_log;
        return copy;
    }
    stage2d::CCActionInterval* reverse() override { return create(m_name + "~", m_fDuration, m_log); }

    std::vector<float> progress;

private:
    void note(const std::string& what)
    {
        if (m_log) {
            m_log->push_back(m_name + ":" + what);
        }
    }

    std::string m_name;
    std::vector<std::string>* m_log = nullptr;
};

// Counts the calls a call-func action makes into it.
class CallCounter : public stage2d::CCObject {
public:
    static CallCounter* create()
    {
        auto* c = new CallCounter();
        c->autorelease();
        return c;
    }
    void hit() { ++hits; }
    void hitNode(stage2d::CCNode* node) { nodes.push_back(node); }

    int hits = 0;
    std::vector<stage2d::CCNode*> nodes;
};

// Nodes that run (so their actions are stepped) for the length of a test,
// with frames stepped by hand through the director's scheduler, which steps
// the action manager.
class ActionTest : public NodeTest {
protected:
    void TearDown() override
    {
        for (stage2d::CCNode* node : m_nodes) {
            node->onExit();
            node->release();
        }
        m_nodes.clear();
        NodeTest::TearDown();
    }

    // A running coloured node (white, opaque) at the given position.
    stage2d::CCNodeRGBA* makeNode(float x = 0, float y = 0)
    {
        stage2d::CCNodeRGBA* node = stage2d::CCNodeRGBA::create();
        node->init();
        node->setPosition(x, y);
        keep(node);
        return node;
    }

    // A running node without colour or opacity.
    stage2d::CCNode* makePlainNode()
    {
        stage2d::CCNode* node = stage2d::CCNode::create();
        keep(node);
        return node;
    }

    // Steps `frames` frames of dt each.
    void frames(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            tick(dt);
        }
    }

    // Ends the frame's autorelease pool, as the director does.
    void drainPool() { stage2d::CCPoolManager::sharedPoolManager()->pop(); }

    // Keeps the node running until the test ends.
    void keep(stage2d::CCNode* node)
    {
        node->retain();
        node->onEnter();
        m_nodes.push_back(node);
    }

private:
    std::vector<stage2d::CCNode*> m_nodes;
};

}  // namespace stage2d_test

#endif
