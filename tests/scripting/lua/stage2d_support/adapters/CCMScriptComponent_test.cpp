/*
 * Checks the model component that is backed by a Lua object, from the XML that declares it to the
 * methods it calls on activation. The fixture registers the parser for "Script" elements, places
 * three Lua modules in package.loaded and lets the model manager read files from a temporary
 * folder. Starting or ending a root model, or calling ActivateRecurse, leads to OnActivate and
 * OnDeactivate, which append the object's `who` field and a sign to the Lua table `calls`.
 * Comparing that log as text fixes the order as well as the number of calls. Other cases cover
 * bindings that give no object, errors raised in scripts, and components without a Lua engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CCMScriptComponent.h"
#include "CCModel/CCModelManager.h"
#include "LuaExtensions.h"
#include "scripting/support/LuaTestSupport.h"
#include "support/LogCapture.h"
#include "support/SearchPathScope.h"
#include "support/RecordingScriptEngine.h"
#include "support/TempDir.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;
using stage2d_test::LuaEngineTest;

namespace {

// The script host as the client starts it, the "Script" component
// registered, model files read from a temporary folder. The scripts' log
// of component calls is the global table `calls`.
class ScriptComponentTest : public LuaEngineTest {
protected:
    void SetUp() override
    {
        LuaEngineTest::SetUp();
        tolua_Extensions_open(L);
        paths.reset(new stage2d::test::SearchPathScope({dir.path()}));
        // The parser library belongs to a shared manager that outlives the fixture, so the factory
        // is registered once per process, not once per test.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            CCModelManager::SharedManager()->GetComponentElemParserLibrary()->RegistElemParserFactory(
                "Script", CCMScriptComponentElemParserFactory::Create());
        }
        // Storing the modules in package.loaded lets require find them without files. The methods
        // read self.who, which the Data elements supply; an object without it would raise an error
        // on the concatenation.
        run("calls = {} "
            "local function module(name) local M = {} package.loaded[name] = M "
            "  function M:OnActivate() calls[#calls + 1] = self.who .. '+' end "
            "  function M:OnDeactivate() calls[#calls + 1] = self.who .. '-' end return M end "
            "module('game.units.Unit') module('game.Other') module('Plain')");
    }

    void TearDown() override
    {
        // Ending the root model can still run OnDeactivate, so it comes before the base class
        // takes the Lua state down. It is also reached when a test started no root model or has
        // already ended it.
        manager()->EndRootModel();
        manager()->ClearAllCache();
        drain();
        paths.reset();
        LuaEngineTest::TearDown();
    }

    static CCModelManager* manager() { return CCModelManager::SharedManager(); }

    std::string calls()
    {
        // Unlike a read that consumes the log, this leaves `calls` as it is; a test that wants a
        // fresh log sets calls = {} itself.
        run("joined = table.concat(calls, ' ')");
        return globalString("joined");
    }

    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

TEST_F(ScriptComponentTest, OnActivateRunsBeforeChildrenAndOnDeactivateAfter)
{
    // A bind without a leading slash is taken from the folder of the model file, so "units/Unit"
    // in game/world.xml becomes game.units.Unit. A leading slash starts at the root: "/Plain"
    // gives Plain.
    dir.write("game/world.xml", R"(<Root><Model name="world">
        <Components><Script bind="units/Unit"><Data who="world" hp="12"/><Data speed="1.50" hp="30"/></Script></Components>
        <Childs>
          <Model name="a"><Components><Script name="brain" bind="/game/Other"><Data who="a"/></Script></Components>
            <Childs><Model name="b"><Components><Script bind="/Plain"><Data who="b"/></Script></Components></Model></Childs>
          </Model>
          <Model name="c"><Components><Script bind="units/Unit"><Data who="c"/></Script></Components></Model>
        </Childs></Model></Root>)");
    manager()->StartRootModel("game/world");
    CCModel* root = manager()->GetRootModel();
    ASSERT_TRUE(root);
    // A parent comes before its children and siblings follow the file, so the subtree of a, with b
    // in it, is finished before c starts.
    EXPECT_EQ("world+ a+ b+ c+", calls());

    auto* unit = dynamic_cast<CCMScriptComponent*>(root->GetComponent("Unit"));
    ASSERT_TRUE(unit) << "named after the last part of its module";
    EXPECT_EQ("game.units.Unit", unit->GetScriptName());
    // The name attribute wins over the module's last part: this component is "brain", not "Other".
    EXPECT_TRUE(root->FindModelComponent("a", "brain"));
    EXPECT_TRUE(root->FindModelComponent("a/b", "Plain")) << "a module without a dot names itself";

    // Data props are string fields of the object; the value read last wins.
    stack->pushCCObject(unit, "CCMScriptComponent");
    lua_setglobal(L, "unit");
    // 1.50 keeps its trailing zero, which a conversion to a number would lose, and hp is 30
    // because the second Data element overwrites the 12. rawget bypasses metatables, so nil there
    // shows that the class table shared by the objects was not written to.
    run("kinds = type(unit.hp) .. ',' .. type(unit.speed) .. ',' .. unit.hp .. ',' .. unit.speed "
        "mine = rawget(package.loaded['game.units.Unit'], 'hp') == nil");
    EXPECT_EQ("string,string,30,1.50", globalString("kinds"));
    EXPECT_EQ("true", globalString("mine")) << "fields are the object's own";

    run("calls = {}");
    manager()->EndRootModel();
    // This is not the activation order reversed, which would be c- b- a- world-. Siblings still go
    // in file order; what changes is that a parent now follows its children.
    EXPECT_EQ("b- a- c- world-", calls());
}

TEST_F(ScriptComponentTest, ParamsApplyDataAgainToTheInheritedComponent)
{
    dir.write("base.xml", R"(<Root><Model name="base"><Components>
        <Script bind="game/Other"><Data who="base" level="1"/></Script></Components></Model></Root>)");
    // The Script under Params is matched by name with the component inherited from base. Its Data
    // replaces `who`, while `level`, not mentioned here, keeps the value 1 from base.
    dir.write("derived.xml", R"(<Root><Model name="derived" inherit="base"><Params>
        <Script name="Other"><Data who="derived"/></Script></Params></Model></Root>)");
    CCModel* model = manager()->CreateModel("derived");
    ASSERT_TRUE(model);
    stack->pushCCObject(model->GetComponent("Other"), "CCMScriptComponent");
    lua_setglobal(L, "other");
    run("seen = other.who .. ',' .. other.level");
    EXPECT_EQ("derived,1", globalString("seen"));
}

TEST_F(ScriptComponentTest, ComponentsWithoutAClassAreNotMade)
{
    LogCapture log;
    // The loader of 'Nothing' returns no value, so require gives true instead of a class table.
    // __G__TRACKBACK__ collects the messages of script errors so that they can be counted.
    run("package.preload['Broken'] = function() error('broken module') end "
        "package.preload['Nothing'] = function() end "
        "errors = {} __G__TRACKBACK__ = function(msg) errors[#errors + 1] = msg return msg end");
    // The first four components fail in different ways: no bind, a module that cannot be found, a
    // module that raises an error and a module that gives no class. The model itself must still be
    // made.
    dir.write("bad.xml", R"(<Root><Model name="bad"><Components>
        <Script name="none"/><Script name="missing" bind="Missing"/><Script name="broken" bind="Broken"/>
        <Script name="nothing" bind="Nothing"/><Script name="private" bind="Own_E"><Data who="p"/></Script>
        </Components></Model></Root>)");
    CCModel* model = manager()->CreateModel("bad");
    ASSERT_TRUE(model);
    for (const char* name : {"none", "missing", "broken", "nothing"}) {
        EXPECT_EQ(nullptr, model->GetComponent(name)) << name;
        EXPECT_TRUE(log.contains("making the component " + std::string(name) + " of the model \"\" failed")) << name;
    }
    // Four failures were logged above, but one of them, the loader of 'Broken', raised an error of
    // its own.
    run("errorCount = #errors; firstError = errors[1]");
    EXPECT_EQ("1", globalString("errorCount")) << "only a module that fails is a script error";
    EXPECT_NE(globalString("firstError").find("broken module"), std::string::npos) << globalString("firstError");

    // A class name ending in "_E": a private field table; "OnActivate" runs
    // only once a script stored one.
    auto* own = dynamic_cast<CCMScriptComponent*>(model->GetComponent("private"));
    ASSERT_TRUE(own);
    model->ActivateRecurse(true);
    model->ActivateRecurse(false);
    EXPECT_EQ("", calls());
    stack->pushCCObject(own, "CCMScriptComponent");
    lua_setglobal(L, "own");
    // The function is stored through the object, so it lands in its private fields, next to the
    // `who` = 'p' set from the Data element.
    run("function own:OnActivate() calls[#calls + 1] = 'own ' .. self.who end");
    model->ActivateRecurse(true);
    EXPECT_EQ("own p", calls());
    // Makes the model inactive again, so that the next ActivateRecurse(true) is a new activation.
    model->ActivateRecurse(false);

    // Errors inside the methods are reported to the scripts' handler and
    // go no further.
    run("function own:OnDeactivate() error('deactivate failed') end");
    model->ActivateRecurse(true);
    model->ActivateRecurse(false);
    // The error in OnDeactivate must not stop the change of state: the model ends up inactive.
    EXPECT_FALSE(model->IsActivate());
}

// The Lua engine replaced (and so destroyed), a component made under it
// calls nothing.
TEST_F(ScriptComponentTest, AComponentOutlivingItsEngineCallsNothing)
{
    CCMScriptComponent* component = CCMScriptComponent::create("Plain");
    ASSERT_TRUE(component);
    auto* other = new stage2d_test::RecordingScriptEngine();
    // The engine manager owns the engine it is given, so `other` is just borrowed here and is not
    // deleted by the test.
    CCScriptEngineManager::sharedManager()->setScriptEngine(other);
    component->Activate(true);
    component->SetDataProp("who", "late");
    component->Activate(false);
    // The calls must not be passed on to the new engine in place of the destroyed one.
    EXPECT_TRUE(other->calls().empty());
}

// A plain TEST without the Lua fixture, so the first create() finds no engine at all. The order
// matters: no engine, then an engine of another kind, then the manager purged so that nothing is
// left set for later tests.
TEST(ScriptComponentWithoutLua, CannotBeMade)
{
    EXPECT_EQ(nullptr, CCMScriptComponent::create("Anything")) << "no engine";
    auto* recording = new stage2d_test::RecordingScriptEngine();
    CCScriptEngineManager::sharedManager()->setScriptEngine(recording);
    EXPECT_EQ(nullptr, CCMScriptComponent::create("Anything")) << "not the Lua engine";
    EXPECT_EQ(nullptr, CCMScriptComponent::create(""));
    CCScriptEngineManager::purgeSharedManager();
    CCMScriptComponentClass* cls = CCMScriptComponentClass::create();
    // Without a script name the default is the element's own name; once "a.b.Last" is set, it is
    // the part after the last dot.
    EXPECT_EQ("Script", cls->GetDefaultName());
    cls->SetScriptName("a.b.Last");
    EXPECT_EQ("Last", cls->GetDefaultName());
    EXPECT_EQ(nullptr, cls->CreateInstance(nullptr));
}

} // namespace
