/*
 * Overrides environment variables until the object is destroyed, logging the previous state before
 * each change and undoing the log backwards.
 */
#ifndef STAGE2D_TESTS_SUPPORT_SCOPEDENV_H
#define STAGE2D_TESTS_SUPPORT_SCOPEDENV_H

#include <cstdlib>
#include <string>
#include <vector>

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, const char* value) { set(name, value); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // A null value unsets the variable, while "" sets it to empty.
    void set(const char* name, const char* value)
    {
        remember(name);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        // Newest first, so repeated sets unwind: going from 1 to 2 to 3 saves 1 then 2, and
        // restoring 2 then 1 ends at the original.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    void remember(const char* name)
    {
        // Copied into the log at once, because a later setenv may invalidate this pointer.
        const char* old = getenv(name);
        m_saved.push_back(Saved{ name, old != nullptr, old ? old : "" });
    }
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> m_saved;
};

#endif
