#ifndef STAGE2D_TESTS_SUPPORT_RECORDINGSCRIPTENGINE_H
#define STAGE2D_TESTS_SUPPORT_RECORDINGSCRIPTENGINE_H

#include <functional>
#include <string>
#include <vector>

#include "script_support/CCScriptSupport.h"

namespace stage2d_test {

// One call into the script engine, with its arguments by kind, in argument
// order within each kind. Strings are copied; pointers are kept as given and
// may be dangling by the time a test reads them (compare, never dereference).
struct ScriptCall {
    std::string name;
    std::vector<long long> ints;
    std::vector<double> floats;
    std::vector<const void*> ptrs;
    std::vector<std::string> strings;

    long long intAt(size_t i) const { return i < ints.size() ? ints[i] : 0; }
    double floatAt(size_t i) const { return i < floats.size() ? floats[i] : 0.0; }
    const void* ptrAt(size_t i) const { return i < ptrs.size() ? ptrs[i] : nullptr; }
    std::string stringAt(size_t i) const { return i < strings.size() ? strings[i] : std::string(); }
};

// A script engine that records every call. Install it with
// CCScriptEngineManager::sharedManager()->setScriptEngine(new ...): the
// manager owns it. A null const char* is recorded as "<null>" in strings.
//
// Typical use:
//   auto* engine = new RecordingScriptEngine();
//   CCScriptEngineManager::sharedManager()->setScriptEngine(engine);
//   ... run engine code ...
//   EXPECT_EQ(engine->count("executeSchedule"), 3u);
//   EXPECT_EQ(engine->last("executeSchedule").intAt(0), handler);
class RecordingScriptEngine : public stage2d::CCScriptEngineProtocol {
public:
    RecordingScriptEngine();
    ~RecordingScriptEngine() override;

    // ---- what tests read
    const std::vector<ScriptCall>& calls() const { return m_calls; }
    size_t count(const std::string& name) const;
    std::vector<ScriptCall> callsNamed(const std::string& name) const;
    // The last call of that name; an empty record (name "") when none.
    ScriptCall last(const std::string& name) const;
    // Names of all calls in order, for sequence checks.
    std::vector<std::string> names() const;
    void clear() { m_calls.clear(); }

    // ---- how tests steer it
    // Runs after each call is recorded (also re-entrantly); may call engine code.
    std::function<void(const ScriptCall&)> onCall;
    // Incremented when the engine is deleted (the pointee must outlive it).
    int* destroyCounter = nullptr;
    stage2d::ccScriptType scriptType = stage2d::kScriptTypeLua;
    bool handleAssertResult = false;
    int executeResult = 0;        // returned by every execute* call
    int nextReallocatedHandler = 1000;  // reallocateScriptHandler returns this, then +1

    // ---- the protocol
    stage2d::ccScriptType getScriptType() override;
    void removeScriptObjectByCCObject(stage2d::CCObject* pObj) override;
    void removeScriptHandler(int nHandler) override;
    int reallocateScriptHandler(int nHandler) override;
    int executeString(const char* codes) override;
    int executeScriptFile(const char* filename) override;
    int executeGlobalFunction(const char* functionName) override;
    int executeNodeEvent(stage2d::CCNode* pNode, int nAction) override;
    int executeMenuItemEvent(stage2d::CCMenuItem* pMenuItem) override;
    int executeNotificationEvent(stage2d::CCNotificationCenter* pNotificationCenter,
                                 stage2d::CCNotificationObserver* pObserver, const char* pszName) override;
    int executeCallFuncActionEvent(stage2d::CCCallFunc* pAction, stage2d::CCObject* pTarget) override;
    int executeSchedule(int nHandler, float dt, stage2d::CCNode* pNode) override;
    int executeLayerTouchesEvent(stage2d::CCLayer* pLayer, int eventType, stage2d::CCSet* pTouches) override;
    int executeLayerTouchEvent(stage2d::CCLayer* pLayer, int eventType, stage2d::CCTouch* pTouch) override;
    int executeLayerKeypadEvent(stage2d::CCLayer* pLayer, int eventType) override;
    int executeAccelerometerEvent(stage2d::CCLayer* pLayer, stage2d::CCAcceleration* pAccelerationValue) override;
    int executeEvent(int nHandler, const char* pEventName, stage2d::CCObject* pEventSource,
                     const char* pEventSourceClassName) override;
    bool handleAssert(const char* msg) override;

private:
    void record(ScriptCall call);

    std::vector<ScriptCall> m_calls;
};

}  // namespace stage2d_test

#endif
