/* The library's assertions stop the program in every build. */
#undef NDEBUG
#include <assert.h>

#include "kmath/GL/matrix.h"

#include <stddef.h>

#include "kmath/vec3.h"

km_mat4_stack modelview_matrix_stack;
km_mat4_stack projection_matrix_stack;
km_mat4_stack texture_matrix_stack;

static km_mat4_stack* current_stack = NULL;
static unsigned char initialized = 0;

static void lazyInitialize(void)
{
    kmMat4 identity;

    if (initialized) {
        return;
    }

    km_mat4_stack_initialize(&modelview_matrix_stack);
    km_mat4_stack_initialize(&projection_matrix_stack);
    km_mat4_stack_initialize(&texture_matrix_stack);

    current_stack = &modelview_matrix_stack;
    initialized = 1;

    kmMat4Identity(&identity);
    km_mat4_stack_push(&modelview_matrix_stack, &identity);
    km_mat4_stack_push(&projection_matrix_stack, &identity);
    km_mat4_stack_push(&texture_matrix_stack, &identity);
}

/* The current stack's top; stops the program instead of touching stacks
 * that were never built or a stack popped down to nothing. */
static kmMat4* currentTop(void)
{
    assert(initialized && "Matrix stacks are not initialised");
    assert(current_stack->top && "The current matrix stack is empty");
    return current_stack->top;
}

unsigned int kmGLCurrentStackDepth(void)
{
    return initialized && current_stack->item_count > 0 ? (unsigned int)current_stack->item_count : 0u;
}

void kmGLMatrixMode(kmGLEnum mode)
{
    lazyInitialize();

    switch (mode) {
    case KM_GL_MODELVIEW:
        current_stack = &modelview_matrix_stack;
        break;
    case KM_GL_PROJECTION:
        current_stack = &projection_matrix_stack;
        break;
    case KM_GL_TEXTURE:
        current_stack = &texture_matrix_stack;
        break;
    default:
        assert(0 && "Invalid matrix mode specified");
        break;
    }
}

void kmGLPushMatrix(void)
{
    kmMat4 top;

    lazyInitialize();

    /* Copy first: the push may move the storage the top lives in. */
    top = *currentTop();
    km_mat4_stack_push(current_stack, &top);
}

void kmGLPopMatrix(void)
{
    assert(initialized && "Cannot Pop empty matrix stack");
    km_mat4_stack_pop(current_stack);
}

void kmGLLoadIdentity(void)
{
    lazyInitialize();
    kmMat4Identity(currentTop());
}

void kmGLLoadMatrix(const kmMat4* pIn)
{
    kmMat4 copy;

    lazyInitialize();
    copy = *pIn;
    *currentTop() = copy;
}

void kmGLMultMatrix(const kmMat4* pIn)
{
    kmMat4* top;

    lazyInitialize();
    top = currentTop();
    kmMat4Multiply(top, top, pIn);
}

void kmGLGetMatrix(kmGLEnum mode, kmMat4* pOut)
{
    const km_mat4_stack* stack = NULL;

    lazyInitialize();

    switch (mode) {
    case KM_GL_MODELVIEW:
        stack = &modelview_matrix_stack;
        break;
    case KM_GL_PROJECTION:
        stack = &projection_matrix_stack;
        break;
    case KM_GL_TEXTURE:
        stack = &texture_matrix_stack;
        break;
    default:
        return;
    }

    assert(stack->top && "The matrix stack is empty");
    *pOut = *stack->top;
}

void kmGLTranslatef(float x, float y, float z)
{
    kmMat4 translation;
    kmMat4* top = currentTop();

    kmMat4Translation(&translation, x, y, z);
    kmMat4Multiply(top, top, &translation);
}

void kmGLRotatef(float angle, float x, float y, float z)
{
    kmVec3 axis;
    kmMat4 rotation;
    kmMat4* top = currentTop();

    kmVec3Fill(&axis, x, y, z);
    kmMat4RotationAxisAngle(&rotation, &axis, kmDegreesToRadians(angle));
    kmMat4Multiply(top, top, &rotation);
}

void kmGLScalef(float x, float y, float z)
{
    kmMat4 scaling;
    kmMat4* top = currentTop();

    kmMat4Scaling(&scaling, x, y, z);
    kmMat4Multiply(top, top, &scaling);
}

void kmGLFreeAll(void)
{
    km_mat4_stack_release(&modelview_matrix_stack);
    km_mat4_stack_release(&projection_matrix_stack);
    km_mat4_stack_release(&texture_matrix_stack);

    initialized = 0;
    current_stack = NULL;
}
