/*
 * Answers the game's store requests locally. Requests such as ShowLoginView and Pay do not call
 * the delegate themselves: they queue callbacks, some with outcomes read from MGSettings, and
 * DeliverPending later hands these to the delegate in the order they were queued. Until
 * DeliverPending runs, no answer arrives and the login state does not change.
 */
#include "PPStoreKit.h"

#include <cstdarg>
#include <cstdio>

#include "MGSettings.h"
#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"

static PPStoreKit* s_pSharedKit = nullptr;

PPStoreKit* PPStoreKit::SharedKit()
{
    if (!s_pSharedKit) {
        s_pSharedKit = new PPStoreKit();
    }
    return s_pSharedKit;
}

void PPStoreKit::PurgeSharedKit()
{
    delete s_pSharedKit;
    // Lets the next SharedKit call build a new kit; pointers taken before the purge must not be
    // used again.
    s_pSharedKit = nullptr;
}

// The kit's own chatter: only with its debug logging on, and only where
// debug lines are shown at all.
void PPStoreKit::DebugLog(const char* pszFormat, ...) const
{
    if (!m_bDebugLog || !stage2d::CCLogDebugEnabled()) {
        return;
    }
    char buf[1024];
    va_list ap;
    va_start(ap, pszFormat);
    // Longer text is cut to 1023 characters and the terminator.
    vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    stage2d::CCLog("store kit: %s", buf);
}

void PPStoreKit::SetAppIdAndKey(int appId, const std::string& appKey)
{
    m_nAppId = appId;
    m_strAppKey = appKey;
    // the key stays out of every log
    DebugLog("application id %d set", appId);
}

void PPStoreKit::SetDebugLog(bool bDebug)
{
    m_bDebugLog = bDebug;
}

void PPStoreKit::SetLoginViewAfterLogout(bool bShow)
{
    m_bLoginViewAfterLogout = bShow;
}

void PPStoreKit::SetLongConnection(bool bLong)
{
    m_bLongConnection = bLong;
}

void PPStoreKit::SetRechargeOpen(bool bOpen)
{
    m_bRechargeOpen = bOpen;
}

void PPStoreKit::SetCloseRechargeAlertMessage(const std::string& message)
{
    m_strCloseRechargeAlert = message;
}

void PPStoreKit::SetRechargeAmount(int amount)
{
    m_nRechargeAmount = amount;
}

void PPStoreKit::CheckGameUpdate()
{
    DebugLog("checking for a game update");
    // The setting defaults to true; when it is false nothing is queued, so the delegate hears
    // nothing of the check.
    if (MGSettings::sharedSettings()->GetBool(MGSettings::kStoreUpdatePasses, true)) {
        Queue(kUpdatePass);
    }
}

void PPStoreKit::ShowLoginView()
{
    DebugLog("login view");
    std::string login = MGSettings::sharedSettings()->GetString(MGSettings::kStoreLoginString, "local-player");
    // An empty login string skips the login and leaves only the page closing. Otherwise the login
    // is queued first: by default the delegate gets LoginCallBack("local-player"), then
    // ClosePageCallBack(1), where 1 is PPLoginViewPageCode.
    if (!login.empty()) {
        Queue(kLogin, 0, login);
    }
    Queue(kClosePage, 1);
}

void PPStoreKit::ShowAccountSecurityPage()
{
    DebugLog("account security page");
    Queue(kClosePage, 3);
}

void PPStoreKit::ShowUserCenter()
{
    DebugLog("user centre");
    Queue(kClosePage, 3);
}

void PPStoreKit::Pay(int amount, const std::string& billNo, const std::string&, const std::string&, int zoneId)
{
    DebugLog("pay %d for bill %s in zone %d", amount, billNo.c_str(), zoneId);
    // The outcome is read now, not at delivery, and does not depend on the amount or bill: the
    // default 0 is PPPayResultCodeSucceed, and 12 would report PPPayResultCodeCancel.
    Queue(kPayResult, MGSettings::sharedSettings()->GetInt(MGSettings::kStorePayResult, 0));
}

bool PPStoreKit::HandlePaymentResultURL(const std::string& url)
{
    m_strLastURL = url;
    DebugLog("payment result URL taken");
    return true;
}

void PPStoreKit::Queue(CallbackKind kind, int code, const std::string& text)
{
    m_queue.push_back(Callback{ kind, code, text });
}

// Takes at most as many entries as were waiting at the start, so what a callback queues waits for
// the next call: with two waiting, a third added by the first stays behind. The empty test covers
// a callback that drains the queue itself through a nested call.
void PPStoreKit::DeliverPending()
{
    // (after a stop nothing more reaches the game)
    for (size_t n = m_queue.size(); n > 0 && !m_queue.empty() && !stage2d::ccStopRequested(); --n) {
        // Copied and removed before the delegate runs, so a callback can change the queue without
        // disturbing this entry or getting it twice.
        Callback callback = m_queue.front();
        m_queue.pop_front();
        // The state changes before the delegate is called, and also when there is none.
        if (callback.kind == kLogin) {
            m_nLoginState = 1;
        } else if (callback.kind == kLogOff) {
            m_nLoginState = 0;
        }
        PPStoreKitDelegate* pDelegate = m_pDelegate;
        if (!pDelegate) {
            // Without a delegate the entry is used up, not kept for one set later.
            continue;
        }
        switch (callback.kind) {
        case kLogin:
            pDelegate->LoginCallBack(callback.text);
            break;
        case kClosePage:
            pDelegate->ClosePageCallBack(callback.code);
            break;
        case kCloseWebView:
            pDelegate->CloseWebViewCallBack(callback.code);
            break;
        case kLogOff:
            pDelegate->LogOffCallBack();
            break;
        case kPayResult:
            pDelegate->PayResultCallBack(callback.code);
            break;
        case kUpdatePass:
            pDelegate->UpdatePassCallBack();
            break;
        }
    }
}
