#include "CCFileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_set>
#include <vector>

#include <boost/filesystem.hpp>
#include <minizip/unzip.h>

#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "support/CCCostBudget.h"
#include "support/CCSaturate.h"
#include "support/ccLoaderLimits.h"

namespace fs = boost::filesystem;

NS_CC_BEGIN

// What a script looks up and reads here is its own, never the content of
// a making it runs in.
static std::string resolve(CCFileUtils* utils, const std::string& name)
{
    CCCostBudget::Outside outside;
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

// Set as writes are made: inside the writable folder nothing on the way is
// followed if a link, and a link itself has its own time set.
bool CCFileUtils_setLastWriteTime(CCFileUtils* utils, const std::string& name, double time)
{
    const std::string path = resolve(utils, name);
    std::string why;
    if (ccSetModifiedTime(path, ccSaturateCast<long long>(time), &why)) {
        return true;
    }
    CCLog("setLastWriteTime: cannot set the time of \"%s\": %s", path.c_str(), why.c_str());
    return false;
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

// Scripts may delete, move and unpack only inside the writable folder (the
// download folder lies in it): a name, resolved (".." and links included),
// must lead strictly inside it (an archive may be unpacked into the writable
// folder itself). A link is removed or moved as itself, never followed, and
// the operation itself follows no link on the way (see ccRemoveInsideFolder
// and CCAtomicBatch), so swapping a folder for a link meanwhile cannot take
// it outside.
static std::string writableFolder(CCFileUtils* utils)
{
    return (utils ? utils : CCFileUtils::sharedFileUtils())->getWritablePath();
}

// A name whose folder is missing cannot be told inside the writable folder,
// and is refused for that: said as such, or empty.
static std::string missingFolder(const std::string& name)
{
    const fs::path folder = fs::path(name).parent_path();
    boost::system::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (folder.empty() || fs::is_directory(status)) {
        return std::string();
    }
    return "\"" + folder.string() + (fs::exists(status) ? "\" is not a folder" : "\" does not exist");
}

// The reason of a failed operation on names already told inside the
// writable folder.
static std::string reasonOf(int error)
{
    return error == ELOOP ? std::string("a folder on the way is a link") : std::string(strerror(error));
}

// The engine's own files (the save, its temporaries, ...) are never what a
// script's operation writes, moves, removes or makes: why not, naming the
// file, when `path` names one; else empty.
static std::string engineFileNamed(const std::string& path)
{
    std::string why;
    return ccIsEngineFile(path, &why) ? why : std::string();
}

static CCRemoveResult removeInsideWritable(CCFileUtils* utils, const std::string& path, const char* what, bool tree)
{
    const std::string owned = engineFileNamed(path);
    if (!owned.empty()) {
        CCLog("%s: refused to remove \"%s\": %s", what, path.c_str(), owned.c_str());
        return kCCRemoveRefused;
    }
    const std::string writable = writableFolder(utils);
    const CCRemoveResult result = ccRemoveInsideFolder(path, writable, tree);
    const int error = errno;
    if (result == kCCRemoveRefused) {
        std::string why = missingFolder(path);
        if (why.empty()) {
            why = "not inside the writable folder " + writable;
        }
        CCLog("%s: refused to remove \"%s\": %s", what, path.c_str(), why.c_str());
    } else if (result == kCCRemoveFailed || (result == kCCRemoveMissing && !tree)) {
        CCLog("%s: cannot remove \"%s\": %s", what, path.c_str(),
              reasonOf(result == kCCRemoveMissing ? ENOENT : error).c_str());
    }
    return result;
}

bool CCFileUtils_removeFile(CCFileUtils* utils, const std::string& name)
{
    return removeInsideWritable(utils, resolve(utils, name), "removeFile", false) == kCCRemoved;
}

// The source goes from its place as a removed file would, so both names are
// held to the writable folder.
bool CCFileUtils_renameFile(CCFileUtils* utils, const std::string& from, const std::string& to)
{
    const std::string source = resolve(utils, from);
    const std::string destination = resolve(utils, to);
    std::string owned = engineFileNamed(source);
    if (owned.empty()) {
        owned = engineFileNamed(destination);
    }
    if (!owned.empty()) {
        CCLog("renameFile: refused to rename \"%s\" to \"%s\": %s", source.c_str(), destination.c_str(),
              owned.c_str());
        return false;
    }
    const std::string writable = writableFolder(utils);
    const CCRenameResult result = ccRenameInsideFolder(source, destination, writable);
    if (result == kCCRenameFailed) {
        CCLog("renameFile: cannot rename \"%s\" to \"%s\": %s", source.c_str(), destination.c_str(),
              reasonOf(errno).c_str());
    } else if (result == kCCRenameSourceRefused || result == kCCRenameDestinationRefused) {
        const std::string& refused = result == kCCRenameSourceRefused ? source : destination;
        std::string why = missingFolder(refused);
        if (why.empty()) {
            why = "\"" + refused + "\" is not inside the writable folder " + writable;
        }
        CCLog("renameFile: refused to rename \"%s\" to \"%s\": %s", source.c_str(), destination.c_str(), why.c_str());
    }
    return result == kCCRenamed;
}

bool CCFileUtils_removeDirectory(CCFileUtils* utils, const std::string& path)
{
    const CCRemoveResult result = removeInsideWritable(utils, path, "removeDirectory", true);
    return result == kCCRemoved || result == kCCRemoveMissing;
}

// Folders are made as every write is: inside the writable folder, walking
// down from it without following a link.
static bool makeFolder(const std::string& path, bool parents, const char* what)
{
    const std::string owned = engineFileNamed(path);
    if (!owned.empty()) {
        CCLog("%s: refused to make \"%s\": %s", what, path.c_str(), owned.c_str());
        return false;
    }
    std::string why;
    if (ccMakeFolderForWriting(path, parents, &why)) {
        return true;
    }
    CCLog("%s: cannot make \"%s\": %s", what, path.c_str(), why.c_str());
    return false;
}

bool CCFileUtils_createDirectory(CCFileUtils*, const std::string& path)
{
    return makeFolder(path, false, "createDirectory");
}

bool CCFileUtils_createDirectories(CCFileUtils*, const std::string& path)
{
    return makeFolder(path, true, "createDirectories");
}

namespace {

const size_t kNameBufferSize = 512;
const size_t kPieceSize = 8192;

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
typedef std::unique_ptr<void, ArchiveCloser> Archive;

// minizip reads the central directory and the entries' own headers in turns,
// a few bytes at a time; through stdio every turn drops the buffer and reads
// it again, which for an archive of many small entries costs more than the
// entries. This reader keeps a few blocks of the archive, the least recently
// used replaced, so a walk reads each block about once.
class ArchiveBlockReader {
public:
    static voidpf ZCALLBACK open(voidpf, const void* path, int mode)
    {
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
            return nullptr;
        }
        FILE* fp = fopen(static_cast<const char*>(path), "rbe");
        if (!fp) {
            return nullptr;
        }
        // the blocks are the buffer
        setvbuf(fp, nullptr, _IONBF, 0);
        long size = -1;
        if (fseek(fp, 0, SEEK_END) != 0 || (size = ftell(fp)) < 0) {
            fclose(fp);
            return nullptr;
        }
        return new ArchiveBlockReader(fp, static_cast<uint64_t>(size));
    }

    static uLong ZCALLBACK read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        return static_cast<ArchiveBlockReader*>(stream)->read(static_cast<unsigned char*>(buffer), size);
    }

    static uLong ZCALLBACK write(voidpf, voidpf, const void*, uLong) { return 0; }

    static ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return static_cast<ArchiveBlockReader*>(stream)->m_position; }

    static long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        ArchiveBlockReader* reader = static_cast<ArchiveBlockReader*>(stream);
        const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                            : origin == ZLIB_FILEFUNC_SEEK_CUR ? reader->m_position
                                                               : reader->m_size;
        reader->m_position = base + offset;
        return 0;
    }

    static int ZCALLBACK close(voidpf, voidpf stream)
    {
        delete static_cast<ArchiveBlockReader*>(stream);
        return 0;
    }

    static int ZCALLBACK error(voidpf, voidpf stream) { return static_cast<ArchiveBlockReader*>(stream)->m_failed ? 1 : 0; }

    static zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def functions = { open, read, write, tell, seek, close, error, nullptr };
        return functions;
    }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr size_t kBlocks = 4;

    struct Block {
        uint64_t start = UINT64_MAX;
        size_t length = 0;
        uint64_t used = 0;
        std::vector<unsigned char> bytes;
    };

    ArchiveBlockReader(FILE* fp, uint64_t size)
        : m_fp(fp)
        , m_size(size)
    {
    }
    ~ArchiveBlockReader() { fclose(m_fp); }

    uLong read(unsigned char* out, uLong size)
    {
        uLong done = 0;
        while (done < size && m_position < m_size) {
            const Block* block = blockAt(m_position - m_position % kBlockSize);
            if (!block) {
                break;
            }
            const size_t offset = static_cast<size_t>(m_position - block->start);
            if (offset >= block->length) {
                break;
            }
            const size_t count = std::min<size_t>(block->length - offset, size - done);
            memcpy(out + done, block->bytes.data() + offset, count);
            done += static_cast<uLong>(count);
            m_position += count;
        }
        return done;
    }

    const Block* blockAt(uint64_t start)
    {
        Block* victim = &m_blocks[0];
        for (Block& block : m_blocks) {
            if (block.start == start) {
                block.used = ++m_clock;
                return &block;
            }
            if (block.used < victim->used) {
                victim = &block;
            }
        }
        victim->bytes.resize(kBlockSize);
        victim->start = UINT64_MAX;
        if (start > static_cast<uint64_t>(LONG_MAX) || fseek(m_fp, static_cast<long>(start), SEEK_SET) != 0) {
            m_failed = true;
            return nullptr;
        }
        const size_t got = fread(victim->bytes.data(), 1, kBlockSize, m_fp);
        if (got < kBlockSize && ferror(m_fp)) {
            m_failed = true;
            return nullptr;
        }
        victim->start = start;
        victim->length = got;
        victim->used = ++m_clock;
        return victim;
    }

    FILE* m_fp;
    uint64_t m_size;
    uint64_t m_position = 0;
    uint64_t m_clock = 0;
    bool m_failed = false;
    Block m_blocks[kBlocks];
};

// An entry name that stays inside the target folder.
bool isSafeEntryName(const char* name, uLong nameLength)
{
    if (nameLength >= kNameBufferSize) {
        return false; // cut by the name buffer
    }
    std::string text(name);
    return text.size() == nameLength && ccIsRelativeNameInside(text);
}

// Adds the folders an entry needs (a folder entry's own included) to the
// set, the deepest first; at one already there it stops, its parents being
// there too. False once the set holds more than the archive's limit.
bool addFoldersOf(const std::string& name, std::unordered_set<std::string>* folders)
{
    size_t slash = name.rfind('/');
    while (slash != std::string::npos && slash > 0) {
        if (!folders->insert(name.substr(0, slash)).second) {
            break;
        }
        if (folders->size() > kArchiveMaxFolders) {
            return false;
        }
        slash = name.rfind('/', slash - 1);
    }
    return true;
}

bool isFolderEntry(const char* name)
{
    size_t length = strlen(name);
    return length > 0 && name[length - 1] == '/';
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

bool refuse(const std::string& archive, const char* entry, const char* why)
{
    CCLog("unzipFile: refused %s: entry \"%s\" %s", archive.c_str(), entry, why);
    return false;
}

// The bytes of the archive one file entry inflates from.
struct PackedRange {
    uint64_t start;
    uint64_t end;
    bool operator<(const PackedRange& other) const { return start < other.start; }
};

// Checks every entry before anything is written: names that stay inside the
// folder, sizes a real entry can have, totals of bytes, folders and name
// bytes within the limits, and no two entries inflating the same bytes (one
// small stream listed many times is the classic archive bomb). What the
// central directory tells is checked first, for all entries, before any
// entry's own header is read.
bool checkEntries(unzFile archive, const std::string& path, uint64_t archiveSize)
{
    uint64_t total = 0;
    uint64_t nameBytes = 0;
    std::unordered_set<std::string> folders;
    bool walked = forEachEntry(archive, [&](const char* name, const unz_file_info& info) {
        if (!isSafeEntryName(name, info.size_filename)) {
            return refuse(path, name, "would leave the target folder");
        }
        if (ccHasTemporaryPart(name)) {
            return refuse(path, name, "takes the name of the engine's temporary files");
        }
        nameBytes += info.size_filename;
        if (nameBytes > kArchiveMaxNameBytes) {
            return refuse(path, name, "takes the archive past its limit of name bytes");
        }
        if (!addFoldersOf(name, &folders)) {
            return refuse(path, name, "takes the archive past its limit of folders");
        }
        if (isFolderEntry(name)) {
            return true; // nothing is read for a folder
        }
        if (info.flag & 1) {
            return refuse(path, name, "is encrypted");
        }
        if (!zipEntrySizesAllowed(info.compression_method, info.compressed_size, info.uncompressed_size,
                                  archiveSize)) {
            return refuse(path, name, "declares sizes past the inflate limits");
        }
        total += info.uncompressed_size;
        if (total > kArchiveMaxExtractedBytes) {
            return refuse(path, name, "takes the archive past its extraction limit");
        }
        return true;
    });
    if (!walked) {
        return false;
    }
    std::vector<PackedRange> ranges;
    walked = forEachEntry(archive, [&](const char* name, const unz_file_info& info) {
        if (isFolderEntry(name) || info.compressed_size == 0) {
            return true;
        }
        // raw: only where its bytes start, without setting up the inflation
        if (unzOpenCurrentFile2(archive, nullptr, nullptr, 1) != UNZ_OK) {
            return refuse(path, name, "cannot be read");
        }
        const uint64_t start = unzGetCurrentFileZStreamPos64(archive);
        unzCloseCurrentFile(archive);
        if (start > archiveSize || info.compressed_size > archiveSize - start) {
            return refuse(path, name, "lies past the end of the archive");
        }
        ranges.push_back(PackedRange { start, start + info.compressed_size });
        return true;
    });
    if (!walked) {
        return false;
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].start < ranges[i - 1].end) {
            return refuse(path, "", "overlaps another entry's bytes");
        }
    }
    return true;
}

// Reads the current entry whole into the batch's next file, kept for the
// batch's commit only once the whole entry has been read and checked. Null
// when it was; otherwise why not.
const char* extractCurrent(unzFile archive, CCAtomicBatch& batch, const std::string& name, uint64_t declared)
{
    if (!batch.add(name)) {
        return "cannot be written";
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        batch.drop();
        return "cannot be read";
    }
    const char* why = nullptr;
    uint64_t written = 0;
    std::vector<char> piece(kPieceSize);
    for (;;) {
        int read = unzReadCurrentFile(archive, piece.data(), static_cast<unsigned>(piece.size()));
        if (read == 0) {
            break;
        }
        if (read < 0) {
            why = "is damaged";
            break;
        }
        written += static_cast<uint64_t>(read);
        if (written > declared) {
            why = "holds more than it declares";
            break;
        }
        if (fwrite(piece.data(), 1, static_cast<size_t>(read), batch.stream()) != static_cast<size_t>(read)) {
            why = "cannot be written";
            break;
        }
    }
    // closing checks the CRC of a whole entry
    const int closed = unzCloseCurrentFile(archive);
    if (!why && written < declared) {
        why = "holds less than it declares";
    } else if (!why && closed == UNZ_CRCERROR) {
        why = "fails its CRC check";
    } else if (!why && closed != UNZ_OK) {
        why = "cannot be read";
    }
    if (why) {
        batch.drop();
        return why;
    }
    return batch.finish() ? nullptr : "cannot be written";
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
    CCCostBudget::Outside outside;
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
    unsigned long long archiveSize = 0;
    if (!ccRegularFileSize(path, &archiveSize)) {
        CCLog("unzipFile: cannot read %s: %s", path.c_str(),
              ccIsDirectory(path) ? "it is a folder" : "no such file");
        return false;
    }
    const std::string writable = writableFolder(utils);
    if (!ccIsFolderWithin(folder, writable)) {
        CCLog("unzipFile: refused %s: the folder \"%s\" is not one inside the writable folder %s", path.c_str(),
              folder.c_str(), writable.c_str());
        return false;
    }
    zlib_filefunc64_def reader = ArchiveBlockReader::functions();
    Archive archive(unzOpen2_64(path.c_str(), &reader));
    if (!archive) {
        if (isEmptyArchive(path)) {
            return true;
        }
        CCLog("unzipFile: cannot read %s: it is not a zip archive", path.c_str());
        return false;
    }
    if (!checkEntries(archive.get(), path, archiveSize)) {
        return false;
    }

    // The entries are put in place together once read: one sync for the
    // whole archive rather than one per file, and never a part of a file
    // under its name. Reading stops at the first entry that fails, and the
    // batch places the ones read before it in archive order, folders at their
    // turn, stopping at the first it cannot place, so what stands afterwards
    // is what extracting them one by one and stopping at the first failure
    // would leave.
    CCAtomicBatch entries(folder, writable);
    std::vector<std::string> names; // of the batch's targets, in its order
    std::string failed;
    const char* why = nullptr;
    bool refused = false;
    const bool walked = forEachEntry(archive.get(), [&](const char* name, const unz_file_info& info) {
        // an entry over the engine's own files is left out, the rest goes on
        std::string owned;
        if (ccIsEngineFile(folder + "/" + name, &owned)) {
            CCLog("unzipFile: refused entry \"%s\" of %s: %s; nothing is written for it", name, path.c_str(),
                  owned.c_str());
            refused = true;
            return true;
        }
        if (isFolderEntry(name)) {
            std::string relative(name);
            relative.pop_back();
            why = entries.addFolder(relative) ? nullptr : "cannot be made";
        } else {
            why = extractCurrent(archive.get(), entries, name, info.uncompressed_size);
        }
        if (why) {
            failed = name;
            return false;
        }
        names.push_back(name);
        return true;
    });
    // A failure in placing comes first in archive order: the entries read
    // after it would not have been reached one by one.
    const bool committed = entries.commit();
    if (!committed && entries.placed() < names.size()) {
        CCLog("unzipFile: stopped in %s: entry \"%s\" cannot be put in place: %s", path.c_str(),
              names[entries.placed()].c_str(), entries.failure().c_str());
    } else if (!committed) {
        CCLog("unzipFile: stopped in %s: %s", path.c_str(), entries.failure().c_str());
    } else if (why) {
        CCLog("unzipFile: stopped in %s: entry \"%s\" %s", path.c_str(), failed.c_str(), why);
    } else if (!walked) {
        CCLog("unzipFile: stopped in %s: the archive cannot be read after entry \"%s\"", path.c_str(),
              names.empty() ? "" : names.back().c_str());
    }
    return walked && committed && !refused;
}

NS_CC_END
