#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/CCPreferences.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/CCCostBudget.h"
#include "support/TempDir.h"
#include "support/linux/DescriptorsUsedUp.h"
#include "support/user_default/CCUserDefault.h"

using namespace stage2d;

namespace {

std::vector<std::string> s_log;

void captureUserDefaultLog(const char* line)
{
    s_log.push_back(line);
}

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCFileUtilsLinux::setWritablePathOverride(tmp.path() + "data");
        s_log.clear();
        CCLogSetSink(captureUserDefaultLog);
        ud = CCUserDefault::sharedUserDefault();
        legacy = tmp.path() + "data/UserDefault.xml";
    }

    void TearDown() override
    {
        CCLogSetSink(nullptr);
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        CCFileUtilsLinux::setWritablePathOverride("");
    }

    // A fresh process as far as the store is concerned: only the files stay.
    void restart()
    {
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtils::purgeFileUtils();
        ud = CCUserDefault::sharedUserDefault();
    }

    void writeLegacy(const std::string& body)
    {
        tmp.write("data/UserDefault.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot>" + body +
                                              "</userDefaultRoot>\n");
    }

    std::string legacyText() { return TempDir::exists(legacy) ? TempDir::read(legacy) : "<gone>"; }

    TempDir tmp;
    CCUserDefault* ud = nullptr;
    std::string legacy;
};

TEST_F(UserDefaultTest, TypedValuesWithDefaults)
{
    EXPECT_EQ(CCUserDefault::getXMLFilePath(), legacy);
    EXPECT_FALSE(CCUserDefault::isXMLFileExist());

    EXPECT_EQ(ud->getIntegerForKey("never"), 0);
    EXPECT_EQ(ud->getIntegerForKey("never", 7), 7);
    EXPECT_FALSE(ud->getBoolForKey("never"));
    EXPECT_TRUE(ud->getBoolForKey("never", true));
    EXPECT_EQ(ud->getFloatForKey("never", 1.5f), 1.5f);
    EXPECT_EQ(ud->getDoubleForKey("never", 2.25), 2.25);
    EXPECT_EQ(ud->getStringForKey("never"), "");
    EXPECT_EQ(ud->getStringForKey("never", "dflt"), "dflt");

    ud->setIntegerForKey("i", -12);
    ud->setBoolForKey("b", true);
    ud->setFloatForKey("f", 0.1f);
    ud->setDoubleForKey("d", 1.0 / 3);
    ud->setStringForKey("s", "h\xC3\xA9llo <&>");
    EXPECT_EQ(ud->getIntegerForKey("i", 5), -12);
    EXPECT_TRUE(ud->getBoolForKey("b", false));
    EXPECT_EQ(ud->getFloatForKey("f"), 0.1f);
    EXPECT_EQ(ud->getDoubleForKey("d"), 1.0 / 3);
    EXPECT_EQ(ud->getStringForKey("s"), "h\xC3\xA9llo <&>");

    // Read with another type than written.
    EXPECT_EQ(ud->getStringForKey("i"), "-12");
    EXPECT_EQ(ud->getIntegerForKey("b"), 1);
    EXPECT_EQ(ud->getIntegerForKey("d"), 0);
    ud->setStringForKey("yes", "YES");
    EXPECT_TRUE(ud->getBoolForKey("yes"));
    ud->setDoubleForKey("big", 1e20);
    EXPECT_EQ(ud->getIntegerForKey("big"), 2147483647);

    // Nothing is created where it was never asked for.
    EXPECT_FALSE(CCUserDefault::isXMLFileExist());
    EXPECT_EQ(ud->getIntegerForKey(nullptr, 3), 3);
    ud->setIntegerForKey(nullptr, 1);
}

TEST_F(UserDefaultTest, ValuesPersistAcrossAFreshInstance)
{
    ud->setIntegerForKey("level", 42);
    ud->setStringForKey("name", "ann");
    ud->setFloatForKey("volume", 0.75f);
    ud->flush();
    ud->setBoolForKey("unflushed", true);

    restart();
    EXPECT_EQ(ud->getIntegerForKey("level"), 42);
    EXPECT_EQ(ud->getStringForKey("name"), "ann");
    EXPECT_EQ(ud->getFloatForKey("volume"), 0.75f);
    // Pending changes are written when the store goes away.
    EXPECT_TRUE(ud->getBoolForKey("unflushed"));
    EXPECT_TRUE(TempDir::exists(CCPreferences::storePath()));
}

TEST_F(UserDefaultTest, LegacyFileIsMigratedKeyByKeyAndThenDeleted)
{
    writeLegacy("<a>12</a><b>true</b>");
    ASSERT_TRUE(CCUserDefault::isXMLFileExist());

    EXPECT_EQ(ud->getIntegerForKey("a"), 12);
    // The store holds it now, written to disk; the file keeps only b.
    EXPECT_EQ(CCPreferences::sharedPreferences()->integerForKey("a"), 12);
    EXPECT_EQ(legacyText().find("<a>"), std::string::npos);
    EXPECT_NE(legacyText().find("<b>true</b>"), std::string::npos);

    EXPECT_TRUE(ud->getBoolForKey("b"));
    // A root without children stays until the next lookup.
    ASSERT_TRUE(CCUserDefault::isXMLFileExist());
    EXPECT_EQ(legacyText().find("<b>"), std::string::npos);
    EXPECT_NE(legacyText().find("userDefaultRoot"), std::string::npos);

    EXPECT_EQ(ud->getIntegerForKey("other", 9), 9);
    EXPECT_FALSE(CCUserDefault::isXMLFileExist());

    restart();
    EXPECT_EQ(ud->getIntegerForKey("a"), 12);
    EXPECT_TRUE(ud->getBoolForKey("b"));
}

TEST_F(UserDefaultTest, LegacyConversions)
{
    writeLegacy("<flag>yes</flag><n>7abc</n><x>2.5</x><s> padded </s><keep>1</keep>");
    EXPECT_FALSE(ud->getBoolForKey("flag", true));
    EXPECT_EQ(ud->getIntegerForKey("n"), 7);
    EXPECT_EQ(ud->getFloatForKey("x"), 2.5f);
    EXPECT_EQ(ud->getStringForKey("s"), " padded ");
    EXPECT_EQ(legacyText().find("flag"), std::string::npos);
    EXPECT_NE(legacyText().find("<keep>1</keep>"), std::string::npos);
}

TEST_F(UserDefaultTest, SettingAKeyRemovesItFromTheLegacyFile)
{
    writeLegacy("<name>old</name><other>1</other>");
    ud->setStringForKey("name", "new");
    EXPECT_EQ(legacyText().find("name"), std::string::npos);
    EXPECT_EQ(ud->getStringForKey("name"), "new");
}

TEST_F(UserDefaultTest, EmptyLegacyElementIsDroppedAndTheStoreAnswers)
{
    ud->setIntegerForKey("score", 5);
    writeLegacy("<score></score><empty/><other>1</other>");
    EXPECT_EQ(ud->getIntegerForKey("score", 1), 5);
    EXPECT_EQ(ud->getStringForKey("empty", "d"), "d");
    EXPECT_EQ(legacyText().find("score"), std::string::npos);
    EXPECT_EQ(legacyText().find("empty"), std::string::npos);
}

TEST_F(UserDefaultTest, UnreadableLegacyFileIsLoggedAndIgnored)
{
    ud->setIntegerForKey("k", 3);
    tmp.write("data/UserDefault.xml", "<root><k>1</k>");
    EXPECT_EQ(ud->getIntegerForKey("k"), 3);
    ASSERT_FALSE(s_log.empty());
    EXPECT_EQ(s_log.back(), "Stage2d: read root node error");
    // A malformed file is left alone.
    EXPECT_TRUE(CCUserDefault::isXMLFileExist());

    // A folder in its place is not a file at all.
    remove(legacy.c_str());
    tmp.mkdir("data/UserDefault.xml");
    EXPECT_FALSE(CCUserDefault::isXMLFileExist());
    EXPECT_EQ(ud->getIntegerForKey("k"), 3);
}

bool interrupt(const std::string&)
{
    return false;
}

TEST_F(UserDefaultTest, InterruptedFlushKeepsThePreviousStore)
{
    ud->setIntegerForKey("coins", 100);
    ud->flush();
    std::string before = TempDir::read(CCPreferences::storePath());

    ud->setIntegerForKey("coins", 250);
    ccSetAtomicWriteHook(interrupt);
    ud->flush();
    ccSetAtomicWriteHook(nullptr);
    EXPECT_EQ(TempDir::read(CCPreferences::storePath()), before);

    // A crash now: the in-memory change is lost, the old file stays readable.
    ccSetAtomicWriteHook(interrupt);
    CCPreferences::purgeSharedPreferences();
    ccSetAtomicWriteHook(nullptr);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("coins"), 100);
}

// The store and the legacy file sit in the writable folder itself: a link
// in place of either is replaced as itself, and what it points to is never
// written.
TEST_F(UserDefaultTest, ALinkInPlaceOfAStoreIsReplacedNotWrittenThrough)
{
    TempDir outside;
    const std::string victim = outside.write("victim.plist", "theirs");
    const std::string legacyText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot><gems>3</gems>"
                                   "<old>1</old></userDefaultRoot>\n";
    const std::string victimLegacy = outside.write("legacy.xml", legacyText);
    ud->flush();
    CCPreferences::purgeSharedPreferences();
    ASSERT_EQ(symlink(victim.c_str(), CCPreferences::storePath().c_str()), 0);
    ASSERT_EQ(symlink(victimLegacy.c_str(), legacy.c_str()), 0);
    restart();
    ud->setIntegerForKey("coins", 7);
    ud->flush();
    EXPECT_EQ(ud->getIntegerForKey("gems"), 3) << "migrated, so the legacy file is written back";
    EXPECT_EQ(TempDir::read(victim), "theirs");
    EXPECT_EQ(TempDir::read(victimLegacy), legacyText);
    for (const std::string& path : { CCPreferences::storePath(), legacy }) {
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    }
    restart();
    EXPECT_EQ(ud->getIntegerForKey("coins"), 7);
}

// A save that cannot be read (damaged on disk, or holding no dictionary)
// still holds the player's progress: it is moved aside beside the store
// under a name that says so, never over another, one line names it, the
// game starts with no values, and its next flush writes a new store. When
// every such name is taken, it stays in place and nothing is saved over it.
// No store at all is no damage.
TEST_F(UserDefaultTest, AnUnreadableStoreIsKeptAsideAndTheGameStartsEmpty)
{
    const std::string store = CCPreferences::storePath();
    ud->setIntegerForKey("coins", 100);
    restart();
    EXPECT_EQ(ud->getIntegerForKey("coins", -1), 100);
    EXPECT_TRUE(s_log.empty()) << s_log.front();
    auto kept = [&](const std::string& as) {
        return std::vector<std::string>{ "Stage2d: the saved values in " + store +
                                         " can not be read; the file is kept as " + as +
                                         ", and the game starts with no values" };
    };
    const std::string torn = "<plist><dict><key>coins</key><integer>100</integer><key>gems</key>";
    const std::string notADictionary = "<plist><array><integer>1</integer></array></plist>";
    const std::vector<std::pair<std::string, std::string>> cases = {
        { torn, store + ".damaged" },
        { notADictionary, store + ".damaged-2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        CCUserDefault::purgeSharedUserDefault();
        tmp.write("data/Preferences.plist", c.first);
        s_log.clear();
        ud = CCUserDefault::sharedUserDefault();
        EXPECT_EQ(ud->getIntegerForKey("coins", -1), -1);
        EXPECT_EQ(s_log, kept(c.second));
        EXPECT_EQ(TempDir::read(c.second), c.first);
        ud->setIntegerForKey("coins", 1);
        ud->flush();
        restart();
        EXPECT_EQ(ud->getIntegerForKey("coins", -1), 1);
    }
    EXPECT_EQ(TempDir::read(store + ".damaged"), torn) << "a kept save is never written over";

    for (int n = 3; n <= 1000; ++n) {
        tmp.write("data/Preferences.plist.damaged-" + std::to_string(n), "");
    }
    CCUserDefault::purgeSharedUserDefault();
    tmp.write("data/Preferences.plist", torn);
    s_log.clear();
    ud = CCUserDefault::sharedUserDefault();
    EXPECT_EQ(ud->getIntegerForKey("coins", -1), -1);
    EXPECT_EQ(s_log, std::vector<std::string>{ "Stage2d: the saved values in " + store +
                                               " can not be read, and the file can not be kept aside (File exists); "
                                               "the game starts with no values and saves none over it" });
    ud->setIntegerForKey("coins", 2);
    s_log.clear();
    ud->flush();
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(TempDir::read(store), torn);
    // the flush and the end each say that nothing was saved
    const std::string keptAsItIs =
        " are damaged and could not be kept aside (File exists), and the file is kept as it is";
    EXPECT_EQ(s_log, (std::vector<std::string>{
                         "Stage2d: the flush writes nothing to " + store + ": the saved values there" + keptAsItIs,
                         "Stage2d: this play was not saved: the saved values in " + store + keptAsItIs +
                             "; let it be moved aside (its folder's permissions, the disk) before the game starts "
                             "again, which then plays on from it" }));
}

// The save is the game's own state, never content: inside a making that
// was refused (its budget passed its limit, so that it refuses every later
// charge), the store's first read, a legacy key's move to the store and a
// flush are made as outside it, and the making goes on refusing its own.
TEST_F(UserDefaultTest, TheSaveIsReadAndWrittenInsideARefusedMaking)
{
    ud->setIntegerForKey("coins", 1200);
    restart();
    writeLegacy("<gems>3</gems>");
    s_log.clear();
    {
        CCCostBudget making("a cell's making", 10);
        EXPECT_FALSE(CCCostBudget::charge(11, "two pictures"));
        ASSERT_TRUE(making.refused());
        EXPECT_EQ(ud->getIntegerForKey("coins", -1), 1200);
        EXPECT_EQ(ud->getIntegerForKey("gems", -1), 3);
        ud->setIntegerForKey("coins", 1300);
        ud->flush();
        EXPECT_TRUE(CCCostBudget::refusing());
        EXPECT_FALSE(CCCostBudget::charge(1, "a node"));
        EXPECT_EQ(making.spent(), 0u);
    }
    EXPECT_EQ(s_log, std::vector<std::string>{ "Stage2d: a cell's making would pass its cost limit of 10 units "
                                               "making two pictures; refused" });
    EXPECT_FALSE(TempDir::exists(CCPreferences::storePath() + ".damaged"));
    restart();
    EXPECT_EQ(ud->getIntegerForKey("coins"), 1300);
    EXPECT_EQ(ud->getIntegerForKey("gems"), 3);
}

// A save the system does not let be read (permission, descriptors, the
// disk) says nothing of its bytes: it stays where it is, one line names it
// and the reason, the game starts with no values, and no flush of the run
// writes over it, even once it reads again (the descriptors freed): each
// says so, and so does the store's end. The lines name the shortage and
// its remedy, not the file's permissions. The next run reads it.
TEST_F(UserDefaultTest, ASaveTheSystemDoesNotLetBeReadStaysAsItIs)
{
    ud->setIntegerForKey("coins", 1200);
    CCUserDefault::purgeSharedUserDefault();
    const std::string store = CCPreferences::storePath();
    const std::string saved = TempDir::read(store);
    ud = CCUserDefault::sharedUserDefault();
    s_log.clear();
    std::string shortage;
    {
        DescriptorsUsedUp held;
        EXPECT_EQ(ud->getIntegerForKey("coins", -1), -1);
        shortage = "Too many open files: the game had all the " + std::to_string(held.held()) +
                   " file descriptors it may have open in use, not a fault of the file";
    }
    EXPECT_EQ(s_log, std::vector<std::string>{ "Stage2d: the saved values in " + store + " can not be read (" +
                                               shortage + "); the file is left as it is, "
                                               "and the game starts with no values and saves none over it" });
    ud->setIntegerForKey("coins", 5);
    EXPECT_EQ(ud->getIntegerForKey("coins", -1), 5);
    s_log.clear();
    ud->flush();
    ud->flush();
    CCUserDefault::purgeSharedUserDefault();
    EXPECT_EQ(TempDir::read(store), saved);
    const std::string unread = " could not be read at the start (" + shortage + "), and the file is kept as it is";
    const std::string flushed = "Stage2d: the flush writes nothing to " + store + ": the saved values there" + unread;
    EXPECT_EQ(s_log, (std::vector<std::string>{
                         flushed, flushed,
                         "Stage2d: this play was not saved: the saved values in " + store + unread +
                             "; let the game hold fewer files open at once, or raise its limit of open files "
                             "(ulimit -n), before the game starts again, which then plays on from it" }));
    EXPECT_FALSE(TempDir::exists(store + ".damaged"));
    restart();
    EXPECT_EQ(ud->getIntegerForKey("coins"), 1200);
}

// Another running client's hold on a save folder, as a client takes it:
// the folder's lock file opened and locked, naming its process.
class FolderHeldElsewhere {
public:
    FolderHeldElsewhere(const std::string& folder, const std::string& pid)
        : m_fd(open((folder + "Preferences.plist.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ(flock(m_fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(write(m_fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    }
    ~FolderHeldElsewhere() { close(m_fd); }

private:
    int m_fd;
};

// One running client saves in a folder. The store holds its own folder
// (naming its process in the lock). In a folder another client holds, it
// reads the values saved there (the old saved values' file too), says so at
// its first use, and writes nothing: each flush and its end say so, naming
// the folder, the holder and the remedy, and the save, the old file and a
// damaged save stay as they are.
TEST_F(UserDefaultTest, ASaveFolderAnotherClientHoldsIsReadAndNeverWritten)
{
    ud->setIntegerForKey("coins", 1200);
    ud->flush();
    const int probe = open((tmp.path() + "data/Preferences.plist.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), -1) << "the store holds its folder";
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(probe);
    EXPECT_EQ(TempDir::read(tmp.path() + "data/Preferences.plist.lock"), std::to_string(getpid()) + "\n");

    const std::string folder = tmp.path() + "held/";
    const std::string store = folder + "Preferences.plist";
    const std::string save = tmp.write("held/Preferences.plist",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                       "<key>stars</key><integer>3</integer><key>coins</key><integer>185</integer>"
                                       "</dict></plist>\n");
    const std::string savedText = TempDir::read(save);
    const std::string old = tmp.write("held/UserDefault.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                              "<userDefaultRoot><name>first</name></userDefaultRoot>\n");
    const std::string oldText = TempDir::read(old);
    {
        FolderHeldElsewhere held(folder, "4242\n");
        CCUserDefault::purgeSharedUserDefault();
        CCFileUtilsLinux::setWritablePathOverride(folder);
        restart();
        s_log.clear();
        EXPECT_EQ(ud->getIntegerForKey("coins"), 185);
        EXPECT_EQ(ud->getIntegerForKey("stars"), 3);
        EXPECT_EQ(ud->getStringForKey("name"), "first");
        ud->setStringForKey("name", "second");
        ud->setIntegerForKey("coins", 5);
        EXPECT_EQ(ud->getStringForKey("name"), "second");
        EXPECT_EQ(ud->getIntegerForKey("coins"), 5);
        ud->flush();
        ud->flush();
        CCUserDefault::purgeSharedUserDefault();
    }
    EXPECT_EQ(TempDir::read(save), savedText);
    EXPECT_EQ(TempDir::read(old), oldText);
    const std::string holder = "another running client (process 4242)";
    const std::string remedy = "a folder of its own (XDG_DATA_HOME set to another folder)";
    const std::string flushed =
        "Stage2d: the flush writes nothing to " + store + ": its folder is in use by " + holder + "; run this one with " +
        remedy;
    EXPECT_EQ(s_log, (std::vector<std::string>{
                         "Stage2d: the save folder " + folder + " is in use by " + holder +
                             ": this one reads the saved values there but writes none; to save its play, run it "
                             "with " + remedy,
                         flushed, flushed,
                         "Stage2d: this play was not saved: its save folder " + folder + " is in use by " + holder +
                             "; run it with " + remedy + ", or one client at a time" }));

    // a damaged save there is the holder's to keep aside
    const std::string damaged = tmp.write("damaged/Preferences.plist", "<plist><dict><key>coins</key>");
    {
        FolderHeldElsewhere held(tmp.path() + "damaged/", "");
        CCFileUtilsLinux::setWritablePathOverride(tmp.path() + "damaged");
        restart();
        s_log.clear();
        EXPECT_EQ(ud->getIntegerForKey("coins", -1), -1);
        CCUserDefault::purgeSharedUserDefault();
    }
    EXPECT_EQ(s_log, (std::vector<std::string>{
                         "Stage2d: the save folder " + tmp.path() + "damaged/ is in use by another running client: "
                             "this one reads the saved values there but writes none; to save its play, run it with " +
                             remedy,
                         "Stage2d: the saved values in " + damaged + " can not be read; the file is left as it is "
                             "for another running client, and this one starts with no values" }));
    EXPECT_EQ(TempDir::read(damaged), "<plist><dict><key>coins</key>");
    EXPECT_FALSE(TempDir::exists(damaged + ".damaged"));
}

}  // namespace
