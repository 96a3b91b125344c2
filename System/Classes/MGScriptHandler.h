#ifndef MOBILEGAME_SYSTEM_MGSCRIPTHANDLER_H
#define MOBILEGAME_SYSTEM_MGSCRIPTHANDLER_H

namespace stage2d {
class CCLuaStack;
}

// What the shell's script listeners share: each holds one handler id (0:
// none), calls it on the current script engine's Lua stack and gives it back
// to that engine when it goes.

// The Lua stack of the current script engine; null when no engine is
// installed or it is not the Lua engine.
stage2d::CCLuaStack* MGCurrentLuaStack();

// Gives the id back to the current script engine (when there is one) and
// sets it to 0; nothing for 0.
void MGReleaseScriptHandler(int& nHandler);

// The owned handler id of a script listener.
class MGScriptHandlerOwner {
public:
    int GetHandler() const { return m_nHandler; }

protected:
    explicit MGScriptHandlerOwner(int nHandler) : m_nHandler(nHandler) {}
    ~MGScriptHandlerOwner() { MGReleaseScriptHandler(m_nHandler); }
    MGScriptHandlerOwner(const MGScriptHandlerOwner&) = delete;
    MGScriptHandlerOwner& operator=(const MGScriptHandlerOwner&) = delete;

    // Where to call the handler; null when there is none or no Lua engine.
    stage2d::CCLuaStack* HandlerStack() const { return m_nHandler != 0 ? MGCurrentLuaStack() : nullptr; }

    int m_nHandler;
};

#endif
