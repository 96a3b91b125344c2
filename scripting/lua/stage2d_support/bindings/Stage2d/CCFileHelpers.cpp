#include "CCFileHelpers.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <boost/filesystem.hpp>
#include <minizip/unzip.h>

#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "support/CCSaturate.h"

namespace fs = boost::filesystem;

NS_CC_BEGIN

static std::string resolve(CCFileUtils* utils, const std::string& name)
{
    if (!utils) {
        utils = CCFileUtils::sharedFileUtils();
    }
    return utils->fullPathForFilename(name.c_str());
}

bool CCFileUtils_getLastWriteTime(CCFileUtils* utils, const std::string& name, double* time)
{
    boost::system::error_code ec;
    std::time_t t = fs::last_write_time(resolve(utils, name), ec);
    if (ec) {
        return false;
    }
    if (time) {
        *time = static_cast<double>(t);
    }
    return true;
}

bool CCFileUtils_setLastWriteTime(CCFileUtils* utils, const std::string& name, double time)
{
    boost::system::error_code ec;
    fs::last_write_time(resolve(utils, name), ccSaturateCast<std::time_t>(time), ec);
    return !ec;
}

int CCFileUtils_getFileSize(CCFileUtils* utils, const std::string& name)
{
    boost::system::error_code ec;
    boost::uintmax_t size = fs::file_size(resolve(utils, name), ec);
    if (ec) {
        return -1;
    }
    return size > static_cast<boost::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

bool CCFileUtils_removeFile(CCFileUtils* utils, const std::string& name)
{
    boost::system::error_code ec;
    bool removed = fs::remove(resolve(utils, name), ec);
    return !ec && removed;
}

bool CCFileUtils_renameFile(CCFileUtils* utils, const std::string& from, const std::string& to)
{
    boost::system::error_code ec;
    fs::rename(resolve(utils, from), resolve(utils, to), ec);
    return !ec;
}

// The parts of a "/"-separated name, in order (empty parts included).
static std::vector<std::string> pathParts(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// "", ".", ".." and "/" in any spelling ("./", "a/..", "//", "../.."): the
// folder the name ends up at, lexically, is the current one, one of its
// ancestors or the root.
static bool isRefusedForRemoval(const std::string& path)
{
    std::vector<std::string> kept;
    for (const std::string& part : pathParts(path)) {
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else {
                kept.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
    }
    for (const std::string& part : kept) {
        if (part != "..") {
            return false;
        }
    }
    return true;
}

bool CCFileUtils_removeDirectory(CCFileUtils* utils, const std::string& path)
{
    if (isRefusedForRemoval(path)) {
        return false;
    }
    boost::system::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

bool CCFileUtils_createDirectory(CCFileUtils* utils, const std::string& path)
{
    boost::system::error_code ec;
    bool created = fs::create_directory(path, ec);
    return !ec && created;
}

bool CCFileUtils_createDirectories(CCFileUtils* utils, const std::string& path)
{
    boost::system::error_code ec;
    bool created = fs::create_directories(path, ec);
    return !ec && created;
}

namespace {

const size_t kNameBufferSize = 512;
const size_t kPieceSize = 8192;

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
typedef std::unique_ptr<void, ArchiveCloser> Archive;

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// An entry name that stays inside the target folder.
bool isSafeEntryName(const char* name, uLong nameLength)
{
    if (nameLength >= kNameBufferSize) {
        return false; // cut by the name buffer
    }
    std::string text(name);
    if (text.size() != nameLength || text.empty() || text[0] == '/' || text.find('\\') != std::string::npos) {
        return false;
    }
    for (const std::string& part : pathParts(text)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Visits every entry in archive order; false as soon as `visit` or the walk
// fails.
template <class Visit>
bool forEachEntry(unzFile archive, Visit visit)
{
    unz_global_info global;
    if (unzGetGlobalInfo(archive, &global) != UNZ_OK) {
        return false;
    }
    if (global.number_entry > 0 && unzGoToFirstFile(archive) != UNZ_OK) {
        return false;
    }
    for (uLong i = 0; i < global.number_entry; ++i) {
        unz_file_info info;
        char name[kNameBufferSize];
        if (unzGetCurrentFileInfo(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        name[sizeof(name) - 1] = '\0';
        if (!visit(name, info)) {
            return false;
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            return false;
        }
    }
    return true;
}

bool extractCurrent(unzFile archive, const std::string& target)
{
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        return false;
    }
    bool ok = true;
    {
        std::unique_ptr<FILE, FileCloser> out(fopen(target.c_str(), "wb"));
        if (!out) {
            ok = false;
        } else {
            std::vector<char> piece(kPieceSize);
            for (;;) {
                int read = unzReadCurrentFile(archive, piece.data(), static_cast<unsigned>(piece.size()));
                if (read < 0) {
                    ok = false;
                    break;
                }
                if (read == 0) {
                    break;
                }
                if (fwrite(piece.data(), 1, static_cast<size_t>(read), out.get()) != static_cast<size_t>(read)) {
                    ok = false;
                    break;
                }
            }
            if (fclose(out.release()) != 0) {
                ok = false;
            }
        }
    }
    unzCloseCurrentFile(archive);
    return ok;
}

// minizip cannot open an archive without entries: only the 22-byte end
// record ("PK\5\6", entry counts 0), perhaps with a comment of up to 64 KB.
bool isEmptyArchive(const std::string& path)
{
    unsigned long long size = 0;
    if (!ccRegularFileSize(path, &size) || size < 22 || size > 22 + 0xffff) {
        return false;
    }
    unsigned long length = 0;
    std::unique_ptr<unsigned char[]> record(ccReadRegularFile(path, &length));
    if (!record || length < 22) {
        return false;
    }
    const unsigned char* r = record.get();
    bool endRecord = r[0] == 'P' && r[1] == 'K' && r[2] == 5 && r[3] == 6;
    bool noEntries = r[8] == 0 && r[9] == 0 && r[10] == 0 && r[11] == 0;
    return endRecord && noEntries;
}

} // namespace

bool CCFileUtils_unzipFile(CCFileUtils* utils, const std::string& archivePath, const std::string& folder)
{
    std::string path = resolve(utils, archivePath);
    Archive archive(unzOpen(path.c_str()));
    if (!archive) {
        return isEmptyArchive(path);
    }
    // every name is checked before the first byte is written
    bool safe = forEachEntry(archive.get(), [](const char* name, const unz_file_info& info) {
        return isSafeEntryName(name, info.size_filename);
    });
    if (!safe) {
        return false;
    }

    std::string base = folder;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    return forEachEntry(archive.get(), [&](const char* name, const unz_file_info&) {
        std::string target = base + name;
        if (target.back() == '/') {
            boost::system::error_code ec;
            fs::file_status status = fs::status(target, ec);
            if (fs::exists(status)) {
                return true;
            }
            return fs::create_directory(target, ec) && !ec;
        }
        return extractCurrent(archive.get(), target);
    });
}

NS_CC_END
