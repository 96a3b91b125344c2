/*
 * Writes small property lists into a temporary folder and checks how CCDictionary, CCArray and
 * CCFileUtils read, write and look them up. The fixture makes the folder's res directory the
 * resource root, so input files are named relative to it, while written files lie beside it and
 * are opened by full path. Values go from XML text to nested containers of CCString, and the write
 * tests send them back to disk and parse them again. The remaining tests cover interrupted writes,
 * failed loads and the filename lookup that renames a file before it is searched for. Pools, file
 * utilities and the write hook are shared by the process, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCInteger.h"
#include "cocoa/CCString.h"
#include "platform/CCAtomicWrite.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCFileUtilsLinux.h"
#include "support/TempDir.h"

using namespace stage2d;

namespace {

// Leaves the plist element open; the fixture's plist() adds the body and the closing tag.
const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

class PlistFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The slash matters because the tests build expected paths by plain concatenation, such as
        // root + "hd/new.png".
        root = tmp.mkdir("res") + "/";
        CCFileUtilsLinux::setResourceRootPath(root);
        fu = CCFileUtils::sharedFileUtils();
    }

    void TearDown() override
    {
        // Autoreleased containers belong to the pool, so it is popped before the singletons are
        // purged.
        CCPoolManager::sharedPoolManager()->pop();
        CCFileUtils::purgeFileUtils();
        CCPoolManager::purgePoolManager();
        CCFileUtilsLinux::setResourceRootPath("");
    }

    // Takes only the body, so a file that must be malformed as a whole is written with tmp.write
    // instead.
    std::string plist(const std::string& relative, const std::string& body)
    {
        return tmp.write("res/" + relative, kHead + body + "</plist>\n");
    }

    // Null and objects of other types give the same marker, so a missing entry shows up as a
    // failed comparison.
    static std::string str(CCObject* o)
    {
        CCString* s = dynamic_cast<CCString*>(o);
        return s ? s->text : "<not a string>";
    }

    // Collects keys in iteration order, so comparing the result with a vector checks the order as
    // well as the set of keys.
    static std::vector<std::string> keys(CCDictionary* d)
    {
        std::vector<std::string> out;
        CCDictElement* e = nullptr;
        CCDICT_FOREACH(d, e)
        {
            out.push_back(e->getKey());
        }
        return out;
    }

    TempDir tmp;
    std::string root;
    CCFileUtils* fu = nullptr;
};

// Holds each scalar kind once at some depth, plus a data and a date element that the reader is
// expected to drop. The inner list therefore has four elements in the text but three after
// loading.
const char* kNested =
    "<dict>\n"
    "  <key>a</key><integer>3</integer>\n"
    "  <key>b</key><real>0.5</real>\n"
    "  <key>c</key><true/>\n"
    "  <key>d</key><data>AAEC</data>\n"
    "  <key>e</key><false/>\n"
    "  <key>inner</key><dict>\n"
    "    <key>list</key><array>\n"
    "      <integer>-1</integer><string>two</string><date>2020-01-01T00:00:00Z</date>\n"
    "      <dict><key>deep</key><array><real>1e3</real></array></dict>\n"
    "    </array>\n"
    "    <key>name</key><string>n &amp; m</string>\n"
    "  </dict>\n"
    "</dict>\n";

TEST_F(PlistFilesTest, NestedValuesReadAsStringsInContainers)
{
    plist("sheet.plist", kNested);
    CCDictionary* d = CCDictionary::createWithContentsOfFile("sheet.plist");
    ASSERT_NE(d, nullptr);
    // The key d is gone together with its data value, and the others keep the order of the file.
    EXPECT_EQ(keys(d), std::vector<std::string>({"a", "b", "c", "e", "inner"}));
    EXPECT_EQ(str(d->objectForKey("a")), "3");
    EXPECT_EQ(str(d->objectForKey("b")), "0.5");
    EXPECT_EQ(str(d->objectForKey("c")), "1");
    EXPECT_EQ(str(d->objectForKey("e")), "0");
    EXPECT_EQ(d->objectForKey("d"), nullptr);

    CCDictionary* inner = dynamic_cast<CCDictionary*>(d->objectForKey("inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(str(inner->objectForKey("name")), "n & m");
    CCArray* list = dynamic_cast<CCArray*>(inner->objectForKey("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(str(list->objectAtIndex(0)), "-1");
    EXPECT_EQ(str(list->objectAtIndex(1)), "two");
    // The dictionary is the fourth element in the text but has index 2, because the skipped date
    // leaves no gap.
    CCDictionary* last = dynamic_cast<CCDictionary*>(list->objectAtIndex(2));
    ASSERT_NE(last, nullptr);
    CCArray* deep = dynamic_cast<CCArray*>(last->objectForKey("deep"));
    ASSERT_NE(deep, nullptr);
    // The text 1e3 comes back as 1000, so a real is converted to a number and formatted again, not
    // copied as spelt.
    EXPECT_EQ(str(deep->objectAtIndex(0)), "1000");

    // The thread-safe form is the caller's, the other one autoreleased.
    CCDictionary* owned = CCDictionary::createWithContentsOfFileThreadSafe("sheet.plist");
    ASSERT_NE(owned, nullptr);
    // A count of one means that no pool holds a reference, so the single release below balances
    // it.
    EXPECT_EQ(owned->retainCount(), 1u);
    owned->release();
}

TEST_F(PlistFilesTest, WrittenDictionariesReadBackTheSame)
{
    plist("in.plist", kNested);
    CCDictionary* d = CCDictionary::createWithContentsOfFile("in.plist");
    ASSERT_NE(d, nullptr);
    // Objects a property list cannot hold are left out.
    d->setObject(CCInteger::create(5), "boxed");
    // An XML parser turns a bare CR LF into LF, and <, > and & are markup, so this string survives
    // only if the writer escapes all of these.
    d->setObject(CCString::create("line\r\nbreak <&>"), "text");

    std::string out = tmp.path() + "out.plist";
    ASSERT_TRUE(fu->writeToFile(d, out));
    std::string written = TempDir::read(out);
    EXPECT_EQ(written.find("boxed"), std::string::npos);
    // Integers were loaded as strings, so they are written as strings: type tags do not survive a
    // round trip, though the text does.
    EXPECT_EQ(written.find("<integer>"), std::string::npos);

    CCDictionary* back = CCDictionary::createWithContentsOfFile(out.c_str());
    ASSERT_NE(back, nullptr);
    // The new key comes last, after the keys in their loaded order, and boxed is missing.
    EXPECT_EQ(keys(back), std::vector<std::string>({"a", "b", "c", "e", "inner", "text"}));
    EXPECT_EQ(str(back->objectForKey("text")), "line\r\nbreak <&>");
    CCDictionary* inner = dynamic_cast<CCDictionary*>(back->objectForKey("inner"));
    ASSERT_NE(inner, nullptr);
    CCArray* list = dynamic_cast<CCArray*>(inner->objectForKey("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3u);
    // Written again, the file is byte for byte the same.
    std::string again = tmp.path() + "again.plist";
    ASSERT_TRUE(fu->writeToFile(back, again));
    // Equal bytes need a stable key order and the same escaping on both passes, which comparing
    // single values would not show.
    EXPECT_EQ(TempDir::read(again), written);

    // A null dictionary writes an empty one; a folder that is not there fails.
    ASSERT_TRUE(fu->writeToFile(nullptr, again));
    // The path held the full dictionary a moment ago, so a count of zero also shows that the old
    // content was replaced.
    CCDictionary* empty = CCDictionary::createWithContentsOfFile(again.c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_FALSE(fu->writeToFile(d, tmp.path() + "missing/dir/x.plist"));
}

// Returning false makes the atomic write give up, which stands in for a process that dies before
// the new file takes the old one's place.
bool crashBeforeRename(const std::string&)
{
    return false;
}

TEST_F(PlistFilesTest, InterruptedWriteLeavesThePreviousFile)
{
    CCDictionary* d = CCDictionary::create();
    d->setObject(CCString::create("old"), "v");
    std::string path = tmp.path() + "save.plist";
    ASSERT_TRUE(fu->writeToFile(d, path));
    std::string before = TempDir::read(path);

    d->setObject(CCString::create("new"), "v");
    ccSetAtomicWriteHook(crashBeforeRename);
    // The failure must reach the caller. These checks are non-fatal, so the hook is cleared below
    // even when this one fails; left in place, it would break later writes.
    EXPECT_FALSE(fu->writeToFile(d, path));
    ccSetAtomicWriteHook(nullptr);
    EXPECT_EQ(TempDir::read(path), before);
    CCDictionary* back = CCDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(str(back->objectForKey("v")), "old");
}

TEST_F(PlistFilesTest, ArraysAndFailures)
{
    plist("list.plist",
          "<array><dict><key>k</key><array><string>x</string><integer>2</integer></array></dict></array>");
    CCArray* a = CCArray::createWithContentsOfFile("list.plist");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->count(), 1u);
    // The array sits in a dictionary inside an array, so both container kinds are nested in each
    // other here.
    CCDictionary* d = dynamic_cast<CCDictionary*>(a->objectAtIndex(0));
    ASSERT_NE(d, nullptr);
    CCArray* inner = dynamic_cast<CCArray*>(d->objectForKey("k"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(str(inner->objectAtIndex(0)), "x");
    EXPECT_EQ(str(inner->objectAtIndex(1)), "2");

    CCArray* owned = CCArray::createWithContentsOfFileThreadSafe("list.plist");
    EXPECT_EQ(owned->retainCount(), 1u);
    owned->release();

    // Missing, malformed or of the other kind: an empty array, null dictionary.
    plist("dict.plist", "<dict/>");
    // A key without a value is well-formed XML but no valid dictionary, so it tests the property
    // list rules and not the XML parser.
    tmp.write("res/bad.plist", "<plist><dict><key>a</key></dict></plist>");
    tmp.mkdir("res/folder.plist");
    // The list holds dict.plist and the one for dictionaries list.plist, so each class meets a
    // root element of the other kind.
    for (const char* name : {"missing.plist", "dict.plist", "bad.plist", "folder.plist"}) {
        CCArray* empty = CCArray::createWithContentsOfFile(name);
        ASSERT_NE(empty, nullptr) << name;
        EXPECT_EQ(empty->count(), 0u) << name;
    }
    for (const char* name : {"missing.plist", "list.plist", "bad.plist", "folder.plist"}) {
        EXPECT_EQ(CCDictionary::createWithContentsOfFile(name), nullptr) << name;
        EXPECT_EQ(CCDictionary::createWithContentsOfFileThreadSafe(name), nullptr) << name;
    }
}

TEST_F(PlistFilesTest, LookupDictionaryRenamesBeforeTheSearch)
{
    // Version 1 is the format that gets installed. The file also maps its own name, which the
    // second load below relies on.
    plist("lookup.plist",
          "<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
          "<key>filenames</key><dict>"
          "<key>old.png</key><string>new.png</string>"
          "<key>kept.png</key><string></string>"
          "<key>lookup.plist</key><string>elsewhere.plist</string>"
          "</dict></dict>");
    tmp.write("res/hd/new.png", "n");
    tmp.write("res/old.png", "o");
    tmp.write("res/kept.png", "k");
    fu->setSearchResolutionsOrder({"hd"});

    fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
    // A file old.png exists in the root too, so finding hd/new.png shows that the name is mapped
    // first and the resolution folders are searched afterwards.
    EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "hd/new.png");
    EXPECT_EQ(fu->fullPathForFilename("kept.png"), root + "kept.png");
    // The mapped name is joined to the folder of the second argument. The std::string makes this a
    // comparison of contents, not of pointers.
    EXPECT_EQ(fu->fullPathFromRelativeFile("old.png", "dir/sub/a.plist"), std::string("dir/sub/new.png"));

    // The lookup file is found under its own name even while it maps that name.
    fu->loadFilenameLookupDictionaryFromFile("lookup.plist");
    EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "hd/new.png");

    // Other versions, or no version, install nothing.
    plist("v2.plist",
          "<dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>"
          "<key>filenames</key><dict><key>old.png</key><string>new.png</string></dict></dict>");
    plist("nover.plist",
          "<dict><key>metadata</key><dict/>"
          "<key>filenames</key><dict><key>old.png</key><string>new.png</string></dict></dict>");
    for (const char* file : {"v2.plist", "nover.plist", "missing.plist"}) {
        fu->loadFilenameLookupDictionaryFromFile(file);
        // The mapping from lookup.plist was in force before the loop, so getting old.png back
        // shows that a rejected or missing file also removes the earlier mapping.
        EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "old.png") << file;
    }

    CCDictionary* manual = CCDictionary::create();
    manual->setObject(CCString::create("new.png"), "old.png");
    fu->setFilenameLookupDictionary(manual);
    EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "hd/new.png");
    // Setting the dictionary that is already held must not drop it.
    fu->setFilenameLookupDictionary(manual);
    EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "hd/new.png");
    // Null removes the mapping, so the name is searched for as given.
    fu->setFilenameLookupDictionary(nullptr);
    EXPECT_EQ(fu->fullPathForFilename("old.png"), root + "old.png");
}

TEST_F(PlistFilesTest, FullPathFromRelativeFile)
{
    // The folder is whatever precedes the last slash of the second argument: "dir/sub/" here,
    // nothing for "a.plist", and the whole of "/abs/d/" further down.
    EXPECT_STREQ(fu->fullPathFromRelativeFile("b.png", "dir/sub/a.plist"), "dir/sub/b.png");
    EXPECT_STREQ(fu->fullPathFromRelativeFile("b.png", "a.plist"), "b.png");
    EXPECT_STREQ(fu->fullPathFromRelativeFile("b.png", "/abs/a.plist"), "/abs/b.png");
    // No existence test.
    EXPECT_STREQ(fu->fullPathFromRelativeFile("../x/missing.png", "/abs/d/"), "/abs/d/../x/missing.png");
}

}  // namespace
