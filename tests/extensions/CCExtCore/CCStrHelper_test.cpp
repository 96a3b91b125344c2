#include <gtest/gtest.h>

#include "CCExtCore/CCStrHelper.h"
#include "CCXmlParser/CCXmlElemParser.h"

using namespace stage2d::extension;

namespace {

TEST(CCStrHelper, TranslatePathResolvesAgainstTheDocument)
{
    const struct {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"bg.png", "ui/panels/main.xml", "ui/panels/bg.png"},
        {"../common/btn.png", "ui/panels/main.xml", "ui/common/btn.png"},
        {"./a//b.png", "ui/panels/main.xml", "ui/panels/a/b.png"},
        {"../../../x.png", "ui/panels/main.xml", "x.png"},
        {"/fonts/a.fnt", "ui/panels/main.xml", "fonts/a.fnt"},
        {"/../a//b", "ui/main.xml", "../a//b"},
        {"img/../a.png", "", "a.png"},
        {"", "ui/main.xml", "ui/"},
        {"a.png", "main.xml", "a.png"},
        {"a.png", "ui/", "ui/a.png"},
        {"a/.", "ui/main.xml", "ui/a/."},
        {"a/..", "ui/main.xml", "ui/a/.."},
        {"..", "", ".."},
        {"x/", "/abs/doc.xml", "abs/x/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCStrHelper::TranslatePath(c.path, c.base), c.result) << c.path << " against " << c.base;
    }

    CCXmlParseGlobal global;
    global.SetDocPath("ui/panels/main.xml");
    EXPECT_EQ(global.TranslatePath("../x.png"), "ui/x.png");
}

TEST(CCStrHelper, FileAndModuleNames)
{
    EXPECT_EQ(CCStrHelper::GetFileName("ui/main.xml"), "main.xml");
    EXPECT_EQ(CCStrHelper::GetFileName("main.xml"), "main.xml");
    EXPECT_EQ(CCStrHelper::GetFileName("ui/"), "");
    EXPECT_EQ(CCStrHelper::GetFileName(""), "");
    EXPECT_EQ(CCStrHelper::GetFileName("/a/b/c.tar.gz"), "c.tar.gz");

    EXPECT_EQ(CCStrHelper::GetLastModuleName("game.ui.MainPanel"), "MainPanel");
    EXPECT_EQ(CCStrHelper::GetLastModuleName("MainPanel"), "MainPanel");
    EXPECT_EQ(CCStrHelper::GetLastModuleName("game."), "");
    EXPECT_EQ(CCStrHelper::GetLastModuleName(""), "");
}

} // namespace
