/*
 * Checks the Linux application layer: choice of language, the single application object, device
 * values, the clock, message boxes, opening of URLs and accelerometer delivery. Tests that judge
 * log output use the ApplicationLog fixture, which routes log lines into s_logLines. Interface
 * idiom, screen scale, orientation, URL opener and log sink are set through static or free
 * functions, so a test that changes one sets it again before it ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CCAccelerometer.h"
#include "platform/CCApplication.h"
#include "platform/CCCommon.h"
#include "platform/CCDevice.h"
#include "platform/CCTime.h"
#include "platform/linux/CCAccelerometer.h"
#include "platform/linux/CCDeviceLinux.h"
#include "support/EventWait.h"
#include "support/ScopedEnv.h"

using namespace stage2d;

namespace {

// Shared by the whole file because the sink is a plain function with no data pointer of its own.
std::vector<std::string> s_logLines;
void captureApplicationLog(const char* line)
{
    s_logLines.push_back(line);
}

// The least that makes CCApplication concrete; the tests call its methods directly and never start
// a main loop.
class App : public CCApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Clears the lines an earlier test left and removes the sink afterwards, so logging elsewhere
// isn't collected here.
class ApplicationLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_logLines.clear();
        CCLogSetSink(&captureApplicationLog);
    }
    void TearDown() override { CCLogSetSink(nullptr); }
};

} // namespace

// ------------------------------------------------------------------ language

TEST(Application, LanguageTable)
{
    // Letter case and whatever follows the code don't matter: ZH_tw and zh-Hans both give Chinese,
    // and hu matches with nothing after it.
    const struct {
        const char* locale;
        ccLanguageType language;
    } cases[] = {
        { "zh_CN.UTF-8", kLanguageChinese }, { "zh-Hans", kLanguageChinese }, { "ZH_tw", kLanguageChinese },
        { "en_US.UTF-8", kLanguageEnglish }, { "fr_FR", kLanguageFrench },    { "it_IT", kLanguageItalian },
        { "de_DE.UTF-8", kLanguageGerman },  { "es_ES@euro", kLanguageSpanish }, { "ru_RU", kLanguageRussian },
        { "ko_KR", kLanguageKorean },        { "ja_JP.eucJP", kLanguageJapanese }, { "hu", kLanguageHungarian },
        { "pt-BR", kLanguagePortuguese },    { "pt_PT", kLanguagePortuguese }, { "ar_EG", kLanguageArabic },
        // not listed, or no language at all: English
        { "sv", kLanguageEnglish }, { "sv_SE", kLanguageEnglish }, { "C", kLanguageEnglish },
        { "POSIX", kLanguageEnglish }, { "", kLanguageEnglish }, { nullptr, kLanguageEnglish },
        // a code must match whole
        { "zhx_CN", kLanguageEnglish }, { "z", kLanguageEnglish },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCApplication::languageForLocale(c.locale), c.language) << (c.locale ? c.locale : "(null)");
    }
}

// Sets the variables from the weakest to the strongest: LANG yields to LC_MESSAGES, and that to
// LC_ALL, so each step must change the answer.
TEST(Application, LanguageComesFromTheEnvironment)
{
    App app;
    ScopedEnv env;
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(app.getCurrentLanguage(), kLanguageJapanese);
    env.set("LC_MESSAGES", "de_DE.UTF-8");
    EXPECT_EQ(app.getCurrentLanguage(), kLanguageGerman);
    env.set("LC_ALL", "ko_KR.UTF-8");
    EXPECT_EQ(app.getCurrentLanguage(), kLanguageKorean);
    // empty values are passed over
    env.set("LC_ALL", "");
    // LC_MESSAGES still holds de_DE, so an empty LC_ALL falls back to German and not to LANG's
    // Japanese.
    EXPECT_EQ(app.getCurrentLanguage(), kLanguageGerman);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", nullptr);
    // With nothing set the locale is an empty string, which the language table maps to English.
    EXPECT_EQ(CCApplication::preferredLocale(), "");
    EXPECT_EQ(app.getCurrentLanguage(), kLanguageEnglish);
}

// ------------------------------------------------------------------ the object

TEST(Application, OneApplicationAtATime)
{
    {
        App app;
        EXPECT_EQ(CCApplication::sharedApplication(), &app);
        // The death test runs its statement in a child process, so the failed assertion ends only
        // the child and app lives on here. The pattern is looked for in the child's error output.
        EXPECT_DEATH({ App second; }, "! sm_pSharedApplication");
    }
    // The block above has destroyed its App, so asking for the shared one must now assert instead
    // of returning a stale pointer.
    EXPECT_DEATH(CCApplication::sharedApplication(), "sm_pSharedApplication");
    // once the first is gone another may be made
    App again;
    EXPECT_EQ(CCApplication::sharedApplication(), &again);
}

TEST(Application, DeviceClassAndDensity)
{
    App app;
    EXPECT_EQ(app.getTargetPlatform(), kTargetIphone);
    CCDeviceLinux::setInterfaceIdiom(kCCInterfaceIdiomPad);
    EXPECT_EQ(app.getTargetPlatform(), kTargetIpad);
    // The idiom outlives this test, so it isn't left at pad for the next one.
    CCDeviceLinux::setInterfaceIdiom(kCCInterfaceIdiomUnspecified);

    // a phone-like screen of scale 1; computed once
    int dpi = CCDevice::getDPI();
    EXPECT_EQ(dpi, 163);
    CCDeviceLinux::setScreenScale(2.0f);
    // Still the first answer although the scale doubled. The value of 163 therefore also needs
    // that no earlier call in this process ran at another scale.
    EXPECT_EQ(CCDevice::getDPI(), dpi);
    CCDeviceLinux::setScreenScale(1.0f);
    // nonsense scales are refused
    CCDeviceLinux::setScreenScale(-3.0f);
    // Every ordered comparison with NaN is false, so a check written as scale <= 0 would let it
    // through; it needs a case of its own.
    CCDeviceLinux::setScreenScale(NAN);
    // The 1.0 set before the two bad values must have survived both.
    EXPECT_EQ(CCDeviceLinux::getScreenScale(), 1.0f);
}

TEST(Application, TimeOfDay)
{
    // Both start values fail the checks below, so a call that returned 0 without filling the
    // struct would be noticed.
    cc_timeval tv = { 0, -1 };
    EXPECT_EQ(CCTime::gettimeofdayStage2d(&tv, nullptr), 0);
    EXPECT_GT(tv.tv_sec, 1600000000L);
    EXPECT_GE(tv.tv_usec, 0L);
    EXPECT_LT(tv.tv_usec, 1000000L);
    // A null result pointer is accepted and still reports success.
    EXPECT_EQ(CCTime::gettimeofdayStage2d(nullptr, nullptr), 0);
}

TEST_F(ApplicationLog, MessageBoxIsALogLine)
{
    CCMessageBox("Network lost", "Alert");
    // Null text and title must still give one line; only the number of lines is checked, not what
    // it says.
    CCMessageBox(nullptr, nullptr);
    ASSERT_EQ(s_logLines.size(), 2u);
    // The title comes first in the line although it is the second argument.
    EXPECT_EQ(s_logLines[0], "Stage2d: Alert: Network lost");
}

// ------------------------------------------------------------------ URLs

TEST_F(ApplicationLog, OpenURLRefusesAllButWebURLs)
{
    App app;
    ScopedEnv env;
    // With no display, a URL wrongly accepted is merely logged without the word "refused", so the
    // test fails without starting a program.
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    // Covers other schemes, text that looks like an option, a missing host, blanks and line
    // breaks, and a scheme that merely begins with http.
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/f", "mailto:a@b.c",
        "-e", "", "http://", "https:", "http://a b", "http://x\nrm -rf /", "httpx://example.com",
    };
    for (const char* url : refused) {
        s_logLines.clear();
        app.openURL(url);
        // Asserted, not expected, because the next line indexes the first entry.
        ASSERT_EQ(s_logLines.size(), 1u) << url;
        EXPECT_NE(s_logLines[0].find("refused"), std::string::npos) << s_logLines[0];
    }
    s_logLines.clear();
    app.openURL(nullptr);
    ASSERT_EQ(s_logLines.size(), 1u);
    EXPECT_NE(s_logLines[0].find("refused"), std::string::npos);

    // without a desktop an accepted URL is only logged
    s_logLines.clear();
    // The scheme is matched without regard to case, and the URL must reach the log unchanged,
    // shell characters included.
    app.openURL("HTTPS://example.com/a?b=1&c=$(id)");
    ASSERT_EQ(s_logLines.size(), 1u);
    EXPECT_EQ(s_logLines[0], "Stage2d: openURL: HTTPS://example.com/a?b=1&c=$(id)");
}

TEST_F(ApplicationLog, OpenURLHandsTheURLOverAsOneArgument)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char dirTemplate[] = "/tmp/stage2d_openurl_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    std::string out = dir + "/args";
    std::string script = dir + "/opener";
    {
        // The inner block closes the script before it is used: Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream f(script);
        // The script writes its argument count and first argument to a temporary name, then
        // renames it. The rename happens in one step, so the polling below sees either no file or
        // the complete one.
        f << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
          << "'\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);

    App app;
    ScopedEnv env;
    // A display must be named, or the URL would only be logged and the opener not run.
    env.set("DISPLAY", ":stage2d-test");
    CCApplication::setURLOpener(script.c_str());
    // shell syntax stays text: no shell ever sees it
    const std::string url = "https://example.com/p;q?a=`id`&b=$(touch${IFS}" + dir + "/pwned)|x";
    app.openURL(url.c_str());
    CCApplication::setURLOpener(nullptr);

    // (the opener is a program of its own, which a busy machine may run late)
    std::string got;
    // Opens the file afresh every 10 ms until it has content or the deadline passes; in the latter
    // case got stays empty and the comparison below fails.
    stage2d_test::waitUntil(
        [&] {
            std::ifstream f(out);
            if (f) {
                std::stringstream s;
                s << f.rdbuf();
                got = s.str();
            }
            return !got.empty();
        },
        stage2d_test::kEventDeadline, std::chrono::milliseconds(10));
    // The leading 1 is the argument count: the URL arrived whole, not split at its semicolon,
    // ampersand or bar.
    EXPECT_EQ(got, "1\n" + url + "\n");
    // Meaningful only after the wait, when the opener is known to have run.
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_TRUE(s_logLines.empty()) << (s_logLines.empty() ? "" : s_logLines[0]);

    // an opener that is not there is reported, not run
    s_logLines.clear();
    CCApplication::setURLOpener((dir + "/missing").c_str());
    app.openURL("http://example.com/");
    CCApplication::setURLOpener(nullptr);
    ASSERT_EQ(s_logLines.size(), 1u);
    EXPECT_NE(s_logLines[0].find("no program"), std::string::npos);

    // rmdir removes only an empty directory, so both files go first; the temporary output is
    // already gone through the rename.
    unlink(out.c_str());
    unlink(script.c_str());
    rmdir(dir.c_str());
}

// ------------------------------------------------------------------ accelerometer

namespace {
// Keeps a copy of each sample and also the address it came at, because the dispatcher hands over
// the same record each time and a later sample overwrites it.
struct AccelRecorder : public CCAccelerometerDelegate {
    std::vector<CCAcceleration> samples;
    std::vector<CCAcceleration*> records;
    void didAccelerate(CCAcceleration* p) override
    {
        samples.push_back(*p);
        records.push_back(p);
    }
};
} // namespace

TEST(Accelerometer, SamplesTurnWithTheInterfaceAndStopWithoutADelegate)
{
    AccelerometerDispatcher* pDispatcher = AccelerometerDispatcher::sharedAccelerometerDispather();
    CCAccelerometer accelerometer;
    AccelRecorder recorder;

    // nobody listening: ignored
    pDispatcher->accelerometerDidAccelerate(1, 2, 3, 4);
    accelerometer.setDelegate(&recorder);
    EXPECT_TRUE(pDispatcher->isReceiving());
    accelerometer.setAccelerometerInterval(1.0f / 30);
    EXPECT_FLOAT_EQ(pDispatcher->getAccelerometerInterval(), 1.0f / 30);

    // Each sample goes in as (0.1, 0.2). Landscape right gives (-y, x) = (-0.2, 0.1), landscape
    // left gives (y, -x) = (0.2, -0.1); z isn't turned.
    const struct {
        int orientation;
        double x, y;
    } cases[] = {
        { kCCInterfaceOrientationPortrait, 0.1, 0.2 },
        { kCCInterfaceOrientationPortraitUpsideDown, -0.2, -0.1 },
        { kCCInterfaceOrientationLandscapeRight, -0.2, 0.1 },
        { kCCInterfaceOrientationLandscapeLeft, 0.2, -0.1 },
    };
    for (const auto& c : cases) {
        // Set ahead of each sample, since the turn follows the orientation in force at delivery.
        CCDeviceLinux::setInterfaceOrientation(c.orientation);
        pDispatcher->accelerometerDidAccelerate(0.1, 0.2, 0.3, 12.5);
    }
    CCDeviceLinux::setInterfaceOrientation(kCCInterfaceOrientationPortrait);
    // Asserted because the loop below indexes all four entries.
    ASSERT_EQ(recorder.samples.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(recorder.samples[i].x, cases[i].x) << i;
        EXPECT_DOUBLE_EQ(recorder.samples[i].y, cases[i].y) << i;
        EXPECT_DOUBLE_EQ(recorder.samples[i].z, 0.3);
        EXPECT_DOUBLE_EQ(recorder.samples[i].timestamp, 12.5);
        // one record, reused
        EXPECT_EQ(recorder.records[i], recorder.records[0]);
    }

    // Also detaches the recorder before it is destroyed: locals go in reverse order, so it ends
    // before the accelerometer does.
    accelerometer.setDelegate(nullptr);
    pDispatcher->accelerometerDidAccelerate(1, 1, 1, 1);
    // Still four: the sample sent after the delegate was removed went nowhere.
    EXPECT_EQ(recorder.samples.size(), 4u);
}
