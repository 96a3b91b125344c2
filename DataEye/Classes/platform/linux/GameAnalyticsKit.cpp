/*
 * Keeps a started flag and two ids in file statics, one set for the whole process, which Start
 * overwrites and Reset empties.
 */
#include "GameAnalyticsKit.h"

static bool s_bStarted = false;
static std::string s_strAppId;
static std::string s_strChannelId;

void GameAnalyticsKit::Start(const std::string& appId, const std::string& channelId)
{
    s_bStarted = true;
    s_strAppId = appId;
    s_strChannelId = channelId;
}

bool GameAnalyticsKit::IsStarted()
{
    return s_bStarted;
}

// The reference is to the static itself, so a later Start or Reset changes what its holder reads.
const std::string& GameAnalyticsKit::GetAppId()
{
    return s_strAppId;
}

const std::string& GameAnalyticsKit::GetChannelId()
{
    return s_strChannelId;
}

void GameAnalyticsKit::Reset()
{
    s_bStarted = false;
    s_strAppId.clear();
    s_strChannelId.clear();
}
