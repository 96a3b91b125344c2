/*
 * Carries the scripts' requests to the store kit and the kit's results back to the scripts.
 * Requests go straight to PPStoreKit::SharedKit(); results arrive later, through the single
 * PlatformDelegate, which looks up the listener for that kind of result on the shared platform.
 * Listeners set on another SdkPlatform are therefore held but not called by the delegate.
 * Constructing a platform counts one listening and destroying it takes one off, and the delegate
 * lives while the count is above zero.
 */
#include "SdkPlatform.h"

USING_NS_CC;

static SdkPlatform* s_pSharedPlatform = nullptr;

// Retains the new one before letting go of the old: setting the same
// listener again keeps it.
template <class Listener>
static void replaceListener(Listener*& pField, Listener* pListener)
{
    CC_SAFE_RETAIN(pListener);
    CC_SAFE_RELEASE(pField);
    pField = pListener;
}

SdkPlatform::SdkPlatform()
    : m_pLoginListener(nullptr)
    , m_pLogoutListener(nullptr)
    , m_pCloseSdkViewListener(nullptr)
    , m_pCloseWebViewListener(nullptr)
    , m_pPayResultListener(nullptr)
    , m_pUpdateListener(nullptr)
{
    PlatformDelegate::startListen();
}

SdkPlatform::~SdkPlatform()
{
    PlatformDelegate::endListen();
    CC_SAFE_RELEASE_NULL(m_pLoginListener);
    CC_SAFE_RELEASE_NULL(m_pLogoutListener);
    CC_SAFE_RELEASE_NULL(m_pCloseSdkViewListener);
    CC_SAFE_RELEASE_NULL(m_pCloseWebViewListener);
    CC_SAFE_RELEASE_NULL(m_pPayResultListener);
    CC_SAFE_RELEASE_NULL(m_pUpdateListener);
    // Covers a shared platform whose last reference goes by another way than purgeSharedPlatform.
    // After a purge the pointer is already null, or names a newer platform that has to stay.
    if (s_pSharedPlatform == this) {
        s_pSharedPlatform = nullptr;
    }
}

SdkPlatform* SdkPlatform::sharedPlatform()
{
    if (!s_pSharedPlatform) {
        // The reference that new gives belongs to the static pointer; purgeSharedPlatform is its
        // matching release.
        s_pSharedPlatform = new SdkPlatform();
    }
    return s_pSharedPlatform;
}

SdkPlatform* SdkPlatform::existingSharedPlatform()
{
    return s_pSharedPlatform;
}

void SdkPlatform::purgeSharedPlatform()
{
    SdkPlatform* pPlatform = s_pSharedPlatform;
    // Cleared before the release, so whatever runs during destruction finds no shared platform
    // instead of a half-destroyed one. When a ListenerCall still holds the platform, the object
    // outlives this call and is destroyed when that guard goes.
    s_pSharedPlatform = nullptr;
    CC_SAFE_RELEASE(pPlatform);
}

std::string SdkPlatform::GetSdkName()
{
    return "pp";
}

std::string SdkPlatform::GetSdkPrefix()
{
    return "pp";
}

void SdkPlatform::SetAppId(int appId, const std::string& appKey)
{
    PPStoreKit::SharedKit()->SetAppIdAndKey(appId, appKey);
}

void SdkPlatform::EnableDebug(bool bEnable)
{
    PPStoreKit::SharedKit()->SetDebugLog(bEnable);
}

void SdkPlatform::EnableRelogin(bool bEnable)
{
    PPStoreKit::SharedKit()->SetLoginViewAfterLogout(bEnable);
}

void SdkPlatform::EnableLongComet(bool bEnable)
{
    PPStoreKit::SharedKit()->SetLongConnection(bEnable);
}

void SdkPlatform::EnableRecharge(bool bEnable)
{
    PPStoreKit::SharedKit()->SetRechargeOpen(bEnable);
}

void SdkPlatform::SetCloseRechargeAlertMessage(const std::string& message)
{
    PPStoreKit::SharedKit()->SetCloseRechargeAlertMessage(message);
}

void SdkPlatform::SetRechargeAmount(int amount)
{
    PPStoreKit::SharedKit()->SetRechargeAmount(amount);
}

void SdkPlatform::SetLoginListener(SdkMsgListener* pListener)
{
    replaceListener(m_pLoginListener, pListener);
}

void SdkPlatform::SetLogoutListener(SdkCallListener* pListener)
{
    replaceListener(m_pLogoutListener, pListener);
}

void SdkPlatform::SetCloseSdkViewListener(SdkCodeListener* pListener)
{
    replaceListener(m_pCloseSdkViewListener, pListener);
}

void SdkPlatform::SetCloseWebViewListener(SdkCodeListener* pListener)
{
    replaceListener(m_pCloseWebViewListener, pListener);
}

void SdkPlatform::SetPayResultListener(SdkCodeListener* pListener)
{
    replaceListener(m_pPayResultListener, pListener);
}

void SdkPlatform::SetUpdateListener(SdkCallListener* pListener)
{
    replaceListener(m_pUpdateListener, pListener);
}

void SdkPlatform::CheckGameUpdate()
{
    PPStoreKit::SharedKit()->CheckGameUpdate();
}

void SdkPlatform::Login()
{
    PPStoreKit::SharedKit()->ShowLoginView();
}

bool SdkPlatform::IsLogined()
{
    // Asks the kit's own state. PlatformDelegate::IsLogined is a separate flag, which payment
    // results and closing web views lower too, so the two can differ.
    return PPStoreKit::SharedKit()->GetLoginState() == 1;
}

void SdkPlatform::GetUserInfoSecurity()
{
    PPStoreKit::SharedKit()->ShowAccountSecurityPage();
}

void SdkPlatform::Logout()
{
    PPStoreKit::SharedKit()->ShowLoginView();
}

void SdkPlatform::Pay(int amount, const std::string& billNo, const std::string& billTitle, const std::string& roleId,
                      int zoneId)
{
    PPStoreKit::SharedKit()->Pay(amount, billNo, billTitle, roleId, zoneId);
}

void SdkPlatform::EnterCenter()
{
    PPStoreKit::SharedKit()->ShowUserCenter();
}

// ------------------------------------------------------------------ delegate

static PlatformDelegate* s_pDelegate = nullptr;
// Platforms listening. A platform a script made and dropped ends only its
// own listening, so the shared platform keeps its delegate.
static int s_nListeners = 0;

PlatformDelegate::PlatformDelegate()
    : m_bIsLogined(false)
{
    // The kit gets a bare pointer, which the destructor has to take back.
    PPStoreKit::SharedKit()->SetDelegate(this);
}

PlatformDelegate::~PlatformDelegate()
{
    // Another delegate may have been set in the meantime; that one stays.
    if (PPStoreKit::SharedKit()->GetDelegate() == this) {
        PPStoreKit::SharedKit()->SetDelegate(nullptr);
    }
}

void PlatformDelegate::startListen()
{
    ++s_nListeners;
    if (!s_pDelegate) {
        s_pDelegate = new PlatformDelegate();
    }
}

// With the shared platform and one made by a script the count is 2: dropping the script's leaves 1
// and the delegate stays, and purging the shared one gives 0 and deletes it.
void PlatformDelegate::endListen()
{
    // An unmatched call leaves the count at 0. At -1, the next platform's start would only bring
    // it back to 0 while that platform is listening.
    if (s_nListeners > 0) {
        --s_nListeners;
    }
    if (s_nListeners == 0 && s_pDelegate) {
        PlatformDelegate* pDelegate = s_pDelegate;
        // sharedDelegate already answers null while the destructor runs.
        s_pDelegate = nullptr;
        delete pDelegate;
    }
}

PlatformDelegate* PlatformDelegate::sharedDelegate()
{
    return s_pDelegate;
}

int PlatformDelegate::listenerCount()
{
    return s_nListeners;
}

// Keeps the shared platform and one of its listeners alive through a call:
// a script may drop the listener, or purge the platform (and with its last
// listening the delegate), from inside its handler. Nothing of the delegate
// is touched once this lets go.
class ListenerCall {
public:
    // The getter's type decides Listener, so the caller gets the listener back with its own type
    // through ppListener, while the guard itself keeps only a CCObject to release.
    template <class Listener>
    ListenerCall(Listener* (SdkPlatform::*get)() const, Listener** ppListener)
        : m_pPlatform(SdkPlatform::existingSharedPlatform())
        , m_pListener(nullptr)
    {
        // Without a shared platform the listener is null as well, and the callback passes without
        // a call.
        Listener* pListener = m_pPlatform ? (m_pPlatform->*get)() : nullptr;
        if (pListener) {
            // The two are retained together or not at all; the destructor tells by m_pListener
            // alone.
            m_pPlatform->retain();
            pListener->retain();
            m_pListener = pListener;
        }
        *ppListener = pListener;
    }
    ~ListenerCall()
    {
        if (m_pListener) {
            m_pListener->release();
            m_pPlatform->release();
        }
    }
    // A copy would release the same two references a second time.
    ListenerCall(const ListenerCall&) = delete;
    ListenerCall& operator=(const ListenerCall&) = delete;

private:
    SdkPlatform* m_pPlatform;
    CCObject* m_pListener;
};

void PlatformDelegate::LoginCallBack(const std::string& login)
{
    SdkMsgListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetLoginListener, &pListener);
    if (pListener) {
        pListener->OnCallResult(login);
        // Raised only when a listener took the login, and only after it returned. The guard is
        // still in scope here, so the delegate exists even if the handler purged the platform.
        m_bIsLogined = true;
    }
}

void PlatformDelegate::ClosePageCallBack(int code)
{
    // After a login the closing of its page is no news: login followed by page code 1 reaches only
    // the login listener, while page code 1 without a login reaches this one.
    if (m_bIsLogined) {
        return;
    }
    SdkCodeListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetCloseSdkViewListener, &pListener);
    if (pListener) {
        pListener->OnCallResult(code);
    }
}

void PlatformDelegate::CloseWebViewCallBack(int code)
{
    SdkCodeListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetCloseWebViewListener, &pListener);
    if (pListener) {
        pListener->OnCallResult(code);
    }
    // Lowered with or without a listener; from here on ClosePageCallBack reports closing pages
    // again.
    m_bIsLogined = false;
}

void PlatformDelegate::LogOffCallBack()
{
    SdkCallListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetLogoutListener, &pListener);
    if (pListener) {
        pListener->OnCallResult();
    }
    m_bIsLogined = false;
}

void PlatformDelegate::PayResultCallBack(int code)
{
    SdkCodeListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetPayResultListener, &pListener);
    if (pListener) {
        pListener->OnCallResult(code);
    }
    // As after a closed web view, the next closing page is reported again.
    m_bIsLogined = false;
}

void PlatformDelegate::UpdatePassCallBack()
{
    SdkCallListener* pListener = nullptr;
    ListenerCall call(&SdkPlatform::GetUpdateListener, &pListener);
    if (pListener) {
        pListener->OnCallResult();
    }
}
