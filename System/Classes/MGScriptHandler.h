#ifndef MOBILEGAME_SYSTEM_MGSCRIPTHANDLER_H
#define MOBILEGAME_SYSTEM_MGSCRIPTHANDLER_H

namespace stage2d {
class CCLuaStack;
}

// What the shell's script listeners share: each holds one handler id (0:
// none), calls it on the current script engine's Lua stack and gives it back
// to that engine when it goes.
class MGScriptHandlerOwner {
public:
    int GetHandler() const { return m_nHandler; }

protected:
    explicit MGScriptHandlerOwner(int nHandler) : m_nHandler(nHandler) {}
    ~MGScriptHandlerOwner();
    MGScriptHandlerOwner(const MGScriptHandlerOwner&) = delete;
    MGScriptHandlerOwner& operator=(const MGScriptHandlerOwner&) = delete;

    // Where to call the handler; null when there is none or no Lua engine.
    stage2d::CCLuaStack* HandlerStack() const;

    int m_nHandler;
};

#endif
