#ifndef STAGE2D_TESTS_SUPPORT_ZIPWRITER_H
#define STAGE2D_TESTS_SUPPORT_ZIPWRITER_H

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace stage2d {
namespace test {

// Writes an archive of (name, contents) entries in order, with minizip as
// an archiving program writes one; a name ending in "/" is a folder entry.
// False when it could not be written whole.
inline bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     int method = Z_DEFLATED)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info = {};
        ok = ok && zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        if (!entry.second.empty()) {
            ok = ok &&
                 zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size())) == ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace test
} // namespace stage2d

#endif
