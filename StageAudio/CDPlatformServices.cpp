/*
 * Provides a process-wide notification center, an audio session that only records state and
 * forwards interruptions to its delegate, and a player for one long sound. The player decodes the
 * whole file up front, then plays it through a single source on the current shared audio output.
 * The source is made lazily by ensureSource(), which most player methods go through, so volume,
 * loops and position live in the player and outlast any one output. update() has to be called
 * regularly: counted repeats and the finish callback happen only there.
 */
#include "CDPlatformServices.h"

#include "CDAudioOutput.h"
#include "CDOpenALSupport.h"

#include <cstdlib>

const char* const kCDN_BadAlContext = "kCDN_BadAlContext";
const char* const kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";
const char* const kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";

const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

// ---- notifications ----

CDNotificationCenter* CDNotificationCenter::defaultCenter()
{
    static CDNotificationCenter center;
    return &center;
}

void CDNotificationCenter::addObserver(const void* observer, const std::string& name, std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back(Entry {observer, name, std::move(handler)});
}

void CDNotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Goes backwards so that an erase shifts only entries already checked; one observer may have
    // several entries.
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].observer == observer) {
            m_entries.erase(m_entries.begin() + (long)i);
        }
    }
}

void CDNotificationCenter::postNotification(const std::string& name)
{
    // Copy first: a handler may add or remove observers.
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const Entry& e : m_entries) {
            if (e.name == name) {
                handlers.push_back(e.handler);
            }
        }
    }
    // Runs with the lock released: m_lock is not recursive, so a handler that adds or removes an
    // observer would otherwise deadlock. A handler copied above still runs in this round even if
    // an earlier one removes its observer.
    for (auto& h : handlers) {
        h();
    }
}

// ---- audio session ----

CDAudioSession* CDAudioSession::sharedInstance()
{
    static CDAudioSession session;
    return &session;
}

bool CDAudioSession::setCategory(const std::string& category)
{
    m_category = category;
    return true;
}

bool CDAudioSession::setActive(bool active)
{
    ++m_activationAttempts;
    // Simulated failures use up only activations. With m_failActivations at 2, the next two
    // setActive(true) calls return false and leave m_active alone, and the third succeeds;
    // setActive(false) goes through regardless.
    if (active && m_failActivations > 0) {
        --m_failActivations;
        return false;
    }
    m_active = active;
    return true;
}

void CDAudioSession::setAudioRoute(const char* route)
{
    // Kept apart from the text so that a null route differs from an empty one.
    m_hasRoute = route != nullptr;
    m_route = route ? route : "";
}

void CDAudioSession::beginInterruption()
{
    if (m_delegate) {
        m_delegate->beginInterruption();
    }
}

void CDAudioSession::endInterruption()
{
    if (m_delegate) {
        m_delegate->endInterruption();
    }
}

void CDAudioSession::reset()
{
    *this = CDAudioSession();
}

// ---- long-sound player ----

std::unique_ptr<CDAudioPlayer> CDAudioPlayer::createWithContentsOfFile(const std::string& path, std::string* error)
{
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    // The general decoder is used even for WAV because it always delivers 16-bit samples, which
    // duration() relies on.
    void* data = CDloadCafAudioData(path.c_str(), &size, &format, &freq);
    if (!data) {
        if (error) {
            *error = "The file \"" + path + "\" could not be opened or decoded.";
        }
        return nullptr;
    }
    std::unique_ptr<CDAudioPlayer> player(new CDAudioPlayer());
    // The samples stay with the player so that the buffer can be filled again on another output.
    player->m_data.assign((unsigned char*)data, (unsigned char*)data + size);
    free(data);
    player->m_format = format;
    player->m_frequency = freq;
    if (error) {
        error->clear();
    }
    return player;
}

CDAudioPlayer::~CDAudioPlayer()
{
    // Source and buffer names mean something only in the context that made them, so they are
    // deleted only while it is current. The buffer is detached first because OpenAL refuses to
    // delete one still in use.
    if (m_output && m_source && m_output->currentContext() == m_context) {
        m_output->sourceStop(m_source);
        m_output->sourcei(m_source, AL_BUFFER, 0);
        m_output->deleteSources(1, &m_source);
        m_output->deleteBuffers(1, &m_buffer);
        m_output->getError();
    }
}

// True only when m_source can be used in the current context. A zero m_source means none is made
// yet, so the next call tries again.
bool CDAudioPlayer::ensureSource()
{
    if (m_source) {
        const std::shared_ptr<CDAudioOutput> current = CDCurrentAudioOutput();
        // With no current output the player stays on the one it has.
        if (!current || current == m_output) {
            return m_output->currentContext() == m_context;
        }
        followOutput();
        return m_source != 0;
    }
    m_output = CDCurrentAudioOutput();
    if (!m_output || !m_output->currentContext()) {
        return false;
    }
    m_context = m_output->currentContext();
    // Clears any older error, so the check below sees only the two calls that follow.
    m_output->getError();
    m_output->genBuffers(1, &m_buffer);
    m_output->genSources(1, &m_source);
    if (m_output->getError() != AL_NO_ERROR) {
        m_source = 0;
        m_buffer = 0;
        return false;
    }
    m_output->bufferData(m_buffer, m_format, m_data.data(), (ALsizei)m_data.size(), m_frequency);
    m_output->sourcei(m_source, AL_BUFFER, (ALint)m_buffer);
    m_output->sourcef(m_source, AL_GAIN, m_volume);
    applyLooping();
    m_output->getError();
    return true;
}

// The engine moved to another output (the sound device opened where the
// silent output stood in): the sound moves there and goes on from where it
// was, playing if it played.
void CDAudioPlayer::followOutput()
{
    // The old offset can be read only while its context is current; otherwise the last stored
    // m_position is used.
    if (m_output->currentContext() == m_context) {
        if (m_playing) {
            ALfloat offset = 0;
            m_output->getSourcef(m_source, AL_SEC_OFFSET, &offset);
            m_position = offset;
        }
        m_output->sourceStop(m_source);
        m_output->sourcei(m_source, AL_BUFFER, 0);
        m_output->deleteSources(1, &m_source);
        m_output->deleteBuffers(1, &m_buffer);
        m_output->getError();
    }
    // Must be zero before ensureSource(), which then builds a new source instead of coming back
    // here.
    m_source = 0;
    m_buffer = 0;
    m_output.reset();
    if (ensureSource() && m_playing) {
        m_output->sourcePlay(m_source);
        m_output->sourcef(m_source, AL_SEC_OFFSET, (ALfloat)m_position);
        m_output->getError();
    }
}

void CDAudioPlayer::applyLooping()
{
    if (m_source) {
        m_output->sourcei(m_source, AL_LOOPING, m_numberOfLoops < 0 ? AL_TRUE : AL_FALSE);
    }
}

bool CDAudioPlayer::prepareToPlay()
{
    return ensureSource();
}

bool CDAudioPlayer::play()
{
    // Calling play() while playing keeps the repeats left; after pause() or stop() the full count
    // is restored.
    if (!m_playing) {
        m_loopsLeft = m_numberOfLoops;
    }
    m_playing = true;
    if (!ensureSource()) {
        return true;
    }
    ALint state = AL_INITIAL;
    m_output->getSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        bool resume = state == AL_PAUSED;
        m_output->sourcePlay(m_source);
        // A paused source goes on from its own offset; any other starts at the beginning and is
        // moved to the stored position.
        if (!resume) {
            m_output->sourcef(m_source, AL_SEC_OFFSET, (ALfloat)m_position);
        }
    }
    m_output->getError();
    return true;
}

void CDAudioPlayer::pause()
{
    // Read before m_playing is cleared, since currentTime() asks the source only while it is set.
    m_position = currentTime();
    m_playing = false;
    if (ensureSource()) {
        m_output->sourcePause(m_source);
        m_output->getError();
    }
}

void CDAudioPlayer::stop()
{
    // Like the device's player, stopping keeps the position.
    m_position = currentTime();
    m_playing = false;
    if (ensureSource()) {
        m_output->sourceStop(m_source);
        m_output->getError();
    }
}

bool CDAudioPlayer::isPlaying()
{
    if (!m_playing) {
        return false;
    }
    if (!ensureSource()) {
        return true;
    }
    ALint state = AL_STOPPED;
    m_output->getSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

double CDAudioPlayer::currentTime()
{
    if (m_playing && ensureSource()) {
        ALfloat offset = 0;
        m_output->getSourcef(m_source, AL_SEC_OFFSET, &offset);
        m_output->getError();
        return offset;
    }
    return m_position;
}

void CDAudioPlayer::setCurrentTime(double seconds)
{
    // Written as a negation so that NaN becomes 0 too.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    m_position = seconds;
    if (ensureSource()) {
        ALint state = AL_INITIAL;
        m_output->getSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            m_output->sourcef(m_source, AL_SEC_OFFSET, (ALfloat)seconds);
        } else {
            m_output->sourceRewind(m_source);
        }
        m_output->getError();
    }
}

double CDAudioPlayer::duration() const
{
    // Bytes per frame of 16-bit sound: 176400 stereo bytes are 44100 frames, one second at 44100
    // Hz.
    int frame = (m_format == AL_FORMAT_MONO16) ? 2 : 4;
    return m_frequency > 0 ? (double)(m_data.size() / frame) / m_frequency : 0;
}

void CDAudioPlayer::setVolume(float volume)
{
    m_volume = volume;
    if (ensureSource()) {
        m_output->sourcef(m_source, AL_GAIN, volume);
        m_output->getError();
    }
}

void CDAudioPlayer::setNumberOfLoops(int loops)
{
    m_numberOfLoops = loops;
    m_loopsLeft = loops;
    if (ensureSource()) {
        applyLooping();
        m_output->getError();
    }
}

void CDAudioPlayer::update()
{
    if (!m_playing || !ensureSource()) {
        return;
    }
    ALint state = AL_PLAYING;
    m_output->getSourcei(m_source, AL_SOURCE_STATE, &state);
    // stop() clears m_playing, so a stopped source here has run to its end.
    if (state != AL_STOPPED) {
        return;
    }
    // With 2 loops the sound plays three times: two restarts here, then the finish below.
    if (m_loopsLeft > 0) {
        --m_loopsLeft;
        m_output->sourcePlay(m_source);
        m_output->getError();
        return;
    }
    // Settled before the callback, so a delegate may call play() and start from the beginning.
    m_playing = false;
    m_position = 0;
    if (m_delegate) {
        m_delegate->audioPlayerDidFinishPlaying(this, true);
    }
}
