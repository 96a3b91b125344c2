#ifndef STAGE2D_TESTS_EXTENSIONS_CCANIMATION_ANIMATIONTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCANIMATION_ANIMATIONTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCAnimation/Affecter/CCAAffecter.h"
#include "CCAnimation/Binder/CCABinder.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCAnimation/Creater/CCACreater.h"
#include "CCAnimation/Track/CCATrack.h"
#include "CCDirector.h"
#include "CCExtCore/CCObjectRef.h"
#include "CCExtCore/CCScriptBind.h"
#include "CCExtCore/CCValue.h"
#include "extensions/FakeScriptTestSupport.h"
#include "CCScheduler.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCFileUtils.h"
#include "support/TempDir.h"

namespace stage2d_test {

using stage2d::CCObject;
using namespace stage2d::extension;

// "%g" of a float, short enough to read in an expected trace.
inline std::string num(float v)
{
    char text[32];
    snprintf(text, sizeof(text), "%.4g", static_cast<double>(v));
    return text;
}

// The value as its text form: numbers joined by commas, or the text.
inline std::string valueText(CCValue& value)
{
    if (CCValueString* s = dynamic_cast<CCValueString*>(&value)) {
        return s->m_value;
    }
    if (CCValueBool* b = dynamic_cast<CCValueBool*>(&value)) {
        return b->m_value ? "true" : "false";
    }
    std::string out;
    for (float f : value.GetNumberList()) {
        out += (out.empty() ? "" : ",") + num(f);
    }
    return out;
}

// One trace shared by everything a test records.
struct Trace {
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    std::string joined() const
    {
        std::string out;
        for (const std::string& e : events) {
            out += (out.empty() ? "" : " ") + e;
        }
        return out;
    }
    std::string take()
    {
        std::string out = joined();
        events.clear();
        return out;
    }
};

// Logs "<tag>=<value>@<time>" for each value, "<tag>:enter"/"<tag>:leave";
// hooks run inside the calls.
class RecordingAffecter : public CCAAffecter {
public:
    static RecordingAffecter* Create(Trace* trace, const std::string& tag)
    {
        RecordingAffecter* a = new RecordingAffecter(trace, tag);
        a->autorelease();
        return a;
    }

    void OnTrackEnter(CCATrack* track) override
    {
        if (logEntry) {
            m_trace->add(m_tag + ":enter");
        }
        if (onEnter) {
            onEnter(track);
        }
    }
    void OnTrackLeave(CCATrack* track) override
    {
        if (logEntry) {
            m_trace->add(m_tag + ":leave");
        }
        if (onLeave) {
            onLeave(track);
        }
    }
    void ApplyValue(float time, CCValue& value) override
    {
        m_trace->add(m_tag + "=" + valueText(value) + (logTime ? "@" + num(time) : ""));
        if (onApply) {
            onApply(time, value);
        }
    }

    bool logEntry = false;
    bool logTime = false;
    std::function<void(CCATrack*)> onEnter, onLeave;
    std::function<void(float, CCValue&)> onApply;

private:
    RecordingAffecter(Trace* trace, std::string tag) : m_trace(trace), m_tag(std::move(tag)) {}
    Trace* m_trace;
    std::string m_tag;
};

// The affecter element "Record" with a "tag" attribute, writing to the
// trace that is current when the time line plays.
inline Trace*& currentTrace()
{
    static Trace* s_trace = nullptr;
    return s_trace;
}

class RecordAffecterClass : public CCAAffecterClass {
public:
    const char* GetClassType() const override { return "RecordingAffecter"; }
    CCAAffecter* CreateAffecter() override { return RecordingAffecter::Create(currentTrace(), tag); }
    std::string tag;
};

class RecordAffecterElemParser : public CCAAffecterElemParser {
public:
    CCAAffecterClass* CreateAffecterClass() override
    {
        RecordAffecterClass* c = new RecordAffecterClass();
        c->autorelease();
        return c;
    }
    void ParseProp(stage2d::extension::CCProp& prop) override
    {
        if (prop.m_strName == "tag") {
            static_cast<RecordAffecterClass*>(m_pAffecterClass)->tag = prop.m_strValue;
            return;
        }
        CCAAffecterElemParser::ParseProp(prop);
    }
};
CC_XML_ELEM_PARSER_FACTORY(RecordAffecterElemParser);

inline void registRecordAffecter(CCATimeLineManager* manager)
{
    if (!manager->GetAffecterElemParserLibrary()->CreateElemParser("Record")) {
        manager->GetAffecterElemParserLibrary()->RegistElemParserFactory("Record",
                                                                         RecordAffecterElemParserFactory::Create());
    }
}

// A track that logs the times its time line hands it: "<tag>@<cur>".
class ProbeTrack : public CCATrack {
public:
    static ProbeTrack* Create(Trace* trace, const std::string& tag)
    {
        ProbeTrack* t = new ProbeTrack(trace, tag);
        t->autorelease();
        return t;
    }
    void ElapseTime(float cur, float delta) override
    {
        m_trace->add(m_tag + "@" + num(cur) + (logDelta ? "+" + num(delta) : ""));
        if (onStep) {
            onStep(cur, delta);
        }
    }
    void Cleanup() override { ++cleanups; }

    bool logDelta = false;
    int cleanups = 0;
    std::function<void(float, float)> onStep;

private:
    ProbeTrack(Trace* trace, std::string tag) : m_trace(trace), m_tag(std::move(tag)) {}
    Trace* m_trace;
    std::string m_tag;
};

// Observes a time line's "Enter" and "Leave": "<tag>:Enter", "<tag>:Leave".
class NoteObserver : public CCObject {
public:
    static NoteObserver* Attach(CCATimeLine* line, Trace* trace, const std::string& tag)
    {
        NoteObserver* o = new NoteObserver(trace, tag);
        o->autorelease();
        line->addObserver(o, static_cast<stage2d::SEL_CallFuncO>(&NoteObserver::onEnter), "Enter", nullptr);
        line->addObserver(o, static_cast<stage2d::SEL_CallFuncO>(&NoteObserver::onLeave), "Leave", nullptr);
        o->retain(); // the centre keeps plain pointers
        s_kept().push_back(o);
        return o;
    }
    static void ReleaseAll()
    {
        for (NoteObserver* o : s_kept()) {
            o->release();
        }
        s_kept().clear();
    }

    void onEnter(CCObject*)
    {
        m_trace->add(m_tag + ":Enter");
        if (enterHook) {
            enterHook();
        }
    }
    void onLeave(CCObject*)
    {
        m_trace->add(m_tag + ":Leave");
        if (leaveHook) {
            leaveHook();
        }
    }

    std::function<void()> enterHook, leaveHook;

private:
    NoteObserver(Trace* trace, std::string tag) : m_trace(trace), m_tag(std::move(tag)) {}
    static std::vector<NoteObserver*>& s_kept()
    {
        static std::vector<NoteObserver*> kept;
        return kept;
    }
    Trace* m_trace;
    std::string m_tag;
};

// A binder of type "Test" that logs Bind and Unbind.
class TestBinder : public CCABinder {
public:
    static TestBinder* Create(Trace* trace)
    {
        TestBinder* b = new TestBinder(trace);
        b->autorelease();
        return b;
    }
    ~TestBinder() override { CC_SAFE_RELEASE(m_pObject); }
    const char* GetType() const override { return "Test"; }
    void SetBindObject(CCObject* object) override
    {
        CC_SAFE_RETAIN(object);
        CC_SAFE_RELEASE(m_pObject);
        m_pObject = object;
    }
    CCObject* GetBindObject() override { return m_pObject; }
    void Bind(CCATimeLine*) override { add("bind"); }
    void Unbind(CCATimeLine*) override { add("unbind"); }

private:
    explicit TestBinder(Trace* trace) : m_trace(trace) {}
    void add(const char* what)
    {
        if (m_trace) {
            m_trace->add(what);
        }
    }
    Trace* m_trace;
    CCObject* m_pObject = nullptr;
};

class TestBinderClass : public CCABinderClass {
public:
    const char* GetClassType() const override { return "TestBinder"; }
    CCABinder* CreateBinder() override { return TestBinder::Create(currentTrace()); }
};

// A creater that logs its calls.
class TestCreater : public CCACreater {
public:
    static TestCreater* Create(Trace* trace)
    {
        TestCreater* c = new TestCreater(trace);
        c->autorelease();
        return c;
    }
    CCObject* GetCreatedObject() override { return nullptr; }
    void CreateObject() override { m_trace->add("create"); }
    void DestroyObject() override { m_trace->add("destroy"); }
    void Cleanup() override { m_trace->add("creater:cleanup"); }

private:
    explicit TestCreater(Trace* trace) : m_trace(trace) {}
    Trace* m_trace;
};

// A stage that counts the nodes added to it, and how many children each
// brought (whole layouts or not), even when they leave again.
class CreaterCountingStage : public stage2d::CCNode {
public:
    static CreaterCountingStage* create()
    {
        CreaterCountingStage* stage = new CreaterCountingStage();
        stage->autorelease();
        return stage;
    }
    using stage2d::CCNode::addChild;
    void addChild(stage2d::CCNode* node, int zOrder, int tag) override
    {
        ++added;
        partial += node->getChildrenCount() == wholeChildren ? 0 : 1;
        stage2d::CCNode::addChild(node, zOrder, tag);
    }
    unsigned int added = 0;
    unsigned int partial = 0;
    unsigned int wholeChildren = 0;
};

// Pumps the director's scheduler by hand, keeps a trace current, and
// leaves the shared manager and the autorelease pool empty.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        currentTrace() = &trace;
        scheduler = stage2d::CCDirector::sharedDirector()->getScheduler();
        // The shared manager updates on the scheduler of the director it was
        // made under; a drawing test run before this one replaced that
        // director, so this one's scheduler drives it too (once).
        scheduler->scheduleUpdateForTarget(CCATimeLineManager::SharedManager(), 0, false);
    }
    void TearDown() override
    {
        m_pScriptInstall.reset();
        CCATimeLineManager* shared = CCATimeLineManager::SharedManager();
        while (shared->GetRunningNum() > 0) {
            shared->StopTimeLineByIndex(0, false);
        }
        shared->ClearAllCache();
        for (CCATimeLineManager* m : managers) {
            scheduler->unscheduleUpdateForTarget(m);
            m->release();
        }
        managers.clear();
        stage2d::CCPoolManager::sharedPoolManager()->pop();
        NoteObserver::ReleaseAll();
        currentTrace() = nullptr;
    }

    // A manager of its own (empty libraries unless default), ended after
    // the test.
    CCATimeLineManager* manager(bool withDefaults = true)
    {
        CCATimeLineManager* m = withDefaults ? CCATimeLineManager::CreateDefault() : CCATimeLineManager::Create();
        m->retain();
        managers.push_back(m);
        return m;
    }

    // One frame of the scheduler.
    void frame(float dt) { scheduler->update(dt); }

    // The fake script side becomes the shared script extension until the
    // end of the test.
    void installScript() { m_pScriptInstall.reset(new FakeScriptInstall(&script)); }

    Trace trace;
    FakeScript script;
    stage2d::CCScheduler* scheduler = nullptr;
    std::vector<CCATimeLineManager*> managers;

private:
    std::unique_ptr<FakeScriptInstall> m_pScriptInstall;
};

// Files under a temporary folder that is the resource root for the test.
class AnimationFileTest : public AnimationTest {
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        stage2d::CCFileUtils* files = stage2d::CCFileUtils::sharedFileUtils();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({ dir.path() });
        registRecordAffecter(CCATimeLineManager::SharedManager());
    }
    void TearDown() override
    {
        stage2d::CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        AnimationTest::TearDown();
    }

    void file(const std::string& name, const std::string& text) { dir.write(name, text); }

    TempDir dir;
    std::vector<std::string> savedSearchPaths;
};

} // namespace stage2d_test

#endif
