#ifndef MOBILEGAME_DATAEYE_LINUX_GAMEANALYTICSKIT_H
#define MOBILEGAME_DATAEYE_LINUX_GAMEANALYTICSKIT_H

#include <string>

// Local stand-in of the game-analytics kit the launch starts beside the
// analytics facade: started once with an application id and a channel id,
// and not called otherwise. It keeps what it was started with.
class GameAnalyticsKit {
public:
    static void Start(const std::string& appId, const std::string& channelId);
    static bool IsStarted();
    static const std::string& GetAppId();
    static const std::string& GetChannelId();
    // Back to not started (tests).
    static void Reset();
};

#endif
