/*
 * Points the three fixed attribute locations into interleaved vertex records, calling GL directly
 * without touching the flags kept in ccGLStateCache.
 */
#include "shaders/ccGLInterleavedAttribs.h"

#include "shaders/CCGLProgram.h"

NS_CC_BEGIN

static const GLvoid* bufferOffset(size_t offset)
{
    // With a buffer bound to GL_ARRAY_BUFFER, GL reads the pointer argument as a byte offset.
    return reinterpret_cast<const GLvoid*>(offset);
}

void ccGLSetInterleavedAttribs(GLint positionSize, GLsizei stride, size_t positionOffset, size_t colorOffset,
                               size_t texCoordsOffset)
{
    glEnableVertexAttribArray(kCCAttribLocationPosition);
    glVertexAttribPointer(kCCAttribLocationPosition, positionSize, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(positionOffset));
    glEnableVertexAttribArray(kCCAttribLocationColor);
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kCCAttribLocationColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, bufferOffset(colorOffset));
    glEnableVertexAttribArray(kCCAttribLocationTexCoords);
    glVertexAttribPointer(kCCAttribLocationTexCoords, 2, GL_FLOAT, GL_FALSE, stride, bufferOffset(texCoordsOffset));
}

NS_CC_END
