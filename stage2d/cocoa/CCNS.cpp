/*
 * Parses brace-and-comma text into points, sizes and rectangles. The point and size readers hand
 * their text straight to splitWithForm and convert the two pieces it yields. The rectangle reader
 * first strips the outer braces and cuts the rest into a point part and a size part, then sends
 * both through the same helper. A failed step returns the zero constant before any number is
 * converted.
 */
#include "cocoa/CCNS.h"

#include <cstdlib>
#include <string>
#include <vector>

NS_CC_BEGIN

namespace {

typedef std::vector<std::string> strArray;

// Splits at every occurrence of token; empty pieces are kept.
void split(const std::string& src, char token, strArray& vect)
{
    std::string::size_type nBegin = 0;
    for (;;) {
        std::string::size_type nEnd = src.find(token, nBegin);
        if (nEnd == std::string::npos) {
            // The tail after the last token is a piece too, even when empty: "1,2," yields three
            // pieces, so the pair check in splitWithForm refuses it.
            vect.push_back(src.substr(nBegin));
            return;
        }
        vect.push_back(src.substr(nBegin, nEnd - nBegin));
        nBegin = nEnd + 1;
    }
}

// "{a,b}" -> the two non-empty pieces between the first brace pair.
bool splitWithForm(const char* pStr, strArray& strs)
{
    if (!pStr) {
        return false;
    }
    std::string content = pStr;
    if (content.empty()) {
        return false;
    }

    std::string::size_type nPosLeft = content.find('{');
    std::string::size_type nPosRight = content.find('}');
    if (nPosLeft == std::string::npos || nPosRight == std::string::npos || nPosLeft > nPosRight) {
        return false;
    }

    // Text outside the first pair is ignored, so "a{1,2}b" gives "1,2".
    std::string pointStr = content.substr(nPosLeft + 1, nPosRight - nPosLeft - 1);
    if (pointStr.empty()) {
        return false;
    }
    // Catches nesting: "{{1,2}" leaves "{1,2" here.
    if (pointStr.find('{') != std::string::npos || pointStr.find('}') != std::string::npos) {
        return false;
    }

    split(pointStr, ',', strs);
    // The size test counts what split appended, so strs must be empty on entry.
    return strs.size() == 2 && !strs[0].empty() && !strs[1].empty();
}

} // namespace

CCRect CCRectFromString(const char* pszContent)
{
    if (!pszContent) {
        return CCRectZero;
    }
    std::string content = pszContent;

    // The outer braces: the first "{" and the third "}".
    std::string::size_type nPosLeft = content.find('{');
    std::string::size_type nPosRight = content.find('}');
    // Steps from the first "}" to the third; with fewer than three, the search ends at npos and
    // the zero rectangle is returned.
    for (int i = 1; i < 3 && nPosRight != std::string::npos; ++i) {
        nPosRight = content.find('}', nPosRight + 1);
    }
    if (nPosLeft == std::string::npos || nPosRight == std::string::npos) {
        return CCRectZero;
    }
    // A "}" before the "{" leaves nothing between them.
    content = nPosRight > nPosLeft ? content.substr(nPosLeft + 1, nPosRight - nPosLeft - 1) : std::string();

    // The point part ends at the first "," after the first "}".
    std::string::size_type nPointEnd = content.find('}');
    if (nPointEnd == std::string::npos) {
        return CCRectZero;
    }
    // Searching from the "}" skips the comma inside the point: in "{1,2},{3,4}" the brace is at 4
    // and the cut at 5. Both parts keep their braces, which splitWithForm needs.
    nPointEnd = content.find(',', nPointEnd);
    if (nPointEnd == std::string::npos) {
        return CCRectZero;
    }

    std::string pointStr = content.substr(0, nPointEnd);
    std::string sizeStr = content.substr(nPointEnd + 1);

    strArray pointInfo;
    strArray sizeInfo;
    if (!splitWithForm(pointStr.c_str(), pointInfo) || !splitWithForm(sizeStr.c_str(), sizeInfo)) {
        return CCRectZero;
    }

    return CCRect(static_cast<float>(atof(pointInfo[0].c_str())), static_cast<float>(atof(pointInfo[1].c_str())),
                  static_cast<float>(atof(sizeInfo[0].c_str())), static_cast<float>(atof(sizeInfo[1].c_str())));
}

CCPoint CCPointFromString(const char* pszContent)
{
    strArray strs;
    if (!splitWithForm(pszContent, strs)) {
        return CCPointZero;
    }
    // atof gives 0 for a piece that does not start with a number, so "{a,5}" becomes (0,5).
    return CCPoint(static_cast<float>(atof(strs[0].c_str())), static_cast<float>(atof(strs[1].c_str())));
}

CCSize CCSizeFromString(const char* pszContent)
{
    strArray strs;
    if (!splitWithForm(pszContent, strs)) {
        return CCSizeZero;
    }
    return CCSize(static_cast<float>(atof(strs[0].c_str())), static_cast<float>(atof(strs[1].c_str())));
}

NS_CC_END
