/*
 * Reads bitmap font descriptions, caches them by name, and lays out text as one child sprite per
 * glyph. FNTConfigLoadFile hands out parsed configurations, which labels retain. A label holds two
 * texts: m_sInitialString as it was given, and m_sString as laid out, with any line breaks added.
 * updateLabel goes from the first to the second: it lays the text out, wraps it if a width is set,
 * then aligns the lines, and this order matters because the later steps read the sprite positions
 * of the earlier ones. Characters and sprites are matched by index, which serves as the child tag.
 */
#include "label_nodes/CCLabelBMFont.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "cocoa/CCString.h"
#include "platform/CCFileUtils.h"
#include "sprite_nodes/CCSprite.h"
#include "support/CCFailedContent.h"
#include "support/CCPointExtension.h"
#include "support/ccUTF8.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureAtlas.h"
#include "textures/CCTextureCache.h"

NS_CC_BEGIN

template class CCRGBACascade<CCSpriteBatchNode, kCCCascadeAlwaysToEveryChild>;

// ------------------------------------------------------------ the cache

static CCDictionary* s_pConfigurations = nullptr;

// The result is held by the cache, so a caller that keeps it must retain it. A failed load is not
// stored, so the next call with that name tries again.
CCBMFontConfiguration* FNTConfigLoadFile(const char* fntFile)
{
    if (!fntFile) {
        return nullptr;
    }
    if (!s_pConfigurations) {
        s_pConfigurations = new CCDictionary();
    }
    CCBMFontConfiguration* pRet = static_cast<CCBMFontConfiguration*>(s_pConfigurations->objectForKey(fntFile));
    // A cached entry is reused as long as it was made from what the name leads to now; otherwise
    // it is dropped and read afresh. Labels that retained the old one keep it.
    if (pRet && !pRet->isMadeFrom(CCFileUtils::sharedFileUtils()->fullPathForFilename(fntFile))) {
        s_pConfigurations->removeObjectForKey(fntFile);
        pRet = nullptr;
    }
    if (!pRet) {
        pRet = CCBMFontConfiguration::create(fntFile);
        if (pRet) {
            s_pConfigurations->setObject(pRet, fntFile);
        }
    }
    return pRet;
}

// Labels on screen hold their own references and go on working; the next load creates the
// dictionary again.
void FNTConfigRemoveCache()
{
    if (s_pConfigurations) {
        s_pConfigurations->removeAllObjects();
        CC_SAFE_RELEASE_NULL(s_pConfigurations);
    }
}

// ------------------------------------------------------- reading values

namespace {

// The text after `key` up to the next space (or the end of the line); false
// when the line lacks the key.
bool valueText(const std::string& line, const char* key, std::string* out)
{
    // The first place where the key occurs counts, even inside a longer word. In "x=12 y=7", the
    // key "x=" gives "12" and "y=" gives "7".
    size_t at = line.find(key);
    if (at == std::string::npos) {
        return false;
    }
    at += strlen(key);
    size_t end = line.find(' ', at);
    *out = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return true;
}

// A leading integer within [lo, hi], as a scan would read it. Values out of
// range are refused rather than wrapped.
bool scanInteger(const std::string& text, long long lo, long long hi, long long* out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    long long v = strtoll(begin, &end, 10);
    // end stays at begin when there is no number at all. Text after the digits is ignored, so
    // "12abc" reads as 12.
    if (end == begin || errno == ERANGE || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

bool readInt(const std::string& line, const char* key, long long lo, long long hi, long long* out)
{
    std::string text;
    return valueText(line, key, &text) && scanInteger(text, lo, hi, out);
}

// A finite, non-negative leading number no larger than any texture.
bool readSize(const std::string& line, const char* key, float* out)
{
    std::string text;
    if (!valueText(line, key, &text)) {
        return false;
    }
    const char* begin = text.c_str();
    char* end = nullptr;
    double v = strtod(begin, &end);
    // strtod also accepts "inf" and "nan", and a NaN would pass both range comparisons, hence the
    // separate test.
    if (end == begin || !std::isfinite(v) || v < 0 || v > 65536) {
        return false;
    }
    *out = static_cast<float>(v);
    return true;
}

} // namespace

// -------------------------------------------------------- configuration

CCBMFontConfiguration* CCBMFontConfiguration::create(const char* FNTfile)
{
    CCBMFontConfiguration* pRet = new CCBMFontConfiguration();
    if (pRet->initWithFNTfile(FNTfile)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCBMFontConfiguration::CCBMFontConfiguration()
    : m_nCommonHeight(0)
    , m_tPadding({0, 0, 0, 0})
    , m_pCharacterSet(nullptr)
{
}

CCBMFontConfiguration::~CCBMFontConfiguration()
{
    purgeFontDefDictionary();
    purgeKerningDictionary();
    m_sAtlasName.clear();
    delete m_pCharacterSet;
}

bool CCBMFontConfiguration::initWithFNTfile(const char* FNTfile)
{
    // The set is allocated by the parser and owned by this object, whose destructor deletes it.
    m_pCharacterSet = parseConfigFile(FNTfile);
    return m_pCharacterSet != nullptr;
}

const ccBMFontDef* CCBMFontConfiguration::fontDefForChar(unsigned int charID) const
{
    // The pointer leads into m_fontDefs, so it must not outlive the configuration or a purge of
    // its definitions.
    auto it = m_fontDefs.find(charID);
    return it == m_fontDefs.end() ? nullptr : &it->second;
}

int CCBMFontConfiguration::kerningAmountForKey(unsigned int key) const
{
    auto it = m_kerning.find(key);
    // A pair the font does not list needs no adjustment, so 0 serves as the answer.
    return it == m_kerning.end() ? 0 : it->second;
}

void CCBMFontConfiguration::purgeKerningDictionary()
{
    m_kerning.clear();
}

void CCBMFontConfiguration::purgeFontDefDictionary()
{
    m_fontDefs.clear();
}

std::set<unsigned int>* CCBMFontConfiguration::parseConfigFile(const char* controlFile)
{
    if (!controlFile) {
        return nullptr;
    }
    std::string fullpath = CCFileUtils::sharedFileUtils()->fullPathForFilename(controlFile);
    m_madeFrom = CCFileVersion(fullpath);
    // Created before the read so that the question about a system failure below covers it.
    CCFailedContent reading("bitmap font", fullpath);
    CCString* contents = CCString::createWithContentsOfFile(fullpath.c_str());

    if (!contents) {
        // the system's failure is said (and the font read again when next
        // named); a font that is not there is named as missing
        if (reading.systemFailedSince()) {
            reading.failed(nullptr);
        }
        CCFileUtils::sharedFileUtils()->notifyMissingFile("bitmap font", controlFile, fullpath);
        return nullptr;
    }
    std::set<unsigned int>* validCharsString = new std::set<unsigned int>();

    // The text ends at the first zero byte: a binary file matches no line
    // kind.
    const std::string strLeft = contents->text;
    size_t pos = 0;
    while (pos < strLeft.size()) {
        size_t lineEnd = strLeft.find('\n', pos);
        std::string line;
        // A last line without a line feed is still parsed. With CR LF endings the CR stays on the
        // line, where the number scans stop at it.
        if (lineEnd == std::string::npos) {
            line = strLeft.substr(pos);
            pos = strLeft.size();
        } else {
            line = strLeft.substr(pos, lineEnd - pos);
            pos = lineEnd + 1;
        }

        // Lines are told apart by fixed prefixes, so the first attribute matters and other lines
        // are passed over. "chars c" has to be tested before "char", because "chars count=95"
        // begins with both.
        if (line.compare(0, 9, "info face") == 0) {
            parseInfoArguments(line);
        } else if (line.compare(0, 17, "common lineHeight") == 0) {
            parseCommonArguments(line);
        } else if (line.compare(0, 7, "page id") == 0) {
            parseImageFileName(line, controlFile);
        } else if (line.compare(0, 7, "chars c") == 0) {
            // the glyph count: the glyph lines themselves are counted
        } else if (line.compare(0, 4, "char") == 0) {
            ccBMFontDef def;
            // A glyph line with a missing or refused value is dropped whole, so the map and the
            // set hold the same ids. If an id is repeated, the later line replaces the earlier.
            if (parseCharacterDefinition(line, &def)) {
                m_fontDefs[def.charID] = def;
                validCharsString->insert(def.charID);
            }
        } else if (line.compare(0, 13, "kerning first") == 0) {
            parseKerningEntry(line);
        }
    }
    // A readable file without glyph lines still gives an empty set, not null, and so counts as
    // loaded.
    return validCharsString;
}

void CCBMFontConfiguration::parseImageFileName(std::string line, const char* fntFile)
{
    // page id=0 file="name.png"; only one page is drawn from, the last one
    size_t open = line.find('"');
    if (open == std::string::npos) {
        return;
    }
    size_t close = line.find('"', open + 1);
    // An unclosed or empty name is ignored and an atlas name found earlier is kept.
    if (close == std::string::npos || close == open + 1) {
        return;
    }
    std::string fileName = line.substr(open + 1, close - open - 1);
    m_sAtlasName = CCFileUtils::sharedFileUtils()->fullPathFromRelativeFile(fileName.c_str(), fntFile);
}

void CCBMFontConfiguration::parseInfoArguments(std::string line)
{
    // padding=top,right,bottom,left
    std::string text;
    if (!valueText(line, "padding=", &text)) {
        return;
    }
    // Collected here first, so a malformed list leaves m_tPadding as it was.
    int values[4] = {0, 0, 0, 0};
    size_t at = 0;
    // For "1,2,3,4" the start position moves through 0, 2, 4 and 6. Fewer than four numbers are
    // refused; anything after a fourth comma is not read.
    for (int i = 0; i < 4; ++i) {
        size_t comma = text.find(',', at);
        long long v = 0;
        if (!scanInteger(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), INT_MIN,
                         INT_MAX, &v)) {
            return;
        }
        values[i] = static_cast<int>(v);
        if (comma == std::string::npos) {
            if (i < 3) {
                return;
            }
            break;
        }
        at = comma + 1;
    }
    m_tPadding.top = values[0];
    m_tPadding.right = values[1];
    m_tPadding.bottom = values[2];
    m_tPadding.left = values[3];
}

void CCBMFontConfiguration::parseCommonArguments(std::string line)
{
    long long v = 0;
    // a line height beyond any texture is not a font
    if (readInt(line, "lineHeight=", 0, 65536, &v)) {
        // A missing or refused height leaves the member unchanged, which is 0 after construction.
        m_nCommonHeight = static_cast<int>(v);
    }
}

bool CCBMFontConfiguration::parseCharacterDefinition(std::string line, ccBMFontDef* characterDefinition)
{
    long long id = 0;
    if (!readInt(line, "id=", 0, UINT_MAX, &id)) {
        return false;
    }
    characterDefinition->charID = static_cast<unsigned int>(id);

    float x = 0, y = 0, w = 0, h = 0;
    if (!readSize(line, "x=", &x) || !readSize(line, "y=", &y) || !readSize(line, "width=", &w) ||
        !readSize(line, "height=", &h)) {
        return false;
    }
    characterDefinition->rect = CCRectMake(x, y, w, h);

    long long xOffset = 0, yOffset = 0, xAdvance = 0;
    // The bounds are those of short, so the casts below lose nothing.
    if (!readInt(line, "xoffset=", SHRT_MIN, SHRT_MAX, &xOffset) ||
        !readInt(line, "yoffset=", SHRT_MIN, SHRT_MAX, &yOffset) ||
        !readInt(line, "xadvance=", SHRT_MIN, SHRT_MAX, &xAdvance)) {
        return false;
    }
    characterDefinition->xOffset = static_cast<short>(xOffset);
    characterDefinition->yOffset = static_cast<short>(yOffset);
    characterDefinition->xAdvance = static_cast<short>(xAdvance);
    return true;
}

void CCBMFontConfiguration::parseKerningEntry(std::string line)
{
    long long first = 0, second = 0, amount = 0;
    if (!readInt(line, "first=", INT_MIN, INT_MAX, &first) || !readInt(line, "second=", INT_MIN, INT_MAX, &second) ||
        !readInt(line, "amount=", SHRT_MIN, SHRT_MAX, &amount)) {
        return;
    }
    // Both characters share one key, the first in the upper 16 bits: 65 and 86 give 65 · 65536 +
    // 86 = 4259926. kerningAmountForFirst must build its key the same way.
    const unsigned int key = (static_cast<unsigned int>(first) << 16) | (static_cast<unsigned int>(second) & 0xffff);
    m_kerning[key] = static_cast<int>(amount);
}

// ---------------------------------------------------------------- label

namespace {

float contentScale()
{
    return CCDirector::sharedDirector()->getContentScaleFactor();
}

unsigned short* copyUTF16(const unsigned short* str)
{
    const int len = cc_wcslen(str);
    // One extra unit holds the terminating zero. The caller owns the array and frees it with
    // delete[].
    unsigned short* copy = new unsigned short[len + 1];
    if (len > 0) {
        memcpy(copy, str, sizeof(unsigned short) * len);
    }
    copy[len] = 0;
    return copy;
}

// The visible glyph sprite of a character index, or null.
CCSprite* glyphAt(CCNode* label, int index)
{
    // A hidden sprite is a leftover from an earlier text and counts as no glyph.
    CCSprite* sprite = static_cast<CCSprite*>(label->getChildByTag(index));
    return sprite && sprite->isVisible() ? sprite : nullptr;
}

} // namespace

void CCLabelBMFont::purgeCachedData()
{
    FNTConfigRemoveCache();
}

CCLabelBMFont* CCLabelBMFont::create()
{
    CCLabelBMFont* pRet = new CCLabelBMFont();
    if (pRet->init()) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLabelBMFont* CCLabelBMFont::create(const char* str, const char* fntFile, float width, CCTextAlignment alignment,
                                     CCPoint imageOffset)
{
    CCLabelBMFont* pRet = new CCLabelBMFont();
    if (pRet->initWithString(str, fntFile, width, alignment, imageOffset)) {
        pRet->autorelease();
        return pRet;
    }
    delete pRet;
    return nullptr;
}

CCLabelBMFont* CCLabelBMFont::create(const char* str, const char* fntFile, float width, CCTextAlignment alignment)
{
    return create(str, fntFile, width, alignment, CCPointZero);
}

CCLabelBMFont* CCLabelBMFont::create(const char* str, const char* fntFile)
{
    return create(str, fntFile, kCCLabelAutomaticWidth, kCCTextAlignmentLeft, CCPointZero);
}

bool CCLabelBMFont::init()
{
    return initWithString(nullptr, nullptr, kCCLabelAutomaticWidth, kCCTextAlignmentLeft, CCPointZero);
}

CCLabelBMFont::CCLabelBMFont()
    : m_sString(nullptr)
    , m_sInitialString(nullptr)
    , m_pAlignment(kCCTextAlignmentCenter)
    , m_fWidth(-1.0f)
    , m_pConfiguration(nullptr)
    , m_bLineBreakWithoutSpaces(false)
    , m_tImageOffset(CCPointZero)
    , m_bIsOpacityModifyRGB(false)
{
    m_bCascadeColorEnabled = true;
    m_bCascadeOpacityEnabled = true;
}

CCLabelBMFont::~CCLabelBMFont()
{
    delete[] m_sString;
    delete[] m_sInitialString;
    CC_SAFE_RELEASE(m_pConfiguration);
}

bool CCLabelBMFont::initWithString(const char* theString, const char* fntFile, float width,
                                   CCTextAlignment alignment, CCPoint imageOffset)
{
    CCTexture2D* texture = nullptr;

    if (fntFile) {
        CCBMFontConfiguration* newConf = FNTConfigLoadFile(fntFile);
        if (!newConf) {
            return false;
        }
        // Retained before the old one is released: when the label is initialised again with the
        // same font both are the same object, and releasing first could destroy it.
        newConf->retain();
        CC_SAFE_RELEASE(m_pConfiguration);
        m_pConfiguration = newConf;
        m_sFntFile = fntFile;
        texture = CCTextureCache::sharedTextureCache()->addImage(m_pConfiguration->getAtlasName().c_str());
        // the batch node would take a missing page image as no texture; the
        // glyphs need one
        if (!texture) {
            return false;
        }
    } else {
        // Without a font the label still needs a texture for its batch node, so it gets an empty
        // one.
        texture = new CCTexture2D();
        texture->autorelease();
    }

    if (!theString) {
        theString = "";
    }

    // Initialised again (a script may call init on a shown label): the glyph
    // sprites point into the atlas about to be replaced, so they go first.
    if (m_pobTextureAtlas) {
        removeAllChildrenWithCleanup(true);
    }
    // The byte count serves as the capacity. It is never below the number of UTF-16 units, since a
    // UTF-8 sequence has at least as many bytes as units.
    if (!CCSpriteBatchNode::initWithTexture(texture, static_cast<unsigned int>(strlen(theString)))) {
        return false;
    }

    m_fWidth = width;
    m_pAlignment = alignment;
    resetColorAndOpacity();
    m_bCascadeOpacityEnabled = true;
    m_bCascadeColorEnabled = true;
    setContentSize(CCSizeZero);
    m_bIsOpacityModifyRGB = m_pobTextureAtlas->getTexture()->hasPremultipliedAlpha();
    setAnchorPoint(ccp(0.5f, 0.5f));
    m_tImageOffset = imageOffset;

    // Comes last, because the layout reads the width, alignment, image offset and colour flags set
    // above.
    setString(theString, true);
    return true;
}

int CCLabelBMFont::kerningAmountForFirst(unsigned short first, unsigned short second)
{
    if (!m_pConfiguration || !m_pConfiguration->hasKerning()) {
        return 0;
    }
    const unsigned int key = (static_cast<unsigned int>(first) << 16) | (second & 0xffff);
    return m_pConfiguration->kerningAmountForKey(key);
}

void CCLabelBMFont::createFontChars()
{
    // Without text or font this returns early and leaves the content size as it was.
    if (!m_sString || !m_sString[0] || !m_pConfiguration) {
        return;
    }
    const float C = contentScale();
    const int stringLen = cc_wcslen(m_sString);
    const int commonHeight = m_pConfiguration->getCommonHeight();
    std::set<unsigned int>* charSet = m_pConfiguration->getCharacterSet();

    int quantityOfLines = 1;
    // Stopping before the last unit means a trailing line feed adds no line: "a\nb\n" counts as
    // two.
    for (int i = 0; i < stringLen - 1; ++i) {
        if (m_sString[i] == '\n') {
            quantityOfLines++;
        }
    }
    const int totalHeight = commonHeight * quantityOfLines;

    int nextFontPositionX = 0;
    // Lines are placed from the top down while y grows upward: three lines of height 20 start at
    // 40, 20 and 0.
    int nextFontPositionY = commonHeight * (quantityOfLines - 1);
    // Stands for "no character before" when the first glyph's kerning is looked up.
    unsigned short prev = 0xffff;
    int longestLine = 0;
    const ccBMFontDef* lastDef = nullptr;

    for (int i = 0; i < stringLen; ++i) {
        const unsigned short c = m_sString[i];

        if (c == '\n') {
            nextFontPositionX = 0;
            nextFontPositionY -= commonHeight;
            continue;
        }
        // A character the font lacks is skipped without advancing, and prev still names the last
        // glyph drawn.
        if (!charSet || charSet->find(c) == charSet->end()) {
            continue;
        }

        const int kerningAmount = kerningAmountForFirst(prev, c);
        const ccBMFontDef* fontDef = m_pConfiguration->fontDefForChar(c);
        if (!fontDef) {
            continue;
        }

        CCRect rect = fontDef->rect;
        // The rectangle is converted to points for the sprite. Offsets, advances and the pen
        // position stay in pixels until the division by C further down.
        rect = CCRectMake(rect.origin.x / C, rect.origin.y / C, rect.size.width / C, rect.size.height / C);
        rect.origin.x += m_tImageOffset.x;
        rect.origin.y += m_tImageOffset.y;

        // A sprite made for this index by an earlier text is used again and just gets a new
        // rectangle and position.
        CCSprite* fontChar = static_cast<CCSprite*>(getChildByTag(i));
        if (fontChar) {
            fontChar->setVisible(true);
        } else {
            fontChar = new CCSprite();
            // If setting up or adding the sprite throws, the reference from new is given back
            // before the exception goes on.
            try {
                fontChar->initWithTexture(m_pobTextureAtlas->getTexture(), rect);
                addChild(fontChar, i, i);
            } catch (...) {
                fontChar->release();
                throw;
            }
            // The label's child list now holds the sprite, so the reference from new is no longer
            // needed.
            fontChar->release();

            // A new sprite has missed earlier colour and opacity changes of the label, so it takes
            // over the current ones.
            fontChar->setOpacityModifyRGB(m_bIsOpacityModifyRGB);
            fontChar->updateDisplayedColor(m_tDisplayedColor);
            fontChar->updateDisplayedOpacity(m_cDisplayedOpacity);
        }
        fontChar->setTextureRect(rect, false, rect.size);

        // The font measures its offset down from the top of the line. With line height 20, offset
        // 4 and glyph height 10, the centre on the bottom line is 20 - 4 - 5 = 11.
        const int yOffset = commonHeight - fontDef->yOffset;
        const CCPoint fontPos =
            ccp(static_cast<float>(nextFontPositionX) + fontDef->xOffset + fontDef->rect.size.width * 0.5f +
                    kerningAmount,
                static_cast<float>(nextFontPositionY) + yOffset - rect.size.height * 0.5f * C);
        fontChar->setPosition(ccp(fontPos.x / C, fontPos.y / C));

        nextFontPositionX += fontDef->xAdvance + kerningAmount;
        prev = c;
        if (longestLine < nextFontPositionX) {
            longestLine = nextFontPositionX;
        }
        lastDef = fontDef;
    }

    CCSize tmpSize;
    // A last glyph wider than its advance would stick out of the label: a pen at 50 with width 12
    // and advance 9 gives 53.
    if (lastDef && lastDef->xAdvance < lastDef->rect.size.width) {
        tmpSize.width = longestLine + lastDef->rect.size.width - lastDef->xAdvance;
    } else {
        tmpSize.width = static_cast<float>(longestLine);
    }
    tmpSize.height = static_cast<float>(totalHeight);
    setContentSize(CCSizeMake(tmpSize.width / C, tmpSize.height / C));
}

void CCLabelBMFont::setString(const char* newString)
{
    setString(newString, true);
}

void CCLabelBMFont::setCString(const char* label)
{
    setString(label, true);
}

void CCLabelBMFont::setString(const char* newString, bool needUpdateLabel)
{
    if (!newString) {
        newString = "";
    }
    // (had before anything changes: a text refused for memory leaves the
    // label as it was)
    std::string utf8 = needUpdateLabel ? std::string(newString) : std::string();
    // Owns the converted text until the label has made its own copy.
    std::unique_ptr<unsigned short[]> utf16String(cc_utf8_to_utf16(newString));
    setString(utf16String.get(), needUpdateLabel);
    // Kept for getString when the caller sets a text, but not when the label lays its own text out
    // again with added breaks.
    if (needUpdateLabel) {
        m_sInitialStringUTF8.swap(utf8);
    }
}

// Counts the sprites that createFontChars will have to add and makes room for them in one go.
// setString calls it before touching any text, so a lack of memory here shows while the label is
// still unchanged.
void CCLabelBMFont::reserveGlyphs(const unsigned short* text)
{
    if (!text || !m_pConfiguration || !m_pobTextureAtlas) {
        return;
    }
    // a character's sprite is the child tagged with its index, made once
    std::set<unsigned int>* charSet = m_pConfiguration->getCharacterSet();
    unsigned int added = 0;
    // The conditions must match those in createFontChars, or the count would differ from the
    // sprites really made.
    for (int i = 0; text[i]; ++i) {
        if (text[i] != '\n' && charSet && charSet->count(text[i]) && m_pConfiguration->fontDefForChar(text[i]) &&
            !getChildByTag(i)) {
            ++added;
        }
    }
    if (added > 0) {
        if (!m_pChildren) {
            m_pChildren = newChildList(added);
        }
        ccArrayEnsureExtraCapacity(m_pChildren->storage, added);
        reserveQuads(added);
    }
}

void CCLabelBMFont::setString(const unsigned short* newString, bool needUpdateLabel)
{
    reserveGlyphs(newString);
    // Copied before the old array is deleted, so newString may point to the label's own text, as
    // it does when called from updateLabel.
    unsigned short* copy = copyUTF16(newString);
    // With true the text becomes the source and updateLabel below derives the shown text from it;
    // with false it becomes the shown text itself.
    if (needUpdateLabel) {
        unsigned short* old = m_sInitialString;
        m_sInitialString = copy;
        delete[] old;
    } else {
        unsigned short* old = m_sString;
        m_sString = copy;
        delete[] old;
    }

    if (m_pChildren && m_pChildren->count() != 0) {
        CCObject* child;
        CCARRAY_FOREACH(m_pChildren, child)
        {
            CCNode* pNode = static_cast<CCNode*>(child);
            if (pNode) {
                // All sprites are hidden first and createFontChars shows those it places. The rest
                // stay as children, ready for a longer text.
                pNode->setVisible(false);
            }
        }
    }
    createFontChars();

    if (needUpdateLabel) {
        updateLabel();
    }
}

const char* CCLabelBMFont::getString()
{
    return m_sInitialStringUTF8.c_str();
}

// Starts again from the text as given, so breaks added for a former width, scale or font vanish.
// The setString call passes false, which keeps it from calling back here.
void CCLabelBMFont::updateLabel()
{
    setString(m_sInitialString, false);

    // A width of 0 or less means no wrapping.
    if (m_fWidth > 0) {
        wrapToWidth();
    }
    if (m_pAlignment != kCCTextAlignmentLeft) {
        alignLines();
    }
}

// Breaks lines where a glyph would cross the width. Characters pair with
// glyph sprites by index (a sprite's tag is its character's index in the
// laid-out text), so line feeds, characters the font lacks and sprites left
// hidden by an earlier, longer text all keep their place.
void CCLabelBMFont::wrapToWidth()
{
    const int stringLength = cc_wcslen(m_sString);
    if (stringLength == 0) {
        return;
    }
    // A copy, because the indices must refer to the text the sprites were laid out from.
    const std::vector<unsigned short> text = cc_utf16_vec_from_utf16_str(m_sString);
    const float scaleX = m_fScaleX;

    std::vector<unsigned short> multiline_string;
    multiline_string.reserve(stringLength);
    std::vector<unsigned short> last_word;
    last_word.reserve(stringLength);

    bool start_line = false, start_word = false;
    // Left edges of the current line and word, in scaled units; the flags above tell whether they
    // have been set.
    float startOfLine = -1, startOfWord = -1;
    // After a line feed the next glyph is measured without starting the
    // word or line: the new line is measured from its second glyph.
    bool afterLineFeed = false;

    int i = 0;
    while (i < stringLength) {
        const unsigned short character = text[i];

        if (character == '\n') {
            // Spaces before the line feed are dropped so that they do not widen the line.
            cc_utf8_trim_ws(&last_word);
            last_word.push_back('\n');
            multiline_string.insert(multiline_string.end(), last_word.begin(), last_word.end());
            last_word.clear();
            start_word = false;
            start_line = false;
            startOfWord = -1;
            startOfLine = -1;
            afterLineFeed = true;
            ++i;
            continue;
        }

        CCSprite* characterSprite = glyphAt(this, i);
        if (!characterSprite) {
            // a character without a glyph travels with its word
            last_word.push_back(character);
            ++i;
            continue;
        }

        // Positions are in the label's unscaled units while m_fWidth applies to the scaled label.
        // At a scale of 2, a glyph centred at 30 and 10 wide spans 50 to 70.
        const float halfWidth = characterSprite->getContentSize().width * scaleX * characterSprite->getAnchorPoint().x;
        const float left = characterSprite->getPosition().x * scaleX - halfWidth;
        const float right = characterSprite->getPosition().x * scaleX + halfWidth;

        // True when this very glyph opens the line; the check for an overwide glyph needs it after
        // start_line has been set.
        const bool measuredFromHere = !start_line && !afterLineFeed;
        if (!afterLineFeed) {
            if (!start_word) {
                startOfWord = left;
                start_word = true;
            }
            if (!start_line) {
                startOfLine = startOfWord;
                start_line = true;
            }
        }
        afterLineFeed = false;

        // White space ends the word: the word moves to multiline_string together with the space,
        // and a later break can no longer carry it down. White space itself does not trigger a
        // break.
        if (isspace_unicode(character)) {
            last_word.push_back(character);
            multiline_string.insert(multiline_string.end(), last_word.begin(), last_word.end());
            last_word.clear();
            start_word = false;
            startOfWord = -1;
            ++i;
            continue;
        }

        // With the line starting at 0 and a width of 100, a glyph ending at 104 breaks the line,
        // while one ending at 100 still fits.
        if (right - startOfLine > m_fWidth) {
            if (m_bLineBreakWithoutSpaces) {
                if (measuredFromHere && startOfLine == left) {
                    // a glyph wider than the width stays on its own line
                    last_word.push_back(character);
                    ++i;
                    continue;
                }
                // The break goes in front of this glyph. As i is not advanced, the next pass
                // measures it as the first of its line, where the test above accepts it whatever
                // its width, so the loop always moves on.
                cc_utf8_trim_ws(&last_word);
                last_word.push_back('\n');
                multiline_string.insert(multiline_string.end(), last_word.begin(), last_word.end());
                last_word.clear();
                start_word = false;
                start_line = false;
                startOfWord = -1;
                startOfLine = -1;
                // the same glyph starts the new line
                continue;
            }

            last_word.push_back(character);
            // The break goes in front of the current word, in place of the space before it: "big "
            // becomes "big" and a line feed, and the word follows. If there is nothing but spaces
            // before the word, they are dropped and no break is added, so a word too long for the
            // width stays whole.
            if (cc_utf8_find_last_not_char(multiline_string, ' ') != -1) {
                cc_utf8_trim_ws(&multiline_string);
            } else {
                multiline_string.clear();
            }
            if (!multiline_string.empty()) {
                multiline_string.push_back('\n');
            }
            // start_word stays set, so the next glyph measures the new line from the start of the
            // word carried down.
            start_line = false;
            startOfLine = -1;
            ++i;
            continue;
        }

        last_word.push_back(character);
        ++i;
    }

    // The last word has no space or line feed after it to move it over.
    multiline_string.insert(multiline_string.end(), last_word.begin(), last_word.end());
    // The copy made by setString finds the end of the text by this zero.
    multiline_string.push_back(0);
    // With false, m_sInitialString keeps the text without the added breaks.
    setString(multiline_string.data(), false);
}

void CCLabelBMFont::alignLines()
{
    const int len = cc_wcslen(m_sString);
    if (len == 0) {
        return;
    }
    // This is the width createFontChars measured from the longest line, not m_fWidth.
    const float labelWidth = m_obContentSize.width;

    int lineStart = 0;
    // Runs one step past the last character so that a line without a closing line feed is handled
    // too.
    for (int i = 0; i <= len; ++i) {
        if (i < len && m_sString[i] != '\n') {
            continue;
        }
        // the line is [lineStart, i)
        if (i > lineStart) {
            CCSprite* lastChar = nullptr;
            // Searched backwards because the line may end in characters that have no glyph.
            for (int k = i - 1; k >= lineStart && !lastChar; --k) {
                lastChar = glyphAt(this, k);
            }
            if (lastChar) {
                // The right edge of the last glyph, given its centred anchor. For a line of 60 in
                // a label of 100, centring shifts by 20 and right alignment by 40.
                const float lineWidth = lastChar->getPosition().x + lastChar->getContentSize().width * 0.5f;
                float shift = 0;
                switch (m_pAlignment) {
                case kCCTextAlignmentCenter:
                    shift = labelWidth * 0.5f - lineWidth * 0.5f;
                    break;
                case kCCTextAlignmentRight:
                    shift = labelWidth - lineWidth;
                    break;
                default:
                    break;
                }
                if (shift != 0) {
                    for (int k = lineStart; k < i; ++k) {
                        CCSprite* characterSprite = glyphAt(this, k);
                        if (characterSprite) {
                            characterSprite->setPosition(ccpAdd(characterSprite->getPosition(), ccp(shift, 0)));
                        }
                    }
                }
            }
        }
        lineStart = i + 1;
    }
}

void CCLabelBMFont::setAlignment(CCTextAlignment alignment)
{
    m_pAlignment = alignment;
    updateLabel();
}

void CCLabelBMFont::setWidth(float width)
{
    m_fWidth = width;
    updateLabel();
}

void CCLabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    m_bLineBreakWithoutSpaces = breakWithoutSpace;
    updateLabel();
}

void CCLabelBMFont::setScale(float scale)
{
    CCSpriteBatchNode::setScale(scale);
    // Wrapping multiplies glyph positions by the x scale, so the breaks have to be found again.
    updateLabel();
}

void CCLabelBMFont::setScaleX(float scaleX)
{
    CCSpriteBatchNode::setScaleX(scaleX);
    updateLabel();
}

void CCLabelBMFont::setScaleY(float scaleY)
{
    CCSpriteBatchNode::setScaleY(scaleY);
    updateLabel();
}

void CCLabelBMFont::setAnchorPoint(const CCPoint& point)
{
    // An unchanged anchor skips the whole layout.
    if (!point.equals(m_obAnchorPoint)) {
        CCSpriteBatchNode::setAnchorPoint(point);
        updateLabel();
    }
}

void CCLabelBMFont::setFntFile(const char* fntFile)
{
    if (!fntFile || m_sFntFile == fntFile) {
        return;
    }
    CCBMFontConfiguration* newConf = FNTConfigLoadFile(fntFile);
    // An unreadable font leaves the label with its old one, as nothing has been changed yet.
    if (!newConf) {
        return;
    }
    m_sFntFile = fntFile;
    newConf->retain();
    CC_SAFE_RELEASE(m_pConfiguration);
    m_pConfiguration = newConf;

    // Set before the layout below, because new glyph sprites take their texture from the atlas.
    setTexture(CCTextureCache::sharedTextureCache()->addImage(m_pConfiguration->getAtlasName().c_str()));
    CCTexture2D* texture = getTexture();
    m_bIsOpacityModifyRGB = texture ? texture->hasPremultipliedAlpha() : false;
    createFontChars();
}

const char* CCLabelBMFont::getFntFile()
{
    return m_sFntFile.c_str();
}

// ---------------------------------------------------------------- colour

bool CCLabelBMFont::isOpacityModifyRGB()
{
    return m_bIsOpacityModifyRGB;
}

void CCLabelBMFont::setOpacityModifyRGB(bool bIsOpacityModifyRGB)
{
    // Kept in the member as well, since createFontChars passes it on to sprites made later.
    m_bIsOpacityModifyRGB = bIsOpacityModifyRGB;
    if (m_pChildren && m_pChildren->count() != 0) {
        CCObject* child;
        CCARRAY_FOREACH(m_pChildren, child)
        {
            CCRGBAProtocol* pRGBAProtocol = dynamic_cast<CCRGBAProtocol*>(child);
            if (pRGBAProtocol) {
                pRGBAProtocol->setOpacityModifyRGB(m_bIsOpacityModifyRGB);
            }
        }
    }
}

NS_CC_END
