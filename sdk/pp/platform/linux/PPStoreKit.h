#ifndef MOBILEGAME_SDK_PP_LINUX_PPSTOREKIT_H
#define MOBILEGAME_SDK_PP_LINUX_PPSTOREKIT_H

#include <deque>
#include <string>

// What the store's kit reports, on the main thread.
class PPStoreKitDelegate {
public:
    virtual ~PPStoreKitDelegate() {}
    // A player logged in; the kit's login string.
    virtual void LoginCallBack(const std::string& login) = 0;
    // One of the kit's pages closed (1 login, 2 register, 3 other).
    virtual void ClosePageCallBack(int code) = 0;
    // The kit's web view closed (1 recharge, 2 recharge and exchange, 3 other).
    virtual void CloseWebViewCallBack(int code) = 0;
    virtual void LogOffCallBack() = 0;
    // A payment's result code.
    virtual void PayResultCallBack(int code) = 0;
    // The game-update check passed.
    virtual void UpdatePassCallBack() = 0;
};

// Local stand-in of the app store's account and payment kit. It keeps what
// it is configured with and plays the player's part: each request queues
// the callbacks the kit's screens would end with, as the settings describe
// them (login string, payment result, update check), and DeliverPending
// hands them to the delegate on the main thread, as the kit's run-loop
// callbacks arrive. Tests play other outcomes with Queue.
class PPStoreKit {
public:
    enum CallbackKind { kLogin, kClosePage, kCloseWebView, kLogOff, kPayResult, kUpdatePass };

    static PPStoreKit* SharedKit();
    static void PurgeSharedKit();

    // The store-assigned numeric id and the application's key (kept, never
    // shown).
    void SetAppIdAndKey(int appId, const std::string& appKey);
    void SetDebugLog(bool bDebug);
    void SetLoginViewAfterLogout(bool bShow);
    void SetLongConnection(bool bLong);
    void SetRechargeOpen(bool bOpen);
    void SetCloseRechargeAlertMessage(const std::string& message);
    void SetRechargeAmount(int amount);

    // The update check of the kit's user-interface part: passes unless the
    // settings say otherwise.
    void CheckGameUpdate();
    // The login view: a login with the settings' login string and the view
    // closing, or (an empty login string) only the view closing.
    void ShowLoginView();
    // 1 once a login has been reported, 0 after a log-off.
    int GetLoginState() const { return m_nLoginState; }
    void ShowAccountSecurityPage();
    void ShowUserCenter();
    // The payment's result code comes from the settings (0: success).
    void Pay(int amount, const std::string& billNo, const std::string& billTitle, const std::string& roleId,
             int zoneId);
    // A URL the system handed to the application for the kit: the payment
    // result's way back. True when the kit took it.
    bool HandlePaymentResultURL(const std::string& url);

    void SetDelegate(PPStoreKitDelegate* pDelegate) { m_pDelegate = pDelegate; }
    PPStoreKitDelegate* GetDelegate() const { return m_pDelegate; }

    // Hands the queued callbacks to the delegate, in order (dropped when
    // there is none; the login state follows them all the same). Callbacks
    // queued meanwhile wait for the next call.
    void DeliverPending();
    size_t PendingCount() const { return m_queue.size(); }
    // Queues one callback with its code (page, web view, payment) or login
    // string.
    void Queue(CallbackKind kind, int code = 0, const std::string& text = std::string());

    // What the kit was configured with.
    int GetAppId() const { return m_nAppId; }
    bool HasAppKey() const { return !m_strAppKey.empty(); }
    bool IsDebugLog() const { return m_bDebugLog; }
    bool IsLoginViewAfterLogout() const { return m_bLoginViewAfterLogout; }
    bool IsLongConnection() const { return m_bLongConnection; }
    bool IsRechargeOpen() const { return m_bRechargeOpen; }
    const std::string& GetCloseRechargeAlertMessage() const { return m_strCloseRechargeAlert; }
    int GetRechargeAmount() const { return m_nRechargeAmount; }
    const std::string& GetLastURL() const { return m_strLastURL; }

private:
    PPStoreKit() {}
    void DebugLog(const char* pszFormat, ...) const __attribute__((format(printf, 2, 3)));

    PPStoreKitDelegate* m_pDelegate = nullptr;
    struct Callback {
        CallbackKind kind;
        int code;
        std::string text;
    };
    std::deque<Callback> m_queue;
    int m_nLoginState = 0;

    int m_nAppId = 0;
    std::string m_strAppKey;
    bool m_bDebugLog = false;
    bool m_bLoginViewAfterLogout = false;
    bool m_bLongConnection = false;
    bool m_bRechargeOpen = true;
    std::string m_strCloseRechargeAlert;
    int m_nRechargeAmount = 0;
    std::string m_strLastURL;
};

#endif
