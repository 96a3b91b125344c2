#ifndef MOBILEGAME_SDK_PP_COMMON_SDKSTATUSCODE_H
#define MOBILEGAME_SDK_PP_COMMON_SDKSTATUSCODE_H

// The codes the store's kit reports, passed to the listeners unchanged; the
// scripts compare them with these.
class SdkStatusCode {
public:
    // which web view closed
    static const int PPWebViewCodeRecharge = 1;
    static const int PPWebViewCodeRechargeAndExchange = 2;
    static const int PPWebViewCodeOther = 3;

    // which of the kit's pages closed
    static const int PPLoginViewPageCode = 1;
    static const int PPRegisterViewPageCode = 2;
    static const int PPOtherViewPageCode = 3;

    // a payment's result
    static const int PPPayResultCodeSucceed = 0;
    static const int PPPayResultCodeForbidden = 1;
    static const int PPPayResultCodeUserNotExist = 2;
    static const int PPPayResultCodeParamLost = 3;
    static const int PPPayResultCodeNotSufficientFunds = 4;
    static const int PPPayResultCodeGameDataNotExist = 5;
    static const int PPPayResultCodeDeveloperNotExist = 6;
    static const int PPPayResultCodeZoneNotExist = 7;
    static const int PPPayResultCodeSystemError = 8;
    static const int PPPayResultCodeFail = 9;
    static const int PPPayResultCodeCommunicationFail = 10;
    static const int PPPayResultCodeUntreatedBillNo = 11;
    static const int PPPayResultCodeCancel = 12;
    static const int PPPayResultCodeUserOffLine = 88;
};

#endif
