/*
 * Turns Lua's bare memory error into a report that says where the script was and which limit it
 * met. noteRefusal records the place and the limit in the shared s_last, take hands out a copy and
 * clears the record, and describe swaps the message on top of the Lua stack for the longer text.
 * raise sets off such an error on purpose. The text is put together in fixed buffers, as the state
 * may have no memory to give.
 */
#include "CCLuaMemoryError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CCLuaAllocator.h"
#include "CCLuaStack.h"
#include "CCLuaThreads.h"
#include "platform/CCCommon.h"

NS_CC_BEGIN

namespace {

// Lua's own message for its memory error.
const char kMessage[] = "not enough memory";

// the place of the last refusal
CCLuaMemoryError s_last;

// Appends to a fixed buffer, cutting what does not fit.
void append(char* buffer, size_t size, size_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
void append(char* buffer, size_t size, size_t* used, const char* format, ...)
{
    if (*used + 1 >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer + *used, size - *used, format, args);
    va_end(args);
    // The position never passes the terminator: with 6 bytes left and 8 to write it grows by 5,
    // and the next call returns at once.
    if (n > 0) {
        *used += static_cast<size_t>(n) < size - *used ? static_cast<size_t>(n) : size - *used - 1;
    }
}

} // namespace

// The place as debug.traceback writes it; lua_getstack and
// lua_getinfo("Sln") read the thread without changing it or allocating.
void CCLuaMemoryError::note(lua_State* L)
{
    m_noted = false;
    m_where[0] = '\0';
    size_t used = 0;
    m_traceback[0] = '\0';
    append(m_traceback, sizeof m_traceback, &used, "\nstack traceback:");
    bool lua = false;
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (level == kLevels) {
            append(m_traceback, sizeof m_traceback, &used, "\n\t...");
            break;
        }
        lua_getinfo(L, "Sln", &ar);
        // The first level with a line gives the prefix; native functions report -1 and are passed
        // over.
        if (ar.currentline > 0 && !lua) {
            lua = true;
            snprintf(m_where, sizeof m_where, "%s:%d: ", ar.short_src, ar.currentline);
        }
        append(m_traceback, sizeof m_traceback, &used, "\n\t%s:", ar.short_src);
        if (ar.currentline > 0) {
            append(m_traceback, sizeof m_traceback, &used, "%d:", ar.currentline);
        }
        if (*ar.namewhat != '\0') {
            append(m_traceback, sizeof m_traceback, &used, " in function '%s'", ar.name);
        } else if (*ar.what == 'm') {
            append(m_traceback, sizeof m_traceback, &used, " in main chunk");
        } else if (*ar.what == 'C' || *ar.what == 't') {
            append(m_traceback, sizeof m_traceback, &used, " ?");
        } else {
            append(m_traceback, sizeof m_traceback, &used, " in function <%s:%d>", ar.short_src, ar.linedefined);
        }
    }
    // only a script's own line says where: native code alone says nothing
    m_noted = lua;
}

void CCLuaMemoryError::noteRefusal(void* allocator)
{
    lua_State* running = CCLuaRunning::thread();
    void* ud = nullptr;
    // The thread may belong to a state with another allocator, whose place would say nothing about
    // this refusal.
    if (running && (lua_getallocf(running, &ud), ud == allocator)) {
        s_last.note(running);
    } else {
        s_last.m_noted = false;
    }
    const CCLuaAllocator* refusing = static_cast<const CCLuaAllocator*>(allocator);
    // 0 means the refusal was not for the limit, and describe then leaves the limit out.
    s_last.m_limit = refusing->refusedAtLimit() ? refusing->getLimit() : 0;
    s_last.m_setting = refusing->getLimitSetting();
}

CCLuaMemoryError CCLuaMemoryError::take()
{
    CCLuaMemoryError taken = s_last;
    // Cleared so that a later error without a refusal of its own is not given this place or limit.
    s_last.m_noted = false;
    s_last.m_limit = 0;
    return taken;
}

bool CCLuaMemoryError::describe(lua_State* L, unsigned count) const
{
    // The type is tested first because lua_tostring would turn a number into a string in place.
    // Any other error stays as it is.
    if (lua_type(L, -1) != LUA_TSTRING || strcmp(lua_tostring(L, -1), kMessage) != 0) {
        return true;
    }
    // made without the state's memory: it may have none left
    char text[sizeof m_where + 256 + sizeof m_traceback];
    size_t used = 0;
    append(text, sizeof text, &used, "%s%s", m_noted ? m_where : "", kMessage);
    char limit[32] = "";
    // 67108864 prints as 64 MiB, 1572864 as 1.5 MiB.
    if (m_limit % (1 << 20) == 0) {
        snprintf(limit, sizeof limit, "%zu MiB", m_limit >> 20);
    } else {
        snprintf(limit, sizeof limit, "%.1f MiB", static_cast<double>(m_limit) / (1 << 20));
    }
    if (count > 1) {
        append(text, sizeof text, &used, " (%u times so far%s%s; a repeat is reported when the count doubles)", count,
               m_limit ? " at the script memory limit of " : "", m_limit ? limit : "");
    } else if (m_limit) {
        append(text, sizeof text, &used, ": the script memory limit of %s was reached", limit);
        if (m_setting) {
            append(text, sizeof text, &used, " (the setting %s raises it)", m_setting);
        }
    }
    if (m_noted) {
        append(text, sizeof text, &used, "%s", m_traceback);
    }
    if (strcmp(text, kMessage) == 0) {
        return true;
    }
    const char* const report = text;
    lua_pushvalue(L, -1);
    const int status = CCLuaStack::callNative(L, 1, 1, [report](lua_State* L) {
        lua_pushstring(L, report);
        lua_replace(L, 1);
    });
    // The report takes the old message's slot, so one value stays on top; on failure both are
    // popped, and false tells the caller so.
    if (status == 0) {
        lua_replace(L, -2);
        return true;
    }
    // without memory for it, logged as the report would be
    lua_pop(L, 2);
    CCLog("[LUA ERROR] %s", text);
    return false;
}

int CCLuaMemoryError::raise(lua_State* L)
{
    void* ud = nullptr;
    // Only this allocator function tells what ud points to, so the cast depends on the comparison.
    if (lua_getallocf(L, &ud) == &CCLuaAllocator::allocate) {
        // the next allocation fails: Lua raises its own memory error
        static_cast<CCLuaAllocator*>(ud)->refuseNext();
        lua_newuserdata(L, 1);
    }
    // With another allocator the same text is raised as an ordinary error, which describe still
    // recognises.
    lua_pushstring(L, kMessage);
    return lua_error(L);
}

NS_CC_END
