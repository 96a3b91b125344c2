#ifndef MOBILEGAME_DATAEYE_LUAMGDATAEYELISTENER_H
#define MOBILEGAME_DATAEYE_LUAMGDATAEYELISTENER_H

#include "MGDataEye.h"
#include "MGScriptHandler.h"

// The scripts' update listener: calls its script function, which it owns.
class LuaMGDataEyeConfigUpdateListener : public MGDataEyeConfigUpdateListener, public MGScriptHandlerOwner {
public:
    // Autoreleased; the listener owns the handler id.
    static LuaMGDataEyeConfigUpdateListener* Create(int nHandler);

    // The function with no arguments; nothing without one.
    virtual void OnUpdateSuccess() override;

private:
    explicit LuaMGDataEyeConfigUpdateListener(int nHandler) : MGScriptHandlerOwner(nHandler) {}
};

#endif
