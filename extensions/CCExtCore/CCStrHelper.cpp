#include "CCExtCore/CCStrHelper.h"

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

} // namespace extension
} // namespace stage2d
