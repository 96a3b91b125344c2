#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The lines of a C or C++ source (or a binding declaration) that hold a
// byte outside ASCII anywhere but in a comment: in a string or character
// literal, raw strings included.
std::vector<int> linesWithNonAsciiText(const std::string& text)
{
    enum { kCode, kLineComment, kBlockComment, kString, kCharacter, kRawString } state = kCode;
    std::string rawEnd;
    std::vector<int> lines;
    int line = 1;
    auto identifierChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (static_cast<unsigned char>(c) >= 0x80 && state != kLineComment && state != kBlockComment &&
            (lines.empty() || lines.back() != line)) {
            lines.push_back(line);
        }
        if (c == '\n') {
            ++line;
            if (state == kLineComment) {
                state = kCode;
            }
            continue;
        }
        switch (state) {
        case kCode:
            if (c == '/' && next == '/') {
                state = kLineComment;
                ++i;
            } else if (c == '/' && next == '*') {
                state = kBlockComment;
                ++i;
            } else if (c == 'R' && next == '"' &&
                       (i == 0 || !identifierChar(text[i - 1]) || text[i - 1] == '8' || text[i - 1] == 'L' ||
                        text[i - 1] == 'u' || text[i - 1] == 'U')) {
                const size_t open = text.find('(', i + 2);
                if (open == std::string::npos) {
                    return lines;
                }
                rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
                state = kRawString;
                i = open;
            } else if (c == '"') {
                state = kString;
            } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                // (after a digit it separates digits)
                state = kCharacter;
            }
            break;
        case kBlockComment:
            if (c == '*' && next == '/') {
                state = kCode;
                ++i;
            }
            break;
        case kString:
        case kCharacter:
            if (c == '\\') {
                ++i;
            } else if (c == (state == kString ? '"' : '\'')) {
                state = kCode;
            }
            break;
        case kRawString:
            if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                i += rawEnd.size() - 1;
                state = kCode;
            }
            break;
        case kLineComment:
            break;
        }
    }
    return lines;
}

std::string textOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ProgramTexts, TheScannerFindsTextOutsideCommentsOnly)
{
    const std::string e = "\xc3\xa9";
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"// " + e + "\nint a; /* " + e + "\n" + e + " */ int b;", {}},
        {"CCLog(\"" + e + "\");", {1}},
        {"x = '" + e + "';", {1}},
        {"a(\"http://x\");\nb(\"" + e + "\");", {2}},
        {"a(\"\\\"// \");\nb(\"" + e + "\");", {2}},
        {"s = R\"x(a \" // )\" b\n" + e + ")x\";\n// " + e, {2}},
        {"n = 1'000; c('" + e + "');", {1}},
        {"/* a */ f(\"" + e + "\"); // " + e, {1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, linesWithNonAsciiText(c.first)) << c.first;
    }
}

// What the program itself says is in English, so that a developer reads what
// failed: every text its code holds outside comments (the lines it logs, the
// formats and messages it hands to its reporting helpers, script errors,
// exceptions' texts) is ASCII. Text for a player is content, not a line of
// the program; the one such text in the code is listed here.
TEST(ProgramTexts, TheProgramsOwnTextsAreAscii)
{
    const std::filesystem::path root(STAGE2D_SOURCE_DIR);
    const std::set<std::string> forPlayers = {
        "Game/sdk/pp/proj.linux/SdkController.cpp:34", // the store's notice that top-ups are closed
    };
    const std::set<std::string> endings = {".c", ".cpp", ".h", ".hpp", ".pkg"};
    int scanned = 0;
    for (const char* folder :
         {"stage2d", "extensions", "StageAudio", "scripting", "Net", "Game", "System", "DataEye", "sdk"}) {
        ASSERT_TRUE(std::filesystem::is_directory(root / folder)) << (root / folder);
        for (const std::filesystem::directory_entry& entry :
             std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !endings.count(entry.path().extension().string())) {
                continue;
            }
            ++scanned;
            const std::string name = std::filesystem::relative(entry.path(), root).string();
            for (int line : linesWithNonAsciiText(textOf(entry.path()))) {
                const std::string place = name + ":" + std::to_string(line);
                EXPECT_TRUE(forPlayers.count(place)) << place << " holds text that is not ASCII";
            }
        }
    }
    EXPECT_GT(scanned, 500) << "the sources were found";
}
