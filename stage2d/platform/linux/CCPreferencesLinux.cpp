#include "platform/CCPreferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCStopRequest.h"
#include "platform/linux/CCFileAccessLinux.h"
#include "platform/linux/CCPlistLinux.h"
#include "support/CCCostBudget.h"
#include "support/CCSaturate.h"

NS_CC_BEGIN

struct CCPreferences::Impl {
    std::string path;
    std::map<std::string, CCPlistValue> values;
    bool dirty = false;
    // a save there that was not read, or not kept aside, stays where it is:
    // nothing is written over it; why, and what mends it, for the lines
    // that say so
    bool keepFailed = false;
    std::string keptBecause;
    std::string mend;
    // the folder is another running process's: nothing is written there
    bool heldElsewhere = false;

    const CCPlistValue* find(const std::string& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }

    void set(const std::string& key, CCPlistValue value)
    {
        values[key] = std::move(value);
        dirty = true;
    }
};

static CCPreferences* s_sharedPreferences = nullptr;

namespace {

// The writable folder this process claimed for its saves, its lock and
// whether another process holds it instead. Never destroyed: the store's
// end at the program's exit still asks.
struct SaveFolderClaim {
    std::string folder;
    bool claimed = false;
    bool heldElsewhere = false;
    std::string holder; // who holds it, for the lines
    int fd = -1;

    static SaveFolderClaim& shared()
    {
        static SaveFolderClaim* s_claim = new SaveFolderClaim();
        return *s_claim;
    }
};

const char kOwnFolderRemedy[] = "a folder of its own (XDG_DATA_HOME set to another folder)";

// The process named in a holder's lock file, as it wrote it: its id alone.
std::string holderOf(int fd)
{
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
    std::string pid(text, n > 0 ? static_cast<size_t>(n) : 0);
    pid = pid.substr(0, pid.find('\n'));
    if (pid.empty() || pid.size() > 10 || pid.find_first_not_of("0123456789") != std::string::npos) {
        return "another running client";
    }
    return "another running client (process " + pid + ")";
}

// Why the system did not let the save be read, and what mends it: a
// shortage of the process or the system is no fault of the file.
void unreadReason(int error, std::string* why, std::string* mend)
{
    *why = strerror(error);
    switch (error) {
    case EMFILE: {
        struct rlimit limit = {};
        getrlimit(RLIMIT_NOFILE, &limit);
        *why += ": the game had all the ";
        if (limit.rlim_cur != RLIM_INFINITY) {
            *why += std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) + " ";
        }
        *why += "file descriptors it may have open in use, not a fault of the file";
        *mend = "let the game hold fewer files open at once, or raise its limit of open files (ulimit -n),";
        break;
    }
    case ENFILE:
        *why += ": the system had no file descriptor left, not a fault of the file";
        *mend = "close programs that hold many files open, or raise the system's limit (fs.file-max),";
        break;
    case ENOMEM:
        *why += ": the system was short of memory, not a fault of the file";
        *mend = "free memory";
        break;
    case EACCES:
    case EPERM:
        *mend = "make it readable (its permissions)";
        break;
    default:
        *mend = "make it readable (its permissions, the disk)";
        break;
    }
}

// Writes what is still pending when the program ends (or says that the play
// was not saved).
struct FlushAtExit {
    ~FlushAtExit()
    {
        CCPreferences::purgeSharedPreferences();
    }
} s_flushAtExit;

int saturateToInt(int64_t i, bool isUnsigned)
{
    if (isUnsigned || i > INT_MAX) {
        return INT_MAX;
    }
    return i < INT_MIN ? INT_MIN : static_cast<int>(i);
}

double numberOf(const CCPlistValue& v)
{
    switch (v.kind) {
    case CCPlistValue::kInteger:
        return v.isUnsigned ? static_cast<double>(static_cast<uint64_t>(v.integer)) : static_cast<double>(v.integer);
    case CCPlistValue::kReal:
        return v.real;
    case CCPlistValue::kBool:
        return v.boolean ? 1 : 0;
    case CCPlistValue::kString:
        return atof(v.text.c_str());
    default:
        return 0;
    }
}

// "yes" and "true" in any case, or a number that is not zero.
bool textBoolValue(const std::string& text)
{
    const char* p = text.c_str();
    while (isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (*p == 'y' || *p == 'Y' || *p == 't' || *p == 'T') {
        return true;
    }
    if (*p == '+' || *p == '-') {
        ++p;
    }
    while (*p == '0') {
        ++p;
    }
    return *p >= '1' && *p <= '9';
}

}  // namespace

CCPreferences* CCPreferences::sharedPreferences()
{
    if (!s_sharedPreferences) {
        s_sharedPreferences = new CCPreferences();
    }
    return s_sharedPreferences;
}

void CCPreferences::purgeSharedPreferences()
{
    if (s_sharedPreferences) {
        s_sharedPreferences->finish();
        delete s_sharedPreferences;
        s_sharedPreferences = nullptr;
    }
}

std::string CCPreferences::storePath()
{
    return CCFileUtils::sharedFileUtils()->getWritablePath() + kCCPreferencesFileName;
}

// Two processes saving in one folder would each replace the whole save with
// their own values, the last to flush wiping what the other won. The lock
// goes with its process (a crash, SIGKILL), and not to the programs it runs.
bool CCPreferences::claimSaveFolder()
{
    SaveFolderClaim& claim = SaveFolderClaim::shared();
    const std::string folder = CCFileUtils::sharedFileUtils()->getWritablePath();
    if (claim.claimed && claim.folder == folder) {
        return !claim.heldElsewhere;
    }
    if (claim.fd >= 0) {
        close(claim.fd);
        claim.fd = -1;
    }
    claim.folder = folder;
    claim.claimed = true;
    claim.heldElsewhere = false;
    claim.holder.clear();

    std::string failure;
    const int folderFd = ccOpenFolderForWriting(folder, std::vector<std::string>(), true, &failure);
    int fd = -1;
    if (folderFd >= 0) {
        fd = openat(folderFd, kCCSaveLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = ccWriteFailure(folder + kCCSaveLockFileName, errno);
        }
        close(folderFd);
    }
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // names this process to a second one (nothing else reads it)
            const std::string pid = std::to_string(static_cast<long long>(getpid())) + "\n";
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                CCLogDebug("the lock %s%s does not name this process: %s", folder.c_str(), kCCSaveLockFileName,
                           strerror(errno));
            }
            claim.fd = fd;
            return true;
        }
        const int error = errno;
        if (error == EWOULDBLOCK) {
            claim.heldElsewhere = true;
            claim.holder = holderOf(fd);
            close(fd);
            CCLog("the save folder %s is in use by %s: this one reads the saved values there but writes none; to save "
                  "its play, run it with %s",
                  folder.c_str(), claim.holder.c_str(), kOwnFolderRemedy);
            return false;
        }
        failure = strerror(error);
        close(fd);
    }
    CCLog("the save folder %s can not be locked for this client (%s); it saves there without the lock, which keeps a "
          "second client from writing over its saves",
          folder.c_str(), failure.c_str());
    return true;
}

bool CCPreferences::writesSave() const
{
    return !m_pImpl->heldElsewhere && !m_pImpl->keepFailed;
}

CCPreferences::CCPreferences()
    : m_pImpl(new Impl())
{
    m_pImpl->path = storePath();
    m_pImpl->heldElsewhere = !claimSaveFolder();
    // the save is the game's own, whatever making asked for it first
    CCCostBudget::Outside outside;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> bytes(ccReadRegularFile(m_pImpl->path, &size));
    if (!bytes) {
        if (errno != ENOENT) {
            keepUnread(errno);
        }
        return; // else no save yet
    }
    CCPlistValue root;
    if (!ccPlistParse(bytes.get(), size, root) || root.kind != CCPlistValue::kDict) {
        if (m_pImpl->heldElsewhere) {
            // the holder's to keep aside
            CCLog("the saved values in %s can not be read; the file is left as it is for %s, and this one starts with "
                  "no values",
                  m_pImpl->path.c_str(), SaveFolderClaim::shared().holder.c_str());
            return;
        }
        keepDamaged();
        return;
    }
    for (size_t i = 0; i < root.items.size(); ++i) {
        const CCPlistValue& v = root.items[i];
        if (v.kind != CCPlistValue::kDict && v.kind != CCPlistValue::kArray) {
            m_pImpl->values[root.keys[i]] = v;
        }
    }
}

// A save whose bytes, read whole, are not a store still holds the player's
// progress: it is moved aside, and the next flush writes a new one.
void CCPreferences::keepDamaged()
{
    const std::string& path = m_pImpl->path;
    std::string kept;
    std::string why;
    if (ccMoveAside(path, kCCDamagedMark, &kept, &why)) {
        CCLog("the saved values in %s can not be read; the file is kept as %s, and the game starts with no values",
              path.c_str(), kept.c_str());
        return;
    }
    m_pImpl->keepFailed = true;
    m_pImpl->keptBecause = "are damaged and could not be kept aside (" + why + ")";
    m_pImpl->mend = "let it be moved aside (its folder's permissions, the disk)";
    CCLog("the saved values in %s can not be read, and the file can not be kept aside (%s); the game starts with no "
          "values and saves none over it",
          path.c_str(), why.c_str());
}

// A save the system did not let be read (permission, descriptors, the
// disk) says nothing of its bytes: it stays where it is, and nothing is
// written over it this run.
void CCPreferences::keepUnread(int error)
{
    std::string why;
    unreadReason(error, &why, &m_pImpl->mend);
    m_pImpl->keepFailed = true;
    m_pImpl->keptBecause = "could not be read at the start (" + why + ")";
    CCLog("the saved values in %s can not be read (%s); the file is left as it is, and the game starts with no "
          "values and saves none over it",
          m_pImpl->path.c_str(), why.c_str());
}

// The store's end: what is pending is written, or the play that set it
// was not saved, said once.
void CCPreferences::finish()
{
    if (m_pImpl->heldElsewhere) {
        if (m_pImpl->dirty) {
            CCLog("this play was not saved: its save folder %s is in use by %s; run it with %s, or one client at a "
                  "time",
                  SaveFolderClaim::shared().folder.c_str(), SaveFolderClaim::shared().holder.c_str(),
                  kOwnFolderRemedy);
        }
    } else if (!m_pImpl->keepFailed) {
        synchronize();
    } else if (m_pImpl->dirty) {
        CCLog("this play was not saved: the saved values in %s %s, and the file is kept as it is; %s before the game "
              "starts again, which then plays on from it",
              m_pImpl->path.c_str(), m_pImpl->keptBecause.c_str(), m_pImpl->mend.c_str());
    }
}

CCPreferences::~CCPreferences()
{
    delete m_pImpl;
}

bool CCPreferences::hasKey(const std::string& key) const
{
    return m_pImpl->find(key) != nullptr;
}

bool CCPreferences::boolForKey(const std::string& key) const
{
    const CCPlistValue* v = m_pImpl->find(key);
    if (!v) {
        return false;
    }
    switch (v->kind) {
    case CCPlistValue::kBool:
        return v->boolean;
    case CCPlistValue::kString:
        return textBoolValue(v->text);
    case CCPlistValue::kInteger:
        return v->integer != 0;
    default:
        return numberOf(*v) != 0;
    }
}

int CCPreferences::integerForKey(const std::string& key) const
{
    const CCPlistValue* v = m_pImpl->find(key);
    if (!v) {
        return 0;
    }
    switch (v->kind) {
    case CCPlistValue::kInteger:
        return saturateToInt(v->integer, v->isUnsigned);
    case CCPlistValue::kString: {
        long long i = strtoll(v->text.c_str(), nullptr, 10);
        return saturateToInt(static_cast<int64_t>(i), false);
    }
    default:
        return ccSaturateInt(numberOf(*v));
    }
}

float CCPreferences::floatForKey(const std::string& key) const
{
    return static_cast<float>(doubleForKey(key));
}

double CCPreferences::doubleForKey(const std::string& key) const
{
    const CCPlistValue* v = m_pImpl->find(key);
    return v ? numberOf(*v) : 0;
}

std::string CCPreferences::stringForKey(const std::string& key) const
{
    const CCPlistValue* v = m_pImpl->find(key);
    return v ? v->scalarText() : std::string();
}

void CCPreferences::setBool(const std::string& key, bool value)
{
    m_pImpl->set(key, CCPlistValue::makeBool(value));
}

void CCPreferences::setInteger(const std::string& key, int value)
{
    m_pImpl->set(key, CCPlistValue::makeInteger(value));
}

void CCPreferences::setFloat(const std::string& key, float value)
{
    // Kept as the float's own value, so that it reads back as the same float.
    m_pImpl->set(key, CCPlistValue::makeReal(static_cast<double>(value)));
}

void CCPreferences::setDouble(const std::string& key, double value)
{
    m_pImpl->set(key, CCPlistValue::makeReal(value));
}

void CCPreferences::setString(const std::string& key, const std::string& value)
{
    m_pImpl->set(key, CCPlistValue::makeString(value));
}

void CCPreferences::removeKey(const std::string& key)
{
    if (m_pImpl->values.erase(key) > 0) {
        m_pImpl->dirty = true;
    }
}

bool CCPreferences::synchronize()
{
    if (!m_pImpl->dirty) {
        return true;
    }
    // The game's flush is its commit point: once the stop cut the game
    // short, what it set since its last one may be half a save, and stays
    // unwritten.
    if (ccStopCutShort()) {
        return false;
    }
    // Written over the save, what this process set would wipe what the
    // folder's holder saves.
    if (m_pImpl->heldElsewhere) {
        CCLog("the flush writes nothing to %s: its folder is in use by %s; run this one with %s", m_pImpl->path.c_str(),
              SaveFolderClaim::shared().holder.c_str(), kOwnFolderRemedy);
        return false;
    }
    // What the game set was built on values it never got: written over the
    // save, it would lose more than this play. A save readable by now is
    // kept all the same, and the loss is said at each flush.
    if (m_pImpl->keepFailed) {
        CCLog("the flush writes nothing to %s: the saved values there %s, and the file is kept as it is",
              m_pImpl->path.c_str(), m_pImpl->keptBecause.c_str());
        return false;
    }
    CCCostBudget::Outside outside;
    CCPlistValue root = CCPlistValue::makeDict();
    for (const auto& entry : m_pImpl->values) {
        root.keys.push_back(entry.first);
        root.items.push_back(entry.second);
    }
    std::string xml = ccPlistToXML(root);
    std::string why;
    if (!ccWriteFileAtomically(m_pImpl->path, xml.data(), xml.size(), &why)) {
        CCLog("can not write the preferences to %s: %s", m_pImpl->path.c_str(), why.c_str());
        return false;
    }
    m_pImpl->dirty = false;
    return true;
}

NS_CC_END
