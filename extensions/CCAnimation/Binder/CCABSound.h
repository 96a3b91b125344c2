#ifndef STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABSOUND_H
#define STAGE2D_EXTENSIONS_CCANIMATION_BINDER_CCABSOUND_H

#include "CCAnimation/Binder/CCABinder.h"

namespace stage2d {

class CCInteger;

namespace extension {

// Binds a time line to a playing sound effect, held as a CCInteger of the
// audio engine's id.
class CCABSound : public CCABinder {
public:
    static const char* BINDER_TYPE;

    CCABSound() : m_pSoundId(nullptr) {}
    virtual ~CCABSound();

    static CCABSound* Create(CCInteger* soundId);

    virtual const char* GetType() const override { return BINDER_TYPE; }
    // Any object is taken.
    virtual void SetBindObject(CCObject* object) override;
    virtual CCObject* GetBindObject() override { return m_pSoundId; }

    CCInteger* GetSoundIdInteger() const;
    void SetSoundIdInteger(CCInteger* soundId);
    // 0 when no id is bound.
    int GetSoundId() const;
    void SetSoundId(int soundId);

private:
    CCObject* m_pSoundId;
};

class CCABSoundClass : public CCABinderClass {
public:
    virtual const char* GetClassType() const override { return "CCABSound"; }
    virtual CCABinder* CreateBinder() override { return CCABSound::Create(nullptr); }
};

// "Sound" in "Binder": no attributes.
class CCABSoundElemParser : public CCABinderElemParser {
public:
    virtual CCABinderClass* CreateBinderClass() override;
};

} // namespace extension
} // namespace stage2d

#endif
