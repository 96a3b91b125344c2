#ifndef STAGE2D_KMATH_GL_MATRIX_H
#define STAGE2D_KMATH_GL_MATRIX_H

/* The fixed-function matrix model kept in software: three stacks, a current
 * one chosen by mode, and operations on its top. Main (GL) thread only. */

#include "kmath/GL/mat4stack.h"
#include "kmath/mat4.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int kmGLEnum;

#define KM_GL_MODELVIEW 0x1700
#define KM_GL_PROJECTION 0x1701
#define KM_GL_TEXTURE 0x1702

enum {
    kmGLModeModelView = KM_GL_MODELVIEW,
    kmGLModeProjection = KM_GL_PROJECTION,
    kmGLModeTexture = KM_GL_TEXTURE
};

/* The three stacks, created on the first matrix call. */
extern km_mat4_stack modelview_matrix_stack;
extern km_mat4_stack projection_matrix_stack;
extern km_mat4_stack texture_matrix_stack;

void kmGLMatrixMode(kmGLEnum mode);
void kmGLPushMatrix(void);
void kmGLPopMatrix(void);
void kmGLLoadIdentity(void);
void kmGLLoadMatrix(const kmMat4* pIn);
void kmGLMultMatrix(const kmMat4* pIn);
/* The top of the given mode's stack, current or not. */
void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut);
/* These four do not create the stacks: never the first matrix call. */
void kmGLTranslatef(float x, float y, float z);
void kmGLRotatef(float angle, float x, float y, float z);
void kmGLScalef(float x, float y, float z);
/* Drops all three stacks; the next matrix call rebuilds them. */
void kmGLFreeAll(void);
/* Matrices on the current stack; 0 before the stacks exist. Lets callers
 * that cannot be trusted (scripts) check before a pop or a transform. */
unsigned int kmGLCurrentStackDepth(void);

#ifdef __cplusplus
}
#endif

#endif
