-- What the shell's four script libraries register, library by library: the
-- type names each names, and its classes in registration order with their
-- script base, whether they have a collector, their functions (overloads
-- once; constructors and "delete" included) and their read-only variables.
local listener = { "OnCallResult" }
local create = { "Create" }

return {
    {
        name = "SystemLib",
        types = { "CCObject", "MGSystem" },
        classes = {
            { "MGSystem", "CCObject", false, functions = {
                "GetPlatform", "GetAppVersion", "GetAppName", "GetAppIdentify", "IsFastNetConnection",
                "GetNetType", "GetMacAddress", "GetDeviceType", "GetDeviceID", "GetIDFA",
                "GetDeviceSoftwareVersion", "DownloadAndInstallApp", "AddNotification", "DelNotification",
                "CleanNotification" } },
        },
    },
    {
        name = "MGDataEyeLib",
        types = { "MGDataEyeConfigUpdateListener", "MGDataEye", "LuaMGDataEyeConfigUpdateListener",
            "CCDictionary", "CCObject" },
        classes = {
            { "MGDataEyeConfigUpdateListener", "CCObject", false, functions = { "OnUpdateSuccess" } },
            { "LuaMGDataEyeConfigUpdateListener", "MGDataEyeConfigUpdateListener", false, functions = create },
            { "MGDataEye", "CCObject", false, functions = {
                "getAppId", "getChannelId", "login", "setAccountType", "setAge", "setGender", "setLevel",
                "setGameServer", "logout", "onCharge", "onChargeSuccess", "onChargeOnlySuccess", "getItem",
                "buyItem", "consumeItem", "beginTask", "completeTask", "failTask", "setCoinNum", "lostCoin",
                "gainCoin", "updateParameter", "getParameterInt", "getParameterLong", "getParameterBool",
                "getParameterString", "addMonitor", "onEvent", "onEventCount", "onEventDuration", "onEventBegin",
                "onEventEnd" } },
        },
    },
    {
        name = "GameBaseLib",
        types = { "CCApplication", "AppDelegate" },
        classes = {
            { "AppDelegate", "CCApplication", false, functions = { "SetAppId", "GetAppId" } },
        },
    },
    {
        name = "SdkLib",
        types = { "SdkCallListener", "LuaSdkCallListener", "SdkCodeListener", "LuaSdkCodeListener",
            "SdkCodeStatusListener", "LuaSdkCodeStatusListener", "SdkMsgListener", "LuaSdkMsgListener",
            "SdkCodeMsgListener", "LuaSdkCodeMsgListener", "SdkStatusCode", "SdkPlatform", "CCObject" },
        classes = {
            { "SdkCallListener", "CCObject", false, functions = listener },
            { "LuaSdkCallListener", "SdkCallListener", false, functions = create },
            { "SdkCodeListener", "CCObject", false, functions = listener },
            { "LuaSdkCodeListener", "SdkCodeListener", false, functions = create },
            { "SdkCodeStatusListener", "CCObject", false, functions = listener },
            { "LuaSdkCodeStatusListener", "SdkCodeStatusListener", false, functions = create },
            { "SdkMsgListener", "CCObject", false, functions = listener },
            { "LuaSdkMsgListener", "SdkMsgListener", false, functions = create },
            { "SdkCodeMsgListener", "CCObject", false, functions = listener },
            { "LuaSdkCodeMsgListener", "SdkCodeMsgListener", false, functions = create },
            { "SdkStatusCode", "", false, functions = {}, variables = {
                PPWebViewCodeRecharge = 1,
                PPWebViewCodeRechargeAndExchange = 2,
                PPWebViewCodeOther = 3,
                PPLoginViewPageCode = 1,
                PPRegisterViewPageCode = 2,
                PPOtherViewPageCode = 3,
                PPPayResultCodeSucceed = 0,
                PPPayResultCodeForbidden = 1,
                PPPayResultCodeUserNotExist = 2,
                PPPayResultCodeParamLost = 3,
                PPPayResultCodeNotSufficientFunds = 4,
                PPPayResultCodeGameDataNotExist = 5,
                PPPayResultCodeDeveloperNotExist = 6,
                PPPayResultCodeZoneNotExist = 7,
                PPPayResultCodeSystemError = 8,
                PPPayResultCodeFail = 9,
                PPPayResultCodeCommunicationFail = 10,
                PPPayResultCodeUntreatedBillNo = 11,
                PPPayResultCodeCancel = 12,
                PPPayResultCodeUserOffLine = 88,
            } },
            { "SdkPlatform", "CCObject", true, functions = {
                "new", "new_local", ".call", "delete", "sharedPlatform", "purgeSharedPlatform", "GetSdkName",
                "GetSdkPrefix", "SetAppId", "EnableDebug", "EnableRelogin", "EnableLongComet", "EnableRecharge",
                "SetCloseRechargeAlertMessage", "SetRechargeAmount", "SetLoginListener", "SetLogoutListener",
                "SetCloseSdkViewListener", "SetCloseWebViewListener", "SetPayResultListener",
                "SetUpdateListener", "CheckGameUpdate", "Login", "IsLogined", "GetUserInfoSecurity", "Logout",
                "Pay", "EnterCenter" } },
        },
    },
}
