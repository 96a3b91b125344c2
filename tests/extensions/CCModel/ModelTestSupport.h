/*
 * Gives the model tests a component whose activations can be read back as text, and a fixture that
 * resets the shared manager around each test. Model text written to a temporary folder is read by
 * the manager, which finds the registered "Probe" parser; that parser stores props on a component
 * class, and the class then makes and fills the components. The log and the hook are static, so
 * components built deep inside a model reach the test without being passed around, and the fixture
 * has to clear them between tests.
 */
#ifndef STAGE2D_TESTS_EXTENSIONS_CCMODEL_MODELTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCMODEL_MODELTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModel.h"
#include "CCModel/CCModelManager.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/SearchPathScope.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace stage2d_test {

using namespace stage2d;
using namespace stage2d::extension;

// A component that writes "<model>.<component>+" or "-" to the log when it
// is activated or deactivated, and runs the hook after that.
class ProbeComponent : public CCModelComponent {
public:
    static std::vector<std::string>& log()
    {
        // A function-local static gives this header one shared log across translation units, with
        // no separate definition in a source file.
        static std::vector<std::string> s_log;
        return s_log;
    }
    static std::function<void(ProbeComponent*, bool)>& hook()
    {
        static std::function<void(ProbeComponent*, bool)> s_hook;
        return s_hook;
    }
    static std::string joined()
    {
        std::string out;
        for (const std::string& line : log()) {
            // The separator is added only once something has been written, so lines "a.P+" and
            // "a.P-" give "a.P+ a.P-" with no leading space.
            out += (out.empty() ? "" : " ") + line;
        }
        return out;
    }

    static ProbeComponent* create()
    {
        ProbeComponent* probe = new ProbeComponent();
        probe->autorelease();
        return probe;
    }

    virtual const char* GetType() const override { return "ProbeComponent"; }
    virtual void Activate(bool activate) override
    {
        // A component named Probe in a model named hero logs "hero.Probe+" on activation; with no
        // model it logs "?.Probe+".
        log().push_back((GetModel() ? GetModel()->GetName() : std::string("?")) + "." + GetName() +
                        (activate ? "+" : "-"));
        // Because the line is already logged, activations that the hook itself triggers appear
        // after the one that caused them.
        if (hook()) {
            hook()(this, activate);
        }
    }

    // The "tag" props applied, in order.
    std::vector<std::string> tags;
};

class ProbeComponentClass : public CCModelComponentClass {
public:
    virtual const char* GetClassType() const override { return "ProbeComponent"; }
    virtual CCObject* CreateInstance(CCObject* param) override
    {
        if (fail) {
            return nullptr;
        }
        ProbeComponent* probe = ProbeComponent::create();
        // Props are applied during creation, so a new probe already carries its first tag;
        // applying them again later appends another entry.
        ApplyComponentProps(probe);
        return probe;
    }
    virtual std::string GetDefaultName() const override { return "Probe"; }
    virtual void ApplyComponentProps(CCModelComponent* component) override
    {
        CCModelComponentClass::ApplyComponentProps(component);
        // An empty tag means none was given and leaves no entry in the list.
        if (!tag.empty()) {
            static_cast<ProbeComponent*>(component)->tags.push_back(tag);
        }
    }

    // Both settings live on the class, so they act on the instances made from it after the prop
    // was parsed.
    bool fail = false;
    std::string tag;
};

// "Probe": "tag" is recorded by each instance; "fail" = "true" makes no
// component.
class ProbeElemParser : public CCMModelComponentElemParser {
public:
    virtual CCModelComponentClass* CreateComponentClass() override
    {
        ProbeComponentClass* cls = new ProbeComponentClass();
        cls->autorelease();
        return cls;
    }
    virtual void ParseProp(CCProp& prop) override
    {
        if (prop.m_strName == "tag") {
            GetComponentClassAs<ProbeComponentClass>()->tag = prop.m_strValue;
        } else if (prop.m_strName == "fail") {
            // Only the exact text "true" turns failure on; "1" or "True" leaves it off.
            GetComponentClassAs<ProbeComponentClass>()->fail = prop.m_strValue == "true";
        } else {
            CCMModelComponentElemParser::ParseProp(prop);
        }
    }
};
CC_XML_ELEM_PARSER_FACTORY(ProbeElemParser);

// Model files come from a temporary folder first, then the fixtures beside
// this file; the shared manager knows "Probe" and "UI"; its cache, its root
// model and the autorelease pool are emptied after each test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths.reset(new stage2d::test::SearchPathScope({dir.path(), STAGE2D_TESTS_DIR "/extensions/CCModel/"}));
        // The manager outlives a single test, so the factories are registered once per process; a
        // second registration under the same name would log a warning.
        static bool s_registered = false;
        if (!s_registered) {
            s_registered = true;
            CCXmlElemParserLibrary* library = manager()->GetComponentElemParserLibrary();
            library->RegistElemParserFactory("Probe", ProbeElemParserFactory::Create());
            library->RegistElemParserFactory("UI", CCMUIComponentElemParserFactory::Create());
        }
        ProbeComponent::log().clear();
        ProbeComponent::hook() = nullptr;
    }

    void TearDown() override
    {
        // The hook goes first, because a deactivation during the cleanup below could otherwise
        // call a lambda whose captured locals ended with the test body.
        ProbeComponent::hook() = nullptr;
        manager()->EndRootModel();
        // Undoes the setting of a test that switched the cache off.
        manager()->EnableCache(true);
        manager()->ClearAllCache();
        CCNodeManager::SharedManager()->ClearAllCache();
        CCPoolManager::sharedPoolManager()->pop();
        paths.reset();
    }

    static CCModelManager* manager() { return CCModelManager::SharedManager(); }

    void file(const std::string& name, const std::string& text) { dir.write(name, text); }

    // A model of a one-off file.
    CCModel* model(const std::string& name, const std::string& text)
    {
        file(name, text);
        return manager()->CreateModel(name);
    }

    // Declared before the search paths, which use its path, so it is destroyed after them.
    TempDir dir;
    std::unique_ptr<stage2d::test::SearchPathScope> paths;
};

// A model made by hand, autoreleased.
inline CCModel* bareModel(const std::string& name)
{
    CCModel* model = new CCModel();
    model->autorelease();
    model->SetName(name);
    return model;
}

} // namespace stage2d_test

#endif
