/*
 * Holds the sound id object for a time line and hands it out as a CCInteger or a plain int.
 */
#include "CCAnimation/Binder/CCABSound.h"

#include "CCAnimation/CCASupport.h"
#include "cocoa/CCInteger.h"

namespace stage2d {
namespace extension {

const char* CCABSound::BINDER_TYPE = "Sound";

CCABSound::~CCABSound()
{
    CC_SAFE_RELEASE(m_pSoundId);
}

CCABSound* CCABSound::Create(CCInteger* soundId)
{
    CCABSound* binder = CCACreate<CCABSound>();
    binder->SetBindObject(soundId);
    return binder;
}

void CCABSound::SetBindObject(CCObject* object)
{
    CC_SAFE_RETAIN(object);
    CC_SAFE_RELEASE(m_pSoundId);
    m_pSoundId = object;
}

CCInteger* CCABSound::GetSoundIdInteger() const
{
    // SetBindObject takes any object, so one that is no CCInteger gives null here and 0 from
    // GetSoundId.
    return dynamic_cast<CCInteger*>(m_pSoundId);
}

void CCABSound::SetSoundIdInteger(CCInteger* soundId)
{
    SetBindObject(soundId);
}

int CCABSound::GetSoundId() const
{
    CCInteger* id = GetSoundIdInteger();
    return id ? id->getValue() : 0;
}

void CCABSound::SetSoundId(int soundId)
{
    // A new CCInteger is bound, so code still holding the old one keeps its old number.
    SetBindObject(CCInteger::create(soundId));
}

CCABinderClass* CCABSoundElemParser::CreateBinderClass()
{
    return CCACreate<CCABSoundClass>();
}

} // namespace extension
} // namespace stage2d
