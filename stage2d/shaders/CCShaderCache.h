#ifndef STAGE2D_SHADERS_CCSHADERCACHE_H
#define STAGE2D_SHADERS_CCSHADERCACHE_H

#include "cocoa/CCObject.h"

NS_CC_BEGIN

class CCGLProgram;
class CCDictionary;

// Built-in program types, in the order the cache builds them.
enum {
    kCCShaderType_PositionTextureColor,
    kCCShaderType_PositionTextureColorAlphaTest,
    kCCShaderType_PositionColor,
    kCCShaderType_PositionTexture,
    kCCShaderType_PositionTexture_uColor,
    kCCShaderType_PositionTextureA8Color,
    kCCShaderType_Position_uColor,
    kCCShaderType_PositionLengthTextureColor,
    kCCShaderType_MAX,
};

// The process-wide table of GL programs by key: the eight built-in programs,
// each built when first asked for (a game's first frame needs few of them),
// and any program added by the engine's users.
class CC_DLL CCShaderCache : public CCObject {
public:
    CCShaderCache();
    virtual ~CCShaderCache();

    static CCShaderCache* sharedShaderCache();
    static void purgeSharedShaderCache();

    bool init();
    // Drops the built-in programs (a user's replacement of one included),
    // to be built anew when next asked for (a new GL context, say).
    void loadDefaultShaders();
    // Builds a built-in program of the given type into `program`; false
    // when it does not build (logged) or the type is unknown.
    bool loadDefaultShader(CCGLProgram* program, int type);

    // The program under the key, or null.
    CCGLProgram* programForKey(const char* key);
    // Keeps (retains) the program under the key, releasing one it replaces.
    void addProgram(CCGLProgram* program, const char* key);

    // The program to draw with, in place of `program`, quads whose vertex
    // colours are all opaque white: for the built-in position-texture-colour
    // program, a position-texture one that skips the colour product (a
    // product by one) and draws the same pixels for less; otherwise
    // `program` itself.
    CCGLProgram* programForOpaqueWhiteQuads(CCGLProgram* program);

private:
    // Builds the built-in program under `key` if it is still to be built.
    CCGLProgram* buildPending(const char* key);

    CCDictionary* m_pPrograms;
    // bit n: built-in type n is still to be built
    unsigned m_uPendingBuiltins;
    CCGLProgram* m_pOpaqueWhiteProgram;
    bool m_bOpaqueWhiteProgramFailed;
};

NS_CC_END

#endif
