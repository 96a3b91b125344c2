/*
 * Starts a sound effect for a time line and, as flagged, stops or unloads it afterwards. The
 * element parser turns each attribute into a prop on the class, and the props carry those settings
 * to a creater, which must have them before CreateObject runs. m_bHeld joins the two ends: it is
 * set when the engine hands out a nonzero id, and ClearCreateSound acts only while it is set.
 */
#include "CCAnimation/Creater/CCACSound.h"

#include "CCAnimation/Binder/CCABSound.h"
#include "CCAnimation/CCASupport.h"
#include "SimpleAudioEngine.h"
#include "cocoa/CCInteger.h"
#include "support/CCCostBudget.h"
#include "support/ccLoaderLimits.h"

namespace stage2d {
namespace extension {

CCACSound::CCACSound()
    : m_bNeedRemove(false), m_bNeedStop(false), m_bLoop(false), m_bPause(false), m_uSoundId(0), m_bHeld(false)
{
}

CCACSound* CCACSound::Create()
{
    return CCACreate<CCACSound>();
}

CCObject* CCACSound::GetCreatedObject()
{
    return CCInteger::create(static_cast<int>(m_uSoundId));
}

void CCACSound::CreateObject()
{
    if (m_strSoundFile.empty()) {
        return;
    }
    // A loop far shorter than a frame would start one on every pass.
    if (!CCCostBudget::charge(kTimeLineSoundCost, "a sound effect")) {
        return;
    }
    StageAudio::SimpleAudioEngine* audio = StageAudio::SimpleAudioEngine::sharedEngine();
    m_uSoundId = audio->playEffect(m_strSoundFile.c_str(), m_bLoop);
    // An id of 0 counts as nothing started, so the later disposal stops and unloads nothing.
    m_bHeld = m_uSoundId != 0;
    if (m_bPause) {
        audio->pauseEffect(m_uSoundId);
    }
    InstallBinder(CCABSound::Create(CCInteger::create(static_cast<int>(m_uSoundId))),
                  "CCACSound: binding the Sound to the TimeLine failed: it has a bound object already");
}

void CCACSound::ClearCreateSound()
{
    if (!m_bHeld) {
        return;
    }
    // Cleared before the calls below, so a disposal nested in one of them returns at the first
    // check.
    m_bHeld = false;
    ClearInstalledBinder();
    // Stopping comes before unloading, so with both flags set the file is not unloaded under an
    // effect still playing. Without the stop flag the id stays readable.
    if (m_bNeedStop) {
        StageAudio::SimpleAudioEngine::sharedEngine()->stopEffect(m_uSoundId);
        m_uSoundId = 0xFFFFFFFFu;
    }
    if (m_bNeedRemove) {
        StageAudio::SimpleAudioEngine::sharedEngine()->unloadEffect(m_strSoundFile.c_str());
    }
}

void CCACSoundClass::AddSoundFileProp(const std::string& file)
{
    AddProp(CCACreate<SoundFileProp>(file));
}

void CCACSoundClass::AddLoopProp(bool loop)
{
    AddProp(CCACreate<LoopProp>(loop));
}

void CCACSoundClass::AddNeedRemoveProp(bool remove)
{
    AddProp(CCACreate<NeedRemoveProp>(remove));
}

void CCACSoundClass::AddNeedStopProp(bool stop)
{
    AddProp(CCACreate<NeedStopProp>(stop));
}

void CCACSoundClass::AddPauseProp(bool pause)
{
    AddProp(CCACreate<PauseProp>(pause));
}

CCACreaterClass* CCACSoundElemParser::CreateCreaterClass()
{
    return CCACreate<CCACSoundClass>();
}

void CCACSoundElemParser::ParseProp(CCProp& prop)
{
    CCACSoundClass* cls = dynamic_cast<CCACSoundClass*>(m_pCreaterClass);
    const std::string& name = prop.m_strName;
    // Only the exact text "true" switches a flag on; "True" or "1" gives false.
    const bool flag = prop.m_strValue == "true";
    if (cls && name == "file") {
        cls->AddSoundFileProp(prop.m_strValue);
    } else if (cls && name == "loop") {
        cls->AddLoopProp(flag);
    } else if (cls && name == "remove") {
        cls->AddNeedRemoveProp(flag);
    } else if (cls && name == "stop") {
        cls->AddNeedStopProp(flag);
    } else if (cls && name == "pause") {
        cls->AddPauseProp(flag);
    } else {
        CCACreaterElemParser::ParseProp(prop);
    }
}

} // namespace extension
} // namespace stage2d
