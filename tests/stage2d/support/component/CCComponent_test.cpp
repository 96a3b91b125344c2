/*
 * Tests how components attach to a node, mainly by comparing a shared log of enter, exit and
 * update events with the expected sequence. A component enters when it is added and exits when it
 * is removed, while updates arrive through the node's scheduler when the test calls tick().
 * Several cases look at the link between the component container and that scheduler, because a
 * scheduled node is also kept alive by it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NodeTestSupport.h"
#include "support/component/CCComponent.h"
#include "support/component/CCComponentContainer.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

using Log = std::vector<std::string>;

// Logs "<name>:enter", "<name>:exit" and "<name>:update" into a shared log.
class LoggingComponent : public CCComponent {
public:
    // The returned component is autoreleased, so a test doesn't release it; whatever keeps it
    // longer must hold its own reference.
    static LoggingComponent* create(const char* name, Log* log)
    {
        auto* c = new LoggingComponent(log);
        c->setName(name);
        c->autorelease();
        return c;
    }
    void onEnter() override { m_log->push_back(std::string(getName()) + ":enter"); }
    void onExit() override { m_log->push_back(std::string(getName()) + ":exit"); }
    void update(float) override { m_log->push_back(std::string(getName()) + ":update"); }

private:
    explicit LoggingComponent(Log* log) : m_log(log) {}
    // Not owned; the log must outlive the component, since onExit can still write to it during the
    // node's destruction.
    Log* m_log;
};

// The log outlives the nodes: they die when the fixture drains the pool.
class ComponentTest : public NodeTest {
protected:
    Log log;
};

}  // namespace

TEST_F(ComponentTest, ComponentsEnterOnceByNameAndUpdateInArrivalOrder)
{
    CCNode* node = CCNode::create();
    // No scene runs this node, so the test enters and exits it by hand.
    node->onEnter();
    LoggingComponent* b = LoggingComponent::create("b", &log);
    EXPECT_TRUE(node->addComponent(b));
    EXPECT_TRUE(node->addComponent(LoggingComponent::create("a", &log)));
    // The name is already taken, so the newcomer is refused. The log check below shows that it was
    // never entered.
    EXPECT_FALSE(node->addComponent(LoggingComponent::create("a", &log)));
    EXPECT_EQ(b->getOwner(), node);
    EXPECT_EQ(log, (Log{"b:enter", "a:enter"}));

    log.clear();
    tick(0.1f);
    // Updates follow the order of adding, not the order of names.
    EXPECT_EQ(log, (Log{"b:update", "a:update"}));

    log.clear();
    EXPECT_TRUE(node->removeComponent("b"));
    EXPECT_FALSE(node->removeComponent("b"));
    EXPECT_FALSE(node->removeComponent(nullptr));
    // Reading b after its removal relies on the autorelease pool still holding a reference to it.
    EXPECT_EQ(b->getOwner(), nullptr);
    tick(0.1f);
    EXPECT_EQ(log, (Log{"b:exit", "a:update"}));
    node->onExit();
}

TEST_F(ComponentTest, ContainerGetAndEmptiness)
{
    CCNode* node = CCNode::create();
    // A container made directly on the stack, apart from the one the node uses for its own
    // components.
    CCComponentContainer container(node);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(container.get("x"), nullptr);

    LoggingComponent* x = LoggingComponent::create("x", &log);
    container.add(x);
    EXPECT_EQ(container.get("x"), x);
    EXPECT_EQ(container.get(nullptr), nullptr);
    container.remove("x");
    EXPECT_EQ(container.get("x"), nullptr);
    EXPECT_TRUE(container.isEmpty());

    container.add(LoggingComponent::create("y", &log));
    container.removeAll();
    EXPECT_TRUE(container.isEmpty());
    // Makes sure the node isn't left scheduled for updates when the test ends.
    node->unscheduleUpdate();
}

TEST_F(ComponentTest, RemovingTheLastComponentLeavesTheUpdateScheduled)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->addComponent(LoggingComponent::create("only", &log));
    // Taken after the component was added, so the count includes the scheduler's reference to the
    // node.
    unsigned int scheduledRefs = node->retainCount();
    node->removeComponent("only");
    // the scheduler still holds the node; the update skips the empty container
    EXPECT_EQ(node->retainCount(), scheduledRefs);
    tick(0.1f);
    EXPECT_EQ(log, (Log{"only:enter", "only:exit"}));
    node->onExit();
}

TEST_F(ComponentTest, AComponentAddedAfterRemoveAllIsUpdatedAgain)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->addComponent(LoggingComponent::create("first", &log));
    node->removeAllComponents();
    tick(0.1f);

    log.clear();
    // The node must receive updates again after removeAllComponents(), or the log would hold only
    // the enter event.
    node->addComponent(LoggingComponent::create("second", &log));
    tick(0.1f);
    EXPECT_EQ(log, (Log{"second:enter", "second:update"}));
    node->onExit();
}

TEST_F(ComponentTest, DestroyingANodeEmptiesItsComponentsWhileItsSchedulerLives)
{
    // Created with new rather than create(), so no pool reference delays the destructor past the
    // release below.
    CCNode* node = new CCNode();
    // the node holds the only reference to its scheduler
    CCScheduler* scheduler = new CCScheduler();
    node->setScheduler(scheduler);
    scheduler->release();

    node->addComponent(LoggingComponent::create("c", &log));
    // taken out of the scheduler's update list by hand, so the node can die
    // with its components still in place
    scheduler->unscheduleUpdateForTarget(node);
    // Drops the last reference, so the destructor runs here and the exit event is in the log
    // before the next line compares it.
    node->release();
    EXPECT_EQ(log, (Log{"c:enter", "c:exit"}));
}
