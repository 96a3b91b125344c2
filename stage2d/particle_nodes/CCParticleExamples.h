/*
 * Declares particle effects that differ only in their settings: each class is a quad particle
 * system whose initialiser loads its own preset, with no state or update of its own. Get one from
 * a static factory and then change what should differ, since initialising writes the preset's
 * position, colours, rate and texture over earlier values. Simulation, stopping and removal are
 * left to the base classes.
 */
#ifndef STAGE2D_PARTICLE_NODES_CCPARTICLEEXAMPLES_H
#define STAGE2D_PARTICLE_NODES_CCPARTICLEEXAMPLES_H

#include "particle_nodes/CCParticleSystemQuad.h"

NS_CC_BEGIN

class CCTexture2D;

// The shared soft white spot of the ready-made effects, from the texture
// cache under "__firePngData"; null when it cannot be decoded.
CC_DLL CCTexture2D* getDefaultTexture();

class CC_DLL CCParticleFire : public CCParticleSystemQuad {
public:
    CCParticleFire() {}
    virtual ~CCParticleFire() {}
    // Returns null when initialisation fails, otherwise an autoreleased object, which the caller
    // must retain or add to a parent to keep.
    static CCParticleFire* create();
    static CCParticleFire* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    // The count is the particle capacity. CCParticleSystem refuses one above
    // kMaxParticlesFromFile, and when the base initialiser fails the preset is not applied.
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

// Emits without end, so it is a steady fountain rather than separate bursts.
class CC_DLL CCParticleFireworks : public CCParticleSystemQuad {
public:
    CCParticleFireworks() {}
    virtual ~CCParticleFireworks() {}
    static CCParticleFireworks* create();
    static CCParticleFireworks* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

class CC_DLL CCParticleSun : public CCParticleSystemQuad {
public:
    CCParticleSun() {}
    virtual ~CCParticleSun() {}
    static CCParticleSun* create();
    static CCParticleSun* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

class CC_DLL CCParticleGalaxy : public CCParticleSystemQuad {
public:
    CCParticleGalaxy() {}
    virtual ~CCParticleGalaxy() {}
    static CCParticleGalaxy* create();
    static CCParticleGalaxy* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

class CC_DLL CCParticleFlower : public CCParticleSystemQuad {
public:
    CCParticleFlower() {}
    virtual ~CCParticleFlower() {}
    static CCParticleFlower* create();
    static CCParticleFlower* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

class CC_DLL CCParticleMeteor : public CCParticleSystemQuad {
public:
    CCParticleMeteor() {}
    virtual ~CCParticleMeteor() {}
    static CCParticleMeteor* create();
    static CCParticleMeteor* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

// Each particle lives 12 seconds, so the spiral takes that long to reach its full length.
class CC_DLL CCParticleSpiral : public CCParticleSystemQuad {
public:
    CCParticleSpiral() {}
    virtual ~CCParticleSpiral() {}
    static CCParticleSpiral* create();
    static CCParticleSpiral* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

// Emits for 0.1 seconds, and a particle lives 7 seconds at most. The node then stays in its
// parent, because initialising turns off removal on finish; turn that on after creation if it
// should go by itself.
class CC_DLL CCParticleExplosion : public CCParticleSystemQuad {
public:
    CCParticleExplosion() {}
    virtual ~CCParticleExplosion() {}
    static CCParticleExplosion* create();
    static CCParticleExplosion* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

class CC_DLL CCParticleSmoke : public CCParticleSystemQuad {
public:
    CCParticleSmoke() {}
    virtual ~CCParticleSmoke() {}
    static CCParticleSmoke* create();
    static CCParticleSmoke* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

// The window's size is read once, on initialising, so create it after the window has its final
// size or part of the width stays bare.
class CC_DLL CCParticleSnow : public CCParticleSystemQuad {
public:
    CCParticleSnow() {}
    virtual ~CCParticleSnow() {}
    static CCParticleSnow* create();
    static CCParticleSnow* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

// Gravity pulls to the right as well as down, so over their 4.5 seconds drops drift about 100
// points sideways on average.
class CC_DLL CCParticleRain : public CCParticleSystemQuad {
public:
    CCParticleRain() {}
    virtual ~CCParticleRain() {}
    static CCParticleRain* create();
    static CCParticleRain* createWithTotalParticles(unsigned int numberOfParticles);
    virtual bool init() override;
    virtual bool initWithTotalParticles(unsigned int numberOfParticles) override;
};

NS_CC_END

#endif
