#ifndef STAGE2D_TESTS_EXTENSIONS_CCLREADER_LAYOUTTESTSUPPORT_H
#define STAGE2D_TESTS_EXTENSIONS_CCLREADER_LAYOUTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CCExtCore/CCObjectRef.h"
#include "CCConfiguration.h"
#include "CCLReader/CCLReader.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "GUI/CCControlExtension/CCControlEventHandler.h"
#include "GUI/CCLabel/CCRichLabel.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "extensions/FakeScriptTestSupport.h"
#include "label_nodes/CCLabelBMFont.h"
#include "platform/CCFileUtils.h"
#include "platform/CCImage.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/DirectorTestSupport.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace stage2d_test {

using namespace stage2d;
using namespace stage2d::extension;

// The layouts written for these tests, beside this file.
inline std::string layoutFixtureDir()
{
    return STAGE2D_TESTS_DIR "/extensions/CCLReader/layouts/";
}

inline CCNode* childAt(CCNode* node, unsigned int index)
{
    CCArray* children = node ? node->getChildren() : nullptr;
    return children && index < children->count() ? static_cast<CCNode*>(children->objectAtIndex(index)) : nullptr;
}

inline unsigned int childCount(CCNode* node)
{
    return node && node->getChildren() ? node->getChildren()->count() : 0;
}

// What layouts hand to the script side's handler objects, and what those
// objects are then told.
struct ScriptCalls {
    std::vector<int> eventHandlers; // the handler id of each control-event handler made
    std::vector<std::pair<int, unsigned int>> controlEvents; // handler id, event
    std::vector<int> linkDelegates; // the handler id of each link delegate made
    std::vector<std::pair<int, std::string>> links; // handler id, link text
};

class RecordingControlEventHandler : public CCControlEventHandler {
public:
    RecordingControlEventHandler(int handler, ScriptCalls* calls) : m_nHandler(handler), m_pCalls(calls) {}
    void HandleEvent(CCObject*, CCControlEvent event) override { m_pCalls->controlEvents.push_back({m_nHandler, event}); }

private:
    int m_nHandler;
    ScriptCalls* m_pCalls;
};

class RecordingLinkDelegate : public CCRichLabelDelegate {
public:
    RecordingLinkDelegate(int handler, ScriptCalls* calls) : m_nHandler(handler), m_pCalls(calls) {}
    void onClickLink(CCRichLabel*, const std::string& link) override { m_pCalls->links.push_back({m_nHandler, link}); }

private:
    int m_nHandler;
    ScriptCalls* m_pCalls;
};

class RecordingScriptExtend : public FakeScriptExtend {
public:
    RecordingScriptExtend(CCScriptBindFactory* factory, ScriptCalls* calls) : FakeScriptExtend(factory), m_pCalls(calls)
    {
    }
    CCControlEventHandler* CreateControlEventHandler(int handler) override
    {
        m_pCalls->eventHandlers.push_back(handler);
        return new RecordingControlEventHandler(handler, m_pCalls);
    }
    CCRichLabelDelegate* CreateRichLabelDelegate(int handler) override
    {
        m_pCalls->linkDelegates.push_back(handler);
        return new RecordingLinkDelegate(handler, m_pCalls);
    }

private:
    ScriptCalls* m_pCalls;
};

// Layout files come from a temporary folder first, then the fixtures; a
// fake script side is installed. Fixtures call setUpLayouts and
// tearDownLayouts around each test.
class LayoutTestBase {
protected:
    void setUpLayouts()
    {
        CCFileUtils* files = CCFileUtils::sharedFileUtils();
        savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({dir.path(), layoutFixtureDir()});
        factory = new FakeScriptBindFactory(&script);
        extend = new RecordingScriptExtend(factory, &calls);
        CCScriptExtend::InitSharedScriptExtend(extend);
    }

    void tearDownLayouts()
    {
        CCNodeManager::SharedManager()->EnableCache(true);
        CCNodeManager::SharedManager()->ClearAllCache();
        CCScriptExtend::PurgeSharedScriptExtend();
        extend->release();
        factory->release();
        CCFileUtils::sharedFileUtils()->setSearchPaths(savedSearchPaths);
        // Sheets and fonts are cached by the names the layouts give, which
        // the next test's files reuse.
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCLabelBMFont::purgeCachedData();
    }

    void file(const std::string& name, const std::string& text) { dir.write(name, text); }

    // The root prototype of a one-off document (not cached).
    CCNodeClass* read(const std::string& name, const std::string& text)
    {
        file(name, text);
        CCNodeClass* cls = CCNodeManager::SharedManager()->CreateNodeClass(name, nullptr);
        CCNodeManager::SharedManager()->ClearCache(name);
        return cls;
    }

    // A node tree of a one-off document under a 400 x 300 parent.
    CCNode* instance(const std::string& text, CCNode* owner = nullptr)
    {
        CCNodeClass* cls = read("doc.xml", text);
        return cls ? cls->CreateNodeInstance(parent(), owner) : nullptr;
    }

    // The root of a one-off document holding one element, as T.
    template <class T>
    T* instanceAs(const std::string& element, CCNode* owner = nullptr)
    {
        return dynamic_cast<T*>(instance("<UI>" + element + "</UI>", owner));
    }

    CCNode* parent()
    {
        if (!m_pParent) {
            m_pParent = CCNode::create();
            m_pParent->setContentSize(CCSize(400, 300));
        }
        return m_pParent;
    }

    // A node with a script object of the class, as the owner of a tree; it
    // has the member functions named.
    CCNode* scriptedOwner(const std::string& className = "Owner", const std::vector<std::string>& functions = {})
    {
        script.classes.insert(className);
        CCNode* owner = CCNode::create();
        factory->CreateScriptBind(owner, "CCNode", className);
        for (const std::string& name : functions) {
            script.functions.insert({owner, name});
        }
        return owner;
    }

    // The member of an object's script object, or null.
    CCObject* member(CCObject* object, const std::string& name, std::string* type = nullptr)
    {
        auto it = script.members.find({object, name});
        if (it == script.members.end()) {
            return nullptr;
        }
        if (type) {
            *type = it->second.second;
        }
        return it->second.first;
    }

    // The handler id given out for a member function (0 when none was).
    int handlerOf(const std::string& function) const
    {
        for (const auto& entry : script.handlerNames) {
            if (entry.second == function) {
                return entry.first;
            }
        }
        return 0;
    }

    // An RGBA PNG in the temporary folder, its pixels from (x, y) with y
    // growing downward in the file.
    void writePng(const std::string& name, int width, int height,
                  const std::function<stage2d::test::RGBA(int, int)>& pixel)
    {
        std::vector<unsigned char> data(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const stage2d::test::RGBA c = pixel(x, y);
                for (int i = 0; i < 4; ++i) {
                    data[(static_cast<size_t>(y) * width + x) * 4 + i] = static_cast<unsigned char>(c[i]);
                }
            }
        }
        CCImage image;
        ASSERT_TRUE(image.initWithImageData(data.data(), static_cast<int>(data.size()), CCImage::kFmtRawData, width,
                                            height, 8));
        ASSERT_TRUE(image.saveToFile((dir.path() + name).c_str(), false));
    }

    void writeSolidPng(const std::string& name, int width, int height, const stage2d::test::RGBA& colour)
    {
        writePng(name, width, height, [&](int, int) { return colour; });
    }

    // "sheet.plist" over "sheet.png" (64 x 32): the frames "red.png" (the
    // left half, opaque red) and "blue.png" (the right half, opaque blue).
    void writeSheet()
    {
        writePng("sheet.png", 64, 32, [](int x, int) {
            return x < 32 ? stage2d::test::RGBA{255, 0, 0, 255} : stage2d::test::RGBA{0, 0, 255, 255};
        });
        auto frame = [](const char* name, int x) {
            const std::string rect = "{{" + std::to_string(x) + ",0},{32,32}}";
            return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect +
                   "</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                   "<key>sourceColorRect</key><string>{{0,0},{32,32}}</string>"
                   "<key>sourceSize</key><string>{32,32}</string></dict>";
        };
        file("sheet.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>frames</key><dict>" +
                                frame("red.png", 0) + frame("blue.png", 32) +
                                "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                "<key>textureFileName</key><string>sheet.png</string>"
                                "<key>size</key><string>{64,32}</string></dict></dict></plist>\n");
    }

    // "font.fnt" over "font.png" (32 x 16): 'A' a 16-point opaque green
    // block, 'B' a white one, each advancing 16.
    void writeBitmapFont()
    {
        writePng("font.png", 32, 16, [](int x, int) {
            return x < 16 ? stage2d::test::RGBA{0, 255, 0, 255} : stage2d::test::RGBA{255, 255, 255, 255};
        });
        file("font.fnt",
             "info face=\"blocks\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1 "
             "padding=0,0,0,0 spacing=0,0\n"
             "common lineHeight=16 base=16 scaleW=32 scaleH=16 pages=1 packed=0\n"
             "page id=0 file=\"font.png\"\n"
             "chars count=2\n"
             "char id=65 x=0 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=0\n"
             "char id=66 x=16 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=0\n");
    }

    // How many pixels of the rectangle (GL coordinates) match.
    static int countPixels(int x, int y, int w, int h, const std::function<bool(const stage2d::test::RGBA&)>& match)
    {
        int count = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                if (match(stage2d::test::readPixel(i, j))) {
                    ++count;
                }
            }
        }
        return count;
    }

    TempDir dir;
    std::vector<std::string> savedSearchPaths;
    FakeScript script;
    ScriptCalls calls;
    FakeScriptBindFactory* factory = nullptr;
    FakeScriptExtend* extend = nullptr;

private:
    CCNode* m_pParent = nullptr;
};

// Reading and instancing with the GL context current: colour layers and
// sprites take their programs from the shader cache. The autorelease pool
// is emptied after each test.
class LayoutTest : public stage2d::test::GLTest, public LayoutTestBase {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        {
            // Textures need the GPU's limits, which the director gathers
            // when it gets its view.
            stage2d::test::LogCapture quiet;
            CCConfiguration::sharedConfiguration()->gatherGPUInfo();
        }
        setUpLayouts();
    }

    void TearDown() override
    {
        CCPoolManager::sharedPoolManager()->pop();
        tearDownLayouts();
        GLTest::TearDown();
    }
};

// A director with a 640 x 960 window for layouts that are drawn and
// touched; frames are stepped by hand.
class LayoutSceneTest : public DirectorTest, public LayoutTestBase {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        setUpLayouts();
    }

    void TearDown() override
    {
        DirectorTest::TearDown();
        tearDownLayouts();
    }

    // Runs a scene holding the layout's root, ids bound into `owner`, and
    // draws one frame; the root, or null when the layout does not load.
    CCNode* show(const std::string& path, CCNode* owner = nullptr)
    {
        CCScene* scene = CCScene::create();
        CCNode* root = CCNodeManager::SharedManager()->CreateNode(path, scene, owner);
        if (root) {
            scene->addChild(root);
        }
        director->runWithScene(scene);
        frame();
        return root;
    }

    // One finger at a GL point (the view's origin is at the top left).
    void touch(int phase, float x, float y)
    {
        int ids[1] = {1};
        float xs[1] = {x};
        float ys[1] = {960 - y};
        switch (phase) {
        case 0: view.handleTouchesBegin(1, ids, xs, ys); break;
        case 1: view.handleTouchesMove(1, ids, xs, ys); break;
        case 2: view.handleTouchesEnd(1, ids, xs, ys); break;
        default: view.handleTouchesCancel(1, ids, xs, ys); break;
        }
    }
};

} // namespace stage2d_test

#endif
