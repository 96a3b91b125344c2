/*
 * Holds the data and the interface of a particle emitter that is also a scene node. A count, a
 * file or a dictionary sets it up, plain setters tune it, and time reaches it through update.
 * Particles are records in one array owned by the system, while the look and the motion come from
 * settings shared by the whole emitter. The base class knows nothing of vertices: a subclass
 * receives a particle and its position through updateQuadWithParticle, and postStep is the second
 * hook. The particle limit follows from four corners a quad: 16384 * 4 = 65536 vertices, so the
 * highest index, 65535, still fits in 16 bits.
 */
#ifndef STAGE2D_PARTICLE_NODES_CCPARTICLESYSTEM_H
#define STAGE2D_PARTICLE_NODES_CCPARTICLESYSTEM_H

#include "base_nodes/CCNode.h"
#include "base_nodes/CCTextureProtocol.h"
#include "ccTypes.h"
#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

class CCDictionary;
class CCParticleBatchNode;
class CCTexture2D;

// The three markers share the value -1, so the setting that holds one decides its meaning: a
// duration, an end size or an end radius. The matching setters store floats without clamping, and
// -1 is exact as a float, so an equality test finds it again.
enum {
    kCCParticleDurationInfinity = -1,
    kCCParticleStartSizeEqualToEndSize = -1,
    kCCParticleStartRadiusEqualToEndRadius = -1,
};

// The gravity settings live in the modeA groups and the radius settings in the modeB groups, both
// in the particle and in the system. The mode is passed around as a plain int.
enum {
    kCCParticleModeGravity = 0,
    kCCParticleModeRadius = 1,
};

// Any int is a value (scripts pass numbers); others move as grouped.
typedef enum : int {
    // The fixed int type above matters for values outside the list. With no underlying type given,
    // enumerators 0 to 2 would guarantee a range of just 0 to 3, and converting a 7 from a script
    // would not be well defined.
    kCCPositionTypeFree = 0,
    kCCPositionTypeRelative = 1,
    kCCPositionTypeGrouped = 2,
} tCCPositionType;

// One particle. Both mode groups are kept in every record.
struct sCCParticle {
    CCPoint pos;
    CCPoint startPos;

    ccColor4F color;
    ccColor4F deltaColor;

    float size;
    float deltaSize;

    float rotation;
    float deltaRotation;

    float timeToLive;

    unsigned int atlasIndex;

    // A separate struct rather than a union with modeB, so writing one group leaves the other
    // intact. Merging them to save memory would break code that relies on that.
    struct {
        CCPoint dir;
        float radialAccel;
        float tangentialAccel;
    } modeA;

    struct {
        float angle;
        float degreesPerSecond;
        float radius;
        float deltaRadius;
    } modeB;
};

// Emits and simulates particles; subclasses turn them into geometry through
// updateQuadWithParticle and postStep.
class CC_DLL CCParticleSystem : public CCNode, public CCTextureProtocol {
public:
    // Largest particle count of a system, read from a particle file or asked
    // for: quads are addressed with 16-bit indices.
    static const unsigned int kMaxParticlesFromFile = 16384;

    CCParticleSystem();
    virtual ~CCParticleSystem();

    static CCParticleSystem* create(const char* plistFile);
    static CCParticleSystem* createWithTotalParticles(unsigned int numberOfParticles);

    virtual bool init() override;
    bool initWithFile(const char* plistFile);
    bool initWithDictionary(CCDictionary* dictionary, const char* dirname);
    // Passes a null dirname on, so the two-argument form has to accept null as "no directory
    // given".
    bool initWithDictionary(CCDictionary* dictionary) { return initWithDictionary(dictionary, nullptr); }

    bool addParticle();
    void initParticle(sCCParticle* particle);
    void stopSystem();
    void resetSystem();
    bool isFull();

    virtual void update(float dt) override;
    // Its update is scheduled as it first enters the stage (one never shown
    // is not held by the scheduler, and goes with its last reference).
    virtual void onEnter() override;
    // The update wanted and not yet scheduled (refused for memory as it
    // entered): scheduled now, when it runs; tried again at its next draw.
    void scheduleUpdateIfPending();

    // ---- settings
    virtual CCParticleBatchNode* getBatchNode() { return m_pBatchNode; }
    // Defined out of line, unlike the plain setters around it, and virtual, so a subclass can
    // react when the batch node changes.
    virtual void setBatchNode(CCParticleBatchNode* batchNode);
    virtual unsigned int getAtlasIndex() { return m_uAtlasIndex; }
    virtual void setAtlasIndex(unsigned int index) { m_uAtlasIndex = index; }
    virtual unsigned int getParticleCount() { return m_uParticleCount; }
    virtual float getDuration() { return m_fDuration; }
    // Stored as given, which lets kCCParticleDurationInfinity through. Clamping negatives here
    // would lose that marker.
    virtual void setDuration(float value) { m_fDuration = value; }
    // The reference points into the system itself: it shows later changes by the setter and dies
    // with the system. Copy the point to keep an old value.
    virtual const CCPoint& getSourcePosition() { return m_tSourcePosition; }
    virtual void setSourcePosition(const CCPoint& value) { m_tSourcePosition = value; }
    virtual const CCPoint& getPosVar() { return m_tPosVar; }
    virtual void setPosVar(const CCPoint& value) { m_tPosVar = value; }
    virtual float getLife() { return m_fLife; }
    // Just stores the number. The emission rate and the particle count are not recalculated, so a
    // caller who wants them to match the new life sets them too.
    virtual void setLife(float value) { m_fLife = value; }
    virtual float getLifeVar() { return m_fLifeVar; }
    virtual void setLifeVar(float value) { m_fLifeVar = value; }
    virtual float getAngle() { return m_fAngle; }
    virtual void setAngle(float value) { m_fAngle = value; }
    virtual float getAngleVar() { return m_fAngleVar; }
    virtual void setAngleVar(float value) { m_fAngleVar = value; }
    // The accessors for modeA do not look at the emitter mode. Gravity can therefore be set while
    // the system is in radius mode, and it is still there after a switch to gravity mode.
    virtual const CCPoint& getGravity() { return modeA.gravity; }
    virtual void setGravity(const CCPoint& value) { modeA.gravity = value; }
    virtual float getSpeed() { return modeA.speed; }
    virtual void setSpeed(float value) { modeA.speed = value; }
    virtual float getSpeedVar() { return modeA.speedVar; }
    virtual void setSpeedVar(float value) { modeA.speedVar = value; }
    virtual float getTangentialAccel() { return modeA.tangentialAccel; }
    virtual void setTangentialAccel(float value) { modeA.tangentialAccel = value; }
    virtual float getTangentialAccelVar() { return modeA.tangentialAccelVar; }
    virtual void setTangentialAccelVar(float value) { modeA.tangentialAccelVar = value; }
    virtual float getRadialAccel() { return modeA.radialAccel; }
    virtual void setRadialAccel(float value) { modeA.radialAccel = value; }
    virtual float getRadialAccelVar() { return modeA.radialAccelVar; }
    virtual void setRadialAccelVar(float value) { modeA.radialAccelVar = value; }
    virtual bool getRotationIsDir() { return modeA.rotationIsDir; }
    virtual void setRotationIsDir(bool value) { modeA.rotationIsDir = value; }
    // The same holds for modeB: these values can be prepared in either mode, and changing the mode
    // does not reset them.
    virtual float getStartRadius() { return modeB.startRadius; }
    virtual void setStartRadius(float value) { modeB.startRadius = value; }
    virtual float getStartRadiusVar() { return modeB.startRadiusVar; }
    virtual void setStartRadiusVar(float value) { modeB.startRadiusVar = value; }
    virtual float getEndRadius() { return modeB.endRadius; }
    // Accepts kCCParticleStartRadiusEqualToEndRadius, so a value of -1 is a marker here and not a
    // length.
    virtual void setEndRadius(float value) { modeB.endRadius = value; }
    virtual float getEndRadiusVar() { return modeB.endRadiusVar; }
    virtual void setEndRadiusVar(float value) { modeB.endRadiusVar = value; }
    virtual float getRotatePerSecond() { return modeB.rotatePerSecond; }
    virtual void setRotatePerSecond(float value) { modeB.rotatePerSecond = value; }
    virtual float getRotatePerSecondVar() { return modeB.rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float value) { modeB.rotatePerSecondVar = value; }    virtual bool isActive() { return m_bIsActive; }
    // No field of this class records "additive" as such, so there is no flag to keep in step when
    // the blend function is set directly.
    virtual bool isBlendAdditive();
    virtual void setBlendAdditive(bool additive);
    virtual float getStartSize() { return m_fStartSize; }
    virtual void setStartSize(float value) { m_fStartSize = value; }
    virtual float getStartSizeVar() { return m_fStartSizeVar; }
    virtual void setStartSizeVar(float value) { m_fStartSizeVar = value; }
    virtual float getEndSize() { return m_fEndSize; }
    // Accepts kCCParticleStartSizeEqualToEndSize, so -1 has to reach the field unchanged.
    virtual void setEndSize(float value) { m_fEndSize = value; }
    virtual float getEndSizeVar() { return m_fEndSizeVar; }
    virtual void setEndSizeVar(float value) { m_fEndSizeVar = value; }
    virtual const ccColor4F& getStartColor() { return m_tStartColor; }
    virtual void setStartColor(const ccColor4F& value) { m_tStartColor = value; }
    virtual const ccColor4F& getStartColorVar() { return m_tStartColorVar; }
    virtual void setStartColorVar(const ccColor4F& value) { m_tStartColorVar = value; }
    virtual const ccColor4F& getEndColor() { return m_tEndColor; }
    virtual void setEndColor(const ccColor4F& value) { m_tEndColor = value; }
    virtual const ccColor4F& getEndColorVar() { return m_tEndColorVar; }
    virtual void setEndColorVar(const ccColor4F& value) { m_tEndColorVar = value; }
    virtual float getStartSpin() { return m_fStartSpin; }
    virtual void setStartSpin(float value) { m_fStartSpin = value; }
    virtual float getStartSpinVar() { return m_fStartSpinVar; }
    virtual void setStartSpinVar(float value) { m_fStartSpinVar = value; }
    virtual float getEndSpin() { return m_fEndSpin; }
    virtual void setEndSpin(float value) { m_fEndSpin = value; }
    virtual float getEndSpinVar() { return m_fEndSpinVar; }
    virtual void setEndSpinVar(float value) { m_fEndSpinVar = value; }
    virtual float getEmissionRate() { return m_fEmissionRate; }
    virtual void setEmissionRate(float value) { m_fEmissionRate = value; }    virtual unsigned int getTotalParticles() { return m_uTotalParticles; }
    // Only stores the count; a count above the allocated particles is
    // refused (the quad system grows its arrays instead).
    virtual void setTotalParticles(unsigned int count)
    {
        // With 100 allocated, asking for 50 sets the total to 50, while asking for 200 leaves the
        // old total and reports nothing; read getTotalParticles to find out. Lowering the total
        // does not remove live particles: with 80 alive and a new total of 50, m_uParticleCount
        // stays 80 here.
        if (count <= m_uAllocatedParticles) {
            m_uTotalParticles = count;
        }
    }
    virtual CCTexture2D* getTexture() override { return m_pTexture; }
    virtual void setTexture(CCTexture2D* texture) override;
    // Gives the stored blend function. The source factor used for drawing is held apart and may
    // differ, see getEffectiveBlendSrc.
    virtual ccBlendFunc getBlendFunc() override { return m_tBlendFunc; }
    virtual void setBlendFunc(ccBlendFunc blendFunc) override;
    virtual bool getOpacityModifyRGB() { return m_bOpacityModifyRGB; }
    virtual void setOpacityModifyRGB(bool value) { m_bOpacityModifyRGB = value; }
    virtual tCCPositionType getPositionType() { return m_ePositionType; }
    virtual void setPositionType(tCCPositionType value) { m_ePositionType = value; }    virtual bool isAutoRemoveOnFinish() { return m_bIsAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { m_bIsAutoRemoveOnFinish = value; }
    virtual int getEmitterMode() { return m_nEmitterMode; }
    // Stores any int and leaves existing particles as they are; their modeA and modeB values are
    // not converted.
    virtual void setEmitterMode(int mode) { m_nEmitterMode = mode; }

    virtual bool initWithTotalParticles(unsigned int numberOfParticles);
    // The position comes as its own argument and may differ from particle->pos, so an override
    // should place its quad by newPosition.
    virtual void updateQuadWithParticle(sCCParticle* particle, const CCPoint& newPosition);
    virtual void postStep();
    virtual void updateWithNoTime();
    virtual void updateBlendFunc();

    void setBlendEquation(GLenum equation) { m_eBlendEquation = equation; }
    GLenum getBlendEquation() const { return m_eBlendEquation; }

    // The blend source actually used when drawing (the texture's mapping).
    GLenum getEffectiveBlendSrc() const { return m_eBlendSrc; }
    float getElapsed() const { return m_fElapsed; }
    float getEmitCounter() const { return m_fEmitCounter; }
    unsigned int getAllocatedParticles() const { return m_uAllocatedParticles; }
    // Hands out the internal array without giving up ownership. Do not keep the pointer across a
    // call that may reallocate the particles, such as a growing setTotalParticles in a subclass.
    sCCParticle* getParticles() { return m_pParticles; }

protected:
    // Autoreleases a freshly made system, or lets it go when its init
    // failed. A failed init of a running system may have scheduled the
    // update already, and the scheduler holds what it updates: inside the
    // scheduler's own update it lets go only at the end of the tick, so the
    // system goes through a release, never a delete.
    template <class T>
    static T* createdOrNull(T* system, bool initialised)
    {
        // The system must not be null, as both branches call methods on it. On success the caller
        // does not own the result and has to retain it to keep it beyond the autorelease pool. T
        // keeps the exact subclass type, so no cast is needed.
        if (initialised) {
            system->autorelease();
            return system;
        }
        // Unscheduling comes first because release may destroy the system. Outside a tick, a
        // scheduled system goes from two references to one here and to zero at the release. Inside
        // a tick the scheduler keeps its reference, release leaves one, and the object goes when
        // the tick ends.
        system->unscheduleUpdate();
        system->release();
        return nullptr;
    }

    float m_fElapsed;

    // Settings for the whole emitter, not to be confused with the group of the same name in
    // sCCParticle, which holds the state of one particle.
    struct {
        CCPoint gravity;
        float speed;
        float speedVar;
        float tangentialAccel;
        float tangentialAccelVar;
        float radialAccel;
        float radialAccelVar;
        bool rotationIsDir;
    } modeA;

    struct {
        float startRadius;
        float startRadiusVar;
        float endRadius;
        float endRadiusVar;
        float rotatePerSecond;
        float rotatePerSecondVar;
    } modeB;

    sCCParticle* m_pParticles;
    float m_fEmitCounter;
    unsigned int m_uParticleIdx;
    CCParticleBatchNode* m_pBatchNode;
    unsigned int m_uAtlasIndex;
    // Three counts belong together: the slots allocated, the total allowed, which
    // setTotalParticles keeps within those slots, and the particles in use now. An example is 200
    // allocated, 150 allowed and 30 in use.
    unsigned int m_uAllocatedParticles;
    bool m_bIsActive;
    unsigned int m_uParticleCount;
    float m_fDuration;
    CCPoint m_tSourcePosition;
    CCPoint m_tPosVar;
    float m_fLife;
    float m_fLifeVar;
    float m_fAngle;
    float m_fAngleVar;
    GLenum m_eBlendEquation;
    // Kept beside m_tBlendFunc so that adapting the source factor to the texture need not
    // overwrite the function the caller asked for.
    GLenum m_eBlendSrc;
    float m_fStartSize;
    float m_fStartSizeVar;
    float m_fEndSize;
    float m_fEndSizeVar;
    ccColor4F m_tStartColor;
    ccColor4F m_tStartColorVar;
    ccColor4F m_tEndColor;
    ccColor4F m_tEndColorVar;
    float m_fStartSpin;
    float m_fStartSpinVar;
    float m_fEndSpin;
    float m_fEndSpinVar;
    float m_fEmissionRate;
    unsigned int m_uTotalParticles;
    CCTexture2D* m_pTexture;
    ccBlendFunc m_tBlendFunc;
    bool m_bOpacityModifyRGB;
    tCCPositionType m_ePositionType;
    bool m_bIsAutoRemoveOnFinish;
    // set up, its update not scheduled yet
    bool m_bUpdatePending;
    int m_nEmitterMode;

private:
    // A copy would share m_pParticles with the original, leaving two systems with one array, so
    // both copy operations are deleted.
    CCParticleSystem(const CCParticleSystem&) = delete;
    CCParticleSystem& operator=(const CCParticleSystem&) = delete;
};

NS_CC_END

#endif
