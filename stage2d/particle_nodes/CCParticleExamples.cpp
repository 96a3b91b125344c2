/*
 * Builds ready-made effects by copying tables of numbers into a quad particle system. The macro at
 * the end gives each effect class its factories and initialisers, which meet in
 * initWithTotalParticles: the base class first allocates the particles and resets its modes, then
 * applyPreset writes a table over those defaults. That order matters, because the reset would wipe
 * the blend and the emission rate is worked out from the capacity. The effects share one picture,
 * decoded on first use and afterwards taken from the texture cache.
 */
#include "particle_nodes/CCParticleExamples.h"

#include "CCDirector.h"
#include "platform/CCImage.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

namespace {

// 32 x 32 RGBA PNG: white, with an alpha spot falling from 255 at the centre
// to 0 about 15 pixels out.
const unsigned char __firePngData[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x08, 0x06, 0x00, 0x00, 0x00, 0x73, 0x7a, 0x7a,
    0xf4, 0x00, 0x00, 0x02, 0x56, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xcd, 0x97, 0xbf, 0x4b, 0x02,
    0x61, 0x18, 0xc7, 0x3d, 0x22, 0xce, 0x41, 0x13, 0x1c, 0xd4, 0x88, 0x1a, 0x44, 0x0e, 0x0a, 0x1c,
    0x44, 0x44, 0x50, 0x72, 0xd1, 0xa1, 0xd0, 0x4d, 0x88, 0x40, 0x1c, 0xc4, 0x25, 0x24, 0x1c, 0xdc,
    0x44, 0x44, 0x5c, 0x02, 0x17, 0x11, 0x5a, 0x9c, 0x0e, 0x9a, 0x1a, 0x82, 0x86, 0x86, 0x46, 0x17,
    0x67, 0xb7, 0xb6, 0xd6, 0xfe, 0x83, 0xfe, 0x00, 0xfb, 0x1e, 0x7c, 0x84, 0x90, 0x20, 0xfb, 0x21,
    0x77, 0xc3, 0x67, 0x79, 0x78, 0x9e, 0xef, 0xf7, 0x79, 0xdf, 0x7b, 0xde, 0xf7, 0xee, 0x7c, 0xcb,
    0xe5, 0xd2, 0xe7, 0x26, 0xbf, 0x29, 0x32, 0xc4, 0xae, 0x30, 0x85, 0x1f, 0x4c, 0x62, 0xc6, 0x36,
    0x1b, 0x70, 0x4c, 0x82, 0x22, 0x2c, 0x22, 0x22, 0x26, 0xf6, 0x21, 0x46, 0x2c, 0x4c, 0x8e, 0xf9,
    0x9f, 0x0d, 0x38, 0x62, 0x21, 0x11, 0x15, 0x87, 0x22, 0x2e, 0x2c, 0x71, 0x2c, 0x4e, 0xe0, 0x98,
    0x58, 0x9c, 0x9c, 0x28, 0x35, 0xe6, 0x5f, 0x1a, 0x70, 0xb6, 0x33, 0xc0, 0xca, 0x8e, 0x30, 0x48,
    0x8a, 0xb4, 0xc8, 0x8a, 0x9c, 0xc8, 0x43, 0x8e, 0x58, 0x9a, 0x1c, 0x8b, 0x9a, 0x08, 0x1a, 0xc6,
    0x4f, 0x1b, 0xd8, 0x11, 0x7b, 0x6c, 0x6f, 0x02, 0xd1, 0x8c, 0x38, 0x15, 0x45, 0x71, 0x26, 0xca,
    0xa2, 0x02, 0x65, 0x62, 0x45, 0x72, 0x32, 0xd4, 0x24, 0xd0, 0xd8, 0x43, 0x73, 0xa3, 0x06, 0x0c,
    0x0a, 0x0e, 0x58, 0x49, 0x8a, 0x55, 0x96, 0x30, 0xab, 0x8a, 0x4b, 0x51, 0x13, 0x75, 0xa8, 0x11,
    0xab, 0x92, 0x53, 0xa2, 0x26, 0x85, 0xc6, 0x01, 0x9a, 0xc6, 0x26, 0x0d, 0x04, 0xe8, 0xda, 0x62,
    0x4b, 0x0b, 0xe2, 0x1c, 0x71, 0xc7, 0xa8, 0x29, 0xae, 0xc4, 0xb5, 0x68, 0xc3, 0x35, 0xb1, 0x26,
    0x39, 0x55, 0x6a, 0x0a, 0x68, 0x58, 0x68, 0x06, 0xbe, 0x6b, 0xc0, 0xe4, 0xb9, 0x25, 0xe8, 0xbe,
    0xc0, 0xf6, 0x5e, 0x88, 0x86, 0x68, 0x89, 0x8e, 0xe8, 0x8a, 0xbe, 0x18, 0x40, 0x9f, 0x58, 0x87,
    0x9c, 0x06, 0x35, 0x65, 0x34, 0x52, 0x68, 0x46, 0xd6, 0x07, 0x73, 0xbd, 0x81, 0x10, 0xc3, 0x93,
    0x64, 0x0b, 0xcf, 0x11, 0x6a, 0xb2, 0x52, 0xc7, 0x64, 0x28, 0x46, 0x62, 0x2c, 0x26, 0x30, 0x26,
    0x36, 0x24, 0xa7, 0x4d, 0xcd, 0x05, 0x1a, 0x79, 0x34, 0x8f, 0xf0, 0xf8, 0xb2, 0x01, 0x93, 0xe3,
    0x63, 0x31, 0x44, 0x25, 0xb6, 0xb2, 0x81, 0x60, 0x4f, 0xdc, 0x60, 0x38, 0x15, 0xb6, 0xb8, 0x03,
    0x9b, 0xd8, 0x84, 0x9c, 0x1e, 0x35, 0x0d, 0x34, 0x4a, 0x68, 0x5a, 0x78, 0x98, 0x5f, 0x35, 0x10,
    0xe4, 0x0c, 0x27, 0x99, 0xe4, 0x0a, 0xcf, 0xb3, 0xc5, 0xaa, 0x1c, 0xe1, 0x5b, 0xcc, 0xee, 0xc5,
    0xa3, 0x78, 0x82, 0x47, 0x62, 0x36, 0x39, 0x37, 0xd4, 0xb4, 0xd0, 0xa8, 0xa0, 0x99, 0xc4, 0x23,
    0xb8, 0xde, 0x80, 0xc1, 0x2d, 0x16, 0x67, 0x68, 0x8a, 0x74, 0xde, 0xe4, 0xb9, 0x0e, 0x59, 0x9d,
    0x63, 0xf0, 0x20, 0x9e, 0xc5, 0x4c, 0xcc, 0x61, 0x46, 0xec, 0x81, 0x9c, 0x09, 0x35, 0x1d, 0x34,
    0xaa, 0x68, 0xa6, 0xf1, 0x08, 0xaf, 0x4e, 0xc4, 0xaa, 0x81, 0x5d, 0x06, 0xc4, 0xe2, 0x42, 0x39,
    0xe3, 0x58, 0x5d, 0xb1, 0x92, 0x11, 0x5b, 0x7c, 0x8f, 0x91, 0x63, 0xba, 0x10, 0x2f, 0xb0, 0x20,
    0xf6, 0x4c, 0xce, 0x94, 0x9a, 0x2e, 0x1a, 0x97, 0x68, 0x66, 0xf1, 0x88, 0xe0, 0xe9, 0xfb, 0xfc,
    0xfc, 0x63, 0x5c, 0xa9, 0x39, 0xa6, 0xb7, 0xc6, 0xf1, 0xea, 0x33, 0x64, 0x36, 0x5b, 0x3d, 0xc3,
    0xf0, 0x55, 0xbc, 0xc1, 0x2b, 0xb1, 0x19, 0x39, 0x36, 0x35, 0x7d, 0x34, 0x6a, 0x68, 0xe6, 0xf0,
    0x88, 0xad, 0xe6, 0x60, 0xd5, 0x80, 0x9f, 0x73, 0x7a, 0xc2, 0xc4, 0x56, 0xb8, 0x60, 0xda, 0x1c,
    0xb3, 0x09, 0xc3, 0xf6, 0xc4, 0x4a, 0x5f, 0x30, 0x7e, 0x87, 0x37, 0x62, 0x73, 0x72, 0xee, 0xa8,
    0x19, 0xa0, 0x51, 0x47, 0x33, 0x8f, 0xc7, 0x3e, 0x9e, 0xde, 0x69, 0xc0, 0xf5, 0x47, 0xe0, 0xfa,
    0x10, 0xba, 0x7e, 0x0c, 0x5d, 0xbf, 0x88, 0x3c, 0x71, 0x15, 0xbb, 0xfe, 0x32, 0xf2, 0xc4, 0xeb,
    0xd8, 0xf5, 0x0f, 0x12, 0x4f, 0x7c, 0x92, 0xb9, 0xfe, 0x51, 0xea, 0x89, 0xcf, 0x72, 0x4f, 0xfc,
    0x98, 0x78, 0xe6, 0xd7, 0xcc, 0x33, 0x3f, 0xa7, 0x5b, 0xe1, 0x03, 0x46, 0xa6, 0xdf, 0x29, 0x68,
    0xc8, 0x0d, 0x18, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

const char* const kDefaultTextureKey = "__firePngData";

enum PresetPosition { kAtFire, kAtCentre, kAtBottom, kAboveTop, kAtTop };

struct ColorValue {
    float r, g, b, a;
};

// One row of settings for applyPreset. The tables below fill it by position, so a field added,
// removed or moved here shifts the meaning of the later numbers in each of them.
struct PresetValues {
    float duration;
    float gravityX, gravityY;
    float speed, speedVar;
    float radialAccel, radialAccelVar;
    // When false, the two values after it are ignored and the system keeps its own, which its
    // constructor set to 0.
    bool setsTangential;
    float tangentialAccel, tangentialAccelVar;
    // Degrees, counter-clockwise from the right: 90 throws particles up and -90 down. A variance
    // of 360 around 90 gives -270 to 450, two full turns, so no direction is favoured.
    float angle, angleVar;
    PresetPosition position;
    // 0: left as it was; 1: the given variance; 2: half the window wide.
    int posVarKind;
    float posVarX, posVarY;
    float life, lifeVar;
    float startSize, startSizeVar;
    // Particles per second: a fixed rate, or the capacity over the divisor.
    float fixedRate, rateDivisor;
    ColorValue startColor, startColorVar, endColor, endColorVar;
    // With additive blending, a particle that fades to opaque black, {0, 0, 0, 1}, ends up adding
    // nothing to the screen, so it vanishes without its alpha falling.
    bool additive;
    // Sets the additive blend before the texture instead of after it; additive is then not read.
    bool additiveFirst;
};

inline ccColor4F color(const ColorValue& c)
{
    return ccc4f(c.r, c.g, c.b, c.a);
}

// Expects a system whose base initialiser has succeeded. Settings that a row leaves alone, such as
// a position variance of kind 0, keep their earlier values if the system is initialised a second
// time.
void applyPreset(CCParticleSystemQuad* system, const PresetValues& v)
{
    if (v.additiveFirst) {
        system->setBlendAdditive(true);
    }
    system->setDuration(v.duration);
    system->setEmitterMode(kCCParticleModeGravity);
    system->setGravity(ccp(v.gravityX, v.gravityY));
    system->setSpeed(v.speed);
    system->setSpeedVar(v.speedVar);
    system->setRadialAccel(v.radialAccel);
    system->setRadialAccelVar(v.radialAccelVar);
    if (v.setsTangential) {
        system->setTangentialAccel(v.tangentialAccel);
        system->setTangentialAccelVar(v.tangentialAccelVar);
    }
    system->setAngle(v.angle);
    system->setAngleVar(v.angleVar);

    const CCSize win = CCDirector::sharedDirector()->getWinSize();
    switch (v.position) {
    case kAtFire:
        system->setPosition(ccp(win.width / 2, 60));
        break;
    case kAtCentre:
        system->setPosition(ccp(win.width / 2, win.height / 2));
        break;
    case kAtBottom:
        system->setPosition(ccp(win.width / 2, 0));
        break;
    case kAboveTop:
        // The largest flake, 15 wide, reaches 7.5 below its centre, so 10 points above the edge
        // hides its birth.
        system->setPosition(ccp(win.width / 2, win.height + 10));
        break;
    case kAtTop:
        system->setPosition(ccp(win.width / 2, win.height));
        break;
    }
    if (v.posVarKind == 1) {
        system->setPosVar(ccp(v.posVarX, v.posVarY));
    } else if (v.posVarKind == 2) {
        // Spreads births over the full width: in a window 480 wide, x is 240 plus or minus 240,
        // from 0 to 480.
        system->setPosVar(ccp(win.width / 2, 0));
    }

    system->setLife(v.life);
    system->setLifeVar(v.lifeVar);
    system->setStartSize(v.startSize);
    system->setStartSizeVar(v.startSizeVar);
    // Makes initParticle set a size change of 0, so a particle keeps the size it was born with and
    // the end size variance is not used.
    system->setEndSize(kCCParticleStartSizeEqualToEndSize);
    const float n = static_cast<float>(system->getTotalParticles());
    // A positive fixed rate wins. Otherwise, a divisor equal to the mean life keeps the system
    // about full: 250 fire particles over 3 give 83.3 a second, and each lives about 3 seconds. A
    // capacity of 0 then gives a rate of 0, at which update emits nothing.
    system->setEmissionRate(v.fixedRate > 0 ? v.fixedRate : n / v.rateDivisor);

    system->setStartColor(color(v.startColor));
    system->setStartColorVar(color(v.startColorVar));
    system->setEndColor(color(v.endColor));
    system->setEndColorVar(color(v.endColorVar));

    // A missing texture does not fail the preset: the system keeps whatever texture it had, and
    // its initialiser still returns true.
    CCTexture2D* texture = getDefaultTexture();
    if (texture) {
        system->setTexture(texture);
    }
    if (!v.additiveFirst) {
        system->setBlendAdditive(v.additive);
    }
}

const ColorValue kNone = {0, 0, 0, 0};

// clang-format off
const PresetValues kFire = {
    -1, 0, 0, 60, 20, 0, 0, false, 0, 0, 90, 10, kAtFire, 1, 40, 20, 3, 0.25f, 54, 10, 0, 3,
    {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, true, false};
// Gravity turns the launch round: at 180 points a second straight up against a pull of 90, a
// particle peaks after 2 seconds, about 180 points up, within its mean life of 3.5.
const PresetValues kFireworks = {
    -1, 0, -90, 180, 50, 0, 0, false, 0, 0, 90, 20, kAtCentre, 0, 0, 0, 3.5f, 1, 8, 2, 0, 3.5f,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.1f}, {0.1f, 0.1f, 0.1f, 0.2f}, {0.1f, 0.1f, 0.1f, 0.2f}, false, false};
const PresetValues kSun = {
    -1, 0, 0, 20, 5, 0, 0, false, 0, 0, 90, 360, kAtCentre, 1, 0, 0, 1, 0.5f, 30, 10, 0, 1,
    {0.76f, 0.25f, 0.12f, 1}, kNone, {0, 0, 0, 1}, kNone, true, true};
// The radial value is negative, so it pulls particles back to the centre while the tangential one
// pushes them counter-clockwise; together they bend straight launches into arcs.
const PresetValues kGalaxy = {
    -1, 0, 0, 60, 10, -80, 0, true, 80, 0, 90, 360, kAtCentre, 1, 0, 0, 4, 1, 37, 10, 0, 4,
    {0.12f, 0.25f, 0.76f, 1}, kNone, {0, 0, 0, 1}, kNone, true, false};
// Start colour channels vary from 0 to 1. Alpha could reach 1.5, but initParticle clamps it, so it
// lies between 0.5 and 1, with about half the particles born fully opaque.
const PresetValues kFlower = {
    -1, 0, 0, 80, 10, -60, 0, true, 15, 0, 90, 360, kAtCentre, 1, 0, 0, 4, 1, 30, 10, 0, 4,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}, kNone, true, false};
// The trail comes from gravity, not from the launch, which is slow and goes all ways: after 1
// second the pull has moved a particle about 100 points left and 100 up.
const PresetValues kMeteor = {
    -1, -200, 200, 15, 5, 0, 0, true, 0, 0, 90, 360, kAtCentre, 1, 0, 0, 2, 1, 60, 10, 0, 2,
    {0.2f, 0.4f, 0.7f, 1}, {0, 0, 0.2f, 0.1f}, {0, 0, 0, 1}, kNone, true, false};
// Speed, angle, life and accelerations have no variance, so particles follow one another along one
// path and only their colours differ.
const PresetValues kSpiral = {
    -1, 0, 0, 150, 0, -380, 0, true, 45, 0, 90, 0, kAtCentre, 1, 0, 0, 12, 0, 20, 0, 0, 12,
    {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, false, false};
// Dividing by the duration instead of the life makes a burst: 700 / 0.1 is 7000 a second, enough
// to emit the whole capacity in the 0.1 seconds the emitter is active.
const PresetValues kExplosion = {
    0.1f, 0, 0, 70, 40, 0, 0, true, 0, 0, 90, 360, kAtCentre, 1, 0, 0, 5, 2, 15, 10, 0, 0.1f,
    {0.7f, 0.1f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, false, false};
// Blended by alpha rather than added, so the end colour, opaque black, darkens what lies behind
// the plume.
const PresetValues kSmoke = {
    -1, 0, 0, 25, 10, 0, 0, false, 0, 0, 90, 5, kAtBottom, 1, 20, 0, 4, 1, 60, 10, 0, 4,
    {0.8f, 0.8f, 0.8f, 1}, {0.02f, 0.02f, 0.02f, 0}, {0, 0, 0, 1}, kNone, false, false};
// At 10 births a second and lives of 30 to 60 seconds, at most about 600 flakes are alive, below
// the default capacity of 700. The divisor of 1 is not used.
const PresetValues kSnow = {
    -1, 0, -1, 5, 1, 0, 1, true, 0, 1, -90, 5, kAboveTop, 2, 0, 0, 45, 15, 10, 5, 10, 1,
    {1, 1, 1, 1}, kNone, {1, 1, 1, 0}, kNone, false, false};
// About 20 x 4.5 = 90 drops are alive at a time, so a capacity above that changes nothing; denser
// rain needs a higher fixed rate, not a higher count.
const PresetValues kRain = {
    -1, 10, -10, 130, 30, 0, 1, true, 0, 1, -90, 5, kAtTop, 2, 0, 0, 4.5f, 0, 4, 2, 20, 1,
    {0.7f, 0.8f, 1, 1}, kNone, {0.7f, 0.8f, 1, 0.5f}, kNone, false, false};
// clang-format on

}  // namespace

// Returns a texture the cache owns, so callers must not release it. A failed decode is not
// remembered here: the next call finds nothing under the key and tries again.
CCTexture2D* getDefaultTexture()
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    CCTexture2D* texture = cache->textureForKey(kDefaultTextureKey);
    if (texture) {
        return texture;
    }
    CCImage* image = new CCImage();
    if (image->initWithImageData(const_cast<unsigned char*>(__firePngData), static_cast<int>(sizeof(__firePngData)),
                                 CCImage::kFmtPng, 0, 0, 8)) {
        texture = cache->addUIImage(image, kDefaultTextureKey);
    }
    image->release();
    return texture;
}

// COUNT is only the default that create and init pass on; a caller's own count reaches the same
// initialiser. On failure the update is unscheduled before the delete, so that the scheduler is
// not left holding an entry for a freed object.
#define STAGE2D_PARTICLE_PRESET(NAME, COUNT, VALUES)                                       \
    CCParticle##NAME* CCParticle##NAME::create()                                           \
    {                                                                                      \
        return createWithTotalParticles(COUNT);                                            \
    }                                                                                      \
    CCParticle##NAME* CCParticle##NAME::createWithTotalParticles(unsigned int count)       \
    {                                                                                      \
        CCParticle##NAME* system = new CCParticle##NAME();                                 \
        if (system->initWithTotalParticles(count)) {                                       \
            system->autorelease();                                                         \
            return system;                                                                 \
        }                                                                                  \
        system->unscheduleUpdate();                                                        \
        delete system;                                                                     \
        return nullptr;                                                                    \
    }                                                                                      \
    bool CCParticle##NAME::init()                                                          \
    {                                                                                      \
        return initWithTotalParticles(COUNT);                                              \
    }                                                                                      \
    bool CCParticle##NAME::initWithTotalParticles(unsigned int count)                      \
    {                                                                                      \
        if (!CCParticleSystemQuad::initWithTotalParticles(count)) {                        \
            return false;                                                                  \
        }                                                                                  \
        applyPreset(this, VALUES);                                                         \
        return true;                                                                       \
    }

STAGE2D_PARTICLE_PRESET(Fire, 250, kFire)
STAGE2D_PARTICLE_PRESET(Fireworks, 1500, kFireworks)
STAGE2D_PARTICLE_PRESET(Sun, 350, kSun)
STAGE2D_PARTICLE_PRESET(Galaxy, 200, kGalaxy)
STAGE2D_PARTICLE_PRESET(Flower, 250, kFlower)
STAGE2D_PARTICLE_PRESET(Meteor, 150, kMeteor)
STAGE2D_PARTICLE_PRESET(Spiral, 500, kSpiral)
STAGE2D_PARTICLE_PRESET(Explosion, 700, kExplosion)
STAGE2D_PARTICLE_PRESET(Smoke, 200, kSmoke)
STAGE2D_PARTICLE_PRESET(Snow, 700, kSnow)
STAGE2D_PARTICLE_PRESET(Rain, 1000, kRain)

NS_CC_END
