#include "particle_nodes/CCParticleSystem.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "particle_nodes/CCParticleBatchNode.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/CCPointExtension.h"
#include "support/CCScopeExit.h"
#include "support/base64.h"
#include "support/ccDigest.h"
#include "support/ccLoaderLimits.h"
#include "support/zip_support/ZipUtils.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

namespace {

const float kDegreesToRadians = 0.0174532924f;
const float kRadiansToNegDegrees = -57.29578f;

// A fresh draw from the C library generator, spread over [-1, 1).
inline float randomMinus1To1()
{
    return 2.0f * (static_cast<float>(rand()) * (1.0f / 2147483648.0f)) - 1.0f;
}

inline float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// A particle without life dies on its first update; its per-second changes
// would only be divisions by zero.
inline float perSecond(float change, float timeToLive)
{
    return timeToLive > 0 ? change / timeToLive : 0.0f;
}

// File values are untrusted: anything not finite reads as 0.
float readFloat(CCDictionary* dict, const char* key)
{
    const float v = dict->valueForKey(key)->floatValue();
    return std::isfinite(v) ? v : 0.0f;
}

int readInt(CCDictionary* dict, const char* key)
{
    return dict->valueForKey(key)->intValue();
}

// Frees what it holds on every path out of the embedded-texture reader.
struct ByteBuffers {
    unsigned char* decoded = nullptr;
    unsigned char* inflated = nullptr;
    ~ByteBuffers()
    {
        delete[] decoded;
        delete[] inflated;
    }
};

// What a making keeps of the particle files its systems name: each file's
// dictionary, read once however many systems name it, or the note that it
// gave none; and each embedded picture, decoded once, or the note that it
// did not decode (its bytes' failure, not the making's or the system's).
const char* const kParticleFile = "a particle file";
const char* const kEmbeddedPicture = "a particle file's embedded picture";

// What the guide says of a picture too large for the making of the system
// that embeds it.
const char* const kNameThePicture =
    "give the particle file a textureFileName and load that picture with "
    "CCTextureCache:sharedTextureCache():addImage before the screen";

// The particle file whose dictionary is being made into a system on this
// thread (as its maker was given it): what owns an embedded picture.
thread_local const char* t_particleFile = nullptr;

// The texture of a picture embedded as Base64 text of a gzip or zlib stream,
// added to the texture cache as `textureName`; null when it does not decode.
// Its inflated bytes are charged as a file's read.
CCTexture2D* embeddedTexture(const CCString* imageData, const std::string& textureName)
{
    ByteBuffers buffers;
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(imageData->getCString()),
                                           imageData->length(), &buffers.decoded);
    if (decodedLength <= 0 || !buffers.decoded) {
        return nullptr;
    }
    const int inflatedLength = ZipUtils::ccInflateMemory(buffers.decoded, static_cast<unsigned int>(decodedLength),
                                                         &buffers.inflated);
    if (inflatedLength <= 0 || !buffers.inflated ||
        !CCCostBudget::charge(ccCostOfFileBytes(static_cast<uint64_t>(inflatedLength)),
                              "the %d bytes of a picture a particle file embeds", inflatedLength)) {
        return nullptr;
    }
    CCImage* image = new CCImage();
    CCTexture2D* texture = nullptr;
    if (image->initWithImageData(buffers.inflated, inflatedLength, CCImage::kFmtUnKnown, 0, 0, 8)) {
        texture = CCTextureCache::sharedTextureCache()->addUIImage(image, textureName.c_str());
    }
    image->release();
    return texture;
}

}  // namespace

CCParticleSystem::CCParticleSystem()
    : m_fElapsed(0)
    , m_pParticles(nullptr)
    , m_fEmitCounter(0)
    , m_uParticleIdx(0)
    , m_pBatchNode(nullptr)
    , m_uAtlasIndex(0)
    , m_uAllocatedParticles(0)
    , m_bIsActive(true)
    , m_uParticleCount(0)
    , m_fDuration(0)
    , m_tSourcePosition(CCPointZero)
    , m_tPosVar(CCPointZero)
    , m_fLife(0)
    , m_fLifeVar(0)
    , m_fAngle(0)
    , m_fAngleVar(0)
    , m_eBlendEquation(GL_FUNC_ADD)
    , m_eBlendSrc(GL_SRC_ALPHA)
    , m_fStartSize(0)
    , m_fStartSizeVar(0)
    , m_fEndSize(0)
    , m_fEndSizeVar(0)
    , m_tStartColor(ccc4f(0, 0, 0, 0))
    , m_tStartColorVar(ccc4f(0, 0, 0, 0))
    , m_tEndColor(ccc4f(0, 0, 0, 0))
    , m_tEndColorVar(ccc4f(0, 0, 0, 0))
    , m_fStartSpin(0)
    , m_fStartSpinVar(0)
    , m_fEndSpin(0)
    , m_fEndSpinVar(0)
    , m_fEmissionRate(0)
    , m_uTotalParticles(0)
    , m_pTexture(nullptr)
    , m_bOpacityModifyRGB(false)
    , m_ePositionType(kCCPositionTypeFree)
    , m_bIsAutoRemoveOnFinish(false)
    , m_bUpdatePending(false)
    , m_nEmitterMode(kCCParticleModeGravity)
{
    modeA.gravity = CCPointZero;
    modeA.speed = 0;
    modeA.speedVar = 0;
    modeA.tangentialAccel = 0;
    modeA.tangentialAccelVar = 0;
    modeA.radialAccel = 0;
    modeA.radialAccelVar = 0;
    modeA.rotationIsDir = false;
    modeB.startRadius = 0;
    modeB.startRadiusVar = 0;
    modeB.endRadius = 0;
    modeB.endRadiusVar = 0;
    modeB.rotatePerSecond = 0;
    modeB.rotatePerSecondVar = 0;
    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;
}

CCParticleSystem::~CCParticleSystem()
{
    free(m_pParticles);
    m_pParticles = nullptr;
    CC_SAFE_RELEASE(m_pTexture);
}

// ---------------------------------------------------------------- creation

CCParticleSystem* CCParticleSystem::create(const char* plistFile)
{
    CCParticleSystem* system = new CCParticleSystem();
    return createdOrNull(system, system->initWithFile(plistFile));
}

CCParticleSystem* CCParticleSystem::createWithTotalParticles(unsigned int numberOfParticles)
{
    CCParticleSystem* system = new CCParticleSystem();
    return createdOrNull(system, system->initWithTotalParticles(numberOfParticles));
}

bool CCParticleSystem::init()
{
    return initWithTotalParticles(150);
}

bool CCParticleSystem::initWithTotalParticles(unsigned int numberOfParticles)
{
    if (numberOfParticles > kMaxParticlesFromFile) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(numberOfParticles) * sizeof(sCCParticle);
    if (!CCCostBudget::charge((bytes + kCostParticleBytesPerUnit - 1) / kCostParticleBytesPerUnit,
                              "a particle system of %u particles", numberOfParticles)) {
        return false;
    }
    m_uTotalParticles = numberOfParticles;

    free(m_pParticles);
    // At least one record, so that an empty system is not mistaken for a
    // failed allocation.
    m_pParticles = static_cast<sCCParticle*>(calloc(std::max(numberOfParticles, 1u), sizeof(sCCParticle)));
    if (!m_pParticles) {
        m_uAllocatedParticles = 0;
        // the system's shortage, not the file's fault
        CCFailedContent::systemFailed(ENOMEM);
        return false;
    }
    m_uAllocatedParticles = numberOfParticles;
    // a system set up again lost its live particles with their records
    m_uParticleCount = 0;
    m_uParticleIdx = 0;

    if (m_pBatchNode) {
        for (unsigned int i = 0; i < m_uTotalParticles; ++i) {
            m_pParticles[i].atlasIndex = i;
        }
    }

    m_bIsActive = true;
    m_tBlendFunc.src = CC_BLEND_SRC;
    m_tBlendFunc.dst = CC_BLEND_DST;
    m_ePositionType = kCCPositionTypeFree;
    m_nEmitterMode = kCCParticleModeGravity;
    m_bIsAutoRemoveOnFinish = false;

    // scheduled as it enters the stage (now, when it is on it already)
    m_bUpdatePending = true;
    if (m_bRunning) {
        scheduleUpdateIfPending();
    }
    return true;
}

void CCParticleSystem::scheduleUpdateIfPending()
{
    if (!m_bUpdatePending) {
        return;
    }
    try {
        scheduleUpdateWithPriority(1);
        m_bUpdatePending = false;
    } catch (const std::bad_alloc&) {
        // (the scheduler as it was: tried again at the next draw)
    }
}

void CCParticleSystem::onEnter()
{
    // before the node's enter, which resumes what it scheduled
    scheduleUpdateIfPending();
    CCNode::onEnter();
}

bool CCParticleSystem::initWithFile(const char* plistFile)
{
    if (!plistFile) {
        return false;
    }
    const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathForFilename(plistFile);
    // A file that failed to make a system is refused for the run until it
    // changes, at no cost, however often it is named.
    CCFailedContent file("particle file", fullPath);
    if (file.failedBefore()) {
        return false;
    }
    // Made anywhere (a script's create too), a system is charged what its
    // file, its particles and its picture cost.
    CCCostBudget budget("a particle system from a file", kParticleSystemMaxCost);
    // noted with no dictionary: it did not read, and is not tried again
    CCObject* kept = nullptr;
    CCDictionary* dict = nullptr;
    if (CCCostBudget::noted(kParticleFile, fullPath, &kept)) {
        dict = static_cast<CCDictionary*>(kept);
        CC_SAFE_RETAIN(dict);
    } else {
        dict = CCDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
        // (one the system did not let be read is read again at its next
        // naming, in this making too)
        if (dict || !file.systemFailedSince()) {
            CCCostBudget::note(kParticleFile, fullPath, dict);
        }
    }
    if (!dict) {
        CCFileUtils::sharedFileUtils()->notifyMissingFile("particle file", plistFile, fullPath);
        file.failed("does not read");
        return false;
    }

    const std::string name(plistFile);
    const std::string::size_type slash = name.rfind('/');
    const std::string dirname = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);

    bool ok = false;
    {
        const char* const outerFile = t_particleFile;
        t_particleFile = plistFile;
        CCScopeExit restore([dict, outerFile] {
            t_particleFile = outerFile;
            dict->release();
        });
        ok = initWithDictionary(dict, dirname.c_str());
    }
    if (!ok) {
        file.failed("does not make a particle system");
    }
    return ok;
}

bool CCParticleSystem::initWithDictionary(CCDictionary* dictionary, const char* dirname)
{
    if (!dictionary) {
        return false;
    }
    CCDictionary* d = dictionary;
    // A dictionary made into a system outside any making is charged to a
    // budget of its own (one from a file is inside its file's).
    std::unique_ptr<CCCostBudget> budget;
    if (!CCCostBudget::current()) {
        budget.reset(new CCCostBudget("a particle system from a dictionary", kParticleSystemMaxCost));
    }

    // A capacity from a file must be addressable by 16-bit quad indices.
    const int maxParticles = readInt(d, "maxParticles");
    if (maxParticles <= 0 || static_cast<unsigned int>(maxParticles) > kMaxParticlesFromFile) {
        return false;
    }
    if (!initWithTotalParticles(static_cast<unsigned int>(maxParticles))) {
        return false;
    }

    m_fAngle = readFloat(d, "angle");
    m_fAngleVar = readFloat(d, "angleVariance");
    m_fDuration = readFloat(d, "duration");
    m_tBlendFunc.src = static_cast<GLenum>(readInt(d, "blendFuncSource"));
    m_tBlendFunc.dst = static_cast<GLenum>(readInt(d, "blendFuncDestination"));

    m_tStartColor.r = readFloat(d, "startColorRed");
    m_tStartColor.g = readFloat(d, "startColorGreen");
    m_tStartColor.b = readFloat(d, "startColorBlue");
    m_tStartColor.a = readFloat(d, "startColorAlpha");
    m_tStartColorVar.r = readFloat(d, "startColorVarianceRed");
    m_tStartColorVar.g = readFloat(d, "startColorVarianceGreen");
    m_tStartColorVar.b = readFloat(d, "startColorVarianceBlue");
    m_tStartColorVar.a = readFloat(d, "startColorVarianceAlpha");
    m_tEndColor.r = readFloat(d, "finishColorRed");
    m_tEndColor.g = readFloat(d, "finishColorGreen");
    m_tEndColor.b = readFloat(d, "finishColorBlue");
    m_tEndColor.a = readFloat(d, "finishColorAlpha");
    m_tEndColorVar.r = readFloat(d, "finishColorVarianceRed");
    m_tEndColorVar.g = readFloat(d, "finishColorVarianceGreen");
    m_tEndColorVar.b = readFloat(d, "finishColorVarianceBlue");
    m_tEndColorVar.a = readFloat(d, "finishColorVarianceAlpha");

    m_fStartSize = readFloat(d, "startParticleSize");
    m_fStartSizeVar = readFloat(d, "startParticleSizeVariance");
    m_fEndSize = readFloat(d, "finishParticleSize");
    m_fEndSizeVar = readFloat(d, "finishParticleSizeVariance");

    const float x = readFloat(d, "sourcePositionx");
    const float y = readFloat(d, "sourcePositiony");
    setPosition(ccp(x, y));
    m_tPosVar.x = readFloat(d, "sourcePositionVariancex");
    m_tPosVar.y = readFloat(d, "sourcePositionVariancey");

    m_fStartSpin = readFloat(d, "rotationStart");
    m_fStartSpinVar = readFloat(d, "rotationStartVariance");
    m_fEndSpin = readFloat(d, "rotationEnd");
    m_fEndSpinVar = readFloat(d, "rotationEndVariance");

    m_nEmitterMode = readInt(d, "emitterType");
    if (m_nEmitterMode == kCCParticleModeRadius) {
        modeB.startRadius = readFloat(d, "maxRadius");
        modeB.startRadiusVar = readFloat(d, "maxRadiusVariance");
        modeB.endRadius = readFloat(d, "minRadius");
        modeB.endRadiusVar = 0;
        modeB.rotatePerSecond = readFloat(d, "rotatePerSecond");
        modeB.rotatePerSecondVar = readFloat(d, "rotatePerSecondVariance");
    } else if (m_nEmitterMode == kCCParticleModeGravity) {
        modeA.gravity.x = readFloat(d, "gravityx");
        modeA.gravity.y = readFloat(d, "gravityy");
        modeA.speed = readFloat(d, "speed");
        modeA.speedVar = readFloat(d, "speedVariance");
        modeA.radialAccel = readFloat(d, "radialAcceleration");
        modeA.radialAccelVar = readFloat(d, "radialAccelVariance");
        modeA.tangentialAccel = readFloat(d, "tangentialAcceleration");
        modeA.tangentialAccelVar = readFloat(d, "tangentialAccelVariance");
        modeA.rotationIsDir = d->valueForKey("rotationIsDir")->boolValue();
    } else {
        return false;
    }

    m_fLife = readFloat(d, "particleLifespan");
    m_fLifeVar = readFloat(d, "particleLifespanVariance");
    // Without life the system fills to capacity in its first update: the
    // largest finite rate does that without dividing by zero.
    if (m_fLife > 0) {
        m_fEmissionRate = static_cast<float>(m_uTotalParticles) / m_fLife;
        if (!std::isfinite(m_fEmissionRate)) {
            m_fEmissionRate = FLT_MAX;
        }
    } else {
        m_fEmissionRate = FLT_MAX;
    }

    if (m_pBatchNode) {
        return true;
    }

    m_bOpacityModifyRGB = false;

    std::string textureName = d->valueForKey("textureFileName")->getCString();
    if (dirname) {
        const std::string::size_type slash = textureName.rfind('/');
        const std::string filePart = slash == std::string::npos ? textureName : textureName.substr(slash + 1);
        if (slash == std::string::npos || textureName.substr(0, slash + 1) != dirname) {
            textureName = std::string(dirname) + filePart;
        }
    }

    CCTexture2D* texture = nullptr;
    if (!textureName.empty()) {
        CCFileUtils* fileUtils = CCFileUtils::sharedFileUtils();
        const bool notify = fileUtils->isPopupNotify();
        fileUtils->setPopupNotify(false);
        texture = CCTextureCache::sharedTextureCache()->addImage(textureName.c_str());
        fileUtils->setPopupNotify(notify);
    }
    if (texture) {
        setTexture(texture);
        return true;
    }

    const CCString* imageData = d->valueForKey("textureImageData");
    if (imageData->length() == 0) {
        return true;
    }
    // Many systems of one making may embed one picture: it is decoded once
    // for them; and one that does not decode is not tried again for the
    // run, whichever file embeds it.
    const std::string data(imageData->getCString(), imageData->length());
    const std::string owner = t_particleFile ? std::string("the particle file ") + t_particleFile
                                             : std::string("a particle system's dictionary");
    CCObject* kept = nullptr;
    if (CCCostBudget::noted(kEmbeddedPicture, data, &kept)) {
        texture = static_cast<CCTexture2D*>(kept);
    } else {
        CCFailedContent picture("picture", data.data(), data.size(), "embedded in " + owner);
        if (picture.failedBefore()) {
            return false;
        }
        // A picture the file gives no name of its own is the texture cache's
        // by its digest: a name shared by all such pictures would give each
        // the first one's texture, and found by none, each is decoded anew.
        const bool named = !textureName.empty() && textureName.back() != '/';
        const std::string key =
            named ? textureName : "picture embedded as " + ccHexDigits(ccMD5Digest(data.data(), data.size()));
        if (!named) {
            texture = CCTextureCache::sharedTextureCache()->textureForKey(key.c_str());
        }
        if (!texture) {
            // a refusal of it names the file and what to do
            CCCostBudget::Picture naming("embedded in " + owner, kNameThePicture);
            texture = embeddedTexture(imageData, key);
        }
        // A picture the making refused, or the system did not let be
        // decoded, is tried again at its next naming (a smaller making's
        // may take it, or a texture of its name loaded since serve).
        if (texture || !(CCCostBudget::refusing() || picture.systemFailedSince())) {
            CCCostBudget::note(kEmbeddedPicture, data, texture);
        }
        if (!texture) {
            picture.failed("does not decode");
        }
    }
    if (!texture) {
        return false;
    }
    setTexture(texture);
    return true;
}

// ---------------------------------------------------------------- emission

bool CCParticleSystem::addParticle()
{
    if (isFull()) {
        return false;
    }
    initParticle(&m_pParticles[m_uParticleCount]);
    ++m_uParticleCount;
    return true;
}

bool CCParticleSystem::isFull()
{
    return m_uParticleCount == m_uTotalParticles;
}

void CCParticleSystem::initParticle(sCCParticle* particle)
{
    particle->timeToLive = std::max(0.0f, m_fLife + m_fLifeVar * randomMinus1To1());
    const float ttl = particle->timeToLive;

    particle->pos.x = m_tSourcePosition.x + m_tPosVar.x * randomMinus1To1();
    particle->pos.y = m_tSourcePosition.y + m_tPosVar.y * randomMinus1To1();

    ccColor4F start;
    start.r = clamp01(m_tStartColor.r + m_tStartColorVar.r * randomMinus1To1());
    start.g = clamp01(m_tStartColor.g + m_tStartColorVar.g * randomMinus1To1());
    start.b = clamp01(m_tStartColor.b + m_tStartColorVar.b * randomMinus1To1());
    start.a = clamp01(m_tStartColor.a + m_tStartColorVar.a * randomMinus1To1());
    ccColor4F end;
    end.r = clamp01(m_tEndColor.r + m_tEndColorVar.r * randomMinus1To1());
    end.g = clamp01(m_tEndColor.g + m_tEndColorVar.g * randomMinus1To1());
    end.b = clamp01(m_tEndColor.b + m_tEndColorVar.b * randomMinus1To1());
    end.a = clamp01(m_tEndColor.a + m_tEndColorVar.a * randomMinus1To1());

    particle->color = start;
    particle->deltaColor.r = perSecond(end.r - start.r, ttl);
    particle->deltaColor.g = perSecond(end.g - start.g, ttl);
    particle->deltaColor.b = perSecond(end.b - start.b, ttl);
    particle->deltaColor.a = perSecond(end.a - start.a, ttl);

    const float startSize = std::max(0.0f, m_fStartSize + m_fStartSizeVar * randomMinus1To1());
    particle->size = startSize;
    if (m_fEndSize == kCCParticleStartSizeEqualToEndSize) {
        particle->deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, m_fEndSize + m_fEndSizeVar * randomMinus1To1());
        particle->deltaSize = perSecond(endSize - startSize, ttl);
    }

    const float startSpin = m_fStartSpin + m_fStartSpinVar * randomMinus1To1();
    const float endSpin = m_fEndSpin + m_fEndSpinVar * randomMinus1To1();
    particle->rotation = startSpin;
    particle->deltaRotation = perSecond(endSpin - startSpin, ttl);

    if (m_ePositionType == kCCPositionTypeFree) {
        particle->startPos = convertToWorldSpace(CCPointZero);
    } else if (m_ePositionType == kCCPositionTypeRelative) {
        particle->startPos = m_obPosition;
    }

    const float a = (m_fAngle + m_fAngleVar * randomMinus1To1()) * kDegreesToRadians;

    if (m_nEmitterMode == kCCParticleModeGravity) {
        const CCPoint v = ccp(cosf(a), sinf(a));
        const float s = modeA.speed + modeA.speedVar * randomMinus1To1();
        particle->modeA.dir = ccpMult(v, s);
        particle->modeA.radialAccel = modeA.radialAccel + modeA.radialAccelVar * randomMinus1To1();
        particle->modeA.tangentialAccel = modeA.tangentialAccel + modeA.tangentialAccelVar * randomMinus1To1();
        if (modeA.rotationIsDir) {
            particle->rotation = atan2f(particle->modeA.dir.y, particle->modeA.dir.x) * kRadiansToNegDegrees;
        }
    } else {
        const float startRadius = modeB.startRadius + modeB.startRadiusVar * randomMinus1To1();
        const float endRadius = modeB.endRadius + modeB.endRadiusVar * randomMinus1To1();
        particle->modeB.radius = startRadius;
        if (modeB.endRadius == kCCParticleStartRadiusEqualToEndRadius) {
            particle->modeB.deltaRadius = 0;
        } else {
            particle->modeB.deltaRadius = perSecond(endRadius - startRadius, ttl);
        }
        particle->modeB.angle = a;
        particle->modeB.degreesPerSecond =
            (modeB.rotatePerSecond + modeB.rotatePerSecondVar * randomMinus1To1()) * kDegreesToRadians;
    }
}

void CCParticleSystem::stopSystem()
{
    m_bIsActive = false;
    m_fElapsed = m_fDuration;
    m_fEmitCounter = 0;
}

void CCParticleSystem::resetSystem()
{
    m_bIsActive = true;
    m_fElapsed = 0;
    for (m_uParticleIdx = 0; m_uParticleIdx < m_uParticleCount; ++m_uParticleIdx) {
        m_pParticles[m_uParticleIdx].timeToLive = 0;
    }
}

// ---------------------------------------------------------------- simulation

void CCParticleSystem::update(float dt)
{
    if (m_bIsActive && m_fEmissionRate != 0) {
        if (m_uParticleCount < m_uTotalParticles) {
            const float rate = 1.0f / m_fEmissionRate;
            m_fEmitCounter += dt;
            while (m_uParticleCount < m_uTotalParticles && m_fEmitCounter > rate) {
                addParticle();
                m_fEmitCounter -= rate;
            }
        }
        m_fElapsed += dt;
        if (m_fDuration != kCCParticleDurationInfinity && m_fDuration < m_fElapsed) {
            stopSystem();
        }
    }

    m_uParticleIdx = 0;

    CCPoint currentPosition = CCPointZero;
    if (m_ePositionType == kCCPositionTypeFree) {
        currentPosition = convertToWorldSpace(CCPointZero);
    } else if (m_ePositionType == kCCPositionTypeRelative) {
        currentPosition = m_obPosition;
    }

    if (m_bVisible) {
        while (m_uParticleIdx < m_uParticleCount) {
            sCCParticle* p = &m_pParticles[m_uParticleIdx];

            p->timeToLive -= dt;

            if (p->timeToLive > 0) {
                if (m_nEmitterMode == kCCParticleModeGravity) {
                    CCPoint radial = CCPointZero;
                    if (p->pos.x != 0 || p->pos.y != 0) {
                        radial = ccpNormalize(p->pos);
                    }
                    CCPoint tangential = ccp(-radial.y, radial.x);
                    radial = ccpMult(radial, p->modeA.radialAccel);
                    tangential = ccpMult(tangential, p->modeA.tangentialAccel);
                    const CCPoint tmp = ccpMult(ccpAdd(ccpAdd(radial, tangential), modeA.gravity), dt);
                    p->modeA.dir = ccpAdd(p->modeA.dir, tmp);
                    p->pos = ccpAdd(p->pos, ccpMult(p->modeA.dir, dt));
                } else {
                    p->modeB.angle += p->modeB.degreesPerSecond * dt;
                    p->modeB.radius += p->modeB.deltaRadius * dt;
                    p->pos.x = -cosf(p->modeB.angle) * p->modeB.radius;
                    p->pos.y = -sinf(p->modeB.angle) * p->modeB.radius;
                }

                p->color.r += p->deltaColor.r * dt;
                p->color.g += p->deltaColor.g * dt;
                p->color.b += p->deltaColor.b * dt;
                p->color.a += p->deltaColor.a * dt;
                p->size = std::max(0.0f, p->size + p->deltaSize * dt);
                p->rotation += p->deltaRotation * dt;

                CCPoint newPos;
                if (m_ePositionType == kCCPositionTypeFree || m_ePositionType == kCCPositionTypeRelative) {
                    const CCPoint diff = ccpSub(currentPosition, p->startPos);
                    newPos = ccpSub(p->pos, diff);
                } else {
                    newPos = p->pos;
                }
                // The batch node does not apply this system's transform.
                if (m_pBatchNode) {
                    newPos.x += m_obPosition.x;
                    newPos.y += m_obPosition.y;
                }

                updateQuadWithParticle(p, newPos);
                ++m_uParticleIdx;
            } else {
                const unsigned int currentIndex = p->atlasIndex;
                if (m_uParticleIdx != m_uParticleCount - 1) {
                    m_pParticles[m_uParticleIdx] = m_pParticles[m_uParticleCount - 1];
                }
                if (m_pBatchNode) {
                    m_pBatchNode->disableParticle(m_uAtlasIndex + currentIndex);
                    m_pParticles[m_uParticleCount - 1].atlasIndex = currentIndex;
                }
                --m_uParticleCount;

                if (m_uParticleCount == 0 && m_bIsAutoRemoveOnFinish) {
                    unscheduleUpdate();
                    if (m_pParent) {
                        m_pParent->removeChild(this, true);
                    }
                    return;
                }
            }
        }
    }

    if (!m_pBatchNode) {
        postStep();
    }
}

void CCParticleSystem::updateWithNoTime()
{
    update(0.0f);
}

void CCParticleSystem::updateQuadWithParticle(sCCParticle*, const CCPoint&) {}

void CCParticleSystem::postStep() {}

// ---------------------------------------------------------------- settings

void CCParticleSystem::setBatchNode(CCParticleBatchNode* batchNode)
{
    if (m_pBatchNode != batchNode) {
        m_pBatchNode = batchNode;
        if (batchNode) {
            for (unsigned int i = 0; i < m_uTotalParticles; ++i) {
                m_pParticles[i].atlasIndex = i;
            }
        }
    }
}

void CCParticleSystem::setTexture(CCTexture2D* texture)
{
    if (m_pTexture != texture) {
        CC_SAFE_RETAIN(texture);
        CC_SAFE_RELEASE(m_pTexture);
        m_pTexture = texture;
        updateBlendFunc();
    }
}

void CCParticleSystem::setBlendFunc(ccBlendFunc blendFunc)
{
    if (m_tBlendFunc.src != blendFunc.src || m_tBlendFunc.dst != blendFunc.dst) {
        m_tBlendFunc = blendFunc;
        updateBlendFunc();
    }
}

void CCParticleSystem::updateBlendFunc()
{
    setOpacityModifyRGB(m_pTexture ? m_pTexture->hasPremultipliedAlpha() : false);
    m_eBlendSrc = m_pTexture ? m_pTexture->mapBlendSrc(m_tBlendFunc.src) : m_tBlendFunc.src;
}

void CCParticleSystem::setBlendAdditive(bool additive)
{
    ccBlendFunc blend;
    blend.src = GL_SRC_ALPHA;
    blend.dst = additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
    setBlendFunc(blend);
}

bool CCParticleSystem::isBlendAdditive()
{
    return m_tBlendFunc.src == GL_SRC_ALPHA && m_tBlendFunc.dst == GL_ONE;
}

NS_CC_END
