/*
 * Starts analytics and the store kit at launch, and later decides which opened URLs the kit gets.
 * The kit's id and key and the accepted URL scheme all come from the shared MGSettings. An opened
 * URL is reduced to its lower-case scheme and compared with the configured one before the kit is
 * asked.
 */
#include "SdkController.h"

#include <cctype>

#include "AppDelegate.h"
#include "platform/linux/GameAnalyticsKit.h"
#include "MGDataEye.h"
#include "MGSettings.h"
#include "platform/linux/PPStoreKit.h"
#include "platform/CCCommon.h"

const char* const SdkController::kChannelId = "P10365";

void SdkController::applicationFinishLaunching()
{
    MGDataEye::onStart(AppDelegate::DATAEYE_APPID, kChannelId);
    GameAnalyticsKit::Start(AppDelegate::GAME_ANALYTICS_APPID, kChannelId);
    AppDelegate::SetAppId("pp");

    // The store-assigned id and key are settings of the client.
    MGSettings* pSettings = MGSettings::sharedSettings();
    PPStoreKit* pKit = PPStoreKit::SharedKit();
    pKit->SetAppIdAndKey(pSettings->GetInt(MGSettings::kStoreAppId, 0),
                         pSettings->GetString(MGSettings::kStoreAppKey));
#ifndef NDEBUG
    pKit->SetDebugLog(true);
#else
    pKit->SetDebugLog(false);
#endif
    pKit->SetRechargeAmount(1);
    pKit->SetLongConnection(true);
    pKit->SetLoginViewAfterLogout(true);
    pKit->SetRechargeOpen(false);
    pKit->SetCloseRechargeAlertMessage("充值功能未开通");

    // Runs last, once the kit has its id, key and switches.
    pKit->CheckGameUpdate();
}

std::string SdkController::SchemeOf(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::string();
    }
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        // Unsigned, because isalpha and tolower are undefined for the negative values a signed
        // char may hold.
        unsigned char c = static_cast<unsigned char>(url[i]);
        // letters, then letters, digits, "+", "-" and "."
        if (!(isalpha(c) || (i > 0 && (isdigit(c) || c == '+' || c == '-' || c == '.')))) {
            return std::string();
        }
        scheme += static_cast<char>(tolower(c));
    }
    return scheme;
}

bool SdkController::applicationHandleOpenURL(const std::string& url)
{
    std::string expected = MGSettings::sharedSettings()->GetString(MGSettings::kStoreURLScheme);
    for (char& c : expected) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    std::string scheme = SchemeOf(url);
    // An empty setting has to refuse by itself: a URL without a scheme also yields "", and the two
    // would compare equal.
    if (expected.empty() || scheme != expected) {
        // the URL itself may carry a payment's details: only its scheme is shown
        stage2d::CCLog("an opened URL of the scheme \"%.40s\" is not the store's; refused", scheme.c_str());
        return false;
    }
    return PPStoreKit::SharedKit()->HandlePaymentResultURL(url);
}
