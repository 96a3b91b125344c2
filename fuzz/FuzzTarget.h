#ifndef STAGE2D_FUZZ_FUZZTARGET_H
#define STAGE2D_FUZZ_FUZZTARGET_H

// One fuzz target per loader of outside data. A target is written once with
// STAGE2D_FUZZ_TARGET and built two ways: as a libFuzzer program (with
// STAGE2D_LIBFUZZER defined, by tools/fuzz.sh) and into the test suite,
// which replays every input that once failed through it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace stage2d {
namespace fuzz {

typedef int (*TargetFunction)(const uint8_t* data, size_t size);

// Adds a target to the replay tests' list; answers true.
bool registerTarget(const char* name, TargetFunction function);

// This process's scratch folder, ending in "/"; removed at exit.
const std::string& scratchFolder();

// Writes the input to the named file in the scratch folder, replacing it,
// and answers its full path.
std::string writeInput(const char* name, const uint8_t* data, size_t size);

// Removes everything below the folder (the folder itself stays).
void emptyFolder(const std::string& folder);

// A headless GL context is current, with the configuration read from it.
void ensureGL();

// File lookup searches the scratch folder, so readers that take names (not
// paths) find the inputs written there.
void searchScratchFolder();

// Runs `work` inside one update of the director's scheduler, as a game's
// frame handlers, timers and time lines make what they make: while it runs
// the scheduler only marks what is unscheduled, and lets it go when the
// update ends. Targets that make nodes make them outside and inside.
void insideSchedulerUpdate(const std::function<void()>& work);

// Runs one input of a libFuzzer program under a limit on the CPU time the
// process spends on it (STAGE2D_FUZZ_CPU_SECONDS, 10 by default): past it
// the input is named a hang and the process aborts, so that libFuzzer keeps
// the input as a finding. libFuzzer's own limit counts wall time, which a
// loaded machine stretches for every input alike; tools/fuzz.sh sets that
// one far higher, for inputs that wait without working.
int runWithinCpuLimit(TargetFunction function, const uint8_t* data, size_t size);

} // namespace fuzz
} // namespace stage2d

#if defined(STAGE2D_LIBFUZZER)
#define STAGE2D_FUZZ_TARGET(name)                                                     \
    static int stage2dFuzz_##name(const uint8_t* data, size_t size);                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)           \
    {                                                                                 \
        return ::stage2d::fuzz::runWithinCpuLimit(stage2dFuzz_##name, data, size);    \
    }                                                                                 \
    static int stage2dFuzz_##name(const uint8_t* data, size_t size)
#else
#define STAGE2D_FUZZ_TARGET(name)                                                     \
    static int stage2dFuzz_##name(const uint8_t* data, size_t size);                  \
    [[maybe_unused]] static const bool stage2dFuzzRegistered_##name =                 \
        ::stage2d::fuzz::registerTarget(#name, stage2dFuzz_##name);                   \
    static int stage2dFuzz_##name(const uint8_t* data, size_t size)
#endif

#endif
