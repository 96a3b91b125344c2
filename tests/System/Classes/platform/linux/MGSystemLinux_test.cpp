/*
 * Checks what MGSystem reports on Linux about the application, the machine and the network.
 * Application facts and the choice of network interfaces are read from the shared MGSettings at
 * each call, so a test can change a setting and ask again at once. Machine facts are compared with
 * uname.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <regex>
#include <string>

#include "MGSettings.h"
#include "MGSystem.h"

class MGSystemTest : public ::testing::Test {
protected:
    // The settings are shared by the whole process: clearing them here and purging them afterwards
    // keeps one test's values out of the next.
    void SetUp() override { MGSettings::sharedSettings()->Clear(); }
    void TearDown() override { MGSettings::purgeSharedSettings(); }
    static void set(const char* key, const char* value) { MGSettings::sharedSettings()->Set(key, value); }
};

TEST_F(MGSystemTest, ApplicationFactsComeFromTheSettings)
{
    EXPECT_EQ(MGSystem::GetPlatform(), "ios");
    EXPECT_EQ(MGSystem::GetAppName(), "");
    EXPECT_EQ(MGSystem::GetIDFA(), "");
    set(MGSettings::kBundleDisplayName, "Game");
    set(MGSettings::kBundleVersion, "1.2.3");
    set(MGSettings::kBundleIdentifier, "com.example.game");
    set(MGSettings::kAdvertisingIdentifier, "A1B2");
    EXPECT_EQ(MGSystem::GetAppName(), "Game");
    EXPECT_EQ(MGSystem::GetAppVersion(), "1.2.3");
    EXPECT_EQ(MGSystem::GetAppIdentify(), "com.example.game");
    EXPECT_EQ(MGSystem::GetIDFA(), "A1B2");
    // Nothing is checked here beyond the call returning.
    MGSystem::DownloadAndInstallApp("a", "b");
}

TEST_F(MGSystemTest, SystemFactsComeFromTheSystem)
{
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(MGSystem::GetDeviceType(), name.machine);
    EXPECT_EQ(MGSystem::GetDeviceSoftwareVersion(), name.release);
}

// The loopback interface has an IPv4 address and an all-zero hardware
// address on every Linux machine, so naming it makes the results known.
TEST_F(MGSystemTest, TheNetworkOfTheNamedInterfaces)
{
    set(MGSettings::kNetworkInterfaces, "lo");
    EXPECT_TRUE(MGSystem::IsFastNetConnection());
    EXPECT_EQ(MGSystem::GetNetType(), "wifi");
    EXPECT_EQ(MGSystem::GetMacAddress(), "00:00:00:00:00:00");
    set(MGSettings::kBundleIdentifier, "com.example.game");
    // The hardware address and the bundle identifier are both fixed by now, so the id can be
    // compared with a literal. A change to how it is derived would break this line, and would
    // change the id of existing installations.
    EXPECT_EQ(MGSystem::GetDeviceID(), "7604d1f9005c762629700befcb58d064");

    set(MGSettings::kNetworkInterfaces, "nosuch0, nosuch1");
    // Names are separated by commas, with a space allowed; none of these exists, which gives
    // "none" and an empty address, not an error.
    EXPECT_FALSE(MGSystem::IsFastNetConnection());
    EXPECT_EQ(MGSystem::GetNetType(), "none");
    EXPECT_EQ(MGSystem::GetMacAddress(), "");

    // by default every interface but loopback counts; whatever this
    // machine has, the answers agree and the address has its form
    set(MGSettings::kNetworkInterfaces, "");
    EXPECT_EQ(MGSystem::GetNetType(), MGSystem::IsFastNetConnection() ? "wifi" : "none");
    const std::string mac = MGSystem::GetMacAddress();
    EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}"))) << mac;
    // The id has its 32 lowercase digits even where no hardware address was found.
    EXPECT_TRUE(std::regex_match(MGSystem::GetDeviceID(), std::regex("[0-9a-f]{32}")));
}
