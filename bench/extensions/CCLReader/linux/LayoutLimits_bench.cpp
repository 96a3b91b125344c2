// Peak memory and time of the layout, time-line and model readers on small
// hostile documents (classes shared through inherit and embeds, thousands
// of embeds, a looping time line shorter than a frame that instances a
// layout on every pass, many empty loops far shorter than a frame, loops
// whose every pass makes a label, a grid or a sound or walks idle children,
// thousands of looping lines of one tree that each make a label, files of
// embeds only naming one another), and of a real-sized layout of 5,000
// nodes, which must still load. Each case runs in a child process of its
// own (see PeakInChild.h); the target for the hostile ones is under 100 MB
// and 1 s. Counter beside the child's: file_KB.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/CCATimeLineManager.h"
#include "CCDirector.h"
#include "CCLReader/CCNodeManager.h"
#include "CCModel/CCMComponent/CCMUIComponent.h"
#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModelManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "platform/CCCommon.h"
#include "platform/CCEGLView.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "support/HostileDocuments.h"
#include "support/NodeTree.h"
#include "support/RealLayout.h"
#include "support/linux/ChildContext.h"
#include "support/linux/PeakInChild.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

std::string s_folder;

void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(s_folder + name, std::ios::binary | std::ios::trunc) << bytes;
}

void setUp()
{
    if (!s_folder.empty()) {
        return;
    }
    char pattern[] = "/tmp/stage2d-layout-limits-XXXXXX";
    const char* made = mkdtemp(pattern);
    s_folder = made ? std::string(made) + "/" : "/tmp/";
    std::vector<unsigned char> pixels(32 * 32 * 4, 200);
    writePngRGBA((s_folder + "icon.png").c_str(), pixels.data(), 32, 32, false);
    CCFileUtils::sharedFileUtils()->setSearchPaths({s_folder});
}

// The same with the director on a 640 x 960 view, as in the client: a grid
// is as large as the window.
bool withView()
{
    if (!bench::withGL()) {
        return false;
    }
    CCEGLView* view = CCEGLView::sharedOpenGLView();
    view->setFrameSize(640, 960);
    CCDirector::sharedDirector()->setOpenGLView(view);
    return true;
}

// Reads and instances a layout file (and with `draw`, draws it once, as
// the first frame does: rich labels make their rows then); refused when
// nothing was made, or not the whole tree when its size is given.
void layoutCase(benchmark::State& state, const std::string& name, const std::string& xml, bool gl,
                unsigned int expectedNodes = 0, bool draw = false, bool text = false)
{
    setUp();
    writeFile(name, xml);
    bench::peakInChild(state, text ? bench::withText : gl ? bench::withGL : std::function<bool()>(), [&] {
        CCPoolManager::sharedPoolManager()->push();
        CCNode* parent = CCNode::create();
        parent->setContentSize(CCSize(960, 640));
        CCNode* node = CCNodeManager::SharedManager()->CreateNode(name, parent, nullptr);
        const bool whole = node && (expectedNodes == 0 || stage2d_bench::treeSize(node) == expectedNodes);
        if (node && draw) {
            parent->addChild(node);
            parent->onEnter();
            parent->visit();
            parent->onExit();
        }
        CCPoolManager::sharedPoolManager()->pop();
        return !whole;
    });
    state.counters["file_KB"] = xml.size() / 1024.0;
}

} // namespace

// Ten children inheriting the class before, seven deep: 11 million nodes
// unless the instancing is refused.
static void BM_Hostile_LayoutInheritFanout(benchmark::State& state)
{
    layoutCase(state, "fanout.xml", hostile::layoutInheritFanout(10, 7), false);
}
BENCHMARK(BM_Hostile_LayoutInheritFanout)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 4,000 one-node embeds: each inline document sees the ones before.
static void BM_Hostile_LayoutManyEmbeds(benchmark::State& state)
{
    layoutCase(state, "embeds.xml", hostile::layoutManyEmbeds(4000), false);
}
BENCHMARK(BM_Hostile_LayoutManyEmbeds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10,000 two-letter labels from four levels of ten embeds each (1.2 KB):
// they draw their text, so each costs far more than a bare node.
static void BM_Hostile_LayoutLabelFanout(benchmark::State& state)
{
    layoutCase(state, "labels.xml", hostile::layoutInheritFanout(10, 4, "LabelTTF", "text=\"ab\""), true);
}
BENCHMARK(BM_Hostile_LayoutLabelFanout)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The most a layout may make within its limits: 88,573 bare nodes (three
// children inheriting the class before, ten deep; arg 0), 4,096 two-letter
// labels (eight, four deep; arg 1), or 25 labels of 450 letters (five, two
// deep; arg 2), each near the node or the cost limit.
static void BM_LayoutNearTheLimits(benchmark::State& state)
{
    const std::string wide = "text=\"" + std::string(450, 'm') + "\" fontSize=\"20\"";
    switch (state.range(0)) {
    case 0:
        layoutCase(state, "near-nodes.xml", hostile::layoutInheritFanout(3, 10), false, 88573);
        break;
    case 1:
        layoutCase(state, "near-labels.xml", hostile::layoutInheritFanout(8, 4, "LabelTTF", "text=\"ab\""), true,
                   4681);
        break;
    default:
        layoutCase(state, "near-pixels.xml", hostile::layoutInheritFanout(5, 2, "LabelTTF", wide), true, 31);
        break;
    }
}
BENCHMARK(BM_LayoutNearTheLimits)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10,000 of other kinds that draw text, from the same 1.2 KB shape: a
// button with a title, a rich label, a text field with its placeholder, an
// edit box with a text, a bitmap-font label of 100 letters (a sprite each).
static void BM_Hostile_LayoutTextKindFanout(benchmark::State& state)
{
    struct Kind {
        const char* element;
        const char* attributes;
        const char* content;
    };
    static const Kind kinds[] = {
        {"Button", "", "<Normal text=\"ab\"/>"},
        {"RichLabel", "text=\"&lt;T&gt;ab&lt;/T&gt;\"", ""},
        {"TextTTF", "default=\"ab\"", ""},
        {"EditBox", "text=\"ab\"", ""},
    };
    const Kind& kind = kinds[state.range(0)];
    layoutCase(state, "kinds.xml", hostile::layoutInheritFanout(10, 4, kind.element, kind.attributes, kind.content),
               true, 11111);
    state.SetLabel(kind.element);
}
BENCHMARK(BM_Hostile_LayoutTextKindFanout)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A one-letter label whose stroke, shadow or blur asks for a canvas of
// thousands of pixels a side (arg 0 to 2), eight such labels (3), a rich
// label with one run of size 3,000 or eight of 2,500 (4, 5; its rows are
// drawn at the first frame), a one-letter label in a text box of 4,300 x
// 4,300 (6), 8,000 one-letter labels in 40 sizes from 2 KB (7), 18
// particle systems of 16,384 particles (8); what passes near them: 4,000
// labels in 40 sizes (9), one system of 16,384 particles (10). Each is
// refused, or made
// within the target (under 1 s and 100 MB); the rich labels are drawn
// once, as their rows are made then. The text renderer has drawn a label
// before (fontconfig and the fallback faces, 11 MB, are not the case's).
static void BM_Hostile_LayoutPictures(benchmark::State& state)
{
    const std::vector<std::string> effects = {
        R"(<Shadow offsetX="4000" offsetY="4000"/>)",
        R"(<Stroke size="4000"/>)",
        R"(<Shadow offsetX="4000" offsetY="4000" blur="3000"/>)",
    };
    const struct {
        const char* name;
        std::string xml;
        bool drawn;
    } shapes[] = {
        {"shadow_4000", hostile::layoutLabels({effects[0]}), false},
        {"stroke_4000", hostile::layoutLabels({effects[1]}), false},
        {"blur_3000", hostile::layoutLabels({effects[2]}), false},
        {"eight_effects", hostile::layoutLabels(effects, 8), false},
        {"rich_run_3000", hostile::layoutRichLabelRuns(1, 3000), true},
        {"rich_8_runs_2500", hostile::layoutRichLabelRuns(8, 2500), true},
        {"dim_4300", hostile::layoutLabels({R"(<Dim w="4300" h="4300"/>)"}), false},
        {"8000_labels_40_sizes", hostile::layoutLabelSizes(40, 10, 1, 200, 1), false},
        {"18_particle_systems", hostile::layoutParticleSystems(18, 16384), false},
        {"4000_labels_40_sizes", hostile::layoutLabelSizes(40, 10, 1, 100, 1), false},
        {"1_particle_system", hostile::layoutParticleSystems(1, 16384), false},
    };
    const auto& shape = shapes[state.range(0)];
    layoutCase(state, "pictures.xml", shape.xml, true, 0, shape.drawn, true);
    state.SetLabel(shape.name);
}
BENCHMARK(BM_Hostile_LayoutPictures)->DenseRange(0, 10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a layout asks of the text renderer beside its pictures: 1,000
// labels sharing one text of 8,000 letters at size 1 in a box of 8 x 8
// points (9 KB; arg 0), 100 of them (1), 5,200 two-letter labels cycling
// 260 font names no system has (2: the font cache holds 256 names) and the
// same labels in one such name (3). Each is refused, or made and drawn
// within the target: the letters each text shapes and the names looked up
// are charged where the work is done.
static void BM_Hostile_LayoutTextWork(benchmark::State& state)
{
    const struct {
        const char* name;
        std::string xml;
    } shapes[] = {
        {"1000_labels_8000_letters_size_1", hostile::layoutLongTextLabels(10, 3, 8000, 1, 8)},
        {"100_labels_8000_letters_size_1", hostile::layoutLongTextLabels(10, 2, 8000, 1, 8)},
        {"5200_labels_260_font_names", hostile::layoutFontNames(260, 20)},
        {"5200_labels_1_font_name", hostile::layoutFontNames(1, 5200)},
    };
    const auto& shape = shapes[state.range(0)];
    layoutCase(state, "text-work.xml", shape.xml, true, 0, false, true);
    state.SetLabel(shape.name);
}
BENCHMARK(BM_Hostile_LayoutTextWork)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void timeLineCase(benchmark::State& state, const std::string& name, const std::string& xml)
{
    setUp();
    writeFile(name, xml);
    bench::peakInChild(state, nullptr, [&] {
        CCPoolManager::sharedPoolManager()->push();
        CCATimeLineManager* manager = CCATimeLineManager::CreateDefault();
        CCATimeLineClass* cls = manager->CreateTimeLineClass(name, nullptr);
        const bool refused = !cls || !cls->CreateTimeLine(nullptr, nullptr);
        CCPoolManager::sharedPoolManager()->pop();
        return refused;
    });
    state.counters["file_KB"] = xml.size() / 1024.0;
}

static void BM_Hostile_TimeLineInheritFanout(benchmark::State& state)
{
    timeLineCase(state, "tl-fanout.xml", hostile::timeLineInheritFanout(10, 7));
}
BENCHMARK(BM_Hostile_TimeLineInheritFanout)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_Hostile_TimeLineManyEmbeds(benchmark::State& state)
{
    timeLineCase(state, "tl-embeds.xml", hostile::timeLineManyEmbeds(4000));
}
BENCHMARK(BM_Hostile_TimeLineManyEmbeds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

const char* s_refusal = "";
bool s_refused = false;

void noteRefusal(const char* line)
{
    if (strstr(line, s_refusal)) {
        s_refused = true;
    }
}

// Plays the time-line file on a node for some frames of a clock that, as the
// system clock does, makes each step as long as the frame before took (a
// 60th of a second at least), each frame noted (the case's time is its
// worst); true when a log line holding `refusal` (a limit met) was written.
bool playOnSystemClock(const std::string& file, int frames, const char* refusal)
{
    s_refusal = refusal;
    CCLogSetSink(noteRefusal);
    CCPoolManager::sharedPoolManager()->push();
    CCATimeLineManager* manager = CCATimeLineManager::CreateDefault();
    CCNode* stage = CCNode::create();
    if (manager->PlayTimeLine(file, stage)) {
        float dt = 1.0f / 60;
        for (int i = 0; i < frames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = bench::threadCpuSeconds();
            // a frame's objects go with its autorelease pool
            CCPoolManager::sharedPoolManager()->push();
            manager->update(dt);
            CCPoolManager::sharedPoolManager()->pop();
            const float took = std::chrono::duration<float>(std::chrono::steady_clock::now() - t0).count();
            bench::noteFrame(took, bench::threadCpuSeconds() - cpu0);
            dt = took > 1.0f / 60 ? took : 1.0f / 60;
        }
    }
    CCPoolManager::sharedPoolManager()->pop();
    CCLogSetSink(nullptr);
    return s_refused;
}

} // namespace

// A looping child time line of 10 us under a long line, each pass
// instancing a layout of 1,111 nodes, played on a node for some frames of
// the system-like clock: 1.85 million nodes a frame unless the creaters of a
// step are held to the layout limit. Args: the creater's "remove" (1, the
// default: each pass's node goes when the pass ends; 0: the nodes stay in
// the scene, so each frame would add up to the limit's nodes, unless what
// the played line leaves behind is held to the limit as well) and the
// frames. refused is 1 when either limit was met.
static void BM_Hostile_TimeLineLoopingCreater(benchmark::State& state)
{
    setUp();
    const bool remove = state.range(0) != 0;
    const int frames = static_cast<int>(state.range(1));
    writeFile("loop-layout.xml", hostile::layoutInheritFanout(10, 3));
    const std::string xml = hostile::timeLineLoopingCreater("loop-layout", "0.00001", remove);
    writeFile("loop.xml", xml);
    bench::peakInChild(state, nullptr, [&] { return playOnSystemClock("loop", frames, "CCACNode: one "); });
    state.counters["frames"] = frames;
    state.counters["file_KB"] = xml.size() / 1024.0;
}
BENCHMARK(BM_Hostile_TimeLineLoopingCreater)
    ->Args({1, 10})
    ->Args({0, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Empty looping children of a microsecond under a long line, played for
// ten frames of the system-like clock: each child passes 16,667 times in
// the first frame, every pass posting its notifications, and each frame
// lasts as long as the one before took, so the frames grow without end
// unless what the passes of a step do is held to the tree's share. Arg: the
// children (1,000 is a 36 KB file). refused is 1 when the share was spent.
static void BM_Hostile_TimeLineManyShortLoops(benchmark::State& state)
{
    setUp();
    const int frames = 10;
    const std::string xml = hostile::timeLineManyLoops(static_cast<int>(state.range(0)));
    writeFile("many-loops.xml", xml);
    bench::peakInChild(state, nullptr, [&] {
        return playOnSystemClock("many-loops", frames, "CCATimeLine: one time line");
    });
    state.counters["frames"] = frames;
    state.counters["file_KB"] = xml.size() / 1024.0;
}
BENCHMARK(BM_Hostile_TimeLineManyShortLoops)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A looping child of a microsecond (ten for the grid) under a long line,
// played on a node for ten frames of the system-like clock, whose every
// pass costs far more than the pass itself: it makes a two-letter label
// (arg 0), the same in a text box of 1024 x 1024 (1), gives the node a grid
// as large as the window (2), plays a sound (3), or walks 1,000 or 3,000
// children that never start (4, 5). Each would pass tens of thousands of
// times a frame unless what the passes of a step walk and make is held to
// the tree's share of the step. refused is 1 when the share was spent.
static void BM_Hostile_TimeLineCostlyShortLoops(benchmark::State& state)
{
    setUp();
    const int frames = 10;
    const struct {
        const char* name;
        std::string xml;
    } shapes[] = {
        {"label", hostile::timeLineLabelLoop()},
        {"label_1024x1024", hostile::timeLineLabelLoop(1024)},
        {"grid3d", hostile::timeLineGridLoop()},
        {"sound", hostile::timeLineSoundLoop()},
        {"idle_1000", hostile::timeLineIdleChildrenLoop(1000)},
        {"idle_3000", hostile::timeLineIdleChildrenLoop(3000)},
    };
    const auto& shape = shapes[state.range(0)];
    writeFile("costly-loop.xml", shape.xml);
    bench::peakInChild(state, withView, [&] {
        return playOnSystemClock("costly-loop", frames, "CCATimeLine: one time line");
    });
    state.SetLabel(shape.name);
    state.counters["frames"] = frames;
    state.counters["file_KB"] = shape.xml.size() / 1024.0;
}
BENCHMARK(BM_Hostile_TimeLineCostlyShortLoops)
    ->DenseRange(0, 5)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the creaters of one tree make, played on a node for ten frames of the
// system-like clock: 10,000 looping lines of a microsecond from 1.5 KB of
// embeds, each making a two-letter label on every pass (arg 0), one
// looping line of a microsecond whose creater makes a label in a box of
// 4,300 x 4,300 points (1), or a looping line of ten microseconds whose
// creater makes a layout of 100 labels of 8,000 letters at size 1 in
// boxes of 8 x 8 (2). Every line is entered in every step, so the first
// would make 10,000 labels a frame unless the tree's step is held to what
// one instancing may cost (refused past it with a line a step); the second
// is refused for what it would make, once; the third makes its layout once
// a step, its letters charged. refused is 1 when a limit was met. The time
// is the worst frame's (the first, for the first).
static void BM_Hostile_TimeLineTreeMakes(benchmark::State& state)
{
    setUp();
    const int frames = 10;
    const struct {
        const char* name;
        std::string xml;
        const char* refusal;
    } shapes[] = {
        {"labels_10000_lines", hostile::timeLineLabelLoopFanout(10, 4), "CCATimeLine: one tree's step would pass"},
        {"label_4300x4300", hostile::timeLineLabelLoop(4300), "CCNodeClass: one instance would cost more than"},
        {"100_labels_8000_letters_loop", hostile::timeLineLoopingCreater("long-labels", "0.00001"), "cost limit"},
    };
    const auto& shape = shapes[state.range(0)];
    writeFile("long-labels.xml", hostile::layoutLongTextLabels(10, 2, 8000, 1, 8));
    writeFile("tree-makes.xml", shape.xml);
    bench::peakInChild(state, withView, [&] { return playOnSystemClock("tree-makes", frames, shape.refusal); });
    state.SetLabel(shape.name);
    state.counters["frames"] = frames;
    state.counters["file_KB"] = shape.xml.size() / 1024.0;
}
BENCHMARK(BM_Hostile_TimeLineTreeMakes)->DenseRange(0, 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seven model files, each of ten children inheriting the file before: a
// million models unless refused.
static void BM_Hostile_ModelFileChain(benchmark::State& state)
{
    setUp();
    size_t bytes = 0;
    for (const auto& f : hostile::modelFileChain("chain", 10, 6)) {
        writeFile(f.first, f.second);
        bytes += f.second.size();
    }
    bench::peakInChild(state, nullptr, [&] {
        CCPoolManager::sharedPoolManager()->push();
        const bool refused = CCModelManager::SharedManager()->CreateModel("chain6") == nullptr;
        CCPoolManager::sharedPoolManager()->pop();
        return refused;
    });
    state.counters["file_KB"] = bytes / 1024.0;
}
BENCHMARK(BM_Hostile_ModelFileChain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seven layout files of embeds only, each naming the next eight times
// (2 KB): 8^6 reads of the last unless a making reads a file once. Named by
// a layout (arg 0), by three layout components of a model (1), by a time
// line's node creater (2); and seven time-line files of the same shape (3).
// refused is 1 when nothing was made (a file of embeds only gives none).
static void BM_Hostile_RootlessFileChain(benchmark::State& state)
{
    setUp();
    const int shape = static_cast<int>(state.range(0));
    const auto chain = shape == 3 ? hostile::timeLineFileChain("chain", 8, 7) : hostile::layoutFileChain("chain", 8, 7);
    size_t bytes = 0;
    for (const auto& f : chain) {
        writeFile(f.first, f.second);
        bytes += f.second.size();
    }
    writeFile("chain-model.xml", "<Root><Model name=\"m\"><Components><UI name=\"a\" type=\"chain0\"/>"
                                 "<UI name=\"b\" type=\"chain0\"/><UI name=\"c\" type=\"chain0\"/>"
                                 "</Components></Model></Root>");
    writeFile("chain-line.xml", "<Root><TimeLine duration=\"1\"><Creaters><Node file=\"chain0\"/></Creaters>"
                                "</TimeLine></Root>");
    static const char* const kLabels[] = {"layout", "model", "time_line", "time_lines"};
    bench::peakInChild(state, nullptr, [&] {
        CCPoolManager::sharedPoolManager()->push();
        bool made = false;
        if (shape == 0) {
            made = CCNodeManager::SharedManager()->CreateNode("chain0", nullptr, nullptr) != nullptr;
        } else if (shape == 1) {
            CCModelManager* models = CCModelManager::SharedManager();
            models->GetComponentElemParserLibrary()->RegistElemParserFactory(
                "UI", CCMUIComponentElemParserFactory::Create());
            made = models->CreateModel("chain-model") != nullptr;
        } else {
            CCATimeLineManager* manager = CCATimeLineManager::CreateDefault();
            CCATimeLineClass* cls = manager->CreateTimeLineClass(shape == 2 ? "chain-line" : "chain0", nullptr);
            made = cls && cls->CreateTimeLine(nullptr, nullptr);
        }
        CCPoolManager::sharedPoolManager()->pop();
        return !made;
    });
    state.SetLabel(kLabels[shape]);
    state.counters["file_KB"] = bytes / 1024.0;
}
BENCHMARK(BM_Hostile_RootlessFileChain)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 5,001 nodes of the usual kinds load whole, well inside the limit (arg 1:
// the rows inherit one embedded row). refused is 1 when anything is missing.
static void BM_RealLayout5000Nodes(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    layoutCase(state, shared ? "real-shared.xml" : "real.xml", stage2d_bench::realLayout(shared), true, 5001);
}
BENCHMARK(BM_RealLayout5000Nodes)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
