#ifndef STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAPLAYSOUND_H
#define STAGE2D_EXTENSIONS_CCANIMATION_AFFECTER_CCAAPLAYSOUND_H

#include "CCAnimation/Affecter/CCAAffecter.h"

namespace stage2d {
namespace extension {

// Plays each string value as a sound effect, once, to its end. Registered
// by the application as "PlaySound".
class CCAAPlaySound : public CCAAffecter {
public:
    static CCAAPlaySound* Create();
    virtual void ApplyValue(float time, CCValue& value) override;
};

CCAA_SIMPLE_ELEMENT(CCAAPlaySound, CCAAffecterClass, CCAAffecterElemParser);

} // namespace extension
} // namespace stage2d

#endif
