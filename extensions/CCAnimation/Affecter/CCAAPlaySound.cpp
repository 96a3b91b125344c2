/*
 * Sends each string value of a track to the shared audio engine as the name of an effect to play,
 * and keeps no state between calls.
 */
#include "CCAnimation/Affecter/CCAAPlaySound.h"

#include "CCAnimation/CCASupport.h"
#include "CCExtCore/CCValue.h"
#include "SimpleAudioEngine.h"

namespace stage2d {
namespace extension {

CCAAPlaySound* CCAAPlaySound::Create()
{
    return CCACreate<CCAAPlaySound>();
}

void CCAAPlaySound::ApplyValue(float time, CCValue& value)
{
    // The check has to come first, because the cast below is unchecked and would misread another
    // kind of value.
    if (value.GetType() != EValueType_String) {
        CCLog("CCAAPlaySound::ApplyValue invalid value type %s,expected string", value.GetTypeString());
        return;
    }
    StageAudio::SimpleAudioEngine::sharedEngine()->playEffect(static_cast<CCValueString&>(value).m_value.c_str(),
                                                               false);
}

} // namespace extension
} // namespace stage2d
