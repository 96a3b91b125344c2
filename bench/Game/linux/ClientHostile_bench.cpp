// Small hostile content played in the client as a game would play it: the
// release client, off-screen, runs bench/Game/hostile/Application.lua on a
// game folder of the case's files, which shows a label and a picture for a
// few frames, then makes the case's layout or plays its time line in one
// frame and plays on for some frames, every frame drawn. Each case is a
// process of its own. The target is that every frame, the one that makes
// the content and draws it first included, takes under a second and 100 MB
// on a quiet machine, or that the content is refused.
//
// Counters: worst_frame_ms (the wall time of the longest frame, which is
// the iteration's time) and worst_frame_cpu_ms (the processor time of the
// client's threads in the frame that took the most), growth_MB (how far
// the resident peak grew over the resident size before the making),
// refused (1 when the client said a limit refused the content), file_KB
// (the case's files). The cases are the shapes of what a downloaded layout
// or time line can ask for: glyphs drawn on one spot, animation symbols
// whose file names missing sprite sheets, large pictures a layout names,
// distinct characters at many sizes, thousands of looping lines that make
// labels, pictures drawn in turns, and files of embeds only that name one
// another, named by a layout, a model or a time line; beside them, a real
// layout of 5,001 nodes, which must be made, and one twice its size.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/HostileDocuments.h"
#include "support/HostileInputs.h"
#include "support/RealLayout.h"
#include "support/TempDir.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Played {
    bool ok = false;
    bool made = false;
    bool refused = false;
    int frames = 0;
    double worstSeconds = 0;
    double worstCpuSeconds = 0;
    double growthMB = 0;
};

// Runs the client on the folder with the harness's settings; what its
// lines said.
Played play(const std::string& folder, const char* kind, const std::string& content)
{
    Played played;
    int fds[2];
    if (pipe(fds) != 0) {
        return played;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv(kind, content.c_str(), 1);
        execl(STAGE2D_CLIENT_PROGRAM, "client", "--verbose", folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* err = fdopen(fds[0], "r");
    char line[4096];
    bool making = false;
    auto last = std::chrono::steady_clock::now();
    while (err && fgets(line, sizeof(line), err)) {
        const auto now = std::chrono::steady_clock::now();
        if (strstr(line, "bench: making")) {
            making = true;
            last = now;
        } else if (strstr(line, "bench: made")) {
            played.made = true;
        } else if (const char* frame = strstr(line, "bench: frame ")) {
            double cpu = 0;
            double growth = 0;
            if (sscanf(frame + 13, "%lf %lf", &cpu, &growth) == 2) {
                const double wall = std::chrono::duration<double>(now - last).count();
                if (wall > played.worstSeconds) {
                    played.worstSeconds = wall;
                    played.worstCpuSeconds = cpu;
                }
                played.growthMB = growth > played.growthMB ? growth : played.growthMB;
                ++played.frames;
            }
            last = now;
        } else if (making && (strstr(line, "refused") || strstr(line, "would pass"))) {
            played.refused = true;
        }
    }
    if (err) {
        fclose(err);
    }
    int status = 0;
    played.ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                played.frames > 0;
    return played;
}

std::string readHarness()
{
    std::ifstream in(STAGE2D_HOSTILE_GAME "/Application.lua", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 32 x 32 opaque picture of one colour.
std::string solidPng(unsigned char shade)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    hostile::putBE32(&ihdr, 32);
    hostile::putBE32(&ihdr, 32);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    hostile::pngChunk(&png, "IHDR", ihdr);
    std::string row(1, '\0');
    for (int x = 0; x < 32; ++x) {
        row += std::string(3, static_cast<char>(shade)) + '\xff';
    }
    std::string rows;
    for (int y = 0; y < 32; ++y) {
        rows += row;
    }
    hostile::pngChunk(&png, "IDAT", hostile::deflateRepeated(rows, rows.size()));
    hostile::pngChunk(&png, "IEND", "");
    return png;
}

// A one-bit grey PNG of side x side pixels, all black: 8.2 KB at 8192.
std::string oneBitPng(uint32_t side)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    hostile::putBE32(&ihdr, side);
    hostile::putBE32(&ihdr, side);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);
    hostile::pngChunk(&png, "IHDR", ihdr);
    const uint64_t rowBytes = 1 + (side + 7) / 8;
    hostile::pngChunk(&png, "IDAT", hostile::deflateRepeated(std::string(1, '\0'), rowBytes * side));
    hostile::pngChunk(&png, "IEND", "");
    return png;
}

// An animation file whose one animation "a" is drawn from sheets it lists,
// `sheets` of them, none of which is there (9.9 KB at 290).
std::string animationMissingSheets(int sheets)
{
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>animations</key><dict><key>a</key><dict><key>delayPerUnit</key><real>0.1</real>"
                        "<key>restoreOriginalFrame</key><false/><key>frames</key><array><dict>"
                        "<key>spriteframe</key><string>f0.png</string><key>delayUnits</key><real>1</real>"
                        "</dict></array></dict></dict><key>properties</key><dict><key>format</key>"
                        "<integer>2</integer><key>spritesheets</key><array>\n";
    for (int i = 0; i < sheets; ++i) {
        plist += "<string>sheet" + std::to_string(i) + ".plist</string>\n";
    }
    return plist + "</array></dict></dict></plist>\n";
}

// `labels` rich labels from one class, each of `symbols` animation symbols
// naming anim_many.plist (9.1 KB at 300 and 1).
std::string layoutAnimationSymbols(int symbols, int labels)
{
    std::string markup = "&lt;T&gt;";
    for (int i = 0; i < symbols; ++i) {
        markup += "&lt;A f=&quot;anim_many.plist&quot; n=&quot;a&quot;/&gt;";
    }
    markup += "&lt;/T&gt;";
    std::string xml = "<UI><Embed name=\"r\"><UI><RichLabel text=\"" + markup + "\"/></UI></Embed><Node><Childs>";
    for (int i = 0; i < labels; ++i) {
        xml += "<RichLabel inherit=\"r\"/>";
    }
    return xml + "</Childs></Node></UI>";
}

// `count` sprites, each of one of the pictures big0.png ... in turn.
std::string layoutPictures(int count)
{
    std::string xml = "<UI><Node><Childs>";
    for (int i = 0; i < count; ++i) {
        xml += "<Sprite><Frame file=\"big" + std::to_string(i) + ".png\"/></Sprite>";
    }
    return xml + "</Childs></Node></UI>";
}

// fanout^depth sprites from shared classes, each class of two sprites of
// the pictures a.png and b.png: every sprite drawn binds another picture
// than the one before.
std::string layoutAlternatingSprites(int fanout, int depth)
{
    return hostile::layoutInheritFanout(fanout, depth, "Node", "",
                                        "<Childs><Sprite><Frame file=\"a.png\"/></Sprite>"
                                        "<Sprite><Frame file=\"b.png\"/></Sprite></Childs>");
}

struct Case {
    const char* name;
    const char* kind; // the harness's variable: a layout, a model or a time line
    Files files;      // the first is the one made or played
};

// `first` followed by the files of a chain.
Files withChain(const std::pair<std::string, std::string>& first, const Files& chain)
{
    Files files{first};
    files.insert(files.end(), chain.begin(), chain.end());
    return files;
}

std::vector<Case> cases()
{
    const std::string marks100 = hostile::layoutMarksLabel(100, 1024, 1024);
    Files pictures6;
    Files picture1;
    const std::string big = oneBitPng(8192);
    for (int i = 0; i < 6; ++i) {
        pictures6.emplace_back("big" + std::to_string(i) + ".png", big);
    }
    picture1.emplace_back("big0.png", big);
    pictures6.insert(pictures6.begin(), {"case.xml", layoutPictures(6)});
    picture1.insert(picture1.begin(), {"case.xml", layoutPictures(1)});
    const std::string anim = animationMissingSheets(290);
    // seven layout files of embeds only, each naming the next eight times
    // (2 KB): 8^6 reads of the last unless a making reads a file once
    const Files layoutChain = hostile::layoutFileChain("chain", 8, 7);
    return {
        // glyphs on one spot: 1,000 and 100 marks at 1024 px with a
        // 1024-px stroke, 1,000 at 64 px, and a looping line making the
        // 100-mark label on every pass
        {"marks_1000_1024_stroked", "STAGE2D_BENCH_LAYOUT", {{"case.xml", hostile::layoutMarksLabel(1000, 1024, 1024)}}},
        {"marks_100_1024_stroked", "STAGE2D_BENCH_LAYOUT", {{"case.xml", marks100}}},
        {"marks_1000_64", "STAGE2D_BENCH_LAYOUT", {{"case.xml", hostile::layoutMarksLabel(1000, 64, 0)}}},
        {"marks_100_loop", "STAGE2D_BENCH_TIMELINE",
         {{"case.xml", hostile::timeLineShortLoop("<Creaters><Node>" + marks100 + "</Node></Creaters>")}}},
        // animation symbols naming a file of 290 missing sheets: one rich
        // label of 300, ten such labels
        {"anim_symbols_300", "STAGE2D_BENCH_LAYOUT",
         {{"case.xml", layoutAnimationSymbols(300, 1)}, {"anim_many.plist", anim}}},
        {"anim_symbols_300_x10", "STAGE2D_BENCH_LAYOUT",
         {{"case.xml", layoutAnimationSymbols(300, 10)}, {"anim_many.plist", anim}}},
        // 64-Mpx one-bit pictures a layout names: six, one
        {"pictures_6_64Mpx", "STAGE2D_BENCH_LAYOUT", pictures6},
        {"pictures_1_64Mpx", "STAGE2D_BENCH_LAYOUT", picture1},
        // 2,000 distinct CJK characters at 90 sizes
        {"characters_2000_90_sizes", "STAGE2D_BENCH_LAYOUT", {{"case.xml", hostile::layoutCharactersAtSizes(2000, 90)}}},
        // 10,000 looping lines of one tree each making a label on every
        // pass; 20,000 and 5,000 sprites drawn in turns from two pictures
        {"label_lines_10000", "STAGE2D_BENCH_TIMELINE", {{"case.xml", hostile::timeLineLabelLoopFanout(10, 4)}}},
        {"sprites_20000_in_turns", "STAGE2D_BENCH_LAYOUT", {{"case.xml", layoutAlternatingSprites(10, 4)}}},
        {"sprites_5000_in_turns", "STAGE2D_BENCH_LAYOUT", {{"case.xml", layoutAlternatingSprites(50, 2)}}},
        // the chain of layouts of embeds only, named by a layout, by three
        // layout components of a model and by a time line's node creater;
        // and seven time-line files of embeds only, each naming the next
        // eight times
        {"rootless_layouts_7_files_8_names", "STAGE2D_BENCH_LAYOUT", layoutChain},
        {"rootless_layouts_from_a_model", "STAGE2D_BENCH_MODEL",
         withChain({"case.xml", "<Root><Model name=\"m\"><Components><UI name=\"a\" type=\"chain0\"/>"
                                "<UI name=\"b\" type=\"chain0\"/><UI name=\"c\" type=\"chain0\"/>"
                                "</Components></Model></Root>"},
                   layoutChain)},
        {"rootless_layouts_from_a_time_line", "STAGE2D_BENCH_TIMELINE",
         withChain({"case.xml", "<Root><TimeLine duration=\"1\"><Binder><Node/></Binder><Creaters>"
                                "<Node file=\"chain0\"/></Creaters></TimeLine></Root>"},
                   layoutChain)},
        {"rootless_time_lines_7_files_8_names", "STAGE2D_BENCH_TIMELINE", hostile::timeLineFileChain("chain", 8, 7)},
        // what must pass: a real layout of 5,001 nodes (500 rows, each of
        // a tinted layer, two labels and two pictures); one of 10,001,
        // whose first drawing alone takes most of a second here
        {"real_layout_5000_nodes", "STAGE2D_BENCH_LAYOUT", {{"case.xml", stage2d_bench::realLayout(false)}}},
        {"real_layout_10000_nodes", "STAGE2D_BENCH_LAYOUT", {{"case.xml", stage2d_bench::realLayout(false, 1000)}}},
    };
}

} // namespace

static void BM_ClientHostileContent(benchmark::State& state)
{
    const std::vector<Case> all = cases();
    const Case& c = all[static_cast<size_t>(state.range(0))];
    state.SetLabel(c.name);
    TempDir folder;
    folder.write("Application.lua", readHarness());
    folder.write("icon.png", solidPng(200));
    folder.write("a.png", solidPng(60));
    folder.write("b.png", solidPng(120));
    double bytes = 0;
    for (const auto& file : c.files) {
        folder.write(file.first, file.second);
        bytes += static_cast<double>(file.second.size());
    }
    const std::string content = c.files.front().first.substr(0, c.files.front().first.size() - 4);
    for (auto _ : state) {
        const Played played = play(folder.path(), c.kind, content);
        if (!played.ok) {
            state.SkipWithError("the client did not play the case's frames and exit cleanly");
            break;
        }
        state.SetIterationTime(played.worstSeconds);
        state.counters["worst_frame_ms"] = played.worstSeconds * 1e3;
        state.counters["worst_frame_cpu_ms"] = played.worstCpuSeconds * 1e3;
        state.counters["growth_MB"] = played.growthMB;
        state.counters["refused"] = played.refused || !played.made ? 1 : 0;
    }
    state.counters["file_KB"] = bytes / 1024.0;
}
BENCHMARK(BM_ClientHostileContent)->DenseRange(0, 17)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
