#ifndef STAGE2D_TESTS_SUPPORT_HOSTILEDOCUMENTS_H
#define STAGE2D_TESTS_SUPPORT_HOSTILEDOCUMENTS_H

// Small layout, time-line and model documents built the way an attacker
// would build them: classes shared through "inherit" and "Embed" describe
// far more than the file holds. Made fresh by the tests and the memory
// benchmark.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

// Class c0 is one node (an element of the kind `leaf`, with the attributes
// `leafAttributes` and the children `leafContent`); class ck is a node whose `fanout` children each inherit
// c(k-1) (c1's as elements of the leaf's kind); the root inherits c(depth).
// An instance would hold 1 + fanout + ... + fanout^depth nodes, fanout^depth
// of them leaves.
inline std::string layoutInheritFanout(int fanout, int depth, const std::string& leaf = "Node",
                                       const std::string& leafAttributes = "", const std::string& leafContent = "")
{
    std::string xml = "<UI><Embed name=\"c0\"><UI><" + leaf + (leafAttributes.empty() ? "" : " ") + leafAttributes +
                      (leafContent.empty() ? "/>" : ">" + leafContent + "</" + leaf + ">") + "</UI></Embed>";
    for (int k = 1; k <= depth; ++k) {
        xml += "<Embed name=\"c" + std::to_string(k) + "\"><UI><Node><Childs>";
        for (int i = 0; i < fanout; ++i) {
            xml += "<" + (k == 1 ? leaf : std::string("Node")) + " inherit=\"c" + std::to_string(k - 1) + "\"/>";
        }
        xml += "</Childs></Node></UI></Embed>";
    }
    return xml + "<" + (depth == 0 ? leaf : std::string("Node")) + " inherit=\"c" + std::to_string(depth) + "\"/></UI>";
}

// The same with embedded time lines: 1 + fanout + ... + fanout^depth time
// lines. `leaf` is the content of each c0 (its tracks or creaters).
inline std::string timeLineInheritFanout(int fanout, int depth, const std::string& leaf = "")
{
    std::string xml = "<Root><Embed name=\"c0\"><Root><TimeLine duration=\"1\">" + leaf + "</TimeLine></Root></Embed>";
    for (int k = 1; k <= depth; ++k) {
        xml += "<Embed name=\"c" + std::to_string(k) + "\"><Root><TimeLine><Childs>";
        for (int i = 0; i < fanout; ++i) {
            xml += "<TimeLine inherit=\"c" + std::to_string(k - 1) + "\"/>";
        }
        xml += "</Childs></TimeLine></Root></Embed>";
    }
    return xml + "<TimeLine inherit=\"c" + std::to_string(depth) + "\"/></Root>";
}

// A chain of model files (name, content), the last one first to load:
// `prefix`0 is one model; `prefix`k has `fanout` children each inheriting
// `prefix`(k-1). An instance of `prefix`depth would hold
// 1 + fanout + ... + fanout^depth models. `leaf` is the content of the model
// of `prefix`0 (its components).
inline std::vector<std::pair<std::string, std::string>> modelFileChain(const std::string& prefix, int fanout,
                                                                        int depth, const std::string& leaf = "")
{
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back(prefix + "0.xml", "<Root><Model name=\"m\">" + leaf + "</Model></Root>");
    for (int k = 1; k <= depth; ++k) {
        std::string xml = "<Root><Model name=\"m\"><Childs>";
        for (int i = 0; i < fanout; ++i) {
            xml += "<Model name=\"c" + std::to_string(i) + "\" inherit=\"" + prefix + std::to_string(k - 1) + "\"/>";
        }
        files.emplace_back(prefix + std::to_string(k) + ".xml", xml + "</Childs></Model></Root>");
    }
    return files;
}

// A chain of `files` layout files (name, content), the first the one to
// name: `prefix`k names `prefix`(k+1) `names` times, and the last is one bare
// node. Without `root` no file has a root node, each name a node of an embed
// of its own (a file of embeds only gives no prototype); with it the names
// are the root's children. Unless a making reads a file once, however many
// times it is named, reading the first reads `prefix`k names^k times.
inline std::vector<std::pair<std::string, std::string>> layoutFileChain(const std::string& prefix, int names,
                                                                         int files, bool root = false)
{
    std::vector<std::pair<std::string, std::string>> chain;
    for (int k = 0; k < files; ++k) {
        const std::string node =
            k + 1 < files ? "<Node inherit=\"" + prefix + std::to_string(k + 1) + "\"/>" : std::string("<Node/>");
        const int count = k + 1 < files ? names : 1;
        std::string xml = root ? "<UI><Node><Childs>" : "<UI>";
        for (int i = 0; i < count; ++i) {
            xml += root ? node : "<Embed name=\"e" + std::to_string(i) + "\"><UI>" + node + "</UI></Embed>";
        }
        chain.emplace_back(prefix + std::to_string(k) + ".xml", xml + (root ? "</Childs></Node></UI>" : "</UI>"));
    }
    return chain;
}

// The same of time-line files without a root time line: `prefix`k holds
// `names` embeds, each a time line inheriting `prefix`(k+1).
inline std::vector<std::pair<std::string, std::string>> timeLineFileChain(const std::string& prefix, int names,
                                                                           int files)
{
    std::vector<std::pair<std::string, std::string>> chain;
    for (int k = 0; k < files; ++k) {
        const std::string line = k + 1 < files ? "<TimeLine inherit=\"" + prefix + std::to_string(k + 1) + "\"/>"
                                               : std::string("<TimeLine duration=\"1\"/>");
        std::string xml = "<Root>";
        for (int i = 0; i < (k + 1 < files ? names : 1); ++i) {
            xml += "<Embed name=\"e" + std::to_string(i) + "\"><Root>" + line + "</Root></Embed>";
        }
        chain.emplace_back(prefix + std::to_string(k) + ".xml", xml + "</Root>");
    }
    return chain;
}

// Shapes of layouts whose few attributes ask for large pictures or much
// making: a one-letter TTF label with `content` (a <Shadow/>, <Stroke/> or
// <Dim/>), `count` such labels side by side (each of the contents in turn).
inline std::string layoutLabels(const std::vector<std::string>& contents, int count = 1)
{
    std::string xml = count > 1 ? "<UI><Node><Childs>" : "<UI>";
    for (int i = 0; i < count; ++i) {
        xml += "<LabelTTF text=\"a\">" + contents[static_cast<size_t>(i) % contents.size()] + "</LabelTTF>";
    }
    return xml + (count > 1 ? "</Childs></Node></UI>" : "</UI>");
}

// A rich label whose markup holds `runs` runs of `letters`, each at the
// size `size` (<T s="size">), in one text element.
inline std::string layoutRichLabelRuns(int runs, int size, const std::string& letters = "W")
{
    std::string markup;
    for (int i = 0; i < runs; ++i) {
        markup += "&lt;T s=&quot;" + std::to_string(size) + "&quot;&gt;" + letters + "&lt;/T&gt;";
    }
    if (runs > 1) {
        markup = "&lt;T&gt;" + markup + "&lt;/T&gt;";
    }
    return "<UI><RichLabel text=\"" + markup + "\"/></UI>";
}

// `sizes` one-letter TTF labels of the sizes first, first + step, ... in
// one class, instanced `fanout`^`depth` times through shared classes.
inline std::string layoutLabelSizes(int sizes, int first, int step, int fanout, int depth)
{
    std::string labels;
    for (int i = 0; i < sizes; ++i) {
        labels += "<LabelTTF text=\"a\" fontSize=\"" + std::to_string(first + i * step) + "\"/>";
    }
    return layoutInheritFanout(fanout, depth, "Node", "", "<Childs>" + labels + "</Childs>");
}

// `count` particle systems of `total` particles each.
inline std::string layoutParticleSystems(int count, int total)
{
    std::string xml = "<UI><Node><Childs>";
    for (int i = 0; i < count; ++i) {
        xml += "<ParticleSystemQuad total=\"" + std::to_string(total) + "\"/>";
    }
    return xml + "</Childs></Node></UI>";
}

// `count` one-node embeds, each a class of its own name, and a root.
inline std::string layoutManyEmbeds(int count)
{
    std::string xml = "<UI>";
    for (int i = 0; i < count; ++i) {
        xml += "<Embed name=\"e" + std::to_string(i) + "\"><UI><Node tag=\"" + std::to_string(i) + "\"/></UI></Embed>";
    }
    return xml + "<Node inherit=\"e" + std::to_string(count - 1) + "\"/></UI>";
}

// The same for time lines.
inline std::string timeLineManyEmbeds(int count)
{
    std::string xml = "<Root>";
    for (int i = 0; i < count; ++i) {
        xml += "<Embed name=\"e" + std::to_string(i) + "\"><Root><TimeLine duration=\"1\"/></Root></Embed>";
    }
    return xml + "<TimeLine inherit=\"e" + std::to_string(count - 1) + "\"/></Root>";
}

// A long time line to play on a node with `count` empty looping children
// of one frame each (36 bytes a child), at a million frames a second: each
// child passes 16,667 times in a 60th of a second, more in a longer step.
inline std::string timeLineManyLoops(int count)
{
    std::string xml = "<Root fps=\"1000000\"><TimeLine duration=\"1e12\"><Binder><Node/></Binder><Childs>";
    for (int i = 0; i < count; ++i) {
        xml += "<TimeLine duration=\"1\" loop=\"true\"/>";
    }
    return xml + "</Childs></TimeLine></Root>";
}

// A time line to play on a node whose looping line (a child of a long
// line, or the played line itself) lasts `loop` and instances the layout
// file `layout` on every pass: a loop shorter than a step of the clock
// passes many times within the step. `remove` is the creater's "remove".
inline std::string timeLineLoopingCreater(const std::string& layout, const std::string& loop, bool remove = true,
                                          bool child = true)
{
    const std::string creater =
        "<Creaters><Node file=\"" + layout + "\"" + (remove ? "" : " remove=\"false\"") + "/></Creaters>";
    const std::string looping = "<TimeLine duration=\"" + loop + "\" loop=\"true\">";
    if (child) {
        return "<Root><TimeLine duration=\"1e6\"><Binder><Node/></Binder><Childs>" + looping + creater +
               "</TimeLine></Childs></TimeLine></Root>";
    }
    return "<Root>" + looping + "<Binder><Node/></Binder>" + creater + "</TimeLine></Root>";
}

// A long line played on a node holding one looping child of `loop` frames
// at a million frames a second (1: a microsecond) whose content is
// `content` (its creaters, tracks or children): the loop passes 16,667
// times in a 60th of a second, doing its content on every pass.
inline std::string timeLineShortLoop(const std::string& content, const std::string& loop = "1")
{
    return "<Root fps=\"1000000\"><TimeLine duration=\"1e12\"><Binder><Node/></Binder><Childs><TimeLine duration=\"" +
           loop + "\" loop=\"true\">" + content + "</TimeLine></Childs></TimeLine></Root>";
}

// The shapes of short loops whose passes each cost far more than the pass:
// a node creater making a two-letter label (optionally with a text box of
// `side` points square), a grid affecter giving the node a new grid (a
// loop of ten microseconds), a sound creater, and `children` child lines
// that never start, walked on every pass.
inline std::string timeLineLabelLoop(int side = 0)
{
    const std::string n = std::to_string(side);
    const std::string dim = side > 0 ? "<Dim w=\"" + n + "\" h=\"" + n + "\"/>" : "";
    return timeLineShortLoop("<Creaters><Node><UI><LabelTTF text=\"ab\">" + dim + "</LabelTTF></UI></Node></Creaters>");
}

inline std::string timeLineGridLoop()
{
    return timeLineShortLoop("<Tracks><KeyFrameTrack><Affecter><Grid3D><Grid w=\"8\" h=\"8\"/></Grid3D></Affecter>"
                             "<Frames><Frame t=\"0\" v=\"0\"/></Frames></KeyFrameTrack></Tracks>",
                             "10");
}

inline std::string timeLineSoundLoop()
{
    return timeLineShortLoop("<Creaters><Sound file=\"loop.wav\"/></Creaters>");
}

inline std::string timeLineIdleChildrenLoop(int children)
{
    std::string content = "<Childs>";
    for (int i = 0; i < children; ++i) {
        content += "<TimeLine offset=\"1e9\"/>";
    }
    return timeLineShortLoop(content + "</Childs>");
}

// A long line played on a node whose tree holds fanout^depth looping lines of
// a microsecond, made by embeds each holding `fanout` of the one before, each
// line making a label of `text` on every pass (in a text box of `side`
// points square when given): 10,000 lines that each make a two-letter label
// from 1.5 KB at 10 and 4. Every line is entered in every step.
inline std::string timeLineLabelLoopFanout(int fanout, int depth, const std::string& text = "ab", int side = 0)
{
    const std::string n = std::to_string(side);
    const std::string dim = side > 0 ? "<Dim w=\"" + n + "\" h=\"" + n + "\"/>" : "";
    std::string xml = "<Root fps=\"1000000\"><Embed name=\"c0\"><Root><TimeLine duration=\"1\" loop=\"true\">"
                      "<Creaters><Node><UI><LabelTTF text=\"" + text + "\">" + dim +
                      "</LabelTTF></UI></Node></Creaters></TimeLine></Root></Embed>";
    for (int k = 1; k <= depth; ++k) {
        xml += "<Embed name=\"c" + std::to_string(k) + "\"><Root><TimeLine><Childs>";
        for (int i = 0; i < fanout; ++i) {
            xml += "<TimeLine inherit=\"c" + std::to_string(k - 1) + "\"/>";
        }
        xml += "</Childs></TimeLine></Root></Embed>";
    }
    return xml + "<TimeLine duration=\"1e12\" inherit=\"c" + std::to_string(depth) +
           "\"><Binder><Node/></Binder></TimeLine></Root>";
}

// Words of lower-case letters and spaces, `letters` bytes long, the same
// every time.
inline std::string proseText(size_t letters)
{
    static const char kWords[] = "the quick brown fox jumps over the lazy dog and keeps running ";
    std::string text;
    text.reserve(letters);
    while (text.size() < letters) {
        text += kWords[text.size() % (sizeof(kWords) - 1)];
    }
    return text;
}

// fanout^depth TTF labels from shared classes, all drawing one text of
// `letters` letters at `size`, in a box of `side` points square when given:
// 1,000 labels of 8,000 letters at size 1 in a box of 8 x 8 from 9 KB at
// 10, 3, 8000, 1, 8.
inline std::string layoutLongTextLabels(int fanout, int depth, size_t letters, int size, int side = 0)
{
    const std::string n = std::to_string(side);
    return layoutInheritFanout(fanout, depth, "LabelTTF",
                               "text=\"" + proseText(letters) + "\" fontSize=\"" + std::to_string(size) + "\"",
                               side > 0 ? "<Dim w=\"" + n + "\" h=\"" + n + "\"/>" : "");
}

// A TTF label of a "W" and `marks` combining double graves (U+030F) in the
// font `font`, at `size` pixels, with a stroke of `stroke` (none at 0): in
// a font that gives the marks no advance (the CJK fallback, WenQuanYi
// Micro Hei) they do not widen the line, and all are drawn on the "W"
// (2.1 KB at 1000 marks).
inline std::string layoutMarksLabel(int marks, int size, int stroke, const std::string& font = "WenQuanYi Micro Hei")
{
    std::string text = "W";
    for (int i = 0; i < marks; ++i) {
        text += "\xcc\x8f";
    }
    return "<UI><LabelTTF text=\"" + text + "\" fontName=\"" + font + "\" fontSize=\"" + std::to_string(size) + "\">" +
           (stroke > 0 ? "<Stroke size=\"" + std::to_string(stroke) + "\"/>" : std::string()) + "</LabelTTF></UI>";
}

// `count` distinct CJK characters in UTF-8, from U+4E00 on, with a line
// break after every `perLine` of them when given.
inline std::string cjkCharacters(int count, int perLine = 0)
{
    std::string text;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        if (perLine > 0 && i > 0 && i % static_cast<uint32_t>(perLine) == 0) {
            text += '\n';
        }
        const uint32_t c = 0x4e00 + i;
        text += static_cast<char>(0xe0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
    return text;
}

// `characters` distinct CJK characters in one label class with a box of
// 8 x 8 (most of the text shaped and not drawn), instanced at `sizes`
// sizes from `first` up, a point apart: every glyph's advance loaded again
// for each size (9.4 KB at 2000, 90).
inline std::string layoutCharactersAtSizes(int characters, int sizes, int first = 10)
{
    std::string xml = "<UI><Embed name=\"text\"><UI><LabelTTF text=\"" + cjkCharacters(characters) +
                      "\"><Dim w=\"8\" h=\"8\"/></LabelTTF></UI></Embed><Node><Childs>";
    for (int i = 0; i < sizes; ++i) {
        xml += "<LabelTTF inherit=\"text\" fontSize=\"" + std::to_string(first + i) + "\"/>";
    }
    return xml + "</Childs></Node></UI>";
}

// `repeats` nodes inheriting one class of `names` two-letter labels, each
// in a font of its own name that no system has: names x repeats labels,
// the names in turn (5,200 labels cycling 260 names at 260, 20).
inline std::string layoutFontNames(int names, int repeats)
{
    std::string labels;
    for (int i = 0; i < names; ++i) {
        labels += "<LabelTTF text=\"ab\" fontName=\"NoSuchFont" + std::to_string(i) + "\"/>";
    }
    std::string xml = "<UI><Embed name=\"names\"><UI><Node><Childs>" + labels + "</Childs></Node></UI></Embed><Node><Childs>";
    for (int i = 0; i < repeats; ++i) {
        xml += "<Node inherit=\"names\"/>";
    }
    return xml + "</Childs></Node></UI>";
}

// A script table view of `cells` cells of `cellW` x `cellH` in a view of
// `viewW` x `viewH`, each cell instanced from the layout `cell` (129 bytes
// at 10000, 100, 65535, 100, 1 and "cell").
inline std::string layoutTableView(const std::string& cells, const std::string& viewW, const std::string& viewH,
                                   const std::string& cellW, const std::string& cellH, const std::string& cell)
{
    return "<UI><LuaTableView cellNum=\"" + cells + "\" cellTemplate=\"" + cell + "\"><ViewSize w=\"" + viewW +
           "\" h=\"" + viewH + "\"/><CellSize w=\"" + cellW + "\" h=\"" + cellH + "\"/></LuaTableView></UI>";
}

// `labels` rich labels side by side, each of `symbols` times the markup
// `symbol` (an animation or picture symbol: <A f="anim.plist" n="a"/>).
inline std::string layoutRichLabelsOf(const std::string& symbol, int symbols, int labels = 1)
{
    std::string escaped;
    for (char c : symbol) {
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    }
    std::string markup = "&lt;T&gt;";
    for (int i = 0; i < symbols; ++i) {
        markup += escaped;
    }
    markup += "&lt;/T&gt;";
    std::string xml = "<UI><Node><Childs>";
    for (int i = 0; i < labels; ++i) {
        xml += "<RichLabel text=\"" + markup + "\"/>";
    }
    return xml + "</Childs></Node></UI>";
}

// A table cell holding `labels` short labels (187 bytes at 3).
inline std::string layoutTableCell(int labels)
{
    std::string xml = "<UI><TableViewCell><Childs>";
    for (int i = 0; i < labels; ++i) {
        xml += "<LabelTTF text=\"cell " + std::to_string(i) + "\" fontSize=\"20\"/>";
    }
    return xml + "</Childs></TableViewCell></UI>";
}

} // namespace hostile

#endif
