#ifndef STAGE2D_LUA_LUABINDINGSUPPORT_H
#define STAGE2D_LUA_LUABINDINGSUPPORT_H

// What the generated script libraries call in place of tolua++'s plain casts,
// pushes and deletes (tools/tolua_fixup.py rewrites the generator's output to
// use these). Included by generated sources only.

#include <cfloat>
#include <limits>
#include <type_traits>

#include "cocoa/CCObject.h"
#include "support/CCSaturate.h"
#include "tolua++.h"
#include "tolua_fix.h"

// A script function argument: the handler id the host filed it under.
typedef int LUA_FUNCTION;

// A script number converted to a native parameter or field type: integers and
// enumerations truncate toward zero and clamp to 32 bits (NaN gives 0), and
// narrower integers keep the low bits of that; floats round, out-of-range
// values becoming infinities. Written as a cast by the generated code.
template <class T>
class stage2d_lua_number {
    typedef typename std::remove_cv<T>::type Plain;

public:
    explicit stage2d_lua_number(double value) : m_value(convert(value)) {}
    operator Plain() const { return m_value; }

private:
    static Plain convert(double value)
    {
        if constexpr (std::is_same<Plain, bool>::value) {
            return value != 0;
        } else if constexpr (std::is_enum<Plain>::value) {
            return static_cast<Plain>(::stage2d::ccSaturateInt(value));
        } else if constexpr (std::is_integral<Plain>::value && sizeof(Plain) <= 4) {
            return ::stage2d::ccSaturateLowBits<Plain>(value);
        } else if constexpr (std::is_integral<Plain>::value) {
            return ::stage2d::ccSaturateCast<Plain>(value);
        } else if constexpr (std::is_same<Plain, float>::value) {
            if (value > FLT_MAX) {
                return std::numeric_limits<float>::infinity();
            }
            if (value < -FLT_MAX) {
                return -std::numeric_limits<float>::infinity();
            }
            return static_cast<float>(value);
        } else {
            return static_cast<Plain>(value);
        }
    }

    Plain m_value;
};

// Pushes a native pointer under a type name: engine objects through the id
// tables (their script value empties when they die), anything else plainly.
template <class T>
inline void stage2d_lua_pushobject(lua_State* L, T* object, const char* type)
{
    typedef typename std::remove_cv<T>::type Plain;
    if constexpr (std::is_base_of<::stage2d::CCObject, Plain>::value) {
        toluafix_pushccobject(L, object, type);
    } else {
        tolua_pushusertype(L, const_cast<void*>(static_cast<const void*>(object)), type);
    }
}

// A collector or "delete": reference-counted engine objects lose the script's
// reference (a parent or an action may hold others); values are freed.
template <class T>
inline void stage2d_lua_collect(T* object)
{
    if constexpr (std::is_base_of<::stage2d::CCObject, T>::value) {
        if (object) {
            object->release();
        }
    } else {
        delete object;
    }
}

#endif
