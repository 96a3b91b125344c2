/*
 * Gives the client one static entry point for analytics, with a reference-counted listener type
 * for the news of changed parameters. There is no object to create: the state is a pair of id
 * strings and a listener pointer, shared by the whole program. onStart fills the ids and has to
 * run before the id getters can answer with them, while purgeAll belongs at the end, when the
 * listener's reference is given back.
 */
#ifndef MOBILEGAME_DATAEYE_MGDATAEYE_H
#define MOBILEGAME_DATAEYE_MGDATAEYE_H

#include <string>

#include "cocoa/CCObject.h"

namespace stage2d {
// A forward declaration is enough because the dictionary is only passed by pointer here; code that
// builds or fills one needs the full header.
class CCDictionary;
}

// Told when the analytics service has pushed new online parameters.
class MGDataEyeConfigUpdateListener : public stage2d::CCObject {
public:
    // Pure virtual, so a listener class must supply it; the script version forwards it to a Lua
    // function. It carries no data.
    virtual void OnUpdateSuccess() = 0;
};

// The game's analytics: one set of operations on every platform, a platform
// part behind it. On this platform only the ids given at start are kept;
// every report is accepted and dropped, and online parameters read as empty
// values. Class operations only; main thread.
class MGDataEye {
public:
    static void onStart(const std::string& appId, const std::string& channelId);
    // Returned by value, so the caller's copy stays the same when onStart runs again.
    static std::string getAppId();
    static std::string getChannelId();
    // Lets go of the update listener and purges the platform part.
    static void purgeAll();

    static void login(const std::string& accountId);
    static void setAccountType(int type);
    static void setAge(int age);
    static void setGender(int gender);
    static void setLevel(int level);
    static void setGameServer(const std::string& server);
    static void logout();

    static void onCharge(const std::string& orderId, const std::string& iapId, double amount,
                         const std::string& currencyType, const std::string& paymentType);
    static void onChargeSuccess(const std::string& orderId);
    static void onChargeOnlySuccess(double amount, const std::string& currencyType, const std::string& paymentType);

    static void getItem(const std::string& itemId, const std::string& itemType, int count, const std::string& reason);
    static void buyItem(const std::string& itemId, const std::string& itemType, int count, int virtualCurrency,
                        const std::string& currencyType);
    static void consumeItem(const std::string& itemId, const std::string& itemType, int count,
                            const std::string& reason);

    static void beginTask(const std::string& taskId, int taskType);
    static void completeTask(const std::string& taskId);
    static void failTask(const std::string& taskId, const std::string& reason);

    static void setCoinNum(int total);
    static void lostCoin(const std::string& reason, int lost, int left);
    static void gainCoin(const std::string& reason, int gained, int left);

    static void updateParameter(MGDataEyeConfigUpdateListener* pListener);
    // On this platform a zero, false or empty answer says nothing about the key, so a caller that
    // needs a fallback of its own has to apply it itself.
    static int getParameterInt(const std::string& key, int def);
    static long getParameterLong(const std::string& key, long def);
    static bool getParameterBool(const std::string& key, bool def);
    static std::string getParameterString(const std::string& key, const std::string& def);

    static void addMonitor(const std::string& name, bool enabled, int interval);

    static void onEvent(const std::string& eventId);
    static void onEvent(const std::string& eventId, const std::string& label);
    // A plain nullptr as the second argument picks this overload, because a pointer conversion
    // ranks ahead of building a std::string; a text literal picks the label one.
    static void onEvent(const std::string& eventId, stage2d::CCDictionary* pAttributes);
    static void onEventCount(const std::string& eventId);
    static void onEventDuration(const std::string& eventId, long duration);
    static void onEventDuration(const std::string& eventId, const std::string& label, long duration);
    static void onEventDuration(const std::string& eventId, stage2d::CCDictionary* pAttributes, long duration);
    static void onEventBegin(const std::string& eventId);
    static void onEventBegin(const std::string& eventId, stage2d::CCDictionary* pAttributes);
    // The flag comes third here but second in onEventEnd; a begin without attributes still has to
    // pass the dictionary argument to reach the flag.
    static void onEventBegin(const std::string& eventId, stage2d::CCDictionary* pAttributes,
                             const std::string& flag);
    static void onEventEnd(const std::string& eventId);
    static void onEventEnd(const std::string& eventId, const std::string& flag);

private:
    static std::string s_strAppId;
    static std::string s_strChannelId;
    // A raw pointer, so nothing is released by itself at program end; purgeAll does it.
    static MGDataEyeConfigUpdateListener* s_pConfigListener;
};

#endif
