#include "CCExtCore/CCStrHelper.h"

#include <charconv>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace stage2d {
namespace extension {

std::string CCStrHelper::TranslatePath(const std::string& path, const std::string& base)
{
    if (!path.empty() && path[0] == '/') {
        return path.substr(1);
    }

    const std::string::size_type baseSlash = base.rfind('/');
    std::string full = baseSlash == std::string::npos ? std::string() : base.substr(0, baseSlash + 1);
    full += path;

    std::vector<SubStr> segments;
    segments.reserve(4);
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type slash = full.find('/', start);
        if (slash == std::string::npos) {
            break;
        }
        const std::string::size_type length = slash - start;
        if (length == 0 || (length == 1 && full[start] == '.')) {
            // "//", a leading "/" and "./" add nothing
        } else if (length == 2 && full.compare(start, 2, "..") == 0) {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else {
            segments.push_back(SubStr{static_cast<unsigned int>(start), static_cast<unsigned int>(length + 1)});
        }
        start = slash + 1;
    }
    // The file name is kept as written, even "." or "..".
    if (start < full.size()) {
        segments.push_back(SubStr{static_cast<unsigned int>(start), static_cast<unsigned int>(full.size() - start)});
    }

    std::string result;
    result.reserve(full.size());
    for (const SubStr& s : segments) {
        result.append(full, s.start, s.length);
    }
    return result;
}

std::string CCStrHelper::GetFileName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CCStrHelper::GetLastModuleName(const std::string& name)
{
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

float CCStrHelper::ToFloat(const char* first, const char* last)
{
    // Readers call this for every number attribute; strtod's generality
    // (locale, spaces, signs, hex, exponents) costs more than the rest of
    // the attribute. A whole-range plain decimal rounds the same through
    // from_chars; anything else is left to atof.
    const char* p = first;
    if (p != last && *p == '-') {
        ++p;
    }
    int digits = 0;
    while (p != last && *p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (p != last && *p == '.') {
        ++p;
        while (p != last && *p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits > 0 && p == last) {
        double value = 0;
        const std::from_chars_result read = std::from_chars(first, last, value);
        if (read.ec == std::errc() && read.ptr == last) {
            return static_cast<float>(value);
        }
    }
    return static_cast<float>(atof(std::string(first, last).c_str()));
}

} // namespace extension
} // namespace stage2d
