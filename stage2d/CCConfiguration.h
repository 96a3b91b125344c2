#ifndef STAGE2D_CCCONFIGURATION_H
#define STAGE2D_CCCONFIGURATION_H

#include <string>

#include "cocoa/CCObject.h"
#include "platform/CCGL.h"

NS_CC_BEGIN

class CCDictionary;

// What the GL driver can do and the engine-wide settings, as boxed values
// under string keys ("stage2d.version", "gl.max_texture_size", ...) plus
// typed fields for the hot queries. The GPU part is filled in by
// gatherGPUInfo once a GL context is current.
class CC_DLL CCConfiguration : public CCObject {
public:
    static CCConfiguration* sharedConfiguration();
    static void purgeConfiguration();

    virtual ~CCConfiguration();

    // Stores the engine version and build flags.
    bool init();

    // Reads the driver's strings, limits and extensions from the current
    // context into the fields and the dictionary.
    void gatherGPUInfo();

    // Logs the dictionary (debug builds only).
    void dumpInfo() const;

    int getMaxTextureSize() const { return m_nMaxTextureSize; }
    int getMaxTextureUnits() const { return m_nMaxTextureUnits; }
    int getMaxSamplesAllowed() const { return m_nMaxSamplesAllowed; }
    bool supportsNPOT() const { return m_bSupportsNPOT; }
    bool supportsPVRTC() const { return m_bSupportsPVRTC; }
    bool supportsBGRA8888() const { return m_bSupportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return m_bSupportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return m_bSupportsShareableVAO; }

    // True when the driver's extension string contains the name (a plain
    // substring search); false before gatherGPUInfo.
    bool checkForGLExtension(const std::string& searchName) const;

    // The getters never fail: an absent key or a value of another type
    // gives the fallback.
    const char* getCString(const char* key, const char* defaultValue = nullptr) const;
    bool getBool(const char* key, bool defaultValue = false) const;
    double getNumber(const char* key, double defaultValue = 0.0) const;

    // The stored object, or null.
    CCObject* getObject(const char* key) const;
    // Stores (retains) a value under a key, replacing an earlier one.
    void setObject(const char* key, CCObject* value);

private:
    CCConfiguration();

    GLint m_nMaxTextureSize;
    bool m_bSupportsPVRTC;
    bool m_bSupportsNPOT;
    bool m_bSupportsBGRA8888;
    bool m_bSupportsDiscardFramebuffer;
    bool m_bSupportsShareableVAO;
    GLint m_nMaxSamplesAllowed;
    GLint m_nMaxTextureUnits;
    const char* m_pGlExtensions;
    CCDictionary* m_pValueDict;
};

NS_CC_END

#endif
