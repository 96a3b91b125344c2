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

/* A moment without memory: the stacks' storage was refused at their last
 * making, or pushes found no room. The matrix calls go on (a frame drawn
 * then may be placed wrong), never stop the program; the next frame asks
 * again. Pushes not held, per mode, are the deepest: their pops come first. */
static unsigned char refused = 0;
static unsigned int pushes_not_held[3] = { 0, 0, 0 };
static int current_mode = 0;
/* what stands for the top while the stacks could not be made */
static kmMat4 stand_in;

static unsigned int not_held_in_all(void)
{
    return pushes_not_held[0] + pushes_not_held[1] + pushes_not_held[2];
}

static void lazyInitialize(void)
{
    kmMat4 identity;

    /* (a frame whose pushes were not held ends before the stacks are made) */
    if (initialized || not_held_in_all() > 0) {
        return;
    }

    km_mat4_stack_initialize(&modelview_matrix_stack);
    km_mat4_stack_initialize(&projection_matrix_stack);
    km_mat4_stack_initialize(&texture_matrix_stack);
    if (!modelview_matrix_stack.stack || !projection_matrix_stack.stack || !texture_matrix_stack.stack) {
        km_mat4_stack_release(&modelview_matrix_stack);
        km_mat4_stack_release(&projection_matrix_stack);
        km_mat4_stack_release(&texture_matrix_stack);
        if (!refused) {
            kmMat4Identity(&stand_in);
        }
        refused = 1;
        return;
    }

    refused = 0;
    current_stack = current_mode == 1   ? &projection_matrix_stack
                    : current_mode == 2 ? &texture_matrix_stack
                                        : &modelview_matrix_stack;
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
    if (!initialized && refused) {
        return &stand_in;
    }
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
        current_mode = 0;
        break;
    case KM_GL_PROJECTION:
        current_stack = &projection_matrix_stack;
        current_mode = 1;
        break;
    case KM_GL_TEXTURE:
        current_stack = &texture_matrix_stack;
        current_mode = 2;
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
    if (!initialized || pushes_not_held[current_mode] > 0 || !km_mat4_stack_push(current_stack, &top)) {
        pushes_not_held[current_mode]++;
    }
}

void kmGLPopMatrix(void)
{
    if (pushes_not_held[current_mode] > 0) {
        pushes_not_held[current_mode]--;
        return;
    }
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

    if (!initialized && refused) {
        *pOut = stand_in;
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
    current_mode = 0;
    refused = 0;
    pushes_not_held[0] = pushes_not_held[1] = pushes_not_held[2] = 0;
}
