/*
 * Keeps settings and GL driver facts as boxed values in one dictionary, with the driver facts also
 * in typed fields. sharedConfiguration creates the instance and its dictionary; gatherGPUInfo adds
 * the driver part and needs a current GL context. CCDirector reads its settings from here during
 * its own init, so values meant for it have to be stored before the director is first asked for.
 */
#include "CCConfiguration.h"

#include <cstring>

#include "cocoa/CCBool.h"
#include "cocoa/CCDataVisitor.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCDouble.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "platform/CCCommon.h"

NS_CC_BEGIN

static CCConfiguration* s_pSharedConfiguration = nullptr;

CCConfiguration::CCConfiguration()
    : m_nMaxTextureSize(0)
    , m_bSupportsPVRTC(false)
    , m_bSupportsNPOT(false)
    , m_bSupportsBGRA8888(false)
    , m_bSupportsDiscardFramebuffer(false)
    , m_bSupportsShareableVAO(false)
    , m_nMaxSamplesAllowed(0)
    , m_nMaxTextureUnits(0)
    , m_pGlExtensions(nullptr)
    , m_pValueDict(nullptr)
{
}

CCConfiguration::~CCConfiguration()
{
    CC_SAFE_RELEASE_NULL(m_pValueDict);
}

CCConfiguration* CCConfiguration::sharedConfiguration()
{
    if (!s_pSharedConfiguration) {
        s_pSharedConfiguration = new CCConfiguration();
        // Makes the dictionary, which gatherGPUInfo and dumpInfo use without a null test.
        s_pSharedConfiguration->init();
    }
    return s_pSharedConfiguration;
}

void CCConfiguration::purgeConfiguration()
{
    // Settings and driver facts go with the instance; the next sharedConfiguration starts with the
    // init values only.
    CC_SAFE_RELEASE_NULL(s_pSharedConfiguration);
}

bool CCConfiguration::init()
{
    // Calling init again starts from an empty dictionary, which drops stored settings and the gl
    // keys.
    CC_SAFE_RELEASE_NULL(m_pValueDict);
    m_pValueDict = new CCDictionary();

    m_pValueDict->setObject(CCString::create(stage2dVersion()), "stage2d.version");
    m_pValueDict->setObject(CCBool::create(false), "stage2d.compiled_with_profiler");
    m_pValueDict->setObject(CCBool::create(true), "stage2d.compiled_with_gl_state_cache");
    return true;
}

void CCConfiguration::dumpInfo() const
{
    if (!CCLogDebugEnabled()) {
        // Leaves before the visitor builds its text, so the dump costs nothing when debug logging
        // is off.
        return;
    }
    CCPrettyPrinter visitor(0);
    m_pValueDict->acceptVisitor(visitor);
    CCLog("%s", visitor.getResult().c_str());
}

// A driver string as text; without a context GL gives null.
static CCString* glText(GLenum name)
{
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return CCString::create(text ? text : "");
}

// Each limit and flag goes to a field and to the dictionary. A later setObject on one of these
// keys changes the dictionary only, not what the typed getters return.
void CCConfiguration::gatherGPUInfo()
{
    m_pValueDict->setObject(glText(GL_VENDOR), "gl.vendor");
    m_pValueDict->setObject(glText(GL_RENDERER), "gl.renderer");
    m_pValueDict->setObject(glText(GL_VERSION), "gl.version");

    // Has to come before the extension checks below, which all answer false while this is null.
    // The text belongs to GL and is not copied.
    m_pGlExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_nMaxTextureSize);
    m_pValueDict->setObject(CCInteger::create(m_nMaxTextureSize), "gl.max_texture_size");

    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &m_nMaxTextureUnits);
    m_pValueDict->setObject(CCInteger::create(m_nMaxTextureUnits), "gl.max_texture_units");

    // A driver that does not know this name raises a GL error and leaves the field as it was, 0 on
    // a first call.
    glGetIntegerv(GL_MAX_SAMPLES_APPLE, &m_nMaxSamplesAllowed);
    m_pValueDict->setObject(CCInteger::create(m_nMaxSamplesAllowed), "gl.max_samples_allowed");

    m_bSupportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    m_pValueDict->setObject(CCBool::create(m_bSupportsPVRTC), "gl.supports_PVRTC");

    // Fixed, not asked of the driver.
    m_bSupportsNPOT = true;
    m_pValueDict->setObject(CCBool::create(m_bSupportsNPOT), "gl.supports_NPOT");

    // As a substring search this also finds the longer name ending in BGRA8888.
    m_bSupportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    m_pValueDict->setObject(CCBool::create(m_bSupportsBGRA8888), "gl.supports_BGRA8888");

    m_bSupportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    m_pValueDict->setObject(CCBool::create(m_bSupportsDiscardFramebuffer), "gl.supports_discard_framebuffer");

    // Without a vendor prefix, so GL_OES_vertex_array_object and GL_ARB_vertex_array_object both
    // match.
    m_bSupportsShareableVAO = checkForGLExtension("vertex_array_object");
    m_pValueDict->setObject(CCBool::create(m_bSupportsShareableVAO), "gl.supports_vertex_array_object");
}

bool CCConfiguration::checkForGLExtension(const std::string& searchName) const
{
    return m_pGlExtensions && strstr(m_pGlExtensions, searchName.c_str()) != nullptr;
}

CCObject* CCConfiguration::getObject(const char* key) const
{
    // The typed getters pass their key on untested and rely on this check for a null one.
    if (!key || !m_pValueDict) {
        return nullptr;
    }
    return m_pValueDict->objectForKey(key);
}

void CCConfiguration::setObject(const char* key, CCObject* value)
{
    if (key && m_pValueDict) {
        m_pValueDict->setObject(value, key);
    }
}

const char* CCConfiguration::getCString(const char* key, const char* defaultValue) const
{
    // dynamic_cast of null gives null, so an absent key and a value of another type take the same
    // way to the fallback.
    if (CCString* str = dynamic_cast<CCString*>(getObject(key))) {
        return str->getCString();
    }
    return defaultValue;
}

// Accepts a CCBool or a CCString; a number, even a CCInteger of 1, gives the fallback.
bool CCConfiguration::getBool(const char* key, bool defaultValue) const
{
    CCObject* object = getObject(key);
    if (CCBool* boolean = dynamic_cast<CCBool*>(object)) {
        return boolean->getValue();
    }
    if (CCString* str = dynamic_cast<CCString*>(object)) {
        return str->boolValue();
    }
    return defaultValue;
}

// Tries double, integer, then text. A CCBool is not converted and gives the fallback.
double CCConfiguration::getNumber(const char* key, double defaultValue) const
{
    CCObject* object = getObject(key);
    if (CCDouble* number = dynamic_cast<CCDouble*>(object)) {
        return number->getValue();
    }
    if (CCInteger* integer = dynamic_cast<CCInteger*>(object)) {
        return static_cast<double>(integer->getValue());
    }
    if (CCString* str = dynamic_cast<CCString*>(object)) {
        return str->doubleValue();
    }
    return defaultValue;
}

NS_CC_END
