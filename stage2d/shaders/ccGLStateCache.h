#ifndef STAGE2D_SHADERS_CCGLSTATECACHE_H
#define STAGE2D_SHADERS_CCGLSTATECACHE_H

#include "platform/CCGL.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Flags of ccGLEnableVertexAttribs, one per fixed attribute location;
// they combine by bitwise or.
enum {
    kCCAttribFlagNone = 0,
    kCCAttribFlagPosition = 1 << 0,
    kCCAttribFlagColor = 1 << 1,
    kCCAttribFlagTexCoords = 1 << 2,
};

// Server state handed to ccGLEnable; no server state is tracked.
typedef enum {
    CC_GL_ALL = 0,
} ccGLServerState;

// The GL state cache remembers what was last set on the main thread's
// context and skips calls that would change nothing. Anything that changes
// the same state behind its back must invalidate it.

// Forgets everything cached (and drops the matrix stacks), so the next call
// of each kind reaches GL.
void CC_DLL ccGLInvalidateStateCache();

void CC_DLL ccGLUseProgram(GLuint program);
// Deletes the program; forgets it when it is the current one.
void CC_DLL ccGLDeleteProgram(GLuint program);

// (GL_ONE, GL_ZERO) switches blending off; any other pair switches it on.
void CC_DLL ccGLBlendFunc(GLenum sfactor, GLenum dfactor);

void CC_DLL ccSetProjectionMatrixDirty();

// Enables exactly the attribute arrays whose flags are given and disables
// the others; unbinds a bound vertex-array object first, since client-side
// arrays work only with VAO 0.
void CC_DLL ccGLEnableVertexAttribs(unsigned int flags);

void CC_DLL ccGLBindTexture2D(GLuint textureId);
// Binds on unit 0 to 15; the active unit stays at that unit.
void CC_DLL ccGLBindTexture2DN(GLuint textureUnit, GLuint textureId);
// Deletes the texture; forgets it only when it is unit 0's.
void CC_DLL ccGLDeleteTexture(GLuint textureId);

void CC_DLL ccGLBindVAO(GLuint vaoId);

void CC_DLL ccGLEnable(ccGLServerState flags);

NS_CC_END

#endif
