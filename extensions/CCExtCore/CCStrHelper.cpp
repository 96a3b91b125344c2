#include "CCExtCore/CCStrHelper.h"

#include <charconv>
#include <cstdint>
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
    // With at most 15 digits the digits as an integer and the power of ten
    // of the fraction are exact doubles, so one division rounds correctly,
    // to the same double strtod gives.
    static const double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) {
        ++p;
    }
    int digits = 0;
    int fractionDigits = 0;
    uint64_t mantissa = 0;
    while (p != last && *p >= '0' && *p <= '9') {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        ++p;
        ++digits;
        if (digits > 15) {
            break;
        }
    }
    if (p != last && *p == '.' && digits <= 15) {
        ++p;
        while (p != last && *p >= '0' && *p <= '9' && digits <= 15) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
            ++digits;
            ++fractionDigits;
        }
    }
    if (digits > 0 && digits <= 15 && p == last) {
        const double value = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
        return static_cast<float>(negative ? -value : value);
    }
    // Longer numbers: the same check of the form, read through from_chars.
    p = negative ? first + 1 : first;
    digits = 0;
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
