/*
 * Moves typed values between Lua and a network stream, with a numeric type code telling how each
 * value is laid out. The six script functions differ in where codes and values come from
 * (alternating arguments, one code with a list, or one code with a table), and all pass each value
 * through pushValue or writeValue. Reading tolerates an unknown code and gives nil, while writing
 * raises a script error for it. Values are handled one at a time, so whatever was read or written
 * before an error has already moved the stream.
 */
#include "LuaMGLibManual.h"

#include <cstdint>
#include <string>

#include "LuaBindingSupport.h"
#include "MGNetStream.h"

using stage2d::ccSaturateCast;
using stage2d::ccSaturateInt;
using stage2d::ccSaturateLowBits;
using stage2d::ccSaturateUInt;

namespace {

const char* const kStreamType = "MGNetStream";

// Values a read by count may produce past the end of the stream's data (all
// of them zeros or empty): a count taken from a server's bytes can be
// anything.
const unsigned int kMaxReadPastEnd = 1u << 20;

// A type code argument: any number, truncated toward zero.
int codeAt(lua_State* L, int index)
{
    return ccSaturateInt(lua_tonumber(L, index));
}

bool isKnownCode(int code)
{
    // The codes are taken as one unbroken range with both ends included. writeValue depends on
    // this test, since its last case writes a double for whatever code is left over.
    return code >= EMGNDT_BOOL && code <= EMGNDT_DOUBLE;
}

// The stream at argument 1, after its check: null self raises.
MGNetStream* selfAt(lua_State* L, const char* nativeName)
{
    MGNetStream* self = static_cast<MGNetStream*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        tolua_error(L, (std::string("invalid 'self' in function '") + nativeName + "'").c_str(), nullptr);
    }
    return self;
}

// Reads one value of the code and pushes it; an unknown code reads nothing
// and pushes nil. Unsigned codes give their unsigned values.
void pushValue(lua_State* L, MGNetStream* stream, int code)
{
    switch (code) {
    case EMGNDT_BOOL:
        // A boolean takes one byte in the stream, and any nonzero byte reads as true.
        lua_pushboolean(L, stream->ReadChar() != 0);
        break;
    case EMGNDT_CHAR:
        lua_pushnumber(L, stream->ReadChar());
        break;
    case EMGNDT_UCHAR:
        lua_pushnumber(L, stream->ReadUChar());
        break;
    case EMGNDT_SHORT:
        lua_pushnumber(L, stream->ReadShort());
        break;
    case EMGNDT_USHORT:
        lua_pushnumber(L, stream->ReadUShort());
        break;
    case EMGNDT_INT:
        lua_pushnumber(L, stream->ReadInt());
        break;
    case EMGNDT_UINT:
        lua_pushnumber(L, stream->ReadUInt());
        break;
    case EMGNDT_INT64:
        lua_pushnumber(L, static_cast<lua_Number>(stream->ReadInt64()));
        break;
    case EMGNDT_UINT64:
        // The stream has one 64-bit read, which is signed, so the bits are reinterpreted before
        // the conversion to a Lua number. Eight 0xFF bytes would otherwise arrive as -1 instead of
        // about 1.8e19.
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<uint64_t>(stream->ReadInt64())));
        break;
    case EMGNDT_STRING: {
        const std::string text = stream->ReadString();
        // Pushed with its length, so a zero byte inside the text does not cut it short.
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    case EMGNDT_FLOAT:
        lua_pushnumber(L, stream->ReadFloat());
        break;
    case EMGNDT_DOUBLE:
        lua_pushnumber(L, stream->ReadDouble());
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

// Writes the value at index by the code (a known one); false, writing
// nothing, when the value does not fit the code. Integers truncate toward
// zero and clamp; an unsigned code keeps values up to its unsigned maximum,
// and a negative value keeps the two's-complement bytes of the signed code.
bool writeValue(lua_State* L, MGNetStream* stream, int code, int index)
{
    if (code == EMGNDT_BOOL) {
        // The type is tested exactly because lua_toboolean takes anything: without this, nil would
        // be written as false and the number 0 as true.
        if (lua_type(L, index) != LUA_TBOOLEAN) {
            return false;
        }
        stream->WriteChar(lua_toboolean(L, index) ? 1 : 0);
        return true;
    }
    if (code == EMGNDT_STRING) {
        // Lua counts numbers as strings here, so 5 is accepted and written as the text "5".
        if (!lua_isstring(L, index)) {
            return false;
        }
        // up to the first zero byte, as the text arrives at native code
        stream->WriteString(std::string(lua_tostring(L, index)));
        return true;
    }
    // Strings that spell a number pass as well, so "12" is written as 12.
    if (!lua_isnumber(L, index)) {
        return false;
    }
    const lua_Number value = lua_tonumber(L, index);
    switch (code) {
    case EMGNDT_CHAR:
    case EMGNDT_UCHAR:
        // One call serves both codes because signed and unsigned differ only in how the byte is
        // read back: 200 is stored as 0xC8, which EMGNDT_UCHAR reads as 200.
        stream->WriteChar(ccSaturateLowBits<int8_t>(value));
        break;
    case EMGNDT_SHORT:
    case EMGNDT_USHORT:
        stream->WriteShort(ccSaturateLowBits<int16_t>(value));
        break;
    case EMGNDT_INT:
        stream->WriteInt(ccSaturateInt(value));
        break;
    case EMGNDT_UINT:
        // The sign picks the conversion. 3000000000 is past the largest int, 2147483647, and would
        // be clamped on the signed path, while -1 on the unsigned path would lose its bytes FF FF
        // FF FF.
        if (value < 0) {
            stream->WriteInt(ccSaturateInt(value));
        } else {
            stream->WriteUInt(ccSaturateUInt(value));
        }
        break;
    case EMGNDT_INT64:
        stream->WriteInt64(ccSaturateCast<int64_t>(value));
        break;
    case EMGNDT_UINT64:
        if (value < 0) {
            stream->WriteInt64(ccSaturateCast<int64_t>(value));
        } else {
            // Clamped as unsigned first, then cast only to carry the same 64 bits through the
            // signed write; pushValue undoes the cast when reading.
            stream->WriteInt64(static_cast<int64_t>(ccSaturateCast<uint64_t>(value)));
        }
        break;
    case EMGNDT_FLOAT:
        stream->WriteFloat(stage2d_lua_number<float>(value));
        break;
    default:
        stream->WriteDouble(value);
        break;
    }
    return true;
}

// count values of a code read from the stream: the first of them come from
// its data, the rest are zeros; a count far past the data is refused.
int checkedCount(lua_State* L, MGNetStream* stream, const char* scriptName)
{
    const int count = ccSaturateInt(lua_tonumber(L, 3));
    const unsigned int left = stream->GetLeftLength();
    // The order of the tests matters: count is known to be positive before it is cast, and larger
    // than left before the subtraction, which therefore cannot wrap. With left at 8, a count of
    // 1048584 passes and 1048585 raises an error. Zero and negative counts are returned as they
    // are, for the callers to handle.
    if (count > 0 && static_cast<unsigned int>(count) > left &&
        static_cast<unsigned int>(count) - left > kMaxReadPastEnd) {
        tolua_error(L, (std::string("argument out of range in function '") + scriptName + "'").c_str(), nullptr);
    }
    return count;
}

// stream, number, number: the checks of ReadType and ReadArray.
bool isStreamCodeCount(lua_State* L, tolua_Error* err)
{
    // Stops at the first argument that fails, so err describes that one when the caller reports
    // it.
    return toluafix_is_object_of(L, 1, kStreamType, 0, err) && tolua_isnumber(L, 2, 0, err) &&
           tolua_isnumber(L, 3, 0, err);
}

} // namespace

int tolua_MGLib_MGNetStream_Read00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, kStreamType, 0, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'Read'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_Read");
    // Taken before anything is pushed, because each result raises the top and the loop must see
    // the arguments only.
    const int n = lua_gettop(tolua_S);
    luaL_checkstack(tolua_S, n, "too many values to read");
    for (int i = 2; i <= n; ++i) {
        if (!lua_isnumber(tolua_S, i)) {
            tolua_error(tolua_S, "invalid data type in function 'MGNetStream_Read'", nullptr);
        }
        // A number that is no known code still yields one nil, so the results stay lined up with
        // the codes.
        pushValue(tolua_S, self, codeAt(tolua_S, i));
    }
    // The results are the topmost values: a stream and three codes make n 4, and three values are
    // returned.
    return n - 1;
}

int tolua_MGLib_MGNetStream_Write00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, kStreamType, 0, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'Write'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_Write");
    const int n = lua_gettop(tolua_S);
    // Steps over pairs, with the code at i and its value at i + 1. For Write(code, value, code) n
    // is 4, so the second code, at index 4, has no value and raises an error after the first pair
    // was written.
    for (int i = 2; i <= n; i += 2) {
        if (!lua_isnumber(tolua_S, i)) {
            tolua_error(tolua_S, "invalid data type in function 'tolua_MGLib_MGNetStream_Write00'", nullptr);
        }
        if (i + 1 > n) {
            tolua_error(tolua_S, "miss data value in function 'tolua_MGLib_MGNetStream_Write00'", nullptr);
        }
        const int code = codeAt(tolua_S, i);
        if (!isKnownCode(code)) {
            tolua_error(tolua_S, "invalid data type in function 'tolua_MGLib_MGNetStream_Write00'", nullptr);
        }
        if (!writeValue(tolua_S, self, code, i + 1)) {
            tolua_error(tolua_S, "invalid data value type in function 'tolua_MGLib_MGNetStream_Write00'", nullptr);
        }
    }
    return 0;
}

int tolua_MGLib_MGNetStream_ReadType00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!isStreamCodeCount(tolua_S, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'ReadType'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_ReadType");
    const int code = codeAt(tolua_S, 2);
    const int count = checkedCount(tolua_S, self, "ReadType");
    // Returns no values at all, not nil, for a zero or negative count.
    if (count <= 0) {
        return 0;
    }
    // All results sit on the Lua stack at once, so Lua's own stack limit applies besides
    // checkedCount; ReadArray avoids that by storing each value as it comes.
    luaL_checkstack(tolua_S, count, "too many values to read");
    for (int i = 0; i < count; ++i) {
        pushValue(tolua_S, self, code);
    }
    return count;
}

int tolua_MGLib_MGNetStream_WriteType00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, kStreamType, 0, &tolua_err) || !tolua_isnumber(tolua_S, 2, 0, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'WriteType'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_WriteType");
    const int code = codeAt(tolua_S, 2);
    const int n = lua_gettop(tolua_S);
    for (int i = 3; i <= n; ++i) {
        // Checked inside the loop, so a call without values writes nothing and raises nothing,
        // whatever its code.
        if (!isKnownCode(code)) {
            tolua_error(tolua_S, "invalid data type in function 'tolua_MGLib_MGNetStream_WriteType00'", nullptr);
        }
        if (!writeValue(tolua_S, self, code, i)) {
            tolua_error(tolua_S, "invalid data value type in function 'tolua_MGLib_MGNetStream_WriteType00'",
                        nullptr);
        }
    }
    return 0;
}

int tolua_MGLib_MGNetStream_ReadArray00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!isStreamCodeCount(tolua_S, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'ReadArray'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_ReadArray");
    const int code = codeAt(tolua_S, 2);
    const int count = checkedCount(tolua_S, self, "ReadArray");
    lua_newtable(tolua_S);
    const int table = lua_gettop(tolua_S);
    // Does not run for a zero or negative count, which leaves the script an empty table.
    for (int i = 1; i <= count; ++i) {
        pushValue(tolua_S, self, code);
        // Stores and pops the value, so the stack stays level however large count is. For an
        // unknown code the value is nil and the table stays empty.
        lua_rawseti(tolua_S, table, i);
    }
    return 1;
}

int tolua_MGLib_MGNetStream_WriteArray00(lua_State* tolua_S)
{
    tolua_Error tolua_err;
    if (!toluafix_is_object_of(tolua_S, 1, kStreamType, 0, &tolua_err) || !tolua_isnumber(tolua_S, 2, 0, &tolua_err) ||
        !tolua_istable(tolua_S, 3, 0, &tolua_err)) {
        toluafix_error(tolua_S, "#ferror in function 'WriteArray'.", &tolua_err);
        return 0;
    }
    MGNetStream* self = selfAt(tolua_S, "MGNetStream_WriteArray");
    const int code = codeAt(tolua_S, 2);
    // The raw length, which ignores metamethods, as does the raw read in the loop. A nil met
    // within that length fits no code and raises an error.
    const int count = static_cast<int>(lua_objlen(tolua_S, 3));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(tolua_S, 3, i);
        if (!isKnownCode(code)) {
            tolua_error(tolua_S, "invalid data type in function 'tolua_MGLib_MGNetStream_WriteArray00'", nullptr);
        }
        // The element is the copy just pushed, so a number turned into text by writeValue does not
        // change the script's table.
        if (!writeValue(tolua_S, self, code, lua_gettop(tolua_S))) {
            tolua_error(tolua_S, "invalid data value type in function 'tolua_MGLib_MGNetStream_WriteArray00'",
                        nullptr);
        }
        // Balances the push of this round; without it the stack would grow with every element.
        lua_pop(tolua_S, 1);
    }
    return 0;
}
