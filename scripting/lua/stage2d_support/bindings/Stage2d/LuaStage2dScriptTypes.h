#ifndef STAGE2D_LUA_LUASTAGE2DSCRIPTTYPES_H
#define STAGE2D_LUA_LUASTAGE2DSCRIPTTYPES_H

// Values and constants the engine library offers scripts that the engine
// itself has no use for. Included by the generated library only.

#include "cocoa/CCGeometry.h"
#include "ccTypes.h"

NS_CC_BEGIN

// A frame's texture corners, delay and size, as scripts build them.
struct ccAnimationFrameData {
    ccT2F_Quad texCoords;
    float delay;
    CCSize size;
};

NS_CC_END

// Platform ids; the scripts were written for the iOS build.
enum {
    CC_PLATFORM_UNKNOWN = 0,
    CC_PLATFORM_IOS = 1,
    CC_PLATFORM_ANDROID = 2,
    CC_PLATFORM_WIN32 = 3,
    CC_PLATFORM_MARMALADE = 4,
    CC_PLATFORM_LINUX = 5,
    CC_PLATFORM_BADA = 6,
    CC_PLATFORM_BLACKBERRY = 7,
    CC_PLATFORM_MAC = 8,
    CC_PLATFORM_NACL = 9,
    CC_PLATFORM_EMSCRIPTEN = 10,
    CC_PLATFORM_TIZEN = 11,
    CC_TARGET_PLATFORM = CC_PLATFORM_IOS,
};

// Older names of pixel formats and particle settings that scripts still use.
enum {
    kTexture2DPixelFormat_RGBA8888 = 0,
    kTexture2DPixelFormat_RGB888 = 1,
    kTexture2DPixelFormat_RGB565 = 2,
    kTexture2DPixelFormat_A8 = 3,
    kTexture2DPixelFormat_RGBA4444 = 6,
    kTexture2DPixelFormat_RGB5A1 = 7,
    kTexture2DPixelFormat_Default = kTexture2DPixelFormat_RGBA8888,
};
enum {
    kParticleStartSizeEqualToEndSize = -1,
    kParticleDurationInfinity = -1,
};
enum {
    kPositionTypeFree = 0,
    kPositionTypeGrouped = 2,
};

// A control button's margins around its title.
enum {
    CCControlButtonMarginLR = 8,
    CCControlButtonMarginTB = 2,
};

#endif
