#ifndef STAGE2D_LUA_TOLUA_FIX_H
#define STAGE2D_LUA_TOLUA_FIX_H

// The id tables that tie engine objects and Lua functions to integers.
//
// Engine objects: an object reaches Lua as one tolua++ userdata, found again
// through tolua++'s box for as long as Lua holds it. Its unique id becomes its
// script id at its first push; when the object dies the engine reports the id
// and the userdata is emptied (it then fails every method's self check).
//
// Lua functions held by native code: each ref gives a new handler id from one
// process-wide counter; ids are never given out again.
//
// Also the host's other fixes to tolua++, one file each: tolua_fix.cpp (the
// id tables), tolua_fix_ownership.cpp (the checked tolua.takeownership and
// its kin, the references scripts hold), tolua_fix_cast.cpp (the checked
// tolua.cast), tolua_fix_parts.cpp (values read out of others),
// tolua_fix_inline.cpp (values held inside their script value),
// tolua_fix_typecheck.cpp (the type-check cache) and tolua_fix_lookup.cpp
// (the method lookup); tolua_fix_internal.h is what they share.

#include "tolua++.h"

#define TOLUA_REFID_PTR_MAPPING "toluafix_refid_ptr_mapping"
#define TOLUA_REFID_TYPE_MAPPING "toluafix_refid_type_mapping"
#define TOLUA_REFID_OBJECT_MAPPING "toluafix_refid_object_mapping"
#define TOLUA_REFID_FUNCTION_MAPPING "toluafix_refid_function_mapping"
#define TOLUA_REFID_PART_MAPPING "toluafix_refid_part_mapping"
#define TOLUA_REFID_SCRIPT_REFERENCES "toluafix_refid_script_references"
#define TOLUA_BORROWED_VALUES "toluafix_borrowed_values"

// A type name the bindings check or push on hot paths. Its address keys
// two caches in a state's registry, so those paths hash no strings: its
// own address maps to the type's metatable, the address of `classes` to the
// set of classes (metatables) that have passed a check for the type (a
// class's bases never change). Defined once per name with static storage.
//
// The last classes that passed a check are also remembered here, by their
// metatables' addresses, for one state at a time: a check of a value of one
// of them costs no table lookup. Class metatables live as long as their
// state; the entries are void whenever any state opens a script library
// (a new state may reuse a closed one's memory), see toluafix_class_epoch.
// A state where a script has given an object another metatable remembers
// none: a check there goes by the class the object was pushed with.
#define TOLUAFIX_TYPE_CLASSES 4
typedef struct toluafix_type {
    const char* name;
    lua_State* classes_state;
    unsigned classes_epoch;
    const void* classes[TOLUAFIX_TYPE_CLASSES];
} toluafix_type;

#ifdef __cplusplus
extern "C" {
#endif

// Creates the id tables, empty.
TOLUA_API void toluafix_open(lua_State* L);

// Values a script reads out of their owner (a struct's field, a reference a
// getter returns) point into memory the owner frees: such a script value is
// marked, and delete and tolua.takeownership refuse it. Weak, so a mark goes
// with its script value.
//
// `owner` is the stack index of the script value it was read out of (0:
// none, native storage). Read out of a part of an engine object, the value
// is a part of that object too (it empties when the object dies); read out
// of any other script value, it keeps that value alive and empties when
// that value is deleted or emptied (toluafix_empty_parts). Either way it
// also empties with the part it was read out of.
TOLUA_API void toluafix_mark_borrowed(lua_State* L, int lo, int owner);
TOLUA_API int toluafix_is_borrowed(lua_State* L, int lo);

// Empties every value read out of the script value at `lo` (see
// toluafix_mark_borrowed): for a value that is deleted or handed over.
TOLUA_API void toluafix_empty_parts(lua_State* L, int lo);

// True when the value at `index` is the metatable of the registered class
// `base` or of a class derived from it (tolua++'s table of bases).
TOLUA_API int toluafix_metatable_is_a(lua_State* L, int index, const char* base);

// Pushes `ptr` as a userdata of `type`: the same object always gives the same
// userdata while Lua holds it. Records the object on its first push into this
// state so that its death empties the userdata. Pushes nil and returns -1 for
// a null object or id slot, or a type the state does not know; else 0.
TOLUA_API int toluafix_pushusertype_ccobject(lua_State* L, int refid, int* p_refid, void* ptr, const char* type);

// Pushes `part`, storage inside the engine object `object` (an interface it
// implements as a second base, a value it holds), as a userdata of `type`,
// marked as borrowed; the object is recorded as for the tracked push (under
// "CCObject" when it is new to this state), and its death empties the
// part's userdata too. Nil and -1 for a null object or part.
TOLUA_API int toluafix_pushusertype_ccobject_part(lua_State* L, int refid, int* p_refid, void* object, void* part,
                                                  const char* type);

// Empties the userdata `ptr` was pushed as under `type` (the box of the
// type's class tree, else the global one) and forgets it, with the values
// read out of it: for values pushed without id whose native object is gone.
// The stack is unchanged. 0 when a userdata was emptied, -3 when there was
// none, -1 for a broken entry.
TOLUA_API int toluafix_clear_boxed(lua_State* L, void* ptr, const char* type);

// Keeps the value at `lo` alive under the script id (the stack is unchanged).
TOLUA_API void toluafix_ref_ccobject_by_refid(lua_State* L, int refid, int lo);
TOLUA_API void toluafix_unref_ccobject_by_refid(lua_State* L, int refid);
// Pushes the value kept under the id, or nil.
TOLUA_API void toluafix_push_ccobject_by_refid(lua_State* L, int refid);

// Forgets a dying object (the references scripts held to it included) and
// empties its userdata. 0 when a userdata was
// emptied; -1 for id 0 or a broken entry, -2 for an id this state never saw,
// -3 when the userdata was already collected.
//
// An object may die anywhere, outside any script call and with the state at
// its memory limit, and its userdata must be emptied all the same. So this,
// toluafix_clear_boxed, toluafix_forget_userdata and
// toluafix_remove_function_by_refid cannot fail: they only look up and clear
// entries that exist (clearing a missing key would add it), through names
// the state holds already, so they need no memory and set off no collector
// step (which could run a finalizer that raises).
TOLUA_API int toluafix_remove_ccobject_by_refid(lua_State* L, int refid);

// A native value of a class-less tree (not an engine object) that dies while
// a script may hold it: its userdata is emptied, as a dead engine object's
// is, and no longer collected.
TOLUA_API void toluafix_forget_userdata(lua_State* L, void* ptr, const char* type);

// Names a native path that must not fail pushes (a field to look up
// raw): kept by the state under the address of `name` (static storage), so
// that toluafix_push_kept_name needs no memory and sets off no collector
// step. A name not kept is pushed as any string.
TOLUA_API void toluafix_keep_name(lua_State* L, const char* name);
TOLUA_API void toluafix_push_kept_name(lua_State* L, const char* name);

// Stores the function at `lo` under a new handler id and returns it; 0 (and
// nothing stored) when the value is not a function.
TOLUA_API int toluafix_ref_function(lua_State* L, int lo, int def);
// Pushes the function held under the id, or nil.
TOLUA_API void toluafix_get_function_by_refid(lua_State* L, int refid);
// Lets the id go; an unknown or already released id does nothing.
TOLUA_API void toluafix_remove_function_by_refid(lua_State* L, int refid);

// 1 when a function stands at `lo`; else fills the error record with the
// index and "[not function]".
TOLUA_API int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err);

// Pushes the metatable of the type, or nil (returning 0) when the state
// does not know it.
TOLUA_API int toluafix_push_metatable(lua_State* L, const toluafix_type* type);

// tolua_isusertype with the answer for the value's class cached (what
// toluafix_isusertype does when the class is not remembered), by the class
// the value was pushed with.
TOLUA_API int toluafix_check_usertype(lua_State* L, int lo, toluafix_type* type, int def, tolua_Error* err);

// Pushes the class (metatable) of the object at `lo` that it was pushed
// with, whatever metatable a script has given it since; nil (or false) for
// any other value.
TOLUA_API void toluafix_push_object_class(lua_State* L, int lo);

// tolua_isusertype for a type named at run time, by the class the value was
// pushed with (the hand-written functions' check).
TOLUA_API int toluafix_is_object_of(lua_State* L, int lo, const char* type, int def, tolua_Error* err);

// tolua_error, naming a script value by the class it was pushed with where
// a script has given it another metatable since.
TOLUA_API void toluafix_error(lua_State* L, const char* msg, tolua_Error* err);

// Changes whenever a state opens a script library (toluafix_install_fast_index)
// and whenever a script gives an object another metatable.
extern unsigned toluafix_class_epoch;

// Pushes a new script value of the type that holds its native value inline:
// one userdata, freed with it, so nothing is registered for collection and
// no box entry is made. `owned` tells whether the script already owns it
// ("new_local", a copy handed back) or may still take it over ("new", for
// tolua.takeownership). Returns where the value goes (`size` bytes, aligned
// for a pointer), or null with nil pushed when the type is unknown.
TOLUA_API void* toluafix_new_inline(lua_State* L, size_t size, const toluafix_type* type, int owned);

// Whether the value at `lo` holds its native value inline (see above).
TOLUA_API int toluafix_is_inline(lua_State* L, int lo);

// Script values of the class (and its read-only twin) hold their native
// values inline, whatever made them: the class needs no collection event.
TOLUA_API void toluafix_values_inline(lua_State* L, const char* type);

// Puts a fast path in front of the method lookup of every class registered
// so far (idempotent; every library opener calls it last): a name found by
// plain lookups along the class's metatables, with no peer table and no
// field of that name on the way, is returned at once while the metatables
// are linked as they were registered; everything else goes to tolua++'s own
// lookup, which this leaves in place behind it. setmetatable and
// debug.setmetatable are watched for a change of those links.
TOLUA_API void toluafix_install_fast_index(lua_State* L);

#ifdef __cplusplus
}

#include "cocoa/CCObject.h"

// Whether the value at `lo` is a userdata of a class remembered in `type`
// for this state (see toluafix_type); false says nothing.
__attribute__((always_inline)) inline bool toluafix_is_remembered_class(lua_State* L, int lo, const toluafix_type* type)
{
    if (type->classes_state != L || type->classes_epoch != toluafix_class_epoch ||
        lua_type(L, lo) != LUA_TUSERDATA || !lua_getmetatable(L, lo)) {
        return false;
    }
    const void* mt = lua_topointer(L, -1);
    lua_pop(L, 1);
    for (const void* seen : type->classes) {
        if (seen == mt) {
            return true;
        }
    }
    return false;
}

// tolua_isusertype with the answer for the value's class cached.
__attribute__((always_inline)) inline int toluafix_isusertype(lua_State* L, int lo, toluafix_type* type, int def, tolua_Error* err)
{
    return toluafix_is_remembered_class(L, lo, type) || toluafix_check_usertype(L, lo, type, def, err);
}

// What tolua.cast needs to know of a registered class T to convert a script
// value to it only when the native object really is one. Each library's
// opener registers its classes (stage2d_lua_register_cast); a class without
// an entry is cast only to itself and its bases, as tolua++ has them.
struct toluafix_cast_entry {
    // T inside the object whose pointer as the root class of T's script
    // class tree is given, or null when the object is no T; null for a root
    // without virtual functions (no such test can be made).
    void* (*fromRoot)(void* root);
    // The engine object a T is part of, or null; null for a class without
    // virtual functions.
    ::stage2d::CCObject* (*toObject)(void* value);
    // T inside an engine object, or null; null for a class without virtual
    // functions.
    void* (*fromObject)(::stage2d::CCObject* object);
};

// Records the entry (static storage) for the class named `type`.
void toluafix_register_cast(lua_State* L, const char* type, const toluafix_cast_entry* entry);

// The tracked push of an engine object, for any CCObject-derived type (the
// push generated bindings make for engine-object results): the userdata
// holds the pointer as the static type `T`, which the type name must
// describe. Null pushes nil.
template <class T>
inline int toluafix_pushccobject(lua_State* L, T* object, const char* type)
{
    const ::stage2d::CCObject* base = object;
    if (!base) {
        return toluafix_pushusertype_ccobject(L, -1, nullptr, nullptr, type);
    }
    ::stage2d::CCObject* mutableBase = const_cast<::stage2d::CCObject*>(base);
    return toluafix_pushusertype_ccobject(L, static_cast<int>(mutableBase->m_uID), &mutableBase->m_nLuaID,
                                          const_cast<void*>(static_cast<const void*>(object)), type);
}

// The tracked push of an interface that an engine object implements as a
// second base (`part` points into `object`).
template <class T, class Part>
inline int toluafix_pushccobjectpart(lua_State* L, T* object, Part* part, const char* type)
{
    ::stage2d::CCObject* base = const_cast<::stage2d::CCObject*>(static_cast<const ::stage2d::CCObject*>(object));
    if (!base || !part) {
        lua_pushnil(L);
        return -1;
    }
    return toluafix_pushusertype_ccobject_part(L, static_cast<int>(base->m_uID), &base->m_nLuaID,
                                               const_cast<void*>(static_cast<const void*>(object)),
                                               const_cast<void*>(static_cast<const void*>(part)), type);
}

// Makes the script value at `lo` a part of the engine object, which has
// taken it over (or holds it): borrowed, emptied when the object dies or lets
// it go (toluafix_forget_part), and no longer a part of what held it before.
// The object is recorded as for a tracked push. Nothing for an empty value.
void toluafix_adopt_part(lua_State* L, ::stage2d::CCObject* object, int lo);
// The script id of the engine object the script value at `lo` is a part
// of; 0 for none.
int toluafix_part_owner(lua_State* L, int lo);
// Empties the script values of `ptr` that are parts of the engine object,
// and what was read out of them: for a value the object frees while it
// lives (a replaced or removed one).
void toluafix_forget_part(lua_State* L, ::stage2d::CCObject* object, void* ptr);

// The references scripts hold to an engine object, counted by its script id:
// gained from retain, new and the calls that hand the caller a reference (a
// copy, an array's removal without release), given back by release,
// autorelease and delete. A give-back beyond the count would free an object
// that a pool, a parent or an action still holds. The count goes with the
// object's death; an object counted here gets a script id, so its death is
// reported. Null does nothing.
void toluafix_gain_reference(lua_State* L, ::stage2d::CCObject* object);
// Uses one of the counted references: false, and nothing changed, when the
// scripts hold none.
bool toluafix_use_reference(lua_State* L, ::stage2d::CCObject* object);
// The references the scripts hold (0 for null).
int toluafix_script_references(lua_State* L, ::stage2d::CCObject* object);
#endif

#endif
