/* The library's assertions stop the program in every build. */
#undef NDEBUG
#include <assert.h>

#include "kmath/GL/mat4stack.h"

#include <stdlib.h>
#include <string.h>

enum { INITIAL_SIZE = 30, INCREMENT = 50 };

/* Room for `capacity` + INCREMENT matrices; a refused allocation leaves the
 * stack as it was (0). */
static int grow(km_mat4_stack* stack)
{
    const int capacity = stack->capacity + INCREMENT;
    kmMat4* temp = (kmMat4*)malloc(sizeof(kmMat4) * (size_t)capacity);
    if (!temp) {
        return 0;
    }
    if (stack->item_count > 0) {
        memcpy(temp, stack->stack, sizeof(kmMat4) * (size_t)stack->item_count);
    }
    free(stack->stack);
    stack->stack = temp;
    stack->capacity = capacity;
    stack->top = stack->item_count > 0 ? &stack->stack[stack->item_count - 1] : NULL;
    return 1;
}

void km_mat4_stack_initialize(km_mat4_stack* stack)
{
    /* (refused, the stack has no storage: its first push asks again) */
    stack->stack = (kmMat4*)malloc(sizeof(kmMat4) * INITIAL_SIZE);
    stack->capacity = stack->stack ? INITIAL_SIZE : 0;
    stack->top = NULL;
    stack->item_count = 0;
}

int km_mat4_stack_push(km_mat4_stack* stack, const kmMat4* item)
{
    /* (only an earlier growth refused leaves no room) */
    if (stack->item_count >= stack->capacity && !grow(stack)) {
        return 0;
    }
    stack->top = &stack->stack[stack->item_count];
    *stack->top = *item;
    stack->item_count++;

    /* Grow once the last slot is taken, so the next push always has room;
     * refused, the next push asks again. */
    if (stack->item_count >= stack->capacity) {
        grow(stack);
    }
    return 1;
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
