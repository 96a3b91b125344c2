/* The library's assertions stop the program in every build. */
#undef NDEBUG
#include <assert.h>

#include "kmath/GL/mat4stack.h"

#include <stdlib.h>
#include <string.h>

enum { INITIAL_SIZE = 30, INCREMENT = 50 };

void km_mat4_stack_initialize(km_mat4_stack* stack)
{
    stack->stack = (kmMat4*)malloc(sizeof(kmMat4) * INITIAL_SIZE);
    assert(stack->stack && "Out of memory for the matrix stack");
    stack->capacity = INITIAL_SIZE;
    stack->top = NULL;
    stack->item_count = 0;
}

void km_mat4_stack_push(km_mat4_stack* stack, const kmMat4* item)
{
    stack->top = &stack->stack[stack->item_count];
    *stack->top = *item;
    stack->item_count++;

    /* Grow once the last slot is taken, so the next push always has room. */
    if (stack->item_count >= stack->capacity) {
        kmMat4* temp;
        stack->capacity += INCREMENT;
        temp = (kmMat4*)malloc(sizeof(kmMat4) * (size_t)stack->capacity);
        assert(temp && "Out of memory for the matrix stack");
        memcpy(temp, stack->stack, sizeof(kmMat4) * (size_t)stack->item_count);
        free(stack->stack);
        stack->stack = temp;
        stack->top = &stack->stack[stack->item_count - 1];
    }
}

void km_mat4_stack_pop(km_mat4_stack* stack)
{
    assert(stack->item_count && "Cannot pop an empty stack");

    stack->item_count--;
    /* An emptied stack has no top; the matrix calls refuse to use it. */
    stack->top = stack->item_count > 0 ? &stack->stack[stack->item_count - 1] : NULL;
}

void km_mat4_stack_release(km_mat4_stack* stack)
{
    free(stack->stack);
    stack->stack = NULL;
    stack->top = NULL;
    stack->item_count = 0;
    stack->capacity = 0;
}
