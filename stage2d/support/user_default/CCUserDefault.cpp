#include "support/user_default/CCUserDefault.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "platform/CCPreferences.h"

#define XML_FILE_NAME "UserDefault.xml"

NS_CC_BEGIN

CCUserDefault* CCUserDefault::m_spUserDefault = nullptr;
std::string CCUserDefault::m_sFilePath;
bool CCUserDefault::m_sbIsFilePathInitialized = false;

namespace {

// The element of the legacy file that holds key, parsed into doc; null when
// there is no file, no such element, or the file cannot be read. A file whose
// root has no elements left is deleted.
tinyxml2::XMLElement* getXMLNodeForKey(const char* pKey, tinyxml2::XMLDocument& doc)
{
    if (!pKey || !CCUserDefault::isXMLFileExist()) {
        return nullptr;
    }
    const std::string& path = CCUserDefault::getXMLFilePath();
    unsigned long size = 0;
    unsigned char* buffer = CCFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
    if (!buffer) {
        CCLog("can not read xml file");
        return nullptr;
    }
    doc.Parse(reinterpret_cast<const char*>(buffer), size);
    delete[] buffer;

    tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        CCLog("read root node error");
        return nullptr;
    }
    if (!root->FirstChildElement()) {
        remove(path.c_str());
        return nullptr;
    }
    return root->FirstChildElement(pKey);
}

// Removes the element and writes the document back in place of the file.
void deleteNode(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* node)
{
    if (!node) {
        return;
    }
    doc.DeleteNode(node);
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    const std::string& path = CCUserDefault::getXMLFilePath();
    if (!ccWriteFileAtomically(path, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1))) {
        CCLog("can not write xml file %s", path.c_str());
    }
}

// The legacy text of key, when the file still has it. An element without
// text is removed on the way.
bool takeLegacyText(const char* pKey, tinyxml2::XMLDocument& doc, tinyxml2::XMLElement*& node, std::string& text)
{
    node = getXMLNodeForKey(pKey, doc);
    if (!node) {
        return false;
    }
    const char* value = node->GetText();
    if (!value) {
        deleteNode(doc, node);
        node = nullptr;
        return false;
    }
    text = value;
    return true;
}

}  // namespace

CCUserDefault::CCUserDefault()
{
}

CCUserDefault::~CCUserDefault()
{
}

CCUserDefault* CCUserDefault::sharedUserDefault()
{
    initXMLFilePath();
    if (!m_spUserDefault) {
        m_spUserDefault = new CCUserDefault();
    }
    return m_spUserDefault;
}

void CCUserDefault::purgeSharedUserDefault()
{
    CC_SAFE_DELETE(m_spUserDefault);
    m_sbIsFilePathInitialized = false;
    m_sFilePath.clear();
    CCPreferences::purgeSharedPreferences();
}

void CCUserDefault::initXMLFilePath()
{
    if (!m_sbIsFilePathInitialized) {
        m_sFilePath = CCFileUtils::sharedFileUtils()->getWritablePath() + XML_FILE_NAME;
        m_sbIsFilePathInitialized = true;
    }
}

const std::string& CCUserDefault::getXMLFilePath()
{
    initXMLFilePath();
    return m_sFilePath;
}

bool CCUserDefault::isXMLFileExist()
{
    FILE* fp = fopen(getXMLFilePath().c_str(), "r");
    if (!fp) {
        return false;
    }
    struct stat st;
    bool regular = fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
    fclose(fp);
    return regular;
}

bool CCUserDefault::getBoolForKey(const char* pKey)
{
    return getBoolForKey(pKey, false);
}

bool CCUserDefault::getBoolForKey(const char* pKey, bool defaultValue)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        bool ret = text == "true";
        setBoolForKey(pKey, ret);
        flush();
        deleteNode(doc, node);
        return ret;
    }
    if (!pKey) {
        return defaultValue;
    }
    CCPreferences* store = CCPreferences::sharedPreferences();
    return store->hasKey(pKey) ? store->boolForKey(pKey) : defaultValue;
}

int CCUserDefault::getIntegerForKey(const char* pKey)
{
    return getIntegerForKey(pKey, 0);
}

int CCUserDefault::getIntegerForKey(const char* pKey, int defaultValue)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        int ret = atoi(text.c_str());
        setIntegerForKey(pKey, ret);
        flush();
        deleteNode(doc, node);
        return ret;
    }
    if (!pKey) {
        return defaultValue;
    }
    CCPreferences* store = CCPreferences::sharedPreferences();
    return store->hasKey(pKey) ? store->integerForKey(pKey) : defaultValue;
}

float CCUserDefault::getFloatForKey(const char* pKey)
{
    return getFloatForKey(pKey, 0.0f);
}

float CCUserDefault::getFloatForKey(const char* pKey, float defaultValue)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        float ret = static_cast<float>(atof(text.c_str()));
        setFloatForKey(pKey, ret);
        flush();
        deleteNode(doc, node);
        return ret;
    }
    if (!pKey) {
        return defaultValue;
    }
    CCPreferences* store = CCPreferences::sharedPreferences();
    return store->hasKey(pKey) ? store->floatForKey(pKey) : defaultValue;
}

double CCUserDefault::getDoubleForKey(const char* pKey)
{
    return getDoubleForKey(pKey, 0.0);
}

double CCUserDefault::getDoubleForKey(const char* pKey, double defaultValue)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        double ret = atof(text.c_str());
        setDoubleForKey(pKey, ret);
        flush();
        deleteNode(doc, node);
        return ret;
    }
    if (!pKey) {
        return defaultValue;
    }
    CCPreferences* store = CCPreferences::sharedPreferences();
    return store->hasKey(pKey) ? store->doubleForKey(pKey) : defaultValue;
}

std::string CCUserDefault::getStringForKey(const char* pKey)
{
    return getStringForKey(pKey, "");
}

std::string CCUserDefault::getStringForKey(const char* pKey, const std::string& defaultValue)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        setStringForKey(pKey, text);
        flush();
        deleteNode(doc, node);
        return text;
    }
    if (!pKey) {
        return defaultValue;
    }
    CCPreferences* store = CCPreferences::sharedPreferences();
    return store->hasKey(pKey) ? store->stringForKey(pKey) : defaultValue;
}

// A setter first drops the key from the legacy file, so that the old value
// can never come back over the new one.
static void dropLegacyKey(const char* pKey)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    deleteNode(doc, getXMLNodeForKey(pKey, doc));
}

void CCUserDefault::setBoolForKey(const char* pKey, bool value)
{
    if (!pKey) {
        return;
    }
    dropLegacyKey(pKey);
    CCPreferences::sharedPreferences()->setBool(pKey, value);
}

void CCUserDefault::setIntegerForKey(const char* pKey, int value)
{
    if (!pKey) {
        return;
    }
    dropLegacyKey(pKey);
    CCPreferences::sharedPreferences()->setInteger(pKey, value);
}

void CCUserDefault::setFloatForKey(const char* pKey, float value)
{
    if (!pKey) {
        return;
    }
    dropLegacyKey(pKey);
    CCPreferences::sharedPreferences()->setFloat(pKey, value);
}

void CCUserDefault::setDoubleForKey(const char* pKey, double value)
{
    if (!pKey) {
        return;
    }
    dropLegacyKey(pKey);
    CCPreferences::sharedPreferences()->setDouble(pKey, value);
}

void CCUserDefault::setStringForKey(const char* pKey, const std::string& value)
{
    if (!pKey) {
        return;
    }
    dropLegacyKey(pKey);
    CCPreferences::sharedPreferences()->setString(pKey, value);
}

void CCUserDefault::flush()
{
    CCPreferences::sharedPreferences()->synchronize();
}

NS_CC_END
