#ifndef STAGE2D_KMATH_GL_MAT4STACK_H
#define STAGE2D_KMATH_GL_MAT4STACK_H

#include "kmath/mat4.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A growable stack of matrices; top points at the last one held. */
typedef struct km_mat4_stack {
    int capacity;
    int item_count;
    kmMat4* top;
    kmMat4* stack;
} km_mat4_stack;

/* A stack whose storage was refused has none (capacity 0). */
void km_mat4_stack_initialize(km_mat4_stack* stack);
/* 1: held; 0: its storage could not grow (nothing changed). */
int km_mat4_stack_push(km_mat4_stack* stack, const kmMat4* item);
void km_mat4_stack_pop(km_mat4_stack* stack);
void km_mat4_stack_release(km_mat4_stack* stack);

#ifdef __cplusplus
}
#endif

#endif
