/*
 * Swaps entries of the dispatch table g_gl for thunks that log a call in the active recorder and
 * then forward it. record() and recordAll() go through kEntries, where each install function
 * belongs to one Hook instance and saves the real function before replacing it. At call time the
 * thunk finds the recorder through s_pCurrent, and the recorder's destructor resets the table.
 * This state is static and unlocked, so it suits GL calls made from one thread.
 */
#include "support/GLCallRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/CCGL.h"

namespace stage2d {
namespace test {

namespace {

GLCallRecorder* s_pCurrent = nullptr;

// T is the parameter type the GL signature declares, so the branch is picked at compile time. Text
// is copied, because the caller's buffer may be gone when the test reads it.
template <typename T>
GLCallRecorder::Arg toArg(T v)
{
    GLCallRecorder::Arg a;
    if constexpr (std::is_same_v<T, const GLchar*>) {
        // Only const text arguments are names given to GL; writable GLchar*
        // buffers are outputs and may not be initialised yet.
        a.kind = GLCallRecorder::Arg::String;
        a.p = v;
        if (v) {
            a.s = v;
        }
    } else if constexpr (std::is_pointer_v<T>) {
        a.kind = GLCallRecorder::Arg::Pointer;
        a.p = reinterpret_cast<const void*>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        a.kind = GLCallRecorder::Arg::Float;
        a.f = static_cast<double>(v);
    } else {
        a.kind = GLCallRecorder::Arg::Int;
        a.i = static_cast<long long>(v);
    }
    return a;
}

// One hook per dispatch member: a thunk of the member's own signature that
// records the call and forwards it to the function it replaced.
template <auto Member, typename Fn>
struct Hook;

template <auto Member, typename R, typename... A>
struct Hook<Member, R (*)(A...)> {
    // Held per member in statics, since a plain function pointer in the table cannot carry data of
    // its own.
    static inline R (*s_real)(A...) = nullptr;
    static inline const char* s_name = nullptr;

    static R thunk(A... args)
    {
        bool pass = true;
        if (GLCallRecorder* rec = GLCallRecorder::current()) {
            GLCallRecorder::Call call;
            call.name = s_name;
            (call.args.push_back(toArg<A>(args)), ...);
            rec->add(std::move(call));
            pass = rec->passThrough();
        }
        // With forwarding off, R() gives zero, or nothing for a void function.
        if (pass && s_real) {
            return s_real(args...);
        }
        return R();
    }

    static bool install(const char* name)
    {
        auto& slot = g_gl.*Member;
        // Without this check a second install would save the thunk as s_real, and the next
        // forwarded call would recurse without end.
        if (slot == &thunk) {
            return true;
        }
        if (!slot) {
            return false; // an extension the driver lacks
        }
        s_real = slot;
        s_name = name;
        slot = &thunk;
        return true;
    }
};

// The member expression is an lvalue, so decltype yields a reference; it must be stripped for the
// type to match R (*)(A...).
template <auto Member>
using HookFor = Hook<Member, std::remove_reference_t<decltype(std::declval<GLDispatch&>().*Member)>>;

struct Entry {
    const char* name;
    bool (*install)(const char*);
    bool extension;
};

// #member makes the lookup name from the member itself, and as a string literal it outlives the
// pointer kept in s_name.
#define STAGE2D_REC_CORE(fn, member) { #member, &HookFor<&GLDispatch::member>::install, false },
#define STAGE2D_REC_EXT(fn, member, type) { #member, &HookFor<&GLDispatch::member>::install, true },
const Entry kEntries[] = {
    STAGE2D_GL_CORE_FUNCTIONS(STAGE2D_REC_CORE)
    STAGE2D_GL_EXT_FUNCTIONS(STAGE2D_REC_EXT)
};
#undef STAGE2D_REC_CORE
#undef STAGE2D_REC_EXT

} // namespace

// Truncates towards zero, so 2.7 reads as 2; pointer and text arguments read as 0. ADD_FAILURE
// does not stop the test, so a bad index still needs a value to return.
long long GLCallRecorder::Call::i(size_t n) const
{
    if (n >= args.size()) {
        ADD_FAILURE() << name << " has no argument " << n;
        return 0;
    }
    const Arg& a = args[n];
    return a.kind == Arg::Float ? static_cast<long long>(a.f) : a.i;
}

double GLCallRecorder::Call::f(size_t n) const
{
    if (n >= args.size()) {
        ADD_FAILURE() << name << " has no argument " << n;
        return 0.0;
    }
    const Arg& a = args[n];
    return a.kind == Arg::Float ? a.f : static_cast<double>(a.i);
}

std::string GLCallRecorder::Call::s(size_t n) const
{
    if (n >= args.size()) {
        ADD_FAILURE() << name << " has no argument " << n;
        return std::string();
    }
    return args[n].s;
}

// Text arguments keep their address too, which tells a null pointer from an empty string where s()
// cannot.
const void* GLCallRecorder::Call::p(size_t n) const
{
    if (n >= args.size()) {
        ADD_FAILURE() << name << " has no argument " << n;
        return nullptr;
    }
    return args[n].p;
}

GLCallRecorder::GLCallRecorder()
{
    if (s_pCurrent) {
        ADD_FAILURE() << "only one GLCallRecorder may be active";
    }
    s_pCurrent = this;
}

GLCallRecorder::~GLCallRecorder()
{
    glDispatchReset();
    // A recorder that is no longer the current one must leave its successor's pointer alone.
    if (s_pCurrent == this) {
        s_pCurrent = nullptr;
    }
}

GLCallRecorder* GLCallRecorder::current()
{
    return s_pCurrent;
}

void GLCallRecorder::record(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        bool found = false;
        for (const Entry& e : kEntries) {
            if (std::strcmp(e.name, name) == 0) {
                found = true;
                // Passes the table's own string, not the caller's, because the hook keeps the
                // pointer.
                if (!e.install(e.name)) {
                    ADD_FAILURE() << "GL entry " << name << " is not available";
                }
                break;
            }
        }
        if (!found) {
            ADD_FAILURE() << "no GL dispatch entry named " << name
                          << " (use the member name without the gl prefix)";
        }
    }
}

void GLCallRecorder::recordAll()
{
    for (const Entry& e : kEntries) {
        // The result is ignored on purpose: an entry the driver lacks stays null, so code that
        // tests for it still sees it missing.
        e.install(e.name);
    }
}

std::vector<GLCallRecorder::Call> GLCallRecorder::callsTo(const std::string& name) const
{
    std::vector<Call> out;
    for (const Call& c : m_calls) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

int GLCallRecorder::count(const std::string& name) const
{
    int n = 0;
    for (const Call& c : m_calls) {
        if (c.name == name) {
            ++n;
        }
    }
    return n;
}

std::vector<std::string> GLCallRecorder::names() const
{
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const Call& c : m_calls) {
        out.push_back(c.name);
    }
    return out;
}

} // namespace test
} // namespace stage2d
