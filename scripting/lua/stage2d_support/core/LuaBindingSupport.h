#ifndef STAGE2D_LUA_LUABINDINGSUPPORT_H
#define STAGE2D_LUA_LUABINDINGSUPPORT_H

// What the generated script libraries call in place of tolua++'s plain casts,
// pushes and deletes (tools/tolua_fixup.py rewrites the generator's output to
// use these). Included by generated sources only.

#include <algorithm>
#include <cfloat>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "cocoa/CCObject.h"
#include "support/CCSaturate.h"
#include "tolua++.h"
#include "tolua_fix.h"

// A script function argument: the handler id the host filed it under.
typedef int LUA_FUNCTION;

// The values a script number may take for an enumeration: by default the
// range of its underlying type, which is right for one with a fixed type.
// One without a fixed type holds only the values of the bits its
// enumerators need (anything else is undefined); it names that range with
// STAGE2D_LUA_ENUM_RANGE where the bindings include it.
template <class E>
struct stage2d_lua_enum_range {
    typedef typename std::underlying_type<E>::type Underlying;
    static constexpr long long min = std::numeric_limits<Underlying>::min();
    static constexpr long long max = std::numeric_limits<Underlying>::max();
};
#define STAGE2D_LUA_ENUM_RANGE(E, LOW, HIGH)     \
    template <>                                   \
    struct stage2d_lua_enum_range<E> {            \
        static constexpr long long min = (LOW);   \
        static constexpr long long max = (HIGH);  \
    };

// A script number converted to a native parameter or field type: integers and
// enumerations truncate toward zero and clamp to 32 bits (NaN gives 0; an
// enumeration then to its range), and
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
            long long v = ::stage2d::ccSaturateInt(value);
            v = std::max(v, stage2d_lua_enum_range<Plain>::min);
            v = std::min(v, stage2d_lua_enum_range<Plain>::max);
            return static_cast<Plain>(v);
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

// tolua_isnumber and tolua_isnoobj for a required argument, without a call
// into the runtime when the check passes (kept inline: the compiler would
// call them out of line in the large generated sources). The number check also reads the
// number, into `value`.
__attribute__((always_inline)) inline int stage2d_lua_tonumber(lua_State* L, int lo, lua_Number* value, tolua_Error* err)
{
    *value = lua_tonumber(L, lo);
    return *value != 0 || lua_isnumber(L, lo) || tolua_isnumber(L, lo, 0, err);
}

__attribute__((always_inline)) inline int stage2d_lua_isnoobj(lua_State* L, int lo, tolua_Error* err)
{
    if (lua_gettop(L) < lo) {
        return 1;
    }
    // what tolua_isnoobj records; an overload tried first fails here often
    err->index = lo;
    err->array = 0;
    err->type = "[no object]";
    return 0;
}

// The native pointer of an argument whose check passed (present, and nil or
// an object): tolua_tousertype without its presence test.
inline void* stage2d_lua_touser(lua_State* L, int lo)
{
    void* box = lua_touserdata(L, lo);
    return box ? *static_cast<void**>(box) : nullptr;
}

// The record of an argument taken by value or by reference (or assigned to
// a record field) whose check passed: a script value that emptied (a
// reference whose owner died, a deleted value) raises `dead` instead of
// handing on a null pointer the call would read.
inline void* stage2d_lua_tovalue(lua_State* L, const char* dead, int lo, void* def)
{
    void* value = tolua_tousertype(L, lo, def);
    if (!value) {
        tolua_error(L, dead, nullptr);
    }
    return value;
}

// The engine object a value that is no engine object lives as long as: none,
// unless a library declares an overload for its type beside the type (found
// by argument-dependent lookup), for interfaces engine objects implement.
inline ::stage2d::CCObject* stage2d_lua_keeper(const volatile void*)
{
    return nullptr;
}

// Pushes a native pointer under a type name: engine objects through the id
// tables (their script value empties when they die), values with a keeper
// tracked with it, anything else plainly.
template <class T>
inline void stage2d_lua_pushobject(lua_State* L, T* object, const char* type)
{
    typedef typename std::remove_cv<T>::type Plain;
    if constexpr (std::is_base_of<::stage2d::CCObject, Plain>::value) {
        toluafix_pushccobject(L, object, type);
    } else {
        Plain* plain = const_cast<Plain*>(object);
        if (::stage2d::CCObject* keeper = plain ? stage2d_lua_keeper(plain) : nullptr) {
            toluafix_pushccobjectpart(L, keeper, plain, type);
        } else {
            tolua_pushusertype(L, static_cast<void*>(plain), type);
        }
    }
}

// Values a script owns outright (a copy handed back, "new_local") live
// inside their script value when nothing has to run when they go: one
// allocation, nothing registered for collection.
template <class T>
struct stage2d_lua_inline_value
    : std::integral_constant<bool, !std::is_base_of<::stage2d::CCObject, T>::value &&
                                       std::is_trivially_destructible<T>::value &&
                                       alignof(T) <= alignof(void*)> {};

// Pushes a copy of `value` that the script owns (collected with its script
// value).
template <class T>
inline void stage2d_lua_pushvalue(lua_State* L, const T& value, const toluafix_type* type)
{
    if constexpr (stage2d_lua_inline_value<T>::value) {
        if (void* storage = toluafix_new_inline(L, sizeof(T), type, 1)) {
            new (storage) T(value);
        }
    } else {
        tolua_pushusertype(L, new T(value), type->name);
        tolua_register_gc(L, lua_gettop(L));
    }
}

// What a collector or "delete" does to an engine object before the script's
// reference goes: nothing, unless a library declares an overload for its
// type beside the type (found by argument-dependent lookup), for objects
// that something else holds until they are shut down.
inline void stage2d_lua_before_release(const volatile void*) {}

// A collector or "delete": reference-counted engine objects lose the script's
// reference (a parent or an action may hold others); values are freed.
template <class T>
inline void stage2d_lua_collect(T* object)
{
    if constexpr (std::is_base_of<::stage2d::CCObject, T>::value) {
        if (object) {
            stage2d_lua_before_release(object);
            object->release();
        }
    } else {
        delete object;
    }
}

// The script's collector no longer frees the value at `lo`. Nothing for a
// value it did not collect.
inline void stage2d_lua_uncollect(lua_State* L, int lo)
{
    void* value = tolua_tousertype(L, lo, nullptr);
    if (!value) {
        return;
    }
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, value);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// The script gains a reference to the engine object (retain, new, a copy, a
// removal that hands the caller the container's reference): the host counts
// it (toluafix_gain_reference). Nothing for null or a value.
template <class T>
inline void stage2d_lua_gain_reference(lua_State* L, T* object)
{
    typedef typename std::remove_cv<T>::type Plain;
    if constexpr (std::is_base_of<::stage2d::CCObject, Plain>::value) {
        if (object) {
            toluafix_gain_reference(L, const_cast<Plain*>(object));
        }
    }
}

// Raises the error of a give-back the script holds no reference for.
inline void stage2d_lua_refuse_release(lua_State* L, const char* function)
{
    lua_pushfstring(L, "release of a reference the script does not hold in function '%s'", function);
    lua_error(L);
}

// The call gives back one of the script's references to the engine object
// (release, autorelease, delete): refused with a script error when the
// script holds none, as that reference belongs to a pool, a parent or an
// action, which would later free the object a second time.
template <class T>
inline void stage2d_lua_use_reference(lua_State* L, T* object, const char* function)
{
    typedef typename std::remove_cv<T>::type Plain;
    if constexpr (std::is_base_of<::stage2d::CCObject, Plain>::value) {
        if (object && !toluafix_use_reference(L, const_cast<Plain*>(object))) {
            stage2d_lua_refuse_release(L, function);
        }
    }
}

// Whether the value at `lo` is registered for collection ("new_local").
inline bool stage2d_lua_collected(lua_State* L, int lo)
{
    void* value = tolua_tousertype(L, lo, nullptr);
    if (!value) {
        return false;
    }
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool collected = false;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, value);
        lua_rawget(L, -2);
        collected = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return collected;
}

// Pushes a value read out of native storage by a call without an object (a
// class function's reference result): the script may use it while its
// owner lives, never free it.
template <class T>
inline void stage2d_lua_pushborrowed(lua_State* L, T* object, const char* type)
{
    stage2d_lua_pushobject(L, object, type);
    if constexpr (!std::is_base_of<::stage2d::CCObject, typename std::remove_cv<T>::type>::value) {
        if (object) {
            toluafix_mark_borrowed(L, -1, 0);
        }
    }
}

// Pushes a value read out of `self`, the call's first argument (a field, a
// reference a method returns), marked as borrowed: inside an engine object
// (or an interface of one) it empties when that object dies; inside any
// other script value it keeps that value alive and empties when it is
// deleted or taken over.
template <class Self, class T>
inline void stage2d_lua_pushborrowed(lua_State* L, Self* self, T* object, const char* type)
{
    typedef typename std::remove_cv<Self>::type PlainSelf;
    typedef typename std::remove_cv<T>::type Plain;
    PlainSelf* owner = const_cast<PlainSelf*>(self);
    if constexpr (std::is_base_of<::stage2d::CCObject, Plain>::value) {
        stage2d_lua_pushobject(L, object, type);
    } else if constexpr (std::is_base_of<::stage2d::CCObject, PlainSelf>::value) {
        toluafix_pushccobjectpart(L, owner, object, type);
    } else if (::stage2d::CCObject* keeper = owner ? stage2d_lua_keeper(owner) : nullptr) {
        toluafix_pushccobjectpart(L, keeper, object, type);
    } else {
        stage2d_lua_pushobject(L, object, type);
        if (object) {
            toluafix_mark_borrowed(L, -1, 1);
        }
    }
}

// "delete" of the object at index 1: a value (no engine object) goes at once,
// and its script value with it: emptied, so later calls fail their self
// check, and no longer collected, so a collected one is not freed twice.
// Engine objects give back one of the script's references, as release does,
// or else the collector's, which then no longer runs.
template <class T>
inline void stage2d_lua_delete(lua_State* L, T* object)
{
    if constexpr (std::is_base_of<::stage2d::CCObject, T>::value) {
        if (object && !toluafix_use_reference(L, object)) {
            if (!stage2d_lua_collected(L, 1)) {
                stage2d_lua_refuse_release(L, "delete");
            }
            stage2d_lua_uncollect(L, 1);
        }
    } else {
        if (object && toluafix_is_borrowed(L, 1)) {
            luaL_error(L, "a value its owner holds cannot be deleted in function 'delete'");
            return;
        }
        if (object) {
            // what was read out of it goes with it
            toluafix_empty_parts(L, 1);
        }
        if (object && toluafix_is_inline(L, 1)) {
            // its memory goes with the script value
            *static_cast<void**>(lua_touserdata(L, 1)) = nullptr;
            return;
        }
        if (object && lua_type(L, 1) == LUA_TUSERDATA) {
            // the runtime files each class's metatable under its name
            toluafix_push_object_class(L, 1);
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (lua_isstring(L, -1)) {
                toluafix_forget_userdata(L, object, lua_tostring(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    stage2d_lua_collect(object);
}

// Empties the script value an object was pushed as without id, once native
// code has destroyed it (a purged singleton): later calls through it fail
// their self check instead of reaching freed memory.
inline void stage2d_lua_forget(lua_State* L, const void* object, const char* type)
{
    if (object) {
        toluafix_clear_boxed(L, const_cast<void*>(object), type);
    }
}

// Pushes the second base `part` of `owner` (a "__Base__" field): tracked with
// the owner when that is an engine object, so the value empties when it dies.
template <class Owner, class Part>
inline void stage2d_lua_pushpart(lua_State* L, Owner* owner, Part* part, const char* type)
{
    if constexpr (std::is_base_of<::stage2d::CCObject, Owner>::value) {
        toluafix_pushccobjectpart(L, owner, part, type);
    } else {
        tolua_pushusertype(L, static_cast<void*>(part), type);
    }
}

// The conversions tolua.cast checks with, for a class T whose script class
// tree has the root R in its library: engine objects convert through
// CCObject; another tree with virtual functions through its root; classes
// without virtual functions are registered with none.
template <class T, class R>
struct stage2d_lua_cast {
    typedef typename std::conditional<std::is_base_of<::stage2d::CCObject, T>::value, ::stage2d::CCObject, R>::type
        Root;
    static void* fromRoot(void* root)
    {
        if constexpr (std::is_polymorphic<Root>::value) {
            return dynamic_cast<T*>(static_cast<Root*>(root));
        } else {
            return nullptr;
        }
    }
    static ::stage2d::CCObject* toObject(void* value)
    {
        return dynamic_cast<::stage2d::CCObject*>(static_cast<T*>(value));
    }
    static void* fromObject(::stage2d::CCObject* object) { return dynamic_cast<T*>(object); }
};

// Whether T is a complete type where the library is opened (a class a
// library only names, such as a platform's implementation, is not).
template <class T, class = void>
struct stage2d_lua_is_complete : std::false_type {};
template <class T>
struct stage2d_lua_is_complete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

template <class T, class R>
inline void stage2d_lua_register_cast(lua_State* L, const char* type)
{
    if constexpr (stage2d_lua_is_complete<T>::value) {
        if constexpr (std::is_polymorphic<T>::value) {
            typedef stage2d_lua_cast<T, R> Cast;
            static const toluafix_cast_entry entry = {
                std::is_polymorphic<typename Cast::Root>::value ? &Cast::fromRoot : nullptr,
                &Cast::toObject,
                &Cast::fromObject,
            };
            toluafix_register_cast(L, type, &entry);
        }
    }
}

// Pushes a returned reference or pointer to storage inside the engine object
// `owner` (or to a value it holds): tracked with that object, so the script
// value empties when it dies or lets the value go; never freed by the
// script.
template <class Owner, class T>
inline void stage2d_lua_pushreference(lua_State* L, Owner* owner, T* value, const char* type)
{
    static_assert(std::is_base_of<::stage2d::CCObject, typename std::remove_cv<Owner>::type>::value,
                  "a reference is tracked with an engine object");
    static_assert(!std::is_base_of<::stage2d::CCObject, typename std::remove_cv<T>::type>::value,
                  "an engine object is tracked by itself");
    toluafix_pushccobjectpart(L, owner, value, type);
}

// Refuses to hand the value at `lo` to a native owner when it is held
// already, by another owner than `owner` (a manager's prototype, a key
// frame's value, a value handed over before): both would free it. With
// `moves`, one that another engine object holds passes: the native side
// makes that object let it go (a delegate one label takes from another).
// Whether the value at `lo` is one the engine object `owner` holds already
// (a part of it): handing it back changes nothing.
template <class Owner>
inline bool stage2d_lua_held_by(lua_State* L, int lo, Owner* owner)
{
    if constexpr (std::is_base_of<::stage2d::CCObject, Owner>::value) {
        return owner && owner->m_nLuaID != 0 && toluafix_part_owner(L, lo) == owner->m_nLuaID;
    } else {
        return false;
    }
}

template <class Owner>
inline void stage2d_lua_refuse_held(lua_State* L, int lo, Owner* owner, const char* function, bool moves)
{
    if (!toluafix_is_borrowed(L, lo)) {
        return;
    }
    const int holder = toluafix_part_owner(L, lo);
    if constexpr (std::is_base_of<::stage2d::CCObject, Owner>::value) {
        if (holder != 0 && owner && holder == owner->m_nLuaID) {
            return; // its own: the call changes nothing
        }
    }
    if (moves && holder != 0) {
        return;
    }
    luaL_error(L, "a value its owner holds cannot be handed over in function '%s'", function);
}

// The native side takes over the value at `lo` (a prototype, a delegate) and
// keeps it usable: the script's collector no longer frees it, and its script
// value is the new owner's. With an engine object `owner` (self) it becomes
// a part of that object, emptied when the object dies or lets it go;
// otherwise it is marked as held by the call's object (self, at 1) or by
// native code. Either way delete and tolua.takeownership refuse it from then
// on. Refused as stage2d_lua_refuse_held says.
template <class Owner>
inline void stage2d_lua_handover(lua_State* L, int lo, Owner* owner, const char* function, bool moves = false)
{
    if (!tolua_tousertype(L, lo, nullptr) || lua_type(L, lo) != LUA_TUSERDATA) {
        return;
    }
    stage2d_lua_refuse_held(L, lo, owner, function, moves);
    stage2d_lua_uncollect(L, lo);
    if constexpr (std::is_base_of<::stage2d::CCObject, Owner>::value) {
        if (owner) {
            toluafix_adopt_part(L, const_cast<typename std::remove_cv<Owner>::type*>(owner), lo);
            return;
        }
    }
    toluafix_mark_borrowed(L, lo, owner ? 1 : 0);
}

// The native side takes over the value at `lo` and the script lets go of it
// altogether: no longer collected, and its script value emptied, so the
// script cannot hand it to a second owner or delete it (for values without
// reference counts, which two owners would free twice). Refused as
// stage2d_lua_refuse_held says. The value the owner holds already stays as
// it is: the owner keeps it, and so does the script.
template <class Owner>
inline void stage2d_lua_takeover(lua_State* L, int lo, Owner* owner, const char* function)
{
    void* value = tolua_tousertype(L, lo, nullptr);
    if (!value || lua_type(L, lo) != LUA_TUSERDATA || stage2d_lua_held_by(L, lo, owner)) {
        return;
    }
    stage2d_lua_refuse_held(L, lo, owner, function, false);
    stage2d_lua_uncollect(L, lo);
    toluafix_empty_parts(L, lo);
    toluafix_push_object_class(L, lo);
    if (lua_istable(L, -1)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, value);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    *static_cast<void**>(lua_touserdata(L, lo)) = nullptr;
}

// The engine object `owner` frees `value`, a value it holds (the call
// replaces or removes it): the script values of it that are the object's
// parts empty, with what was read out of them. Nothing for null.
template <class Owner, class T>
inline void stage2d_lua_letgo(lua_State* L, Owner* owner, T* value)
{
    static_assert(std::is_base_of<::stage2d::CCObject, typename std::remove_cv<Owner>::type>::value,
                  "values are held by an engine object");
    if (owner && value) {
        toluafix_forget_part(L, const_cast<typename std::remove_cv<Owner>::type*>(owner),
                             const_cast<void*>(static_cast<const volatile void*>(value)));
    }
}

// The pointer result just pushed is a new value that the script owns: it is
// collected with its script value (unless the script hands it over or
// deletes it first). Nothing for null.
template <class T>
inline void stage2d_lua_collect_result(lua_State* L, T* value)
{
    static_assert(!std::is_base_of<::stage2d::CCObject, typename std::remove_cv<T>::type>::value,
                  "the script's references to engine objects are counted instead");
    if (value && lua_type(L, -1) == LUA_TUSERDATA) {
        tolua_register_gc(L, lua_gettop(L));
    }
}

// A precondition native code would stop the program on, refused inside the
// script call instead: raises what a failed assertion raises there.
inline void stage2d_lua_assert_failed(lua_State* L, const char* message)
{
    lua_pushfstring(L, "ASSERT FAILED ON LUA EXECUTE: %s", message ? message : "");
    lua_error(L);
}

// "new_local" (collected) and "new" (the script deletes it or takes it
// over): a new object, pushed; null (nil pushed) when the type is unknown. A
// value held inline goes with its script value in both cases: nothing
// native keeps a pointer to such a value.
template <class T, bool collected, class... Args>
inline T* stage2d_lua_new(lua_State* L, const toluafix_type* type, Args&&... args)
{
    if constexpr (stage2d_lua_inline_value<T>::value) {
        void* storage = toluafix_new_inline(L, sizeof(T), type, collected);
        return storage ? new (storage) T(std::forward<Args>(args)...) : nullptr;
    } else {
        T* object = new T(std::forward<Args>(args)...);
        stage2d_lua_pushobject(L, object, type->name);
        if (collected) {
            tolua_register_gc(L, lua_gettop(L));
        } else {
            stage2d_lua_gain_reference(L, object); // the caller's, for an engine object
        }
        return object;
    }
}

// Run by the opener for each class with a collector: a class whose values
// are held inline needs no collection event.
template <class T>
inline void stage2d_lua_settle_class(lua_State* L, const char* type)
{
    if constexpr (stage2d_lua_inline_value<T>::value) {
        toluafix_values_inline(L, type);
    }
}

#endif
