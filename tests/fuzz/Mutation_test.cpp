// Mutation runs of the readers of game data (layouts, models, time lines)
// and of the network frame decoder, seeded from the files the reader tests
// already use and from the bundled sample game, with a fixed seed: the same
// inputs on every run, each of which must come back, within a time limit,
// without a crash, a sanitizer report or a leak. An input that fails stays
// in the working folder as mutation-current-TARGET for reproduction; once
// fixed, its smallest form goes into fuzz/regressions/TARGET/.

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FuzzTarget.h"
#include "fuzz/FuzzReplay.h"
#include "support/EventWait.h"
#include "support/LogCapture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define STAGE2D_HAVE_LSAN 1
#endif

using namespace stage2d;

namespace {

const std::string kSourceRoot = STAGE2D_TESTS_DIR "/..";

// The processor seconds after which one input counts as hung: far past the
// slowest seed (a tree of 10,000 label lines, over 10 s under the sanitizers
// when the machine's caches are shared by a full test run).
const int kInputLimitSeconds = 60;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Files below the folder whose names end in `ending` ("" for all), sorted.
void collectFiles(const std::string& dir, const std::string& ending, std::vector<std::string>* out)
{
    DIR* d = opendir(dir.c_str());
    if (!d) {
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        if (isFolder(path)) {
            collectFiles(path, ending, out);
        } else if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
            out->push_back(path);
        }
    }
}

struct TargetSeeds {
    const char* target;
    std::vector<const char*> folders; // below the source root, every file
    bool text; // XML documents: the sample game's documents of this kind are seeds too
    // Inputs run, seeds included: the same on every machine. A time line
    // plays eight steps of its tree, its seeds hold trees of thousands of
    // lines (tens of milliseconds to seconds an input under the sanitizers,
    // against a millisecond for the others).
    int inputs;
};

// The reader tests' fixtures, the seeds kept for the fuzzer (the sample
// game's own frames among them) and the inputs that once failed.
const TargetSeeds kSeeds[] = {
    {"layout",
     {"tests/extensions/CCLReader/layouts", "tests/scripting/lua/stage2d_support/layouts",
      "tests/extensions/CCAnimation/Visual/fixtures/ui", "tests/extensions/CCModel/models/ui", "fuzz/seeds/layout",
      "fuzz/regressions/layout"},
     true, 3000},
    {"model", {"tests/extensions/CCModel/models", "fuzz/seeds/model", "fuzz/regressions/model"}, true, 3000},
    {"timeline",
     {"tests/extensions/CCAnimation/Visual/fixtures/anim", "fuzz/seeds/timeline", "fuzz/regressions/timeline"},
     true, 250},
    {"netframe", {"fuzz/seeds/netframe", "fuzz/regressions/netframe"}, false, 3000},
};

void PrintTo(const TargetSeeds& spec, std::ostream* os)
{
    *os << spec.target;
}

// The reader a game document is for, by its top element and, under "Root",
// its first child: a layout is a "UI" document, a model file a "Root" of
// "Model"s, an animation a "Root" of "TimeLine"s and "Embed"s. Empty for
// anything else.
std::string documentKind(const std::string& text)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (names.size() < 2 && (at = text.find('<', at)) != std::string::npos) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            continue;
        }
        size_t end = ++at;
        while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
            ++end;
        }
        if (end > at) {
            names.push_back(text.substr(at, end - at));
        }
        at = end;
    }
    if (!names.empty() && names[0] == "UI") {
        return "layout";
    }
    if (names.size() == 2 && names[0] == "Root") {
        if (names[1] == "Model") {
            return "model";
        }
        if (names[1] == "TimeLine" || names[1] == "Embed") {
            return "timeline";
        }
    }
    return std::string();
}

struct Seeds {
    std::vector<std::string> inputs;
    size_t fromSample = 0;
};

Seeds seedsFor(const TargetSeeds& spec)
{
    std::vector<std::string> files;
    for (const char* folder : spec.folders) {
        // the fuzzer's own folders hold inputs under any name
        const bool fuzzFolder = std::string(folder).compare(0, 5, "fuzz/") == 0;
        collectFiles(kSourceRoot + "/" + folder, !spec.text || fuzzFolder ? "" : ".xml", &files);
    }
    Seeds seeds;
    std::set<std::string> seen;
    for (const std::string& path : files) {
        if (path.find("/README") == std::string::npos && seen.insert(path).second) {
            seeds.inputs.push_back(readFile(path));
            seeds.fromSample += path.find("/sample-") != std::string::npos ? 1 : 0;
        }
    }
    if (spec.text) {
        std::vector<std::string> sample;
        collectFiles(kSourceRoot + "/samples", ".xml", &sample);
        for (const std::string& path : sample) {
            std::string text = readFile(path);
            if (documentKind(text) == spec.target) {
                seeds.inputs.push_back(text);
                ++seeds.fromSample;
            }
        }
    }
    return seeds;
}

// Byte and token edits, a few per input; the tokens are the seeds' own
// element and attribute names plus the markup and numbers readers trip on.
class Mutator {
public:
    Mutator(uint32_t seed, const std::vector<std::string>& seeds, bool text) : m_rng(seed), m_seeds(seeds), m_text(text)
    {
        if (text) {
            std::regex names("<(/?[A-Za-z_][A-Za-z0-9_]*)|([A-Za-z_][A-Za-z0-9_]*)=\"");
            std::set<std::string> found;
            for (const std::string& s : seeds) {
                for (std::sregex_iterator it(s.begin(), s.end(), names), end; it != end; ++it) {
                    found.insert((*it)[1].matched ? "<" + (*it)[1].str() + ">" : " " + (*it)[2].str() + "=\"");
                }
            }
            m_tokens.assign(found.begin(), found.end());
            for (const char* t : {"<", ">", "/>", "\"", "'", "&amp;", "&#0;", "&#xFFFFFFFF;", "<!--", "-->",
                                  "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>", "\xc3", "\xff\xfe", "\0", "%s%n",
                                  "?", ",", ",,", "{", "}", "../", "/"}) {
                m_tokens.push_back(t);
            }
            m_tokens.push_back(std::string(4096, 'A'));
            std::string deep;
            for (int i = 0; i < 200; ++i) {
                deep += "<Node>";
            }
            m_tokens.push_back(deep);
        }
    }

    std::string mutate()
    {
        std::string out = m_seeds[m_rng() % m_seeds.size()];
        const int edits = 1 + static_cast<int>(m_rng() % 4);
        for (int e = 0; e < edits; ++e) {
            edit(out);
        }
        return out;
    }

private:
    size_t at(const std::string& s) { return s.empty() ? 0 : m_rng() % (s.size() + 1); }

    void edit(std::string& s)
    {
        static const char* const kNumbers[] = {"-1", "0", "-0", "2147483648", "-2147483649", "4294967296",
                                               "99999999999999999999", "1e308", "-1e308", "1e-320", "nan", "inf",
                                               "-inf", "0x7fffffff", "", " ", "1,", "1,2,3,4,5,6,7,8,9"};
        static const uint32_t kWords[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0x100000u, 0x100001u,
                                          0xffffu, 0x10000u};
        switch (m_rng() % (m_text ? 9 : 7)) {
        case 0:
            if (!s.empty()) {
                s[m_rng() % s.size()] ^= static_cast<char>(1u << (m_rng() % 8));
            }
            break;
        case 1:
            if (!s.empty()) {
                static const char kBytes[] = {0, 1, 0x7f, static_cast<char>(0x80), static_cast<char>(0xff), '<', '>',
                                              '"', '&', '\n', '/', '='};
                s[m_rng() % s.size()] = kBytes[m_rng() % sizeof(kBytes)];
            }
            break;
        case 2: {
            const size_t from = at(s);
            s.erase(from, 1 + m_rng() % 64);
            break;
        }
        case 3:
            if (!s.empty()) {
                const size_t from = m_rng() % s.size();
                const std::string piece = s.substr(from, 1 + m_rng() % 256);
                s.insert(at(s), piece);
            }
            break;
        case 4: {
            // a little-endian word over four bytes (a length or a count)
            const uint32_t w = kWords[m_rng() % (sizeof(kWords) / sizeof(kWords[0]))];
            const size_t pos = s.size() >= 4 ? m_rng() % (s.size() - 3) : 0;
            for (size_t i = 0; i < 4; ++i) {
                if (pos + i < s.size()) {
                    s[pos + i] = static_cast<char>(w >> (8 * i));
                } else {
                    s.push_back(static_cast<char>(w >> (8 * i)));
                }
            }
            break;
        }
        case 5: {
            // splice: this input's head, another seed's tail
            const std::string& other = m_seeds[m_rng() % m_seeds.size()];
            s = s.substr(0, at(s)) + other.substr(other.empty() ? 0 : m_rng() % other.size());
            break;
        }
        case 6:
            s.resize(at(s));
            break;
        case 7:
            if (!m_tokens.empty()) {
                s.insert(at(s), m_tokens[m_rng() % m_tokens.size()]);
            }
            break;
        default: {
            // a number in the text replaced by one a reader must survive
            std::vector<size_t> starts;
            for (size_t i = 0; i < s.size(); ++i) {
                if (isdigit(static_cast<unsigned char>(s[i])) && (i == 0 || !isdigit(static_cast<unsigned char>(s[i - 1])))) {
                    starts.push_back(i);
                }
            }
            if (!starts.empty()) {
                const size_t from = starts[m_rng() % starts.size()];
                size_t to = from;
                while (to < s.size() && (isdigit(static_cast<unsigned char>(s[to])) || s[to] == '.')) {
                    ++to;
                }
                s.replace(from, to - from, kNumbers[m_rng() % (sizeof(kNumbers) / sizeof(kNumbers[0]))]);
            }
            break;
        }
        }
    }

    std::mt19937 m_rng;
    const std::vector<std::string>& m_seeds;
    bool m_text;
    std::vector<std::string> m_tokens;
};

// Ends the process when one input works longer than the limit, naming the
// file that holds it. It counts the processor time of the thread that runs
// the inputs, which a loaded machine does not stretch as it stretches the
// clock; an input that waits without working is called hung at the tests'
// event deadline instead. It looks twice a second, so starting an input
// costs no more than a store, and ends as soon as it is told to.
class HangWatch {
public:
    explicit HangWatch(const std::string& inputFile)
        : m_file(inputFile), m_clock(runnerClock()), m_thread([this] { watch(); })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void started() { ++m_input; }

private:
    static clockid_t runnerClock()
    {
        clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
        pthread_getcpuclockid(pthread_self(), &clock);
        return clock;
    }

    double worked() const
    {
        struct timespec now = {};
        clock_gettime(m_clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    void hung(const char* how) const
    {
        fprintf(stderr, "an input %s (a hang): %s\n", how, m_file.c_str());
        fflush(stderr);
        _exit(3);
    }

    void watch()
    {
        long seen = 0;
        auto since = std::chrono::steady_clock::now();
        double workedSince = worked();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_done; })) {
                    return;
                }
            }
            const long input = m_input;
            const auto now = std::chrono::steady_clock::now();
            const double work = worked();
            if (input != seen) {
                seen = input;
                since = now;
                workedSince = work;
            } else if (input > 0 && work - workedSince > kInputLimitSeconds) {
                hung("worked longer than the limit");
            } else if (input > 0 && now - since > stage2d_test::kEventDeadline) {
                hung("waited past the tests' event deadline");
            }
        }
    }

    std::string m_file;
    clockid_t m_clock;
    std::atomic<long> m_input{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

class MutationTest : public ::testing::TestWithParam<TargetSeeds> {};

TEST_P(MutationTest, MutatedInputsRunCleanly)
{
    const TargetSeeds& spec = GetParam();
    const Seeds found = seedsFor(spec);
    const std::vector<std::string>& seeds = found.inputs;
    ASSERT_GE(seeds.size(), 1u) << "no seeds for " << spec.target;
    // the sample game's own files: its layout, model and time line, its frames
    EXPECT_GE(found.fromSample, 1u) << "no seed of " << spec.target << " from the sample game";

    const std::string current = "mutation-current-" + std::string(spec.target);
    Mutator mutator(20261212u, seeds, spec.text);
    HangWatch watch(current);
    test::LogCapture quiet; // the readers' complaints about bad input
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GT(spec.inputs, static_cast<int>(seeds.size())) << "every seed is run, then mutations of them";
    int ran = 0;
    for (; ran < spec.inputs; ++ran) {
        const std::string input = ran < static_cast<int>(seeds.size()) ? seeds[ran] : mutator.mutate();
        {
            std::ofstream out(current, std::ios::binary | std::ios::trunc);
            out.write(input.data(), static_cast<std::streamsize>(input.size()));
        }
        watch.started();
        ASSERT_EQ(fuzz::run(spec.target, input), 0) << "input kept in " << current;
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    printf("mutation %s: %d inputs from %zu seeds (%zu of the sample game) in %.1f s\n", spec.target, ran,
           seeds.size(), found.fromSample, spent.count());
#ifdef STAGE2D_HAVE_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the " << spec.target << " inputs leaked (see above)";
#endif
    remove(current.c_str());
}

INSTANTIATE_TEST_SUITE_P(Readers, MutationTest, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<TargetSeeds>& info) { return info.param.target; });

} // namespace
