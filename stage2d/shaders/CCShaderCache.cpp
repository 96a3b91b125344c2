/*
 * Hands out GL programs by string key and builds the built-in ones lazily from a static table.
 * programForKey looks in the dictionary first and on a miss turns to buildPending, which has
 * loadDefaultShader compile and link the program and then stores it. m_uPendingBuiltins holds one
 * bit per built-in type still to be built; loadDefaultShaders sets them all again, so it is a
 * reset and compiles nothing itself. The program for opaque white quads is held outside the
 * dictionary. init creates the dictionary and must come before any lookup, which sharedShaderCache
 * sees to.
 */
#include "shaders/CCShaderCache.h"

#include <cerrno>
#include <cstring>

#include "cocoa/CCDictionary.h"
#include "platform/CCCommon.h"
#include "shaders/CCGLProgram.h"
#include "shaders/ccShaders.h"
#include "support/CCScopeExit.h"

NS_CC_BEGIN

static CCShaderCache* s_pSharedShaderCache = nullptr;

namespace {

// Recipe for one built-in program. The sources are held as addresses of the global source pointers
// and are read only when the program is built.
struct BuiltinProgram {
    const char* key;
    const GLchar* const* vert;
    const GLchar* const* frag;
    // Attributes in binding order; null name ends the list.
    struct {
        const char* name;
        GLuint location;
    } attributes[4];
};

// Indexed by kCCShaderType_..., so the rows must stay in the order of that enum. Unfilled
// attribute entries are zeroed, which gives the null name that ends each list: a row with three
// attributes ends at its fourth entry.
const BuiltinProgram kBuiltins[kCCShaderType_MAX] = {
    { kCCShader_PositionTextureColor, &ccPositionTextureColor_vert, &ccPositionTextureColor_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameColor, kCCAttribLocationColor },
        { kCCAttributeNameTexCoord, kCCAttribLocationTexCoords } } },
    { kCCShader_PositionTextureColorAlphaTest, &ccPositionTextureColor_vert, &ccPositionTextureColorAlphaTest_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameColor, kCCAttribLocationColor },
        { kCCAttributeNameTexCoord, kCCAttribLocationTexCoords } } },
    { kCCShader_PositionColor, &ccPositionColor_vert, &ccPositionColor_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameColor, kCCAttribLocationColor } } },
    { kCCShader_PositionTexture, &ccPositionTexture_vert, &ccPositionTexture_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameTexCoord, kCCAttribLocationTexCoords } } },
    { kCCShader_PositionTexture_uColor, &ccPositionTexture_uColor_vert, &ccPositionTexture_uColor_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameTexCoord, kCCAttribLocationTexCoords } } },
    { kCCShader_PositionTextureA8Color, &ccPositionTextureA8Color_vert, &ccPositionTextureA8Color_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { kCCAttributeNameColor, kCCAttribLocationColor },
        { kCCAttributeNameTexCoord, kCCAttribLocationTexCoords } } },
    { kCCShader_Position_uColor, &ccPosition_uColor_vert, &ccPosition_uColor_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition } } },
    { kCCShader_PositionLengthTextureColor, &ccPositionColorLengthTexture_vert, &ccPositionColorLengthTexture_frag,
      { { kCCAttributeNamePosition, kCCAttribLocationPosition },
        { "a_texcoord", kCCAttribLocationTexCoords },
        { kCCAttributeNameColor, kCCAttribLocationColor } } },
};

} // namespace

CCShaderCache::CCShaderCache()
    : m_pPrograms(nullptr)
    , m_uPendingBuiltins(0)
    , m_pOpaqueWhiteProgram(nullptr)
    , m_bOpaqueWhiteProgramFailed(false)
{
}

CCShaderCache::~CCShaderCache()
{
    CC_SAFE_RELEASE_NULL(m_pPrograms);
    CC_SAFE_RELEASE_NULL(m_pOpaqueWhiteProgram);
}

// Creates the cache on first use. After purgeSharedShaderCache the pointer is null again, so the
// next call starts a new cache with every built-in pending.
CCShaderCache* CCShaderCache::sharedShaderCache()
{
    if (!s_pSharedShaderCache) {
        s_pSharedShaderCache = new CCShaderCache();
        s_pSharedShaderCache->init();
    }
    return s_pSharedShaderCache;
}

void CCShaderCache::purgeSharedShaderCache()
{
    CC_SAFE_RELEASE_NULL(s_pSharedShaderCache);
}

bool CCShaderCache::init()
{
    m_pPrograms = new CCDictionary();
    loadDefaultShaders();
    return true;
}

void CCShaderCache::loadDefaultShaders()
{
    // built again with the others (a new GL context, say)
    CC_SAFE_RELEASE_NULL(m_pOpaqueWhiteProgram);
    m_bOpaqueWhiteProgramFailed = false;
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        m_pPrograms->removeObjectForKey(kBuiltins[type].key);
    }
    // One bit per type: with eight types this is (1 << 8) - 1 = 255, bits 0 to 7 set.
    m_uPendingBuiltins = (1u << kCCShaderType_MAX) - 1;
}

// Scans for a type whose bit is set and whose key matches. A key that is not built-in, or one
// already tried or replaced, gives null.
CCGLProgram* CCShaderCache::buildPending(const char* key)
{
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        const unsigned bit = 1u << type;
        if ((m_uPendingBuiltins & bit) && strcmp(key, kBuiltins[type].key) == 0) {
            // once only: one that does not build stays absent, as before,
            // unless the system refused the driver memory for it (malloc's
            // ENOMEM, errno cleared before): built again when next asked for
            m_uPendingBuiltins &= ~bit;
            CCGLProgram* program = new CCGLProgram();
            // Drops the creation reference on every way out. On success the dictionary has
            // retained the program by then, so the returned pointer is owned by the cache and not
            // by the caller.
            CCScopeExit release([program] { program->release(); });
            errno = 0;
            if (!loadDefaultShader(program, type)) {
                if (errno == ENOMEM) {
                    m_uPendingBuiltins |= bit;
                }
                return nullptr;
            }
            m_pPrograms->setObject(program, kBuiltins[type].key);
            return program;
        }
    }
    return nullptr;
}

// Follows the build order CCGLProgram asks for: compile, bind attributes, link, look up uniforms.
// A failure stops at that step and leaves the caller to release the program.
bool CCShaderCache::loadDefaultShader(CCGLProgram* program, int type)
{
    if (type < 0 || type >= kCCShaderType_MAX) {
        return false;
    }
    const BuiltinProgram& builtin = kBuiltins[type];

    if (!program->initWithVertexShaderByteArray(*builtin.vert, *builtin.frag)) {
        CCLog("ERROR: built-in program %s did not compile", builtin.key);
        return false;
    }
    for (const auto& attribute : builtin.attributes) {
        if (!attribute.name) {
            break;
        }
        // Locations take effect at link time, so they are bound before it.
        program->addAttribute(attribute.name, attribute.location);
    }
    if (!program->link()) {
        CCLog("ERROR: built-in program %s did not link", builtin.key);
        return false;
    }
    // This also makes the new program current, so a lookup that triggers a build changes the GL
    // program in use.
    program->updateUniforms();
    // Set last, because initialising from sources clears the type. programForOpaqueWhiteQuads
    // relies on it to recognise a built-in program.
    program->setBuiltinType(type);
    return true;
}

CCGLProgram* CCShaderCache::programForKey(const char* key)
{
    if (!key || !m_pPrograms) {
        return nullptr;
    }
    CCGLProgram* program = static_cast<CCGLProgram*>(m_pPrograms->objectForKey(key));
    // A zero mask means no built-in is left to build, which spares unknown keys the scan.
    if (!program && m_uPendingBuiltins) {
        program = buildPending(key);
    }
    return program;
}

void CCShaderCache::addProgram(CCGLProgram* program, const char* key)
{
    if (!key || !m_pPrograms) {
        return;
    }
    // a user's program stands in for a built-in one still to be built
    for (int type = 0; type < kCCShaderType_MAX; ++type) {
        // Clearing the bit keeps a later lookup from building the built-in, even if the user's
        // program is no longer in the dictionary.
        if (strcmp(key, kBuiltins[type].key) == 0) {
            m_uPendingBuiltins &= ~(1u << type);
        }
    }
    m_pPrograms->setObject(program, key);
}

CCGLProgram* CCShaderCache::programForOpaqueWhiteQuads(CCGLProgram* program)
{
    // Tests the type and not the key, so a user's program stored under the built-in key is
    // returned unchanged.
    if (!program || program->getBuiltinType() != kCCShaderType_PositionTextureColor) {
        return program;
    }
    // a program of its own: one under the position-texture key may have
    // been replaced by a user's
    if (!m_pOpaqueWhiteProgram && !m_bOpaqueWhiteProgramFailed) {
        CCGLProgram* white = new CCGLProgram();
        errno = 0;
        if (loadDefaultShader(white, kCCShaderType_PositionTexture)) {
            // The creation reference passes to the member; loadDefaultShaders or the destructor
            // releases it.
            m_pOpaqueWhiteProgram = white;
        } else {
            white->release();
            // (tried again after the system's shortage)
            m_bOpaqueWhiteProgramFailed = errno != ENOMEM;
        }
    }
    // When the white program could not be built, the caller's own program still draws the quads,
    // only with the colour product.
    return m_pOpaqueWhiteProgram ? m_pOpaqueWhiteProgram : program;
}

NS_CC_END
