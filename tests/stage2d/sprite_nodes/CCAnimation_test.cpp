/*
 * Tests how animations add up delay units, what their copies share, and how the animation cache
 * stores animations by name and reads them from format-1 and format-2 property lists. Helpers
 * build the input either as dictionaries handed straight to the cache or as files in a ScratchDir,
 * found through the search path. Frames "f0" to "f3" come from the fixture; "g0" and "g1" come
 * from the sheet written here, so finding "g0" in the frame cache tells whether a file's sheets
 * were loaded. Outcomes are read back with animationByName.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationTestSupport.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A format-2 frame entry.
CCDictionary* frame2(const char* name, const char* units, CCDictionary* notification = nullptr)
{
    // Units are given as text, so the same helper can build unsound entries such as "nan" or
    // "1e39" as well as an empty value.
    CCDictionary* d = D({ { "spriteframe", S(name) }, { "delayUnits", S(units) } });
    // Without a notification the key is left out altogether, and the loaded frame's user info is
    // then null.
    if (notification) {
        d->setObject(notification, "notification");
    }
    return d;
}

// Takes ready-made objects, so one array can mix kinds, such as a string among sprite frames or a
// dictionary among names.
CCArray* list(std::initializer_list<CCObject*> items)
{
    CCArray* array = CCArray::create();
    for (CCObject* item : items) {
        array->addObject(item);
    }
    return array;
}

// Ends with the plist element open: a text built on it adds one root element and the closing tag.
const char* const kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";

// A format-1 sheet at `folder` + "g.plist" with frames "g0" at (16, 16) and
// "g1" at (24, 16), 8 x 8, on its own 32 x 32 png "g.png" beside it.
void writeSheet(const ScratchDir& dir, const std::string& folder = "")
{
    // Shared by both frames: no offset, and a source size equal to the 8 x 8 frame, so nothing
    // counts as trimmed.
    const std::string frame = "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{8,8}</string>";
    const std::string sheet = std::string(kPlistHead) +
                              "<dict><key>frames</key><dict>"
                              "<key>g0</key><dict><key>frame</key><string>{{16,16},{8,8}}</string>" +
                              frame + "</dict><key>g1</key><dict><key>frame</key><string>{{24,16},{8,8}}</string>" +
                              frame +
                              "</dict></dict><key>metadata</key><dict><key>format</key><integer>1</integer>"
                              "<key>textureFileName</key><string>g.png</string></dict></dict></plist>";
    dir.write(folder + "g.plist", Bytes(sheet.begin(), sheet.end()));
    // writePng below fills the same path with real pixels, so this empty write has to come before
    // it; the other way round it would wipe the image.
    dir.write(folder + "g.png", Bytes());
    const Bytes pixels = repeated({ 10, 20, 30, 255 }, 32 * 32 * 4);
    // ASSERT_TRUE needs a function returning void and leaves just that function: if the image
    // can't be written, the calling test is marked failed but goes on.
    ASSERT_TRUE(writePng(dir.file(folder + "g.png").c_str(), pixels.data(), 32, 32, 4, false));
}

// The format is text so that tests can pass values such as "-1" or an empty string. Without sheets
// the "spritesheets" key is absent rather than empty.
CCDictionary* properties(const char* format, CCArray* sheets = nullptr)
{
    CCDictionary* d = D({ { "format", S(format) } });
    if (sheets) {
        d->setObject(sheets, "spritesheets");
    }
    return d;
}

} // namespace

TEST_F(AnimationTest, AnimationsCountUnitsAndLastTheirUnitsTimesTheDelay)
{
    // 1 + 2 + 1 = 4 units, and 4 * 0.1 = 0.4 seconds. The loop count is left to the helper's
    // default of 1.
    CCAnimation* a = animation({ 1, 2, 1 }, 0.1f);
    EXPECT_FLOAT_EQ(a->getTotalDelayUnits(), 4);
    EXPECT_FLOAT_EQ(a->getDuration(), 0.4f);
    EXPECT_EQ(a->getLoops(), 1u);
    EXPECT_FALSE(a->getRestoreOriginalFrame());

    // init on an animation that already counted units adds to the total
    a->initWithAnimationFrames(a->getFrames(), 0.5f, 3);
    EXPECT_FLOAT_EQ(a->getTotalDelayUnits(), 8);
    // Unlike the units, which went from 4 to 4 + 4 = 8, the loop count is replaced.
    EXPECT_EQ(a->getLoops(), 3u);

    CCAnimation* empty = CCAnimation::create();
    EXPECT_EQ(empty->getLoops(), 1u);
    EXPECT_EQ(empty->getFrames()->count(), 0u);
    empty->addSpriteFrame(frame(2));
    empty->addSpriteFrameWithTexture(m_pTexture, CCRect(24, 0, 8, 8));
    // Both ways of adding count one unit per frame. The second frame was built from a bare rect;
    // its x of 24 makes it index 24 / 8 = 3.
    EXPECT_EQ(indices(empty), (std::vector<int>{ 2, 3 }));
    EXPECT_FLOAT_EQ(empty->getTotalDelayUnits(), 2);

    // one unit per sprite frame; the list ends at anything but a frame
    CCAnimation* frames = CCAnimation::createWithSpriteFrames(list({ frame(1), frame(0), S("x"), frame(3) }), 0.2f);
    // The string in third place ends the list, so frame 3 behind it is not reached.
    EXPECT_EQ(indices(frames), (std::vector<int>{ 1, 0 }));
    EXPECT_FLOAT_EQ(frames->getTotalDelayUnits(), 2);
    EXPECT_FLOAT_EQ(frames->getDelayPerUnit(), 0.2f);
    EXPECT_EQ(CCAnimation::createWithSpriteFrames(nullptr)->getFrames()->count(), 0u);
}

TEST_F(AnimationTest, CopiesShareAnimationFramesButCopyTheirContents)
{
    CCAnimation* a = animation({ 1, 3 }, 0.25f, 2);
    a->setRestoreOriginalFrame(true);
    // copy() hands its caller a reference to release; autorelease passes that duty to the pool.
    CCAnimation* copy = static_cast<CCAnimation*>(a->copy()->autorelease());
    EXPECT_NE(copy->getFrames(), a->getFrames());
    // The copy has a list of its own, but the entries are the same objects: adding a frame to one
    // animation leaves the other alone, while changing an entry shows in both.
    EXPECT_EQ(copy->getFrames()->objectAtIndex(1), a->getFrames()->objectAtIndex(1));
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 4);
    EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.25f);
    EXPECT_EQ(copy->getLoops(), 2u);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());

    CCAnimationFrame* f = static_cast<CCAnimationFrame*>(a->getFrames()->objectAtIndex(1));
    f->setUserInfo(D({ { "event", S("hit") } }));
    CCAnimationFrame* fc = static_cast<CCAnimationFrame*>(f->copy()->autorelease());
    // Copying a single animation frame goes deeper: it gets its own sprite frame and its own user
    // info, equal in content. A later change to the copy's dictionary therefore does not reach the
    // original.
    EXPECT_NE(fc->getSpriteFrame(), f->getSpriteFrame());
    EXPECT_EQ(RecordingSprite::indexOf(fc->getSpriteFrame()), 1);
    EXPECT_FLOAT_EQ(fc->getDelayUnits(), 3);
    ASSERT_NE(fc->getUserInfo(), nullptr);
    EXPECT_NE(fc->getUserInfo(), f->getUserInfo());
    EXPECT_STREQ(fc->getUserInfo()->valueForKey("event")->getCString(), "hit");

    f->setUserInfo(nullptr);
    EXPECT_EQ(static_cast<CCAnimationFrame*>(f->copy()->autorelease())->getUserInfo(), nullptr);
}

TEST_F(AnimationTest, TheCacheStoresReplacesAndRemovesByName)
{
    CCAnimation* first = animation({ 1 }, 0.1f);
    CCAnimation* second = animation({ 1, 1 }, 0.1f);
    m_pCache->addAnimation(first, "walk");
    EXPECT_EQ(m_pCache->animationByName("walk"), first);
    m_pCache->addAnimation(second, "walk");
    EXPECT_EQ(m_pCache->animationByName("walk"), second);
    EXPECT_EQ(m_pCache->animationByName("run"), nullptr);

    m_pCache->removeAnimationByName(nullptr);
    m_pCache->removeAnimationByName("run");
    EXPECT_EQ(m_pCache->animationByName("walk"), second);
    m_pCache->removeAnimationByName("walk");
    EXPECT_EQ(m_pCache->animationByName("walk"), nullptr);

    // Replacing "walk" dropped the cache's hold on first, but the autorelease pool, which is not
    // drained during this test, still keeps it alive.
    m_pCache->addAnimation(first, "walk");
    CCAnimationCache::purgeSharedAnimationCache();
    // The purge destroyed the object m_pCache pointed to, so the pointer must be fetched again
    // before its next use.
    m_pCache = CCAnimationCache::sharedAnimationCache();
    EXPECT_EQ(m_pCache->animationByName("walk"), nullptr);
}

TEST_F(AnimationTest, FormatOneGivesOneUnitPerFoundFrameAndDropsAnimationsWithNone)
{
    // without "properties" a file is format 1
    m_pCache->addAnimationsWithDictionary(D({ { "animations",
                                                 D({ { "walk", D({ { "frames", A({ "f2", "missing", "f0" }) },
                                                                   { "delay", S("0.3") } }) },
                                                    { "none", D({ { "frames", A({ "missing" }) } }) },
                                                    { "noList", D({ { "delay", S("1") } }) } }) } }));
    CCAnimation* walk = m_pCache->animationByName("walk");
    ASSERT_NE(walk, nullptr);
    // "missing" is skipped and the rest keep their listed order. Units count found frames, so the
    // total is 2 and not 3.
    EXPECT_EQ(indices(walk), (std::vector<int>{ 2, 0 }));
    EXPECT_FLOAT_EQ(walk->getTotalDelayUnits(), 2);
    EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.3f);
    EXPECT_EQ(walk->getLoops(), 1u);
    // In format 1 an animation with no found frame is not stored at all, and one without a
    // "frames" list is treated the same way. Neither stops "walk" from loading.
    EXPECT_EQ(m_pCache->animationByName("none"), nullptr);
    EXPECT_EQ(m_pCache->animationByName("noList"), nullptr);
}

TEST_F(AnimationTest, FormatTwoReadsUnitsLoopsRestoreAndUserInfo)
{
    CCDictionary* hit = D({ { "name", S("hit") } });
    m_pCache->addAnimationsWithDictionary(D({
        { "properties", properties("2") },
        { "animations",
          D({ { "attack", D({ { "frames", list({ frame2("f1", "2", hit), frame2("missing", "5"), frame2("f3", "") }) },
                              { "delayPerUnit", S("0.05") },
                              { "restoreOriginalFrame", S("1") } }) },
              { "zeroLoops", D({ { "frames", list({ frame2("f0", "1") }) }, { "loops", S("0") } }) },
              { "threeLoops", D({ { "frames", list({ frame2("f0", "1") }) }, { "loops", S("3") } }) },
              { "allMissing", D({ { "frames", list({ frame2("missing", "1") }) } }) } }) },
    }));

    CCAnimation* attack = m_pCache->animationByName("attack");
    ASSERT_NE(attack, nullptr);
    // The missing frame takes its 5 units with it: the total is 2 for "f1" plus 0 for the empty
    // text of "f3". That frame stays in the list although it adds no time.
    EXPECT_EQ(indices(attack), (std::vector<int>{ 1, 3 }));
    EXPECT_FLOAT_EQ(attack->getTotalDelayUnits(), 2);  // absent units read 0
    EXPECT_FLOAT_EQ(attack->getDelayPerUnit(), 0.05f);
    // "attack" has no "loops" key, which gives 1; the explicit "0" of "zeroLoops" is kept as 0
    // below.
    EXPECT_EQ(attack->getLoops(), 1u);
    EXPECT_TRUE(attack->getRestoreOriginalFrame());
    CCAnimationFrame* first = static_cast<CCAnimationFrame*>(attack->getFrames()->objectAtIndex(0));
    // The very dictionary from the input is attached, not a copy of it.
    EXPECT_EQ(first->getUserInfo(), hit);
    EXPECT_EQ(static_cast<CCAnimationFrame*>(attack->getFrames()->objectAtIndex(1))->getUserInfo(), nullptr);

    ASSERT_NE(m_pCache->animationByName("zeroLoops"), nullptr);
    EXPECT_EQ(m_pCache->animationByName("zeroLoops")->getLoops(), 0u);
    EXPECT_FALSE(m_pCache->animationByName("zeroLoops")->getRestoreOriginalFrame());
    EXPECT_EQ(m_pCache->animationByName("threeLoops")->getLoops(), 3u);
    // format 2 keeps an animation none of whose frames was found
    ASSERT_NE(m_pCache->animationByName("allMissing"), nullptr);
    EXPECT_EQ(m_pCache->animationByName("allMissing")->getFrames()->count(), 0u);
}

TEST_F(AnimationTest, UnsupportedFormatsLoadTheirSheetsButAddNothing)
{
    ScratchDir dir;
    CCFileUtils::sharedFileUtils()->setSearchPaths({ dir.path() });
    writeSheet(dir);

    // The animation itself would be valid in format 1, as "f0" exists, so its absence comes down
    // to the format value alone. The empty text is refused too, although a file without
    // "properties" counts as format 1.
    for (const char* format : { "3", "0", "-1", "" }) {
        m_pCache->addAnimationsWithDictionary(
            D({ { "properties", properties(format, A({ "g.plist" })) },
                { "animations", D({ { "a", D({ { "frames", A({ "f0" }) } }) } }) } }));
        EXPECT_EQ(m_pCache->animationByName("a"), nullptr) << format;
        EXPECT_NE(stored("g0"), nullptr) << format;
        // Undoes the sheet load before the next round. A "g0" left behind would satisfy the check
        // above even if the sheet were not loaded again, and the file name is dropped as well so
        // that "g.plist" no longer counts as loaded.
        m_pFrames->removeSpriteFrameByName("g0");
        m_pFrames->removeLoadFileName("g.plist");
    }
}

TEST_F(AnimationTest, AnUnsoundFileAddsNothingAndLoadsNoSheet)
{
    ScratchDir dir;
    CCFileUtils::sharedFileUtils()->setSearchPaths({ dir.path() });
    // a sheet that adds frame "g0" when it is loaded
    writeSheet(dir);

    // Each case: a sound animation "good" beside the unsound part.
    auto v1 = [](CCObject* bad) {
        // The description under test goes beside "good", whose frame exists. If "good" is absent
        // afterwards, the whole file was turned down and not just its "bad" entry.
        return D({ { "properties", properties("1", A({ "g.plist" })) },
                   { "animations", D({ { "good", D({ { "frames", A({ "f0" }) }, { "delay", S("0.1") } }) },
                                       { "bad", bad } }) } });
    };
    // The same wrapper for format 2, where a frame is a dictionary instead of a name.
    auto v2 = [](CCDictionary* bad) {
        return D({ { "properties", properties("2", A({ "g.plist" })) },
                   { "animations",
                     D({ { "good", D({ { "frames", list({ frame2("f0", "1") }) } }) }, { "bad", bad } }) } });
    };
    struct Case {
        const char* what;
        CCDictionary* file;
    };
    // Each case breaks one thing. Some numbers parse well but don't fit: 1e39 is above the float
    // maximum of about 3.4e38, and 99999999999 is above the int maximum of 2147483647. Two units
    // of 3e38 fit singly, but their sum of 6e38 does not, so the total has to be checked as well.
    const Case cases[] = {
        { "animations not a dictionary",
          D({ { "properties", properties("1", A({ "g.plist" })) }, { "animations", S("x") } }) },
        { "properties not a dictionary", D({ { "properties", S("2") }, { "animations", D({}) } }) },
        { "sheets not an array",
          D({ { "properties", D({ { "format", S("1") }, { "spritesheets", S("g.plist") } }) },
              { "animations", D({}) } }) },
        { "a sheet name not text",
          D({ { "properties", properties("1", list({ S("g.plist"), D({}) })) }, { "animations", D({}) } }) },
        { "an empty sheet name",
          D({ { "properties", properties("1", A({ "g.plist", "" })) }, { "animations", D({}) } }) },
        { "format not text", D({ { "properties", D({ { "format", D({}) } }) }, { "animations", D({}) } }) },
        { "v1 description not a dictionary", v1(S("walk")) },
        { "v1 frames not an array", v1(D({ { "frames", S("f0") } })) },
        { "v1 frame name not text", v1(D({ { "frames", list({ S("f1"), D({}) }) } })) },
        { "v1 delay not a number", v1(D({ { "frames", A({ "f1" }) }, { "delay", S("soon") } })) },
        { "v1 delay negative", v1(D({ { "frames", A({ "f1" }) }, { "delay", S("-0.1") } })) },
        { "v1 delay infinite", v1(D({ { "frames", A({ "f1" }) }, { "delay", S("inf") } })) },
        { "v2 frames not an array", v2(D({ { "frames", D({}) } })) },
        { "v2 frame entry not a dictionary", v2(D({ { "frames", A({ "f1" }) } })) },
        { "v2 frame name not text", v2(D({ { "frames", list({ D({ { "spriteframe", D({}) } }) }) } })) },
        { "v2 units not a number", v2(D({ { "frames", list({ frame2("f1", "nan") }) } })) },
        { "v2 units beyond a float", v2(D({ { "frames", list({ frame2("f1", "1e39") }) } })) },
        { "v2 units negative", v2(D({ { "frames", list({ frame2("f1", "-2") }) } })) },
        { "v2 units summing past a float",
          v2(D({ { "frames", list({ frame2("f1", "3e38"), frame2("f2", "3e38") }) } })) },
        { "v2 notification not a dictionary",
          v2(D({ { "frames", list({ D({ { "spriteframe", S("f1") }, { "notification", S("x") } }) }) } })) },
        { "v2 loops negative", v2(D({ { "frames", list({ frame2("f1", "1") }) }, { "loops", S("-1") } })) },
        { "v2 loops not a number", v2(D({ { "frames", list({ frame2("f1", "1") }) }, { "loops", S("many") } })) },
        { "v2 loops beyond an int",
          v2(D({ { "frames", list({ frame2("f1", "1") }) }, { "loops", S("99999999999") } })) },
        { "v2 per-unit delay not a number",
          v2(D({ { "frames", list({ frame2("f1", "1") }) }, { "delayPerUnit", S("0.1s") } })) },
        { "v2 restore flag not text",
          v2(D({ { "frames", list({ frame2("f1", "1") }) }, { "restoreOriginalFrame", D({}) } })) },
    };
    LogCapture log;
    // Nothing is cleaned up between rounds, since a refused file leaves nothing behind. If one
    // case does add something, the cases after it fail too, so the first one reported is the one
    // to look at.
    for (const Case& c : cases) {
        m_pCache->addAnimationsWithDictionary(c.file);
        EXPECT_EQ(m_pCache->animationByName("good"), nullptr) << c.what;
        EXPECT_EQ(m_pCache->animationByName("bad"), nullptr) << c.what;
        // The sheet is listed in many of these files, so a null "g0" shows that the contents are
        // checked before any sheet is loaded.
        EXPECT_EQ(stored("g0"), nullptr) << c.what;
    }

    // the same shapes with sound values do load
    m_pCache->addAnimationsWithDictionary(v2(D({ { "frames", list({ frame2("f1", " 2.5 ") }) },
                                                   { "loops", S("4") },
                                                   { "delayPerUnit", S("1e-3") } })));
    // Here "bad" is only a name: its values are sound. Spaces around a number and exponent
    // notation are both accepted, so " 2.5 " gives 2.5 units.
    ASSERT_NE(m_pCache->animationByName("bad"), nullptr);
    EXPECT_FLOAT_EQ(m_pCache->animationByName("bad")->getTotalDelayUnits(), 2.5f);
    EXPECT_EQ(m_pCache->animationByName("bad")->getLoops(), 4u);
    EXPECT_NE(m_pCache->animationByName("good"), nullptr);
    EXPECT_NE(stored("g0"), nullptr);
}

TEST_F(AnimationTest, FilesOfBothFormatsLoadWithTheirSheets)
{
    ScratchDir dir;
    CCFileUtils::sharedFileUtils()->setSearchPaths({ dir.path() });
    // The sheet sits in a subfolder and names its texture plainly as "g.png", so the image has to
    // be found beside the sheet and not in the search path's root.
    writeSheet(dir, "sheets/");
    const std::string head = kPlistHead;

    // "animations" comes before "properties" in this text; the sheets must still be loaded before
    // the frame names are looked up.
    const std::string v1 = head +
                           "<dict><key>animations</key><dict>"
                           "<key>blink</key><dict><key>frames</key><array><string>g1</string><string>f2</string>"
                           "<string>g0</string></array><key>delay</key><real>0.125</real></dict>"
                           "</dict><key>properties</key><dict><key>spritesheets</key><array>"
                           "<string>sheets/g.plist</string></array><key>format</key><integer>1</integer></dict>"
                           "</dict></plist>";
    dir.write("v1.plist", Bytes(v1.begin(), v1.end()));
    const std::string v2 = head +
                           "<dict><key>animations</key><dict>"
                           "<key>swing</key><dict><key>frames</key><array>"
                           "<dict><key>spriteframe</key><string>g0</string><key>delayUnits</key><integer>1</integer>"
                           "</dict><dict><key>spriteframe</key><string>f3</string><key>delayUnits</key>"
                           "<real>2.5</real><key>notification</key><dict><key>sound</key><string>whoosh</string>"
                           "</dict></dict></array><key>delayPerUnit</key><real>0.2</real>"
                           "<key>loops</key><integer>2</integer><key>restoreOriginalFrame</key><true/></dict>"
                           "</dict><key>properties</key><dict><key>spritesheets</key><array>"
                           "<string>sheets/g.plist</string></array><key>format</key><integer>2</integer></dict>"
                           "</dict></plist>";
    dir.write("v2.plist", Bytes(v2.begin(), v2.end()));

    m_pCache->addAnimationsWithFile("v1.plist");
    CCAnimation* blink = m_pCache->animationByName("blink");
    ASSERT_NE(blink, nullptr);
    ASSERT_EQ(blink->getFrames()->count(), 3u);
    auto rectOf = [](CCAnimation* a, unsigned int i) {
        return static_cast<CCAnimationFrame*>(a->getFrames()->objectAtIndex(i))->getSpriteFrame()->getRectInPixels();
    };
    EXPECT_TRUE(rectOf(blink, 0).equals(CCRect(24, 16, 8, 8)));
    // "f2" comes from the fixture and "g1" from the sheet, so one animation can mix frames that
    // were already cached with frames its own file brings in.
    EXPECT_TRUE(rectOf(blink, 1).equals(CCRect(16, 0, 8, 8)));
    EXPECT_FLOAT_EQ(blink->getDelayPerUnit(), 0.125f);
    // Three found frames of one unit each: 3 * 0.125 = 0.375.
    EXPECT_FLOAT_EQ(blink->getDuration(), 0.375f);

    // This file names the same sheet as the first one, and its frames are found just as well.
    m_pCache->addAnimationsWithFile("v2.plist");
    CCAnimation* swing = m_pCache->animationByName("swing");
    ASSERT_NE(swing, nullptr);
    ASSERT_EQ(swing->getFrames()->count(), 2u);
    EXPECT_TRUE(rectOf(swing, 0).equals(CCRect(16, 16, 8, 8)));
    EXPECT_FLOAT_EQ(swing->getTotalDelayUnits(), 3.5f);
    // 1 + 2.5 = 3.5 units, and 3.5 * 0.2 = 0.7 seconds. An integer and a real are both read as
    // units.
    EXPECT_FLOAT_EQ(swing->getDuration(), 0.7f);
    EXPECT_EQ(swing->getLoops(), 2u);
    EXPECT_TRUE(swing->getRestoreOriginalFrame());
    CCDictionary* info = static_cast<CCAnimationFrame*>(swing->getFrames()->objectAtIndex(1))->getUserInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->valueForKey("sound")->getCString(), "whoosh");

    // missing, unreadable and non-dictionary files add nothing
    dir.write("broken.plist", Bytes({ '<', 'p', 'l' }));
    const std::string array = head + "<array><string>x</string></array></plist>";
    dir.write("array.plist", Bytes(array.begin(), array.end()));
    for (const char* name : { "absent.plist", "broken.plist", "array.plist" }) {
        m_pCache->addAnimationsWithFile(name);
    }
    m_pCache->addAnimationsWithFile(nullptr);
    // Comparing pointers shows more than a non-null check would: the earlier animations were
    // neither removed nor replaced by the failed loads.
    EXPECT_EQ(m_pCache->animationByName("blink"), blink);
    EXPECT_EQ(m_pCache->animationByName("swing"), swing);
}

TEST_F(AnimationTest, SpritesShowAFrameOfACachedAnimationByName)
{
    m_pCache->addAnimation(animation({ 1, 1, 1 }, 0.1f), "walk");
    // Starts on a frame that is not one of the fixture's, with an empty log, so what is logged
    // later comes from the calls below.
    RecordingSprite* s = sprite();
    s->setDisplayFrameWithAnimationName("walk", 2);
    EXPECT_EQ(s->current(), 2);
    s->setDisplayFrameWithAnimationName("walk", 0);
    EXPECT_EQ(s->current(), 0);

    // names and indices may come from scripts: unknown ones change nothing
    s->setDisplayFrameWithAnimationName("walk", 3);
    // The animation has frames 0 to 2, so 3 above is one past the end and -1 is just before the
    // start.
    s->setDisplayFrameWithAnimationName("walk", -1);
    s->setDisplayFrameWithAnimationName("run", 0);
    s->setDisplayFrameWithAnimationName(nullptr, 0);
    EXPECT_EQ(s->current(), 0);
    // The log is the stricter check: the four refused calls did not set any frame, whereas
    // current() alone would also accept frame 0 being set again.
    EXPECT_EQ(s->shown, (std::vector<int>{ 2, 0 }));
}
