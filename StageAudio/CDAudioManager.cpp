/*
 * Plays long sounds such as background music through two channels, and keeps them in step with the
 * sound engine and the platform's audio session. One shared manager, made on first use or on a
 * worker thread, owns the engine and both channels. Calls go from the manager to a channel and on
 * to its player, while the end of the music comes back through the delegates to the completion
 * listener. The mode decides the session category and whether music may start; interruptions and
 * app switches take the sound away and bring it back.
 */
#include "CDAudioManager.h"

#include "CDOpenALSupport.h"
#include "platform/CCCommon.h"
#include "platform/CCStopRequest.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
// Guards making and releasing the shared manager. It is not recursive, so nothing that runs while
// it is held, the manager's constructor and destructor included, may call sharedManager.
std::mutex s_managerLock;
CDAudioManager* s_sharedManager = nullptr;
bool s_configured = false;
int s_configuredMode = kAMM_FxPlusMusicIfNoOtherAudio;
// Goes from 0 through 1 to 2 with an asynchronous start, and straight from 0 to 2 when
// sharedManager makes the manager directly.
int s_managerState = kAMStateUninitialised;
double s_retryDelay = 0.5;
// Separate from s_managerLock because the worker needs that one to finish; a thread waiting in
// join may hold this lock without stopping it.
std::mutex s_initThreadLock;
std::thread s_initThread;
} // namespace

// ---- long audio source ----

CDLongAudioSource::CDLongAudioSource()
{
}

CDLongAudioSource::~CDLongAudioSource()
{
}

// Settings made before or between loads are kept in the source and handed to whichever player is
// current. The file may fail to open, which leaves no player, so the other methods test the
// pointer before using it.
void CDLongAudioSource::load(const std::string& filePath)
{
    bool reuse = false;
    if (state_ == 1 && hasPath_) {
        if (filePath == audioSourceFilePath_) {
            // Same file: keep the player and start it again from the top.
            pause();
            // Has to follow pause: it also clears the paused mark that pause has just set, so the
            // source ends up at the start and not counted as paused.
            rewind();
            reuse = true;
        } else {
            audioSourcePlayer_.reset();
            audioSourceFilePath_.clear();
            hasPath_ = false;
        }
    }
    if (!reuse) {
        audioSourceFilePath_ = filePath;
        hasPath_ = true;
        std::string path = CDUtilities::fullPathFromRelativePath(filePath);
        std::string error;
        audioSourcePlayer_ = CDAudioPlayer::createWithContentsOfFile(path, &error);
        if (audioSourcePlayer_) {
            audioSourcePlayer_->prepareToPlay();
            audioSourcePlayer_->setDelegate(this);
            // Reached only when a new player was made; loading the same path again does not report
            // a change.
            if (delegate_) {
                delegate_->cdAudioSourceFileDidChange(this);
            }
        } else {
            stage2d::CCLog("Audio: %s", error.c_str());
        }
    }
    if (audioSourcePlayer_) {
        // A new player knows nothing of earlier calls. With volume 0.8 and mute on it gets 0,
        // while volume_ keeps 0.8 for the time mute is lifted.
        audioSourcePlayer_->setVolume(mute_ ? 0.0f : volume_);
        audioSourcePlayer_->setNumberOfLoops(numberOfLoops_);
    }
    state_ = 1;
}

// Does nothing while the source is disabled. Otherwise both pause marks are dropped, so a later
// return to the foreground does not resume a source that was already started by hand.
void CDLongAudioSource::play()
{
    if (!enabled_) {
        return;
    }
    systemPaused_ = false;
    paused_ = false;
    if (audioSourcePlayer_) {
        audioSourcePlayer_->play();
    }
}

// Clearing the paused mark makes resumeBackgroundMusic leave a stopped source alone.
void CDLongAudioSource::stop()
{
    paused_ = false;
    if (audioSourcePlayer_) {
        audioSourcePlayer_->stop();
    }
}

void CDLongAudioSource::pause()
{
    paused_ = true;
    if (audioSourcePlayer_) {
        audioSourcePlayer_->pause();
    }
}

// Drops the paused mark as well as the position: after pause and then rewind,
// resumeBackgroundMusic finds nothing to resume.
void CDLongAudioSource::rewind()
{
    paused_ = false;
    if (audioSourcePlayer_) {
        audioSourcePlayer_->setCurrentTime(0);
    }
}

void CDLongAudioSource::resume()
{
    paused_ = false;
    if (audioSourcePlayer_) {
        audioSourcePlayer_->play();
    }
}

// A source that was never loaded, or whose file could not be opened, reads as not playing.
bool CDLongAudioSource::isPlaying()
{
    if (state_ == 0 || !audioSourcePlayer_) {
        return false;
    }
    return audioSourcePlayer_->isPlaying();
}

void CDLongAudioSource::setVolume(float volume)
{
    volume_ = volume;
    // While muted only the stored value changes. With mute on, setVolume(0.5) leaves the player at
    // 0, and setMute(false) then sends it 0.5.
    if (state_ == 1 && !mute_ && audioSourcePlayer_) {
        audioSourcePlayer_->setVolume(volume);
    }
}

// Silences the player through its volume, so the sound keeps running and its position moves on
// while muted.
void CDLongAudioSource::setMute(bool mute)
{
    if (mute == mute_) {
        return;
    }
    if (audioSourcePlayer_) {
        audioSourcePlayer_->setVolume(mute ? 0.0f : volume_);
    }
    mute_ = mute;
}

// Disabling pauses the sound and puts it back at the start. Enabling only lets play work again; it
// starts nothing itself.
void CDLongAudioSource::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled) {
        pause();
        rewind();
    }
}

void CDLongAudioSource::setNumberOfLoops(int loops)
{
    if (audioSourcePlayer_) {
        audioSourcePlayer_->setNumberOfLoops(loops);
    }
    numberOfLoops_ = loops;
}

void CDLongAudioSource::update()
{
    if (audioSourcePlayer_) {
        audioSourcePlayer_->update();
    }
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(CDAudioPlayer*, bool)
{
    if (delegate_) {
        delegate_->cdAudioSourceDidFinishPlaying(this);
    }
}

void CDLongAudioSource::audioPlayerEndInterruption(CDAudioPlayer*)
{
    // Music must not come back after an interruption if the manager's mode has ruled it out.
    // Sources not marked as background music skip this test.
    if (backgroundMusic_) {
        CDAudioManager* manager = CDAudioManager::sharedManager();
        if (manager && !manager->willPlayBackgroundMusic()) {
            return;
        }
    }
    if (audioSourcePlayer_) {
        audioSourcePlayer_->play();
    }
}

// ---- audio manager ----

CDAudioManager* CDAudioManager::sharedManager()
{
    std::unique_lock<std::mutex> hold(s_managerLock);
    if (!s_sharedManager) {
        int mode = s_configured ? s_configuredMode : kAMM_FxPlusMusicIfNoOtherAudio;
        s_sharedManager = new CDAudioManager(mode);
        s_managerState = kAMStateInitialised;
        // Let go before posting, since an observer that calls sharedManager on this thread would
        // otherwise wait for itself forever.
        hold.unlock();
        CDNotificationCenter::defaultCenter()->postNotification(kCDN_AudioManagerInitialised);
    }
    return s_sharedManager;
}

// The mode is read once, when sharedManager builds the manager, so this has an effect only before
// that. Later changes go through setMode.
void CDAudioManager::configure(int mode)
{
    s_configuredMode = mode;
    s_configured = true;
}

int CDAudioManager::sharedManagerState()
{
    return s_managerState;
}

void CDAudioManager::initAsynchronously(int mode)
{
    std::lock_guard<std::mutex> hold(s_managerLock);
    // Lets just one thread be started, and none once a manager has been made. Assigning over a
    // std::thread that is still joinable would end the program.
    if (s_managerState != kAMStateUninitialised) {
        return;
    }
    s_managerState = kAMStateInitialising;
    s_configuredMode = mode;
    s_configured = true;
    std::lock_guard<std::mutex> holdThread(s_initThreadLock);
    // (the sound library's threads it starts take none either)
    stage2d::CCSignalsToMainThread signalsToMain;
    // The worker's call to sharedManager waits for s_managerLock, which this method still holds,
    // so it sees the mode stored above.
    s_initThread = std::thread([] {
        CDAsynchInitialiser initialiser;
        initialiser.main();
    });
}

// Returns at once if no thread was started or it was joined before; the joinable test makes
// repeated calls harmless.
void CDAudioManager::waitForAsynchronousInit()
{
    std::lock_guard<std::mutex> hold(s_initThreadLock);
    if (s_initThread.joinable()) {
        stage2d::CCStopAwaitThreads awaiting({ stage2d::ccThreadId(s_initThread) });
        s_initThread.join();
    }
}

void CDAudioManager::end()
{
    // Must come before s_managerLock is taken: the worker needs that lock to make the manager, and
    // joining it with the lock held would never end.
    waitForAsynchronousInit();
    std::lock_guard<std::mutex> hold(s_managerLock);
    if (s_sharedManager) {
        s_sharedManager->release();
    }
    s_sharedManager = nullptr;
}

void CDAudioManager::setActivationRetryDelay(double seconds)
{
    s_retryDelay = seconds;
}

// Runs inside sharedManager with s_managerLock held. The mode is settled before the engine is
// made, and both channels exist before the constructor ends, so the other methods use them without
// a null test.
CDAudioManager::CDAudioManager(int mode)
{
    CDAudioSession::sharedInstance()->setDelegate(this);
    setMode(mode);
    soundEngine_ = new CDSoundEngine();
    for (int i = 0; i < 2; ++i) {
        CDLongAudioSource* channel = new CDLongAudioSource();
        channel->setBackgroundMusic(i == 0);
        audioSourceChannels_.push_back(channel);
    }
    backgroundMusic_ = audioSourceChannels_[0];
    // Only channel 0 reports to the manager, so the completion listener hears nothing of channel 1
    // unless someone sets its delegate.
    backgroundMusic_->setDelegate(this);
    CDNotificationCenter::defaultCenter()->addObserver(this, kCDN_BadAlContext, [this] { badAlContextHandler(); });
}

CDAudioManager::~CDAudioManager()
{
    stopBackgroundMusic();
    // The channels' players share the engine's output: let them go first.
    for (auto* channel : audioSourceChannels_) {
        channel->release();
    }
    audioSourceChannels_.clear();
    backgroundMusic_ = nullptr;
    soundEngine_->release();
    // The observer registered in the constructor captures this, so it has to go before the object
    // does.
    CDNotificationCenter::defaultCenter()->removeObserver(this);
    // Clears the session's delegate only if it is still this manager; another object may have
    // taken the place since.
    if (CDAudioSession::sharedInstance()->delegate() == this) {
        CDAudioSession::sharedInstance()->setDelegate(nullptr);
    }
    audioSessionSetActive(false);
}

void CDAudioManager::setMode(int mode)
{
    _mode = mode;
    switch (mode) {
    case kAMM_FxOnly:
        _audioSessionCategory = AVAudioSessionCategoryAmbient;
        willPlayBackgroundMusic_ = false;
        break;
    case kAMM_FxPlusMusic:
        _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
        willPlayBackgroundMusic_ = true;
        break;
    case kAMM_MediaPlayback:
        _audioSessionCategory = AVAudioSessionCategoryPlayback;
        willPlayBackgroundMusic_ = true;
        break;
    case kAMM_PlayAndRecord:
        _audioSessionCategory = AVAudioSessionCategoryPlayAndRecord;
        willPlayBackgroundMusic_ = true;
        break;
    default:
        // Also taken for mode values not listed above. The answer holds for the moment of the
        // call: other audio playing gives Ambient and no music, silence gives SoloAmbient with
        // music. Calling setMode again asks anew.
        if (isOtherAudioPlaying()) {
            _audioSessionCategory = AVAudioSessionCategoryAmbient;
            willPlayBackgroundMusic_ = false;
        } else {
            _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
            willPlayBackgroundMusic_ = true;
        }
        break;
    }
    audioSessionSetCategory(_audioSessionCategory);
}

bool CDAudioManager::isOtherAudioPlaying()
{
    return CDAudioSession::sharedInstance()->otherAudioIsPlaying();
}

// Judges by the output route alone: a null or empty route counts as muted.
bool CDAudioManager::isDeviceMuted()
{
    const char* route = CDAudioSession::sharedInstance()->audioRoute();
    return route == nullptr || route[0] == '\0';
}

bool CDAudioManager::audioSessionSetActive(bool active)
{
    bool ok = CDAudioSession::sharedInstance()->setActive(active);
    // The flag follows the session only when it accepted the change, so a refused activation
    // leaves the old value.
    if (ok) {
        _audioSessionActive = active;
    }
    return ok;
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category)
{
    return CDAudioSession::sharedInstance()->setCategory(category);
}

// With the two channels made in the constructor, 0 and 1 give a source, and -1 or 2 give null.
CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel)
{
    if (channel < 0 || channel >= (int)audioSourceChannels_.size()) {
        return nullptr;
    }
    return audioSourceChannels_[(size_t)channel];
}

void CDAudioManager::audioSourceLoad(const std::string& filePath, int channel)
{
    CDLongAudioSource* source = audioSourceForChannel(channel);
    if (source) {
        source->load(filePath);
    }
}

void CDAudioManager::setMute(bool mute)
{
    if (mute == _mute) {
        return;
    }
    _mute = mute;
    soundEngine_->setMute(mute);
    for (auto* channel : audioSourceChannels_) {
        channel->setMute(mute);
    }
}

void CDAudioManager::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    soundEngine_->setEnabled(enabled);
    for (auto* channel : audioSourceChannels_) {
        channel->setEnabled(enabled);
    }
}

bool CDAudioManager::isBackgroundMusicPlaying()
{
    return backgroundMusic_->isPlaying();
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath)
{
    backgroundMusic_->load(filePath);
}

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop)
{
    backgroundMusic_->load(filePath);
    // -1 repeats without end, 0 plays once.
    backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
    // The file is loaded even when music may not start. Lifting the mute later does not start it;
    // that takes another call to play.
    if (willPlayBackgroundMusic_ && !_mute) {
        backgroundMusic_->play();
    }
}

void CDAudioManager::stopBackgroundMusic()
{
    if (backgroundMusic_) {
        backgroundMusic_->stop();
    }
}

void CDAudioManager::pauseBackgroundMusic()
{
    backgroundMusic_->pause();
}

void CDAudioManager::resumeBackgroundMusic()
{
    // Only music that was paused comes back; music that was stopped or never started stays silent.
    if (willPlayBackgroundMusic_ && !_mute && backgroundMusic_->paused()) {
        backgroundMusic_->resume();
    }
}

void CDAudioManager::rewindBackgroundMusic()
{
    backgroundMusic_->rewind();
}

void CDAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener)
{
    backgroundMusicCompletion_ = std::move(listener);
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*)
{
    if (backgroundMusicCompletion_) {
        backgroundMusicCompletion_();
    }
}

void CDAudioManager::setResignBehavior(int behavior, bool autoHandle)
{
    // This platform has no application notifications of its own: the
    // embedder calls applicationWillResignActive / applicationDidBecomeActive.
    if (!_isObservingAppEvents && autoHandle) {
        _isObservingAppEvents = true;
    }
    _resignBehavior = behavior;
}

void CDAudioManager::applicationWillResignActive()
{
    _resigned = true;
    // Holds while the application is away; applicationDidBecomeActive puts the mode's own category
    // back through setMode.
    audioSessionSetCategory(AVAudioSessionCategoryAmbient);
    for (auto* channel : audioSourceChannels_) {
        if (_resignBehavior == kAMRBStop) {
            channel->stop();
        } else if (_resignBehavior == kAMRBStopPlay) {
            // State and position are read before the stop below, which would lose them. Channels
            // that were silent get their mark cleared, so they stay silent on return.
            if (channel->isPlaying()) {
                channel->setSystemPaused(true);
                channel->setSystemPauseLocation(channel->audioSourcePlayer()->currentTime());
            } else {
                channel->setSystemPaused(false);
            }
            channel->stop();
        }
    }
}

void CDAudioManager::applicationDidBecomeActive()
{
    // Becoming active without having resigned first must not touch the category or the channels.
    if (!_resigned) {
        return;
    }
    _resigned = false;
    // Comes before the test below because it may change willPlayBackgroundMusic_: in
    // kAMM_FxPlusMusicIfNoOtherAudio, other audio started in the meantime keeps the channels from
    // resuming.
    setMode(_mode);
    if (_resignBehavior == kAMRBStopPlay && willPlayBackgroundMusic_) {
        for (auto* channel : audioSourceChannels_) {
            if (channel->systemPaused()) {
                channel->resume();
                channel->setSystemPaused(false);
            }
        }
    }
}

void CDAudioManager::applicationWillTerminate()
{
    stopBackgroundMusic();
}

// Gives up the session and detaches the OpenAL context. The flag makes a second notice harmless
// and lets audioSessionResumed know there is something to undo.
void CDAudioManager::audioSessionInterrupted()
{
    if (_interrupted) {
        return;
    }
    _interrupted = true;
    audioSessionSetActive(false);
    CDAudioOutput* out = soundEngine_->output().get();
    if (out && out->currentContext()) {
        out->makeContextCurrent(nullptr);
        out->getError();
    }
}

// Undoes audioSessionInterrupted, and does nothing without one. The context is made current again
// even if the session could not be activated.
void CDAudioManager::audioSessionResumed()
{
    if (!_interrupted) {
        return;
    }
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // One try above and up to ten more here. With the default delay of 0.5 seconds this can hold
    // the calling thread for about 5 seconds.
    for (int attempt = 0; !active && attempt < 10; ++attempt) {
        std::this_thread::sleep_for(std::chrono::duration<double>(s_retryDelay));
        active = audioSessionSetActive(true);
    }
    CDAudioOutput* out = soundEngine_->output().get();
    if (out && out->currentContext() == nullptr) {
        out->makeContextCurrent(soundEngine_->openALContext());
        out->getError();
    }
}

// A missing context during an interruption is taken as a sign that sound is wanted again, so the
// resume is done here. Outside an interruption the notice is ignored.
void CDAudioManager::badAlContextHandler()
{
    CDAudioOutput* out = soundEngine_->output().get();
    if (_interrupted && out && out->currentContext() == nullptr) {
        audioSessionResumed();
    }
}
