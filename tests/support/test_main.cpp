#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kSourceFlag[] = "--source=";

bool endsWithPath(const std::string& file, const std::string& path)
{
    if (file == path) {
        return true;
    }
    return file.size() > path.size() && file.compare(file.size() - path.size(), path.size(), path) == 0 &&
           file[file.size() - path.size() - 1] == '/';
}

// The filter naming every case defined in `path` (a source file, or its tail
// below tests/); empty when there is none.
std::string filterForSource(const std::string& path)
{
    std::string filter;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (endsWithPath(info.file(), path)) {
                filter += filter.empty() ? "" : ":";
                filter += std::string(info.test_suite_name()) + "." + info.name();
            }
        }
    }
    return filter;
}

} // namespace

// `--source=FILE` (repeatable) runs only the cases defined in that test file,
// so that CTest can run each file as a process of its own. A filter given as well
// wins (a death test's child process gets both).
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-executes the binary, which is safe
    // with Mesa's threads.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    std::string sourceFilter;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kSourceFlag, sizeof kSourceFlag - 1) != 0) {
            continue;
        }
        const std::string path = argv[i] + sizeof kSourceFlag - 1;
        const std::string filter = filterForSource(path);
        if (filter.empty()) {
            std::fprintf(stderr, "no test case is defined in %s\n", path.c_str());
            return 1;
        }
        sourceFilter += (sourceFilter.empty() ? "" : ":") + filter;
    }
    if (!sourceFilter.empty() && ::testing::GTEST_FLAG(filter) == "*") {
        ::testing::GTEST_FLAG(filter) = sourceFilter;
    }
    return RUN_ALL_TESTS();
}
