#ifndef STAGE2D_TESTS_SUPPORT_LOGCAPTURE_H
#define STAGE2D_TESTS_SUPPORT_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/CCCommon.h"

namespace stage2d {
namespace test {

// Collects CCLog lines while it lives; one at a time.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        CCLogSetSink(&LogCapture::sink);
    }
    ~LogCapture() { CCLogSetSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& all() const { return lines(); }

    // True when some line contains the text.
    bool contains(const std::string& text) const
    {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // How many lines contain the text.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // True when some line contains the text, asked from a thread other than
    // the one that logs.
    bool containsNow(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex());
        return contains(text);
    }

    std::string joined() const
    {
        std::string out;
        for (const std::string& line : lines()) {
            out += line;
            out += '\n';
        }
        return out;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    static std::mutex& mutex()
    {
        static std::mutex s_mutex;
        return s_mutex;
    }
    static void sink(const char* line)
    {
        std::lock_guard<std::mutex> hold(mutex());
        lines().push_back(line);
    }
};

} // namespace test
} // namespace stage2d

#endif
