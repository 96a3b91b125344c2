/*
 * Declares the player for single long sounds and the shared manager that runs two of them beside
 * the sound engine. A source wraps one platform player and remembers volume, mute and loops across
 * files; the manager passes its own mute and enabled state down to its sources and to the engine.
 * The embedder drives it from outside: it passes on application changes and calls update on the
 * sources, without which the end of a sound goes unnoticed.
 */
#ifndef STAGEAUDIO_CDAUDIOMANAGER_H
#define STAGEAUDIO_CDAUDIOMANAGER_H

#include "StageAudio.h"

#include <string>
#include <vector>

// Sets the session category and whether music may play. Only kAMM_FxPlusMusicIfNoOtherAudio
// depends on what else is sounding when the mode is applied.
enum tAudioManagerMode {
    kAMM_FxOnly = 0,
    kAMM_FxPlusMusic = 1,
    kAMM_FxPlusMusicIfNoOtherAudio = 2,
    kAMM_MediaPlayback = 3,
    kAMM_PlayAndRecord = 4
};

enum tAudioManagerState { kAMStateUninitialised = 0, kAMStateInitialising = 1, kAMStateInitialised = 2 };

// What happens to the channels when the application leaves the foreground: nothing, a stop with a
// resume on return for those that were playing, or a plain stop.
enum tAudioManagerResignBehavior { kAMRBDoNothing = 0, kAMRBStopPlay = 1, kAMRBStop = 2 };

class CDLongAudioSource;

// Both notices have empty bodies, so a delegate overrides just the ones it needs. Sources keep a
// bare pointer to it, so it must outlive them or be unset first.
class CDLongAudioSourceDelegate {
public:
    virtual ~CDLongAudioSourceDelegate() {}
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {}
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}
};

// One long sound file at a time, on the platform's long-sound player.
class CDLongAudioSource : public stage2d::CCObject, public CDAudioInterruptTarget, public CDAudioPlayerDelegate {
public:
    CDLongAudioSource();
    ~CDLongAudioSource() override;

    // Loading the path already held keeps the player and goes back to the start; another path
    // replaces the player. Neither starts the sound.
    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void rewind();
    void resume();
    bool isPlaying();
    // The volume asked for, not what is heard: it keeps its value while the source is muted.
    float volume() const { return volume_; }
    void setVolume(float volume);
    bool mute() const { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) override;
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops);
    bool paused() const { return paused_; }
    bool backgroundMusic() const { return backgroundMusic_; }
    void setBackgroundMusic(bool music) { backgroundMusic_ = music; }
    CDLongAudioSourceDelegate* delegate() const { return delegate_; }
    void setDelegate(CDLongAudioSourceDelegate* delegate) { delegate_ = delegate; }
    // Still owned by the source. Null before a successful load, and no longer valid once a
    // different file is loaded.
    CDAudioPlayer* audioSourcePlayer() const { return audioSourcePlayer_.get(); }
    const std::string& audioSourceFilePath() const { return audioSourceFilePath_; }
    int state() const { return state_; }
    bool systemPaused() const { return systemPaused_; }
    void setSystemPaused(bool paused) { systemPaused_ = paused; }
    double systemPauseLocation() const { return systemPauseLocation_; }
    void setSystemPauseLocation(double t) { systemPauseLocation_ = t; }

    // Looks whether the player came to its end (the platform has no
    // callbacks of its own); call once per frame.
    void update();

    void audioPlayerDidFinishPlaying(CDAudioPlayer* player, bool successfully) override;
    // Nothing to do here, as the manager handles the session; only the end of an interruption
    // needs an answer.
    void audioPlayerBeginInterruption(CDAudioPlayer*) override {}
    void audioPlayerEndInterruption(CDAudioPlayer* player) override;

private:
    std::unique_ptr<CDAudioPlayer> audioSourcePlayer_;
    std::string audioSourceFilePath_;
    // Tells whether audioSourceFilePath_ holds a loaded path, so load compares against it only
    // then.
    bool hasPath_ = false;
    int numberOfLoops_ = 0;
    float volume_ = 1.0f;
    CDLongAudioSourceDelegate* delegate_ = nullptr;
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
    // Set by pause on request, whereas systemPaused_ is set by the manager for a sound it stopped
    // because the application left. Keeping them apart lets a return to the foreground resume only
    // the latter.
    bool paused_ = false;
    bool systemPaused_ = false;
    double systemPauseLocation_ = 0;
    // 0 until the first load, 1 from then on, whether or not the file could be opened.
    int state_ = 0;
};

// Owns the sound engine and the channels, and stands between them and the platform's audio
// session. It listens to the session for interruptions and to channel 0 for the end of the music.
class CDAudioManager : public stage2d::CCObject, public CDLongAudioSourceDelegate, public CDAudioSessionDelegate {
public:
    // Makes the manager on the first call, which may therefore take a while. The pointer is the
    // manager's own reference; a caller that wants to use it past end has to retain it.
    static CDAudioManager* sharedManager();
    static void configure(int mode);
    static int sharedManagerState();
    // Waits for an asynchronous start to finish, then gives up the shared reference. The next
    // sharedManager call makes a new manager.
    static void end();
    // Makes the manager on a worker thread; the state reads 1 until it is made.
    static void initAsynchronously(int mode);
    // Blocks until a manager started with initAsynchronously is made.
    static void waitForAsynchronousInit();

    void setMode(int mode);
    bool isOtherAudioPlaying();
    bool isDeviceMuted();
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    CDLongAudioSource* audioSourceForChannel(int channel);
    void audioSourceLoad(const std::string& filePath, int channel);

    CDSoundEngine* soundEngine() const { return soundEngine_; }
    CDLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
    // Follows from the mode, and is checked when music is started or resumed; changing it does not
    // stop music that is already playing.
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_; }
    bool mute() const { return _mute; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int mode() const { return _mode; }
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    bool interrupted() const { return _interrupted; }

    bool isBackgroundMusicPlaying();
    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // Replaces the earlier listener; an empty function removes it. It runs inside the update call
    // that finds the music at its end.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);

    void setResignBehavior(int behavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    void beginInterruption() override { audioSessionInterrupted(); }
    void endInterruption() override { audioSessionResumed(); }
    void audioSessionInterrupted();
    // May sleep between attempts to activate the session, so it can hold up the thread that calls
    // it.
    void audioSessionResumed();
    void badAlContextHandler();

    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;

    // Seconds slept between session activation attempts after an
    // interruption (half a second on a device; tests shorten it).
    static void setActivationRetryDelay(double seconds);

private:
    explicit CDAudioManager(int mode);
    // Private, so the manager goes away through release and not through delete from outside.
    ~CDAudioManager() override;

    CDSoundEngine* soundEngine_ = nullptr;
    // The same object as audioSourceChannels_[0], so it is not released a second time.
    CDLongAudioSource* backgroundMusic_ = nullptr;
    std::vector<CDLongAudioSource*> audioSourceChannels_;
    std::string _audioSessionCategory;
    int _mode = 0;
    std::function<void()> backgroundMusicCompletion_;
    bool willPlayBackgroundMusic_ = false;
    bool _mute = false;
    // Pairs each return to the foreground with an earlier leave, as _interrupted pairs the end of
    // an interruption with its start.
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool enabled_ = true;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kAMRBDoNothing;
};

// The operation that makes the shared manager off the main thread.
class CDAsynchInitialiser {
public:
    void main() { CDAudioManager::sharedManager(); }
};

// Fades the volume of a long source. The casts are unchecked, so target_ must be a
// CDLongAudioSource. Stopping the target pauses it, which keeps its position and lets it be
// resumed.
class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override { ((CDLongAudioSource*)target_)->setVolume(v); }
    float _getTargetProperty() override { return ((CDLongAudioSource*)target_)->volume(); }
    void _stopTarget() override { ((CDLongAudioSource*)target_)->pause(); }
};

#endif
