#ifndef STAGE2D_TESTS_FUZZ_FUZZREPLAY_H
#define STAGE2D_TESTS_FUZZ_FUZZREPLAY_H

#include <string>

namespace stage2d {
namespace fuzz {

// Runs the named target over the bytes; what the target answers (0), or -1
// (and a test failure) for a target that does not exist.
int run(const std::string& target, const std::string& bytes);

} // namespace fuzz
} // namespace stage2d

#endif
