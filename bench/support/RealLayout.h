#ifndef STAGE2D_BENCH_SUPPORT_REALLAYOUT_H
#define STAGE2D_BENCH_SUPPORT_REALLAYOUT_H

// A real-sized layout: rows of a list screen, which the limits must still
// admit at 500 rows (5,001 nodes, 2,500 of them drawing, 1,000 labels).

#include <string>

namespace stage2d_bench {

// One row of a list screen: a tinted layer holding an icon, a title, a
// caption, a badge and a few layout nodes, 10 nodes in all.
inline std::string listRow(int i)
{
    const std::string n = std::to_string(i);
    return "<LayerColor id=\"row" + n + "\" color=\"203040\" opacity=\"200\"><Content w=\"100%\" h=\"64\"/>"
           "<Pos x=\"0\" y=\"-" + std::to_string(64 * (i % 100)) + "\" relative=\"LeftTop\"/><Childs>"
           "<Sprite><Frame file=\"icon.png\"/><Pos x=\"32\" y=\"50%\"/><Anchor x=\"0.5\" y=\"0.5\"/></Sprite>"
           "<LabelTTF text=\"Item " + n + "\" fontSize=\"20\" fontColor=\"ffffff\"><Pos x=\"72\" y=\"40\"/></LabelTTF>"
           "<LabelTTF text=\"caption\" fontSize=\"12\"><Pos x=\"72\" y=\"16\"/></LabelTTF>"
           "<Node tag=\"1\"><Pos x=\"90%\" y=\"50%\"/><Content w=\"40\" h=\"40\"/><Childs>"
           "<Sprite><Frame file=\"icon.png\"/><Scale x=\"0.5\" y=\"0.5\"/></Sprite>"
           "<Node visible=\"false\"/></Childs></Node>"
           "<Node zOrder=\"-1\"><Content w=\"100%\" h=\"1\"/></Node>"
           "<NodeRGBA opacity=\"128\"><Rotation x=\"15\" y=\"15\"/></NodeRGBA><Node tag=\"2\"/>"
           "</Childs></LayerColor>";
}

// `rows` rows of 10 nodes under one root; spelled out in full or as uses
// of one embedded row class.
inline std::string realLayout(bool shared, int rows = 500)
{
    std::string xml = "<UI>";
    if (shared) {
        xml += "<Embed name=\"Row\"><UI>" + listRow(0) + "</UI></Embed>";
    }
    xml += "<Layer id=\"list\"><Content w=\"100%\" h=\"100%\"/><Childs>";
    for (int i = 0; i < rows; ++i) {
        xml += shared ? "<LayerColor inherit=\"Row\"><Pos x=\"0\" y=\"" + std::to_string(64 * i) + "\"/></LayerColor>"
                      : listRow(i);
    }
    return xml + "</Childs></Layer></UI>";
}

} // namespace stage2d_bench

#endif
