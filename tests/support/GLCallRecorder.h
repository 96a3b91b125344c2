#ifndef STAGE2D_TESTS_SUPPORT_GLCALLRECORDER_H
#define STAGE2D_TESTS_SUPPORT_GLCALLRECORDER_H

#include <initializer_list>
#include <string>
#include <vector>

namespace stage2d {
namespace test {

// Records GL calls made through the dispatch table `g_gl`.
//
//   GLCallRecorder rec;
//   rec.record({ "UseProgram", "BlendFunc" });   // dispatch member names
//   ... code under test ...
//   EXPECT_EQ(rec.count("UseProgram"), 1);
//
// Hooked calls are recorded with their arguments and then passed on to the
// real functions (unless pass-through is switched off, when they return
// zero). One recorder may be active at a time; its destructor puts the whole
// dispatch table back (`glDispatchReset`).
class GLCallRecorder {
public:
    struct Arg {
        enum Kind { Int, Float, Pointer, String } kind = Int;
        long long i = 0;
        double f = 0.0;
        const void* p = nullptr;
        std::string s;
    };

    struct Call {
        std::string name; // dispatch member name, e.g. "UseProgram"
        std::vector<Arg> args;

        // Integer (also enum and boolean) argument n; floats are truncated.
        long long i(size_t n) const;
        // Floating-point argument n; integers are converted.
        double f(size_t n) const;
        // Text argument n (const GLchar*); empty for a null pointer.
        std::string s(size_t n) const;
        const void* p(size_t n) const;
    };

    GLCallRecorder();
    ~GLCallRecorder();
    GLCallRecorder(const GLCallRecorder&) = delete;
    GLCallRecorder& operator=(const GLCallRecorder&) = delete;

    // Hooks the named entries (core or extension). Unknown names are a test
    // failure. Hooking an entry twice is harmless.
    void record(std::initializer_list<const char*> names);
    // Hooks every core entry and every extension entry the driver has.
    void recordAll();

    // When false, hooked calls are recorded but not made; they return zero.
    void setPassThrough(bool passThrough) { m_bPassThrough = passThrough; }
    bool passThrough() const { return m_bPassThrough; }

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsTo(const std::string& name) const;
    int count(const std::string& name) const;
    // Names of all recorded calls in order.
    std::vector<std::string> names() const;
    void clear() { m_calls.clear(); }

    // The active recorder, or null.
    static GLCallRecorder* current();
    void add(Call call) { m_calls.push_back(std::move(call)); }

private:
    std::vector<Call> m_calls;
    bool m_bPassThrough = true;
};

} // namespace test
} // namespace stage2d

#endif
