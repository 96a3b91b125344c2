#ifndef MOBILEGAME_SDK_PP_LINUX_SDKPLATFORM_H
#define MOBILEGAME_SDK_PP_LINUX_SDKPLATFORM_H

#include <string>

#include "PPStoreKit.h"
#include "SdkListener.h"
#include "cocoa/CCObject.h"

// The scripts' way to the store's kit: its settings, its screens (login,
// user centre, account security), payment, and one listener per kind of
// result. The shared platform lives from the first sharedPlatform until
// purgeSharedPlatform; scripts may make more (they configure the same kit).
class SdkPlatform : public stage2d::CCObject {
public:
    // Starts listening to the kit.
    SdkPlatform();
    // Ends listening, then lets go of the listeners.
    virtual ~SdkPlatform();

    static SdkPlatform* sharedPlatform();
    // The shared one without making it; null when there is none.
    static SdkPlatform* existingSharedPlatform();
    static void purgeSharedPlatform();

    std::string GetSdkName();
    std::string GetSdkPrefix();

    void SetAppId(int appId, const std::string& appKey);
    void EnableDebug(bool bEnable);
    void EnableRelogin(bool bEnable);
    void EnableLongComet(bool bEnable);
    void EnableRecharge(bool bEnable);
    void SetCloseRechargeAlertMessage(const std::string& message);
    void SetRechargeAmount(int amount);

    // Each retains the new listener (null allowed) before releasing the old.
    void SetLoginListener(SdkMsgListener* pListener);
    void SetLogoutListener(SdkCallListener* pListener);
    void SetCloseSdkViewListener(SdkCodeListener* pListener);
    void SetCloseWebViewListener(SdkCodeListener* pListener);
    void SetPayResultListener(SdkCodeListener* pListener);
    void SetUpdateListener(SdkCallListener* pListener);

    SdkMsgListener* GetLoginListener() const { return m_pLoginListener; }
    SdkCallListener* GetLogoutListener() const { return m_pLogoutListener; }
    SdkCodeListener* GetCloseSdkViewListener() const { return m_pCloseSdkViewListener; }
    SdkCodeListener* GetCloseWebViewListener() const { return m_pCloseWebViewListener; }
    SdkCodeListener* GetPayResultListener() const { return m_pPayResultListener; }
    SdkCallListener* GetUpdateListener() const { return m_pUpdateListener; }

    void CheckGameUpdate();
    void Login();
    bool IsLogined();
    void GetUserInfoSecurity();
    // Shows the login view, as Login does: the kit's login is not ended here.
    void Logout();
    void Pay(int amount, const std::string& billNo, const std::string& billTitle, const std::string& roleId,
             int zoneId);
    void EnterCenter();

private:
    SdkMsgListener* m_pLoginListener;
    SdkCallListener* m_pLogoutListener;
    SdkCodeListener* m_pCloseSdkViewListener;
    SdkCodeListener* m_pCloseWebViewListener;
    SdkCodeListener* m_pPayResultListener;
    SdkCallListener* m_pUpdateListener;
};

// The kit's delegate: turns its callbacks into calls of the shared
// platform's listeners. One exists while any platform listens.
class PlatformDelegate : public PPStoreKitDelegate {
public:
    // Each platform starts on construction and ends on destruction; the
    // delegate is made by the first start and goes with the last end.
    static void startListen();
    static void endListen();
    static PlatformDelegate* sharedDelegate();
    static int listenerCount();

    bool IsLogined() const { return m_bIsLogined; }

    virtual void LoginCallBack(const std::string& login) override;
    virtual void ClosePageCallBack(int code) override;
    virtual void CloseWebViewCallBack(int code) override;
    virtual void LogOffCallBack() override;
    virtual void PayResultCallBack(int code) override;
    virtual void UpdatePassCallBack() override;

private:
    PlatformDelegate();
    virtual ~PlatformDelegate();

    bool m_bIsLogined;
};

#endif
