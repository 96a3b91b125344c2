/*
 * Shadows a part of the GL state in file-level variables, so that a call repeating the current
 * program, texture, blending or vertex-array object is dropped before it reaches the driver. Each
 * setter compares with its variable, records the new value and then calls GL. The variables
 * describe a single context and are plain statics without locking, so the calls belong on that
 * context's thread.
 */
#include "shaders/ccGLStateCache.h"

#include <climits>

#include "kmath/GL/matrix.h"
#include "shaders/CCGLProgram.h"

NS_CC_BEGIN

static const int kMaxActiveTexture = 16;

static GLuint s_uCurrentShaderProgram = UINT_MAX;
// UINT_MAX stands for "unknown", so the first bind on a unit goes through. The list must have as
// many entries as kMaxActiveTexture: any left out would be 0 and make a first bind of texture 0
// look redundant.
static GLuint s_uCurrentBoundTexture[kMaxActiveTexture] = {
    UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX,
    UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX, UINT_MAX,
};
static GLenum s_eBlendingSource = UINT_MAX;
static GLenum s_eBlendingDest = UINT_MAX;
// Zero and the false flags below match a fresh GL context, which has no vertex-array object bound
// and all attribute arrays disabled.
static GLuint s_uVAO = 0;
static bool s_bVertexAttribPosition = false;
static bool s_bVertexAttribColor = false;
static bool s_bVertexAttribTexCoords = false;

void ccGLInvalidateStateCache()
{
    kmGLFreeAll();

    s_bVertexAttribPosition = false;
    s_bVertexAttribColor = false;
    s_bVertexAttribTexCoords = false;

    s_uCurrentShaderProgram = UINT_MAX;
    for (int i = 0; i < kMaxActiveTexture; ++i) {
        s_uCurrentBoundTexture[i] = UINT_MAX;
    }
    s_eBlendingSource = UINT_MAX;
    s_eBlendingDest = UINT_MAX;
    s_uVAO = 0;
}

void ccGLUseProgram(GLuint program)
{
    if (program != s_uCurrentShaderProgram) {
        s_uCurrentShaderProgram = program;
        glUseProgram(program);
    }
}

void ccGLDeleteProgram(GLuint program)
{
    // Forgetting the name makes the next ccGLUseProgram reach GL whatever name it is given.
    if (program == s_uCurrentShaderProgram) {
        s_uCurrentShaderProgram = UINT_MAX;
    }
    glDeleteProgram(program);
}

static void setBlending(GLenum sfactor, GLenum dfactor)
{
    // One times source plus zero times destination is a plain overwrite, so blending can be off.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(sfactor, dfactor);
    }
}

void ccGLBlendFunc(GLenum sfactor, GLenum dfactor)
{
    if (sfactor != s_eBlendingSource || dfactor != s_eBlendingDest) {
        s_eBlendingSource = sfactor;
        s_eBlendingDest = dfactor;
        setBlending(sfactor, dfactor);
    }
}

void ccSetProjectionMatrixDirty()
{
}

// Changes only the arrays that differ from the last call: going from position and colour (3) to
// position and texture coordinates (5) disables colour, enables texture coordinates and leaves
// position alone.
void ccGLEnableVertexAttribs(unsigned int flags)
{
    ccGLBindVAO(0);

    bool enablePosition = (flags & kCCAttribFlagPosition) != 0;
    if (enablePosition != s_bVertexAttribPosition) {
        if (enablePosition) {
            glEnableVertexAttribArray(kCCAttribLocationPosition);
        } else {
            glDisableVertexAttribArray(kCCAttribLocationPosition);
        }
        s_bVertexAttribPosition = enablePosition;
    }

    bool enableColor = (flags & kCCAttribFlagColor) != 0;
    if (enableColor != s_bVertexAttribColor) {
        if (enableColor) {
            glEnableVertexAttribArray(kCCAttribLocationColor);
        } else {
            glDisableVertexAttribArray(kCCAttribLocationColor);
        }
        s_bVertexAttribColor = enableColor;
    }

    bool enableTexCoords = (flags & kCCAttribFlagTexCoords) != 0;
    if (enableTexCoords != s_bVertexAttribTexCoords) {
        if (enableTexCoords) {
            glEnableVertexAttribArray(kCCAttribLocationTexCoords);
        } else {
            glDisableVertexAttribArray(kCCAttribLocationTexCoords);
        }
        s_bVertexAttribTexCoords = enableTexCoords;
    }
}

void ccGLBindTexture2D(GLuint textureId)
{
    ccGLBindTexture2DN(0, textureId);
}

void ccGLBindTexture2DN(GLuint textureUnit, GLuint textureId)
{
    if (s_uCurrentBoundTexture[textureUnit] != textureId) {
        s_uCurrentBoundTexture[textureUnit] = textureId;
        // glBindTexture acts on the active unit, so the unit is selected first. textureUnit
        // indexes the array directly and must be below 16.
        glActiveTexture(GL_TEXTURE0 + textureUnit);
        glBindTexture(GL_TEXTURE_2D, textureId);
    }
}

void ccGLDeleteTexture(GLuint textureId)
{
    if (textureId == s_uCurrentBoundTexture[0]) {
        s_uCurrentBoundTexture[0] = UINT_MAX;
    }
    glDeleteTextures(1, &textureId);
}

void ccGLBindVAO(GLuint vaoId)
{
    if (s_uVAO != vaoId) {
        s_uVAO = vaoId;
        glBindVertexArrayOES(vaoId);
    }
}

void ccGLEnable(ccGLServerState flags)
{
}

NS_CC_END
