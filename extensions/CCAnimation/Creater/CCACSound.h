#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACSOUND_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CREATER_CCACSOUND_H

#include <string>

#include "CCAnimation/Creater/CCACreater.h"

namespace stage2d {
namespace extension {

// Starts a sound effect when its time line enters; at the exit it stops
// and unloads it as asked. With the bind flag the effect's id becomes the
// time line's bound object (through a sound binder).
class CCACSound : public CCACreater {
public:
    CCACSound();

    static CCACSound* Create();

    // A new autoreleased CCInteger of the sound id at every call.
    virtual CCObject* GetCreatedObject() override;
    virtual void CreateObject() override;
    virtual void DestroyObject() override { ClearCreateSound(); }
    virtual void Cleanup() override { ClearCreateSound(); }

    void SetSoundFile(const std::string& file) { m_strSoundFile = file; }
    const std::string& GetSoundFile() const { return m_strSoundFile; }
    void SetNeedRemove(bool remove) { m_bNeedRemove = remove; }
    bool NeedRemove() const { return m_bNeedRemove; }
    void SetNeedStop(bool stop) { m_bNeedStop = stop; }
    bool NeedStop() const { return m_bNeedStop; }
    void SetLoop(bool loop) { m_bLoop = loop; }
    bool IsLoop() const { return m_bLoop; }
    void SetPause(bool pause) { m_bPause = pause; }
    bool IsPause() const { return m_bPause; }
    // 0 before any effect was started, all bits set once the creater stopped
    // its effect; otherwise the id of the last effect started.
    unsigned int GetSoundId() const { return m_uSoundId; }

private:
    // Lets go of the effect once: a second disposal (Cleanup after
    // DestroyObject) finds nothing held and does nothing, so it cannot unload
    // a file or clear a binder someone else has meanwhile.
    void ClearCreateSound();

    std::string m_strSoundFile;
    bool m_bNeedRemove;
    bool m_bNeedStop;
    bool m_bLoop;
    bool m_bPause;
    unsigned int m_uSoundId;
    bool m_bHeld;
};

class CCACSoundClass : public CCACreaterClass {
public:
    typedef CCSetterProp<CCACSound, std::string, const std::string&, &CCACSound::SetSoundFile> SoundFileProp;
    typedef CCSetterProp<CCACSound, bool, bool, &CCACSound::SetLoop> LoopProp;
    typedef CCSetterProp<CCACSound, bool, bool, &CCACSound::SetNeedRemove> NeedRemoveProp;
    typedef CCSetterProp<CCACSound, bool, bool, &CCACSound::SetNeedStop> NeedStopProp;
    typedef CCSetterProp<CCACSound, bool, bool, &CCACSound::SetPause> PauseProp;

    virtual const char* GetClassType() const override { return "CCACSound"; }
    virtual CCACreater* CreateCreater() override { return CCACSound::Create(); }

    void AddSoundFileProp(const std::string& file);
    void AddLoopProp(bool loop);
    void AddNeedRemoveProp(bool remove);
    void AddNeedStopProp(bool stop);
    void AddPauseProp(bool pause);
};

// "Sound" in "Creaters": "file", "loop", "remove", "stop", "pause", and
// "name", "bind", "id" of the base.
class CCACSoundElemParser : public CCACreaterElemParser {
public:
    virtual CCACreaterClass* CreateCreaterClass() override;
    virtual void ParseProp(CCProp& prop) override;
};

} // namespace extension
} // namespace stage2d

#endif
