/*
 * Stands in for a script engine by turning each protocol call except the type query into a
 * ScriptCall and answering with a preset value. The overrides pack their arguments by kind and
 * hand them to record(), which appends to one shared list and then runs the test's hook. The query
 * methods read that list back by name, in call order. Answers are read after the hook has run, so
 * a hook can still change what the current call returns.
 */
#include "RecordingScriptEngine.h"

namespace stage2d_test {

using namespace stage2d;

namespace {

// Gives null its own visible text, since building a std::string from a null pointer is undefined
// behaviour.
std::string str(const char* s)
{
    return s ? std::string(s) : std::string("<null>");
}

}  // namespace

RecordingScriptEngine::RecordingScriptEngine() = default;

RecordingScriptEngine::~RecordingScriptEngine()
{
    // The counter is optional; with one set, a test can see when the engine was deleted without
    // touching the engine itself.
    if (destroyCounter) {
        ++*destroyCounter;
    }
}

size_t RecordingScriptEngine::count(const std::string& name) const
{
    size_t n = 0;
    for (const ScriptCall& c : m_calls) {
        if (c.name == name) {
            ++n;
        }
    }
    return n;
}

// Returns copies, so the result stays valid when later calls grow the list or clear() empties it.
std::vector<ScriptCall> RecordingScriptEngine::callsNamed(const std::string& name) const
{
    std::vector<ScriptCall> out;
    for (const ScriptCall& c : m_calls) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

ScriptCall RecordingScriptEngine::last(const std::string& name) const
{
    // Searching from the back finds the newest match first.
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->name == name) {
            return *it;
        }
    }
    // The accessors of this empty record give 0, null or "", the same as a real call with such
    // arguments; count() tells the two apart.
    return ScriptCall();
}

std::vector<std::string> RecordingScriptEngine::names() const
{
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const ScriptCall& c : m_calls) {
        out.push_back(c.name);
    }
    return out;
}

// Takes the call by value, so the hook's argument is separate from the list element. The call is
// stored before the hook runs, so the hook already finds it in the list, and calls it triggers
// land after it.
void RecordingScriptEngine::record(ScriptCall call)
{
    m_calls.push_back(call);
    if (onCall) {
        // a copy: the hook may record more calls and grow the vector
        onCall(call);
    }
}

ccScriptType RecordingScriptEngine::getScriptType()
{
    // not recorded: the engine asks on every object destruction
    return scriptType;
}

void RecordingScriptEngine::removeScriptObjectByCCObject(CCObject* pObj)
{
    record({"removeScriptObjectByCCObject", {}, {}, {pObj}, {}});
}

void RecordingScriptEngine::removeScriptHandler(int nHandler)
{
    record({"removeScriptHandler", {nHandler}, {}, {}, {}});
}

int RecordingScriptEngine::reallocateScriptHandler(int nHandler)
{
    // The number is taken and advanced before recording, so a hook that reallocates again gets a
    // different one. With the default start, handler 7 is recorded as ints {7, 1000}, and a nested
    // request gets 1001.
    int result = nextReallocatedHandler++;
    record({"reallocateScriptHandler", {nHandler, result}, {}, {}, {}});
    return result;
}

int RecordingScriptEngine::executeString(const char* codes)
{
    record({"executeString", {}, {}, {}, {str(codes)}});
    return executeResult;
}

int RecordingScriptEngine::executeScriptFile(const char* filename)
{
    record({"executeScriptFile", {}, {}, {}, {str(filename)}});
    return executeResult;
}

int RecordingScriptEngine::executeGlobalFunction(const char* functionName)
{
    record({"executeGlobalFunction", {}, {}, {}, {str(functionName)}});
    return executeResult;
}

int RecordingScriptEngine::executeNodeEvent(CCNode* pNode, int nAction)
{
    record({"executeNodeEvent", {nAction}, {}, {pNode}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeMenuItemEvent(CCMenuItem* pMenuItem)
{
    record({"executeMenuItemEvent", {}, {}, {pMenuItem}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeNotificationEvent(CCNotificationCenter* pNotificationCenter,
                                                    CCNotificationObserver* pObserver, const char* pszName)
{
    // Pointers keep argument order: ptrAt(0) is the center and ptrAt(1) the observer.
    record({"executeNotificationEvent", {}, {}, {pNotificationCenter, pObserver}, {str(pszName)}});
    return executeResult;
}

int RecordingScriptEngine::executeCallFuncActionEvent(CCCallFunc* pAction, CCObject* pTarget)
{
    record({"executeCallFuncActionEvent", {}, {}, {pAction, pTarget}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeSchedule(int nHandler, float dt, CCNode* pNode)
{
    // The float is widened to double, so compare floatAt(0) with the same float value: 0.1f is
    // stored as about 0.100000001, not 0.1.
    record({"executeSchedule", {nHandler}, {dt}, {pNode}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeLayerTouchesEvent(CCLayer* pLayer, int eventType, CCSet* pTouches)
{
    record({"executeLayerTouchesEvent", {eventType}, {}, {pLayer, pTouches}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeLayerTouchEvent(CCLayer* pLayer, int eventType, CCTouch* pTouch)
{
    record({"executeLayerTouchEvent", {eventType}, {}, {pLayer, pTouch}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeLayerKeypadEvent(CCLayer* pLayer, int eventType)
{
    record({"executeLayerKeypadEvent", {eventType}, {}, {pLayer}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeAccelerometerEvent(CCLayer* pLayer, CCAcceleration* pAccelerationValue)
{
    record({"executeAccelerometerEvent", {}, {}, {pLayer, pAccelerationValue}, {}});
    return executeResult;
}

int RecordingScriptEngine::executeEvent(int nHandler, const char* pEventName, CCObject* pEventSource,
                                        const char* pEventSourceClassName)
{
    // Both names share the strings list: stringAt(0) is the event name, stringAt(1) the class
    // name.
    record({"executeEvent", {nHandler}, {}, {pEventSource}, {str(pEventName), str(pEventSourceClassName)}});
    return executeResult;
}

bool RecordingScriptEngine::handleAssert(const char* msg)
{
    // Answers with its own preset flag, not executeResult.
    record({"handleAssert", {}, {}, {}, {str(msg)}});
    return handleAssertResult;
}

}  // namespace stage2d_test
