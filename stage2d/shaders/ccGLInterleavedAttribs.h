#ifndef STAGE2D_SHADERS_CCGLINTERLEAVEDATTRIBS_H
#define STAGE2D_SHADERS_CCGLINTERLEAVEDATTRIBS_H

#include <cstddef>

#include "platform/CCGL.h"
#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Enables the position, colour and texture-coordinate arrays of the bound
// vertex-array object and points them into the interleaved records of the
// bound GL_ARRAY_BUFFER, `stride` bytes apart: `positionSize` floats of
// position, four normalised colour bytes and two floats of texture
// coordinates, each at its byte offset in the record. A position of fewer
// floats than the record holds passes only its first components (z = 0).
void CC_DLL ccGLSetInterleavedAttribs(GLint positionSize, GLsizei stride, size_t positionOffset, size_t colorOffset,
                                      size_t texCoordsOffset);

// The same for a record with `vertices`, `colors` and `texCoords` members.
template <class Vertex>
void ccGLSetInterleavedAttribs(GLint positionSize)
{
    ccGLSetInterleavedAttribs(positionSize, static_cast<GLsizei>(sizeof(Vertex)), offsetof(Vertex, vertices),
                              offsetof(Vertex, colors), offsetof(Vertex, texCoords));
}

NS_CC_END

#endif
