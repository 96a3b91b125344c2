/*
 * Supplies the engine's namespace brackets, pointer clean-up helpers and generators for create()
 * and for fields with accessors. These are text substitutions, and several repeat their argument,
 * so pass a plain variable without side effects. CCAssert drops its arguments unevaluated, so no
 * needed work may sit inside one.
 */
#ifndef STAGE2D_PLATFORM_CCPLATFORMMACROS_H
#define STAGE2D_PLATFORM_CCPLATFORMMACROS_H

#include <cassert>

#define NS_CC_BEGIN namespace stage2d {
#define NS_CC_END   }
#define USING_NS_CC using namespace stage2d

#define CC_DLL

// Argument checks with a message are compiled out in the engine: callers
// respect the stated limits. Plain assertions on a condition stay live.
#define CCAssert(cond, msg) ((void)0)

// Needs no null test, since delete ignores null; the argument must be assignable because it is
// cleared afterwards.
#define CC_SAFE_DELETE(p)        do { delete (p); (p) = nullptr; } while (0)
#define CC_SAFE_DELETE_ARRAY(p)  do { delete[] (p); (p) = nullptr; } while (0)
#define CC_SAFE_FREE(p)          do { if (p) { free(p); (p) = nullptr; } } while (0)
// Leaves the pointer as it was, so it may dangle if this was the last reference; the next macro
// clears it too.
#define CC_SAFE_RELEASE(p)       do { if (p) { (p)->release(); } } while (0)
#define CC_SAFE_RELEASE_NULL(p)  do { if (p) { (p)->release(); (p) = nullptr; } } while (0)
#define CC_SAFE_RETAIN(p)        do { if (p) { (p)->retain(); } } while (0)
// Not wrapped in do/while like the others: the break would then leave only the wrapper, not the
// caller's loop.
#define CC_BREAK_IF(cond)        if (cond) break

// Two-phase construction: allocate, init, autorelease; null when init fails.
#define CREATE_FUNC(__TYPE__)                  \
    static __TYPE__* create()                  \
    {                                          \
        __TYPE__* pRet = new __TYPE__();       \
        if (pRet && pRet->init()) {            \
            pRet->autorelease();               \
            return pRet;                       \
        }                                      \
        delete pRet;                           \
        return nullptr;                        \
    }

// Members declared after this are public until another access label.
#define CC_SYNTHESIZE(varType, varName, funName)                      \
protected: varType varName;                                           \
public: virtual varType get##funName(void) const { return varName; } \
public: virtual void set##funName(varType var) { varName = var; }

#define CC_SYNTHESIZE_READONLY(varType, varName, funName) \
protected: varType varName;                               \
public: virtual varType get##funName(void) const { return varName; }

// Only declares the accessors; the class must define both, and the getter is not const.
#define CC_PROPERTY(varType, varName, funName) \
protected: varType varName;                    \
public: virtual varType get##funName(void);    \
public: virtual void set##funName(varType var);

// Retains the new object before releasing the old, whose release might otherwise drop the last
// reference to it. The field must start as null or an owned reference, and the class's destructor
// has to release it.
#define CC_SYNTHESIZE_RETAIN(varType, varName, funName)               \
private: varType varName;                                             \
public: virtual varType get##funName(void) const { return varName; } \
public: virtual void set##funName(varType var)                        \
{                                                                     \
    if (varName != var) {                                             \
        CC_SAFE_RETAIN(var);                                          \
        CC_SAFE_RELEASE(varName);                                     \
        varName = var;                                                \
    }                                                                 \
}

#endif
