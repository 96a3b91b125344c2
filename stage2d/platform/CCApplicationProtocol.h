#ifndef STAGE2D_PLATFORM_CCAPPLICATIONPROTOCOL_H
#define STAGE2D_PLATFORM_CCAPPLICATIONPROTOCOL_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// The UI language, from the user's first preferred language; every language
// not listed is English.
enum ccLanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese,
    kLanguageFrench,
    kLanguageItalian,
    kLanguageGerman,
    kLanguageSpanish,
    kLanguageRussian,
    kLanguageKorean,
    kLanguageJapanese,
    kLanguageHungarian,
    kLanguagePortuguese,
    kLanguageArabic,
};

// The device class the game runs on. Only kTargetIphone and kTargetIpad are
// ever answered; the others exist for the scripts.
enum TargetPlatform {
    kTargetWindows = 0,
    kTargetLinux,
    kTargetMacOS,
    kTargetAndroid,
    kTargetIphone,
    kTargetIpad,
    kTargetBlackBerry,
};

// What the game's start-up code supplies and the platform answers.
class CC_DLL CCApplicationProtocol {
public:
    virtual ~CCApplicationProtocol() {}

    // Sets up the director and the first scene; false stops the start-up.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Seconds per frame of the frame clock.
    virtual void setAnimationInterval(double interval) = 0;
    virtual ccLanguageType getCurrentLanguage() = 0;
    virtual TargetPlatform getTargetPlatform() = 0;
};

NS_CC_END

#endif
