// Every allocation of a making or a growth refused in turn by the system,
// from the first to past the last (FailingAllocation.c, preloaded into a
// process of its own; the GL driver's own allocations are not refused): the
// layouts that inherit others, time lines, bitmap-font labels and sprite
// batches growing, tile layers, text labels (at a font size not used
// before, their letters drawn). A case run without the preload runs itself
// in a process preloaded with it.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "LayoutTestSupport.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelBMFont.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/CCSAXParser.h"
#include "platform/linux/CCTextRenderer.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/CCFailedContent.h"
#include "support/CCScopeExit.h"
#include "support/HostileInputs.h"
#include "support/LabelPicture.h"
#include "support/linux/AllocationRefusal.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"
#include "tilemap_parallax_nodes/CCTMXLayer.h"
#include "tilemap_parallax_nodes/CCTMXTiledMap.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// Every allocation of a making or a growth refused in turn, from the first
// to past its last (the throwing operator new's too), each time with memory
// back at once: the process goes on, never writing past a buffer or
// throwing out of a destructor; what was refused fails whole (null, or
// std::bad_alloc where a script gets its memory error) and what it grew is
// as it was; and the same making succeeds at its next naming or frame.
class MakingSweptThroughEveryAllocation : public stage2d_test::LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        parent();
    }
};

// The sprite batch's own account of its quads agrees with its tree: every
// sprite of it has a quad, within the atlas.
void expectBatchWhole(CCSpriteBatchNode* batch)
{
    CCTextureAtlas* atlas = batch->getTextureAtlas();
    ASSERT_LE(atlas->getTotalQuads(), atlas->getCapacity());
    ASSERT_EQ(batch->getDescendants()->count(), atlas->getTotalQuads());
    std::function<unsigned int(CCNode*)> sprites = [&](CCNode* node) {
        unsigned int count = 0;
        CCArray* children = node->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            CCSprite* sprite = static_cast<CCSprite*>(children->objectAtIndex(i));
            EXPECT_EQ(batch, sprite->getBatchNode());
            EXPECT_LT(sprite->getAtlasIndex(), atlas->getTotalQuads());
            count += 1 + sprites(sprite);
        }
        return count;
    };
    EXPECT_EQ(atlas->getTotalQuads(), sprites(batch));
}

// A tile layer's account agrees with its cells: a quad for each tile, in
// cell order, within the atlas; every tile sprite a child on its tile.
void expectLayerWhole(CCTMXLayer* layer)
{
    CCTextureAtlas* atlas = layer->getTextureAtlas();
    ASSERT_LE(atlas->getTotalQuads(), atlas->getCapacity());
    unsigned int tiles = 0;
    for (float y = 0; y < layer->getLayerSize().height; ++y) {
        for (float x = 0; x < layer->getLayerSize().width; ++x) {
            tiles += layer->tileGIDAt(ccp(x, y)) != 0 ? 1 : 0;
        }
    }
    ASSERT_EQ(tiles, atlas->getTotalQuads());
    ASSERT_EQ(tiles, layer->atlasIndexCount());
    for (unsigned int i = 1; i < tiles; ++i) {
        EXPECT_LT(layer->cellIndexAtAtlasIndex(i - 1), layer->cellIndexAtAtlasIndex(i));
    }
    ASSERT_EQ(layer->getChildrenCount(), layer->getDescendants()->count());
    CCArray* children = layer->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        CCSprite* sprite = static_cast<CCSprite*>(children->objectAtIndex(i));
        ASSERT_LT(sprite->getAtlasIndex(), tiles);
        EXPECT_EQ(sprite->getTag(), layer->cellIndexAtAtlasIndex(sprite->getAtlasIndex()));
    }
}

TEST_F(MakingSweptThroughEveryAllocation, EachKindFailsWholeAndIsMadeAgain)
{
    const auto refuseFrom =
        AllocationRefusal::preloadFunction<AllocationRefusal::RefuseFrom>("stage2d_test_refuse_allocation_from");
    const auto pending =
        AllocationRefusal::preloadFunction<AllocationRefusal::Pending>("stage2d_test_allocations_before_refusal");
    const auto countNew = AllocationRefusal::preloadFunction<AllocationRefusal::CountNew>("stage2d_test_count_new");
    if (!refuseFrom || !pending || !countNew) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    writeBitmapFont();
    file("okl.xml", "<UI><Node tag=\"5\"><Childs><Node tag=\"6\"/><Node tag=\"7\"/></Childs></Node></UI>");
    file("big.xml", "<UI><Node tag=\"1\"/><!-- " + std::string(200000, '-').replace(0, 1, " ") + " --></UI>");
    file("inherits.xml", "<UI><Node><Childs><Node inherit=\"okl\" zOrder=\"2\"/></Childs></Node></UI>");
    file("line.xml", "<Root fps=\"60\"><TimeLine duration=\"600\"><Binder><Node/></Binder><Creaters><Node file=\"okl\"/>"
                     "<Node><UI><Node inherit=\"okl\"/></UI></Node></Creaters></TimeLine></Root>");
    file("loop.xml", "<Root fps=\"60\"><TimeLine duration=\"1\" loop=\"true\"><Binder><Node/></Binder>"
                     "<Creaters><Node file=\"okl\"/></Creaters></TimeLine></Root>");
    // a sprite's picture switched at a key, from one 8 pixels wide to one 16
    // (a line of 1 s, and one that ends at the key), and from a sheet's red
    // frame to its blue one
    file("p8.png", hostile::oneBitPng(8));
    file("p16.png", hostile::oneBitPng(16));
    writeSheet();
    const auto pictureLine = [this](const std::string& name, const std::string& duration, const std::string& affecter,
                                    const char* first, const char* key) {
        file(name, "<Root><TimeLine duration=\"" + duration +
                       "\"><Binder><Node/></Binder><Tracks><StepValueTrack type=\"string\"><Affecter>" + affecter +
                       "</Affecter><Frames><Frame t=\"0\" v=\"" + first + "\"/><Frame t=\"0.5\" v=\"" + key +
                       "\"/></Frames></StepValueTrack></Tracks></TimeLine></Root>");
    };
    pictureLine("pictures.xml", "1", "<SpriteFrame/>", "p8.png", "p16.png");
    pictureLine("picturesEnding.xml", "0.5", "<SpriteFrame/>", "p8.png", "p16.png");
    pictureLine("sheetFrames.xml", "1", "<SpriteFrame sheet=\"sheet.plist\"/>", "red.png", "blue.png");
    CCTexture2D* blocks = CCTextureCache::sharedTextureCache()->addImage("font.png");
    ASSERT_NE(nullptr, blocks);
    const std::string glyphs1000(1000, 'A');
    const std::string glyphs1100 = glyphs1000 + std::string(100, 'B');
    const std::string glyphs30(30, 'A');
    const std::string glyphs40 = glyphs30 + std::string(10, 'B');
    // a layer of 16 cells, 8 of them tiles
    file("tiles.png", hostile::oneBitPng(64));
    file("holes.tmx", hostile::tmxMap(4, hostile::tmxTileset(1, "tiles.png") +
                                             "<layer name=\"l\" width=\"4\" height=\"4\"><data encoding=\"csv\">"
                                             "1,0,2,0,0,3,0,4,1,0,2,0,0,3,0,4</data></layer>"));

    // what a kind keeps from its preparing to its check
    CCLabelBMFont* label = nullptr;
    CCSpriteBatchNode* batch = nullptr;
    std::vector<CCSprite*> joining;
    CCLabelTTF* text = nullptr;
    // the time lines running after a refused play's frame; a frame of theirs
    unsigned int running = 0;
    const auto timeLineFrame = [] { CCATimeLineManager::SharedManager()->update(1.0f / 30); };
    const auto stopTimeLines = [] {
        while (CCATimeLineManager::SharedManager()->GetRunningNum() > 0) {
            CCATimeLineManager::SharedManager()->StopTimeLineByIndex(0, true);
        }
    };
    auto keep = [](CCObject*& kept, CCObject* object) {
        CC_SAFE_RETAIN(object);
        CC_SAFE_RELEASE(kept);
        kept = object;
    };
    CCSprite* pictured = nullptr;
    const auto wideShown = [&pictured](unsigned int wide) {
        return [&pictured, wide] { return pictured->getTexture() && pictured->getTexture()->getPixelsWide() == wide; };
    };
    const auto frameShown = [&pictured](const char* name) {
        return [&pictured, name] {
            CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
            return frame && pictured->isFrameDisplayed(frame);
        };
    };
    // the line played on a sprite, its key not yet reached
    const auto playPictures = [&](const std::string& line, const std::function<bool()>& first) {
        stopTimeLines();
        keep(reinterpret_cast<CCObject*&>(pictured), CCSprite::create("p8.png"));
        ASSERT_NE(nullptr, pictured);
        ASSERT_NE(nullptr, CCATimeLineManager::SharedManager()->PlayTimeLine(line, pictured));
        CCATimeLineManager::SharedManager()->update(0.45f);
        ASSERT_TRUE(first());
    };
    // the step that passes the key, its picture loaded then (`forget` lets
    // go of it): what the step did not apply is applied at the next step,
    // and the line ends with the key's picture
    const auto pictureStep = [&](const std::string& line, const std::function<bool()>& first,
                                 const std::function<void()>& forget, const std::function<bool()>& key) {
        return std::make_tuple(
            [&, line, first, forget] {
                playPictures(line, first);
                forget();
            },
            [key] {
                EXPECT_NO_THROW(CCATimeLineManager::SharedManager()->update(0.1f));
                return key();
            },
            [key] {
                EXPECT_NO_THROW(CCATimeLineManager::SharedManager()->update(0.1f));
                EXPECT_TRUE(key()) << "the key applied at the next step";
                EXPECT_NO_THROW(CCATimeLineManager::SharedManager()->update(0.5f));
                EXPECT_EQ(0u, CCATimeLineManager::SharedManager()->GetRunningNum());
                EXPECT_TRUE(key()) << "the line ended with its last key's picture";
            },
            [&, line, first, key] {
                playPictures(line, first);
                CCATimeLineManager::SharedManager()->update(0.6f);
                return key() && CCATimeLineManager::SharedManager()->GetRunningNum() == 0;
            });
    };
    const auto forgetPicture = [] { CCTextureCache::sharedTextureCache()->removeTextureForKey("p16.png"); };
    auto pictureMidway = pictureStep("pictures.xml", wideShown(8), forgetPicture, wideShown(16));
    auto pictureAtTheEnd = pictureStep("picturesEnding.xml", wideShown(8), forgetPicture, wideShown(16));
    auto sheetFrameMidway = pictureStep(
        "sheetFrames.xml", frameShown("red.png"),
        [] {
            CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
            CCTextureCache::sharedTextureCache()->removeTextureForKey("sheet.png");
        },
        frameShown("blue.png"));
    CCTMXTiledMap* map = nullptr;
    CCTMXLayer* layer = nullptr;
    // the texture's references with no tile sprite
    unsigned int textureRefs = 0;
    auto freshMap = [&] {
        keep(reinterpret_cast<CCObject*&>(map), CCTMXTiledMap::create("holes.tmx"));
        ASSERT_NE(nullptr, map);
        layer = map->layerNamed("l");
        ASSERT_NE(nullptr, layer);
        textureRefs = layer->getTexture()->retainCount();
    };
    auto eachCell = [&](const std::function<void(const CCPoint&, unsigned int gid)>& visit) {
        for (float y = 0; y < 4; ++y) {
            for (float x = 0; x < 4; ++x) {
                visit(ccp(x, y), layer->tileGIDAt(ccp(x, y)));
            }
        }
    };
    // a layer's tiles taken as sprites (in a pool of their own, so that a
    // sprite not taken in is gone once they are)
    auto takeTiles = [&] {
        CCPoolManager::sharedPoolManager()->push();
        CCScopeExit pop([] { CCPoolManager::sharedPoolManager()->pop(); });
        bool all = true;
        eachCell([&](const CCPoint& cell, unsigned int gid) {
            if (gid != 0) {
                CCSprite* tile = layer->tileAt(cell);
                all = all && tile && tile->getParent() == layer;
            }
        });
        return all;
    };
    // every empty cell given a tile
    auto fillCells = [&] {
        eachCell([&](const CCPoint& cell, unsigned int gid) {
            if (gid == 0) {
                layer->setTileGID(2, cell);
            }
        });
        return layer->getTextureAtlas()->getTotalQuads() == 16;
    };
    auto glyphsShown = [](CCLabelBMFont* l) {
        unsigned int shown = 0;
        CCArray* children = l->getChildren();
        for (unsigned int i = 0; children && i < children->count(); ++i) {
            shown += static_cast<CCNode*>(children->objectAtIndex(i))->isVisible() ? 1 : 0;
        }
        return shown;
    };
    // a label of `from` glyphs grown to `to`
    auto growingLabel = [&](const std::string& from, const std::string& to) {
        return std::make_tuple(
            [&, from] {
                keep(reinterpret_cast<CCObject*&>(label), CCLabelBMFont::create(from.c_str(), "font.fnt"));
                ASSERT_NE(nullptr, label);
            },
            [&, to] {
                label->setString(to.c_str());
                return true;
            },
            [&, from, to] {
                expectBatchWhole(label);
                const std::string now = label->getString();
                EXPECT_TRUE(now == from || now == to);
                label->visit();
            },
            [&, to] {
                label->setString(to.c_str());
                expectBatchWhole(label);
                label->visit();
                return glyphsShown(label) == to.size() && label->getContentSize().width == 16.0f * to.size();
            });
    };
    auto growLabel1000 = growingLabel(glyphs1000, glyphs1100);
    auto growLabel30 = growingLabel(glyphs30, glyphs40);
    // a text label made all the same, its rendering owed once memory is
    // back, drawn at the frames after (every letter, where it belongs)
    const auto labelShownWhole = [&text] {
        if (!text) {
            return;
        }
        for (int frame = 0; frame < 3 && text->getContentSize().width == 0; ++frame) {
            text->visit();
        }
        text->visit();
        EXPECT_TRUE(stage2d::test::labelDrawnWhole(text)) << "drawn whole once memory is back";
    };
    auto layoutTree = [](CCNode* node) {
        // the inheriting node, its base's two children under it
        CCNode* inheriting = node && node->getChildren() && node->getChildrenCount() == 1
                                 ? static_cast<CCNode*>(node->getChildren()->objectAtIndex(0))
                                 : nullptr;
        return inheriting && inheriting->getTag() == 5 && inheriting->getZOrder() == 2 &&
               inheriting->getChildByTag(6) && inheriting->getChildByTag(7);
    };

    const struct {
        const char* what;
        // made ready, memory there
        std::function<void()> prepare;
        // the making or growth the refusal meets: whether it was made
        std::function<bool()> make;
        // what is left after a refusal, memory back
        std::function<void()> check;
        // the next naming or frame: whether it was made
        std::function<bool()> again;
        // only allocations of this size and more are counted
        size_t from;
    } kinds[] = {
        {"bitmap font label growing from 30 to 40 glyphs", std::get<0>(growLabel30), std::get<1>(growLabel30),
         std::get<2>(growLabel30), std::get<3>(growLabel30), 0},
        {"bitmap font label growing from 1000 to 1100 glyphs, allocations of 100000 bytes and more",
         std::get<0>(growLabel1000), std::get<1>(growLabel1000), std::get<2>(growLabel1000), std::get<3>(growLabel1000),
         100000},
        {"sprite batch growing",
         [&] {
             keep(reinterpret_cast<CCObject*&>(batch), CCSpriteBatchNode::createWithTexture(blocks, 4));
             for (CCSprite* sprite : joining) {
                 sprite->release();
             }
             joining.clear();
             for (int i = 0; i < 12; ++i) {
                 CCSprite* sprite = CCSprite::createWithTexture(blocks);
                 sprite->retain();
                 sprite->setPosition(ccp(static_cast<float>(i), 0));
                 if (i == 5) {
                     // one joins with two of its own
                     sprite->addChild(CCSprite::createWithTexture(blocks));
                     sprite->addChild(CCSprite::createWithTexture(blocks), -1);
                 }
                 joining.push_back(sprite);
             }
         },
         [&] {
             for (CCSprite* sprite : joining) {
                 batch->addChild(sprite);
             }
             return true;
         },
         [&] {
             expectBatchWhole(batch);
             batch->visit();
         },
         [&] {
             for (CCSprite* sprite : joining) {
                 if (sprite->getParent() != batch) {
                     batch->addChild(sprite);
                 }
             }
             // and one more, a child of a sprite of the batch
             static_cast<CCSprite*>(batch->getChildren()->lastObject())->addChild(CCSprite::createWithTexture(blocks));
             expectBatchWhole(batch);
             batch->visit();
             return batch->getChildrenCount() == 12 && batch->getTextureAtlas()->getTotalQuads() == 15;
         },
         0},
        {"layout inheriting another", [] { CCNodeManager::SharedManager()->ClearAllCache(); },
         [&] { return layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr)); },
         [] {},
         [&] {
             return layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr)) &&
                    layoutTree(CCNodeManager::SharedManager()->CreateNode("inherits.xml", parent(), nullptr));
         },
         0},
        // its "has passed" line said as it is read past the shortage, with
        // that line's allocations refused too
        {"layout read past a lasting shortage",
         [&] {
             CCNodeManager::SharedManager()->ClearAllCache();
             // (its reading's buffer refused, at two namings: the second
             // is counted for the line)
             for (int naming = 0; naming < 2; ++naming) {
                 refuseFrom(150000, 1);
                 const bool refused =
                     CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) == nullptr;
                 refuseFrom(0, 0);
                 ASSERT_TRUE(refused);
             }
         },
         [&] { return CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) != nullptr; }, [] {},
         [&] { return CCNodeManager::SharedManager()->CreateNode("big.xml", parent(), nullptr) != nullptr; }, 0},
        {"time line with a node class",
         [] {
             CCNodeManager::SharedManager()->ClearAllCache();
             CCATimeLineManager::SharedManager()->ClearAllCache();
         },
         [] { return CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr) != nullptr; }, [] {},
         [] {
             return CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr) != nullptr &&
                    CCATimeLineManager::SharedManager()->CreateTimeLine("line.xml", nullptr, nullptr) != nullptr;
         },
         0},
        // its class cached; a frame after the refusal steps what is left
        // running (under the sanitizer: nothing it uses was freed)
        {"time line played, its class cached",
         [&] {
             stopTimeLines();
             ASSERT_NE(nullptr, CCATimeLineManager::SharedManager()->CreateTimeLineClass("line.xml", nullptr));
             running = 0;
         },
         [&] {
             CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("line.xml", parent());
             return line && line->IsPlay();
         },
         [&] {
             CCATimeLineManager* manager = CCATimeLineManager::SharedManager();
             // a play refused is not left running halfway
             for (unsigned int i = 0; i < manager->GetRunningNum(); ++i) {
                 EXPECT_TRUE(manager->GetRunningByIndex(i)->IsStart());
             }
             timeLineFrame();
             running = manager->GetRunningNum();
         },
         [&] {
             CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("line.xml", parent());
             timeLineFrame();
             return line && line->IsPlay() && line->IsStart() &&
                    CCATimeLineManager::SharedManager()->GetRunningNum() == running + 1;
         },
         0},
        // a frame of a line played, looping within it: what the frame
        // refused is that frame's, and the game goes on
        {"time line's frame",
         [&] {
             stopTimeLines();
             ASSERT_NE(nullptr, CCATimeLineManager::SharedManager()->PlayTimeLine("loop.xml", parent()));
         },
         [&] {
             // (a scheduled update: nothing catches what it throws)
             EXPECT_NO_THROW(timeLineFrame());
             return true;
         },
         timeLineFrame,
         [&] {
             timeLineFrame();
             CCATimeLineManager* manager = CCATimeLineManager::SharedManager();
             return manager->GetRunningNum() == 1 && manager->GetRunningByIndex(0)->IsStart();
         },
         0},
        {"time line's step switching a sprite's picture", std::get<0>(pictureMidway), std::get<1>(pictureMidway),
         std::get<2>(pictureMidway), std::get<3>(pictureMidway), 0},
        {"time line's last step switching a sprite's picture", std::get<0>(pictureAtTheEnd),
         std::get<1>(pictureAtTheEnd), std::get<2>(pictureAtTheEnd), std::get<3>(pictureAtTheEnd), 0},
        {"time line's step switching a sprite's frame of a sheet", std::get<0>(sheetFrameMidway),
         std::get<1>(sheetFrameMidway), std::get<2>(sheetFrameMidway), std::get<3>(sheetFrameMidway), 0},
        {"tile layer's tiles taken as sprites", freshMap, takeTiles,
         [&] {
             expectLayerWhole(layer);
             // (each sprite holds the texture: one not taken in is let go)
             EXPECT_EQ(textureRefs + layer->getChildrenCount(), layer->getTexture()->retainCount());
             layer->visit();
         },
         [&] {
             const bool taken = takeTiles();
             expectLayerWhole(layer);
             layer->visit();
             return taken && layer->getChildrenCount() == 8 && layer->getTexture()->retainCount() == textureRefs + 8;
         },
         0},
        {"tile layer growing, one of its tiles a sprite",
         [&] {
             freshMap();
             ASSERT_NE(nullptr, layer->tileAt(ccp(2, 2)));
         },
         fillCells,
         [&] {
             expectLayerWhole(layer);
             eachCell([](const CCPoint& cell, unsigned int gid) {
                 EXPECT_TRUE(gid == 0 || gid == 2 || (static_cast<int>(cell.x + cell.y) % 2 == 0 && gid != 0))
                     << cell.x << "," << cell.y;
             });
             layer->visit();
         },
         [&] {
             const bool filled = fillCells();
             expectLayerWhole(layer);
             layer->visit();
             return filled && layer->getChildrenCount() == 1 &&
                    layer->cellIndexAtAtlasIndex(layer->tileAt(ccp(2, 2))->getAtlasIndex()) == 10;
         },
         0},
        {"label of a font family", [&] { keep(reinterpret_cast<CCObject*&>(text), nullptr); },
         [&] {
             keep(reinterpret_cast<CCObject*&>(text), CCLabelTTF::create("Hello", "DejaVu Sans Mono", 24));
             return text != nullptr && text->getContentSize().width > 0;
         },
         [&] {
             // one made all the same is rendered at a later frame
             for (int frame = 0; text && frame < 3 && text->getContentSize().width == 0; ++frame) {
                 text->visit();
             }
             EXPECT_TRUE(!text || text->getContentSize().width > 0) << "rendered once memory is back";
         },
         [] {
             CCLabelTTF* again = CCLabelTTF::create("Hello", "DejaVu Sans Mono", 24);
             return again && again->getContentSize().width > 0 && again->getContentSize().height > 0;
         },
         0},
        // the font's size (and its fallbacks') set up, its glyphs loaded
        // (the kept sizes let go before)
        {"label at a font size not used before",
         [&] {
             keep(reinterpret_cast<CCObject*&>(text), nullptr);
             CCTextFont::purgeSizes();
         },
         [&] {
             keep(reinterpret_cast<CCObject*&>(text), CCLabelTTF::create("WAVE 42", "DejaVu Sans", 30));
             return text != nullptr && text->getContentSize().width > 0;
         },
         labelShownWhole,
         [&] {
             CCLabelTTF* again = CCLabelTTF::create("WAVE 42", "DejaVu Sans", 30);
             return again && stage2d::test::labelDrawnWhole(again);
         },
         0},
        // its size and glyphs known: what is refused is in the drawing of
        // its letters (and the picture they are drawn in)
        {"label's letters drawn",
         [&] {
             keep(reinterpret_cast<CCObject*&>(text), CCLabelTTF::create("42 WAVE", "DejaVu Sans", 40));
             ASSERT_TRUE(text && text->getContentSize().width > 0);
         },
         [&] {
             text->setString("WAVE 42");
             return text->getContentSize().width > 0;
         },
         labelShownWhole,
         [&] {
             text->setString("WAVE 42");
             text->visit();
             return stage2d::test::labelDrawnWhole(text) && std::string("WAVE 42") == text->getString();
         },
         0},
    };
    for (const auto& k : kinds) {
        unsigned long nth = 1;
        unsigned long refusals = 0;
        const int partsBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        for (bool reached = true; reached && nth < 100000; ++nth) {
            SCOPED_TRACE(std::string(k.what) + ", allocation " + std::to_string(nth) + " refused");
            CCPoolManager::sharedPoolManager()->push();
            k.prepare();
            bool made = false;
            bool threw = false;
            countNew(1);
            refuseFrom(k.from, nth);
            try {
                made = k.make();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            reached = pending() == 0;
            refuseFrom(0, 0);
            countNew(0);
            refusals += reached ? 1 : 0;
            if (!reached) {
                EXPECT_TRUE(made && !threw) << "made with nothing refused";
            }
            // (the GL driver's own allocations refused are not the
            // engine's to answer for)
            while (glGetError() != GL_NO_ERROR) {
            }
            k.check();
            EXPECT_TRUE(k.again()) << "made at its next naming";
            CCPoolManager::sharedPoolManager()->pop();
            // (a kind's first failure is enough)
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > partsBefore) {
                break;
            }
        }
        EXPECT_GT(refusals, 0u) << k.what;
        std::printf("%s: %lu allocations refused in turn\n", k.what, refusals);
    }
    keep(reinterpret_cast<CCObject*&>(label), nullptr);
    keep(reinterpret_cast<CCObject*&>(batch), nullptr);
    keep(reinterpret_cast<CCObject*&>(text), nullptr);
    keep(reinterpret_cast<CCObject*&>(map), nullptr);
    stopTimeLines();
    keep(reinterpret_cast<CCObject*&>(pictured), nullptr);
    for (CCSprite* sprite : joining) {
        sprite->release();
    }
}

// A label naming a font family not named before, made while one allocation
// is refused, each in turn (fontconfig's own included): the game goes on,
// and the label is drawn whole once memory is back.
TEST_F(MakingSweptThroughEveryAllocation, ALabelOfAFamilyNotNamedBeforeGoesOn)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    // (the whole picture, memory there, kept to compare with)
    ASSERT_TRUE(stage2d::test::labelDrawnWhole(CCLabelTTF::create("Hello", "DejaVu Serif", 24)));
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        CCPoolManager::sharedPoolManager()->push();
        // (the names known forgotten; the installed fonts listed again)
        CCTextFont::purgeCache();
        ASSERT_TRUE(CCTextFont::open("DejaVu Sans", 24));
        CCLabelTTF* label = nullptr;
        met = refusal.run(nth, [&] {
            stage2d::test::LogCapture quiet;
            label = CCLabelTTF::create("Hello", "DejaVu Serif", 24);
        });
        for (int frame = 0; label && frame < 3; ++frame) {
            label->visit();
        }
        CCLabelTTF* again = CCLabelTTF::create("Hello", "DejaVu Serif", 24);
        EXPECT_TRUE(stage2d::test::labelDrawnWhole(again));
        if (label) {
            EXPECT_TRUE(stage2d::test::labelDrawnWhole(label));
        }
        CCPoolManager::sharedPoolManager()->pop();
    });
    std::printf("%lu allocations refused in turn\n", swept - 1);
}

// What a thread keeps of its own (the system's last failure, the XML reader,
// the layout files being made) first used by a thread while its allocations
// are refused, each allocation in turn: the C library registers a
// thread-local's destructor as it is first used, and aborts when it cannot,
// so the engine's have none.
TEST_F(MakingSweptThroughEveryAllocation, AThreadFirstUsingWhatItKeepsOfItsOwnGoesOn)
{
    const AllocationRefusal refusal;
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    class Ignoring : public CCSAXDelegator {
    public:
        void startElement(void*, const char*, const char**) override {}
        void endElement(void*, const char*) override {}
        void textHandler(void*, const char*, int) override {}
    };
    file("okl.xml", "<UI><Node tag=\"5\"><Childs><Node tag=\"6\"/></Childs></Node></UI>");
    CCNodeClass* layout = CCNodeManager::SharedManager()->CreateNodeClass("okl.xml", nullptr);
    ASSERT_NE(nullptr, layout);
    const struct {
        const char* what;
        std::function<void()> use;
    } uses[] = {
        {"a failure of the system noted", [] { CCFailedContent::systemFailed(ENOMEM); }},
        {"an XML text read",
         [] {
             Ignoring ignoring;
             CCSAXParser parser;
             parser.setDelegator(&ignoring);
             parser.parse("<a><b/></a>", 11);
         }},
        // (the main thread waits meanwhile)
        {"a layout instance made", [&] { layout->CreateNodeInstance(nullptr, nullptr); }},
    };
    for (const auto& u : uses) {
        bool reached = true;
        unsigned long nth = 1;
        for (; reached && nth < 10000; ++nth) {
            std::thread thread([&] {
                CCPoolManager::sharedPoolManager()->push();
                reached = refusal.run(nth, u.use);
                CCPoolManager::sharedPoolManager()->pop();
            });
            thread.join();
        }
        std::printf("%s: %lu allocations refused in turn on a thread's first use\n", u.what, nth - 2);
    }
}

} // namespace
