#ifndef STAGEAUDIO_CDPLATFORMSERVICES_H
#define STAGEAUDIO_CDPLATFORMSERVICES_H

#include <AL/al.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDAudioOutput;

// Named notifications, delivered synchronously on the poster's thread.
class CDNotificationCenter {
public:
    static CDNotificationCenter* defaultCenter();
    void addObserver(const void* observer, const std::string& name, std::function<void()> handler);
    void removeObserver(const void* observer);
    void postNotification(const std::string& name);

private:
    struct Entry {
        const void* observer;
        std::string name;
        std::function<void()> handler;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

extern const char* const kCDN_BadAlContext;
extern const char* const kCDN_AsynchLoadComplete;
extern const char* const kCDN_AudioManagerInitialised;

extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;
extern const char* const AVAudioSessionCategoryPlayAndRecord;

class CDAudioSessionDelegate {
public:
    virtual ~CDAudioSessionDelegate() {}
    virtual void beginInterruption() = 0;
    virtual void endInterruption() = 0;
};

// The process's audio session: its category, whether it is active, and the
// facts the manager asks about. Nothing on this platform changes them by
// itself; tests and embedders set them.
class CDAudioSession {
public:
    static CDAudioSession* sharedInstance();

    bool setCategory(const std::string& category);
    const std::string& category() const { return m_category; }
    bool setActive(bool active);
    bool isActive() const { return m_active; }

    void setDelegate(CDAudioSessionDelegate* delegate) { m_delegate = delegate; }
    CDAudioSessionDelegate* delegate() const { return m_delegate; }

    bool otherAudioIsPlaying() const { return m_otherAudioPlaying; }
    void setOtherAudioIsPlaying(bool playing) { m_otherAudioPlaying = playing; }
    // The current audio route; null when there is none.
    const char* audioRoute() const { return m_hasRoute ? m_route.c_str() : nullptr; }
    void setAudioRoute(const char* route);
    // The next `count` activations fail (to model a session that cannot be
    // taken back after an interruption).
    void failNextActivations(int count) { m_failActivations = count; }
    int activationAttempts() const { return m_activationAttempts; }

    void beginInterruption();
    void endInterruption();

    // Back to the start state (tests).
    void reset();

private:
    std::string m_category = "AVAudioSessionCategorySoloAmbient";
    bool m_active = false;
    bool m_otherAudioPlaying = false;
    bool m_hasRoute = true;
    std::string m_route = "Speaker";
    int m_failActivations = 0;
    int m_activationAttempts = 0;
    CDAudioSessionDelegate* m_delegate = nullptr;
};

class CDAudioPlayer;

class CDAudioPlayerDelegate {
public:
    virtual ~CDAudioPlayerDelegate() {}
    virtual void audioPlayerDidFinishPlaying(CDAudioPlayer* player, bool successfully) = 0;
    virtual void audioPlayerBeginInterruption(CDAudioPlayer* player) = 0;
    virtual void audioPlayerEndInterruption(CDAudioPlayer* player) = 0;
};

// A player of one long sound file on a source of its own, apart from the
// effects' pool. The file is decoded once when the player is made.
class CDAudioPlayer {
public:
    // Null (with the reason in `error`) when the file cannot be opened or
    // decoded.
    static std::unique_ptr<CDAudioPlayer> createWithContentsOfFile(const std::string& path, std::string* error);
    ~CDAudioPlayer();

    bool prepareToPlay();
    bool play();
    void pause();
    void stop();
    bool isPlaying();
    double currentTime();
    void setCurrentTime(double seconds);
    double duration() const;
    float volume() const { return m_volume; }
    void setVolume(float volume);
    int numberOfLoops() const { return m_numberOfLoops; }
    void setNumberOfLoops(int loops);
    void setDelegate(CDAudioPlayerDelegate* delegate) { m_delegate = delegate; }
    CDAudioPlayerDelegate* delegate() const { return m_delegate; }
    // Looks whether the sound came to its end since the last look; counts
    // the loops down and tells the delegate when the last one is over.
    void update();

private:
    CDAudioPlayer() {}
    bool ensureSource();
    void followOutput();
    void applyLooping();

    std::shared_ptr<CDAudioOutput> m_output;
    void* m_context = nullptr;
    ALuint m_source = 0;
    ALuint m_buffer = 0;
    std::vector<unsigned char> m_data;
    ALenum m_format = 0;
    int m_frequency = 0;
    bool m_playing = false;
    double m_position = 0;
    float m_volume = 1.0f;
    int m_numberOfLoops = 0;
    int m_loopsLeft = 0;
    CDAudioPlayerDelegate* m_delegate = nullptr;
};

#endif
