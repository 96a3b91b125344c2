/*
 * Keeps the two ids handed over at start in program-wide statics and gives out copies of them. The
 * reporting calls have empty bodies, so their arguments go nowhere, and the parameter getters
 * answer fixed values without looking at the key. Teardown goes through purgeAll, which lets go of
 * the listener and then purges the platform part but leaves the ids as they were.
 */
#include "MGDataEye.h"

#include "platform/linux/MGDataEyeLinux.h"

std::string MGDataEye::s_strAppId;
std::string MGDataEye::s_strChannelId;
// A non-null pointer here must carry one counted reference, since purgeAll gives one back.
MGDataEyeConfigUpdateListener* MGDataEye::s_pConfigListener = nullptr;

// Calling it again replaces both ids; nothing is merged or refused, and empty strings are stored
// as they come.
void MGDataEye::onStart(const std::string& appId, const std::string& channelId)
{
    s_strAppId = appId;
    s_strChannelId = channelId;
}

std::string MGDataEye::getAppId()
{
    return s_strAppId;
}

std::string MGDataEye::getChannelId()
{
    return s_strChannelId;
}

// AppDelegate's destructor calls this ahead of purging the script engine, so a listener that
// belongs to a script is let go while the Lua state is still open.
void MGDataEye::purgeAll()
{
    if (s_pConfigListener) {
        s_pConfigListener->release();
        // Cleared so that a second purgeAll does not release the same reference twice.
        s_pConfigListener = nullptr;
    }
    MGDataEyeLinux::purge();
}

// What follows is accepted and dropped on this platform; the service that
// would take it is not part of the client.

void MGDataEye::login(const std::string&) {}
void MGDataEye::setAccountType(int) {}
void MGDataEye::setAge(int) {}
void MGDataEye::setGender(int) {}
void MGDataEye::setLevel(int) {}
void MGDataEye::setGameServer(const std::string&) {}
void MGDataEye::logout() {}

void MGDataEye::onCharge(const std::string&, const std::string&, double, const std::string&, const std::string&) {}
void MGDataEye::onChargeSuccess(const std::string&) {}
void MGDataEye::onChargeOnlySuccess(double, const std::string&, const std::string&) {}

void MGDataEye::getItem(const std::string&, const std::string&, int, const std::string&) {}
void MGDataEye::buyItem(const std::string&, const std::string&, int, int, const std::string&) {}
void MGDataEye::consumeItem(const std::string&, const std::string&, int, const std::string&) {}

void MGDataEye::beginTask(const std::string&, int) {}
void MGDataEye::completeTask(const std::string&) {}
void MGDataEye::failTask(const std::string&, const std::string&) {}

void MGDataEye::setCoinNum(int) {}
void MGDataEye::lostCoin(const std::string&, int, int) {}
void MGDataEye::gainCoin(const std::string&, int, int) {}

void MGDataEye::updateParameter(MGDataEyeConfigUpdateListener*) {}

// The second argument plays no part in the answer: asking with 5 still gives 0.
int MGDataEye::getParameterInt(const std::string&, int)
{
    return 0;
}

long MGDataEye::getParameterLong(const std::string&, long)
{
    return 0;
}

bool MGDataEye::getParameterBool(const std::string&, bool)
{
    return false;
}

std::string MGDataEye::getParameterString(const std::string&, const std::string&)
{
    return std::string();
}

void MGDataEye::addMonitor(const std::string&, bool, int) {}

void MGDataEye::onEvent(const std::string&) {}
void MGDataEye::onEvent(const std::string&, const std::string&) {}
// The dictionary is neither retained nor released, so its ownership stays with the caller.
void MGDataEye::onEvent(const std::string&, stage2d::CCDictionary*) {}
void MGDataEye::onEventCount(const std::string&) {}
void MGDataEye::onEventDuration(const std::string&, long) {}
void MGDataEye::onEventDuration(const std::string&, const std::string&, long) {}
void MGDataEye::onEventDuration(const std::string&, stage2d::CCDictionary*, long) {}
void MGDataEye::onEventBegin(const std::string&) {}
void MGDataEye::onEventBegin(const std::string&, stage2d::CCDictionary*) {}
void MGDataEye::onEventBegin(const std::string&, stage2d::CCDictionary*, const std::string&) {}
void MGDataEye::onEventEnd(const std::string&) {}
void MGDataEye::onEventEnd(const std::string&, const std::string&) {}
