#include "support/user_default/CCUserDefault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "platform/CCAtomicWrite.h"
#include "platform/CCCommon.h"
#include "platform/CCFileAccess.h"
#include "platform/CCFileUtils.h"
#include "platform/CCPreferences.h"
#include "support/CCCostBudget.h"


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
    // the game's save, whatever making asks for it
    CCCostBudget::Outside outside;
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
    if (!root->FirstChildElement() && CCPreferences::sharedPreferences()->writesSave()) {
        // walked down from the writable folder, as writes into it are
        if (ccRemoveInsideFolder(path, CCFileUtils::sharedFileUtils()->getWritablePath(), false) == kCCRemoveFailed) {
            CCLog("can not remove xml file %s: %s", path.c_str(), strerror(errno));
        }
        return nullptr;
    }
    return root->FirstChildElement(pKey);
}

// Removes the element and writes the document back in place of the file;
// never while the store writes nothing (its values would be lost with it).
void deleteNode(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* node)
{
    if (!node || !CCPreferences::sharedPreferences()->writesSave()) {
        return;
    }
    doc.DeleteNode(node);
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    const std::string& path = CCUserDefault::getXMLFilePath();
    std::string why;
    if (!ccWriteFileAtomically(path, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1), &why)) {
        CCLog("can not write xml file %s: %s", path.c_str(), why.c_str());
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

// A key still in the legacy file moves to the store on its first read: the
// legacy text is parsed, stored (and flushed) and only then removed from the
// file. Otherwise the store answers, or the default. A store that writes
// nothing answers first, and the legacy file, which stays as it is, after.
template <typename T, typename Parse, typename Store, typename Read>
T readMigrating(const char* pKey, const T& defaultValue, Parse parse, Store store, Read read)
{
    CCPreferences* prefs = CCPreferences::sharedPreferences();
    if (pKey && !prefs->writesSave() && prefs->hasKey(pKey)) {
        return read(prefs);
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* node = nullptr;
    std::string text;
    if (takeLegacyText(pKey, doc, node, text)) {
        T ret = parse(text);
        if (prefs->writesSave()) {
            store(ret);
            deleteNode(doc, node);
        }
        return ret;
    }
    if (!pKey) {
        return defaultValue;
    }
    return prefs->hasKey(pKey) ? read(prefs) : defaultValue;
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
        m_sFilePath = CCFileUtils::sharedFileUtils()->getWritablePath() + kCCUserDefaultFileName;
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
    return ccIsRegularFile(getXMLFilePath());
}

bool CCUserDefault::getBoolForKey(const char* pKey)
{
    return getBoolForKey(pKey, false);
}

bool CCUserDefault::getBoolForKey(const char* pKey, bool defaultValue)
{
    return readMigrating<bool>(
        pKey, defaultValue, [](const std::string& text) { return text == "true"; },
        [this, pKey](bool value) {
            setBoolForKey(pKey, value);
            flush();
        },
        [pKey](CCPreferences* prefs) { return prefs->boolForKey(pKey); });
}

int CCUserDefault::getIntegerForKey(const char* pKey)
{
    return getIntegerForKey(pKey, 0);
}

int CCUserDefault::getIntegerForKey(const char* pKey, int defaultValue)
{
    return readMigrating<int>(
        pKey, defaultValue, [](const std::string& text) { return atoi(text.c_str()); },
        [this, pKey](int value) {
            setIntegerForKey(pKey, value);
            flush();
        },
        [pKey](CCPreferences* prefs) { return prefs->integerForKey(pKey); });
}

float CCUserDefault::getFloatForKey(const char* pKey)
{
    return getFloatForKey(pKey, 0.0f);
}

float CCUserDefault::getFloatForKey(const char* pKey, float defaultValue)
{
    return readMigrating<float>(
        pKey, defaultValue, [](const std::string& text) { return static_cast<float>(atof(text.c_str())); },
        [this, pKey](float value) {
            setFloatForKey(pKey, value);
            flush();
        },
        [pKey](CCPreferences* prefs) { return prefs->floatForKey(pKey); });
}

double CCUserDefault::getDoubleForKey(const char* pKey)
{
    return getDoubleForKey(pKey, 0.0);
}

double CCUserDefault::getDoubleForKey(const char* pKey, double defaultValue)
{
    return readMigrating<double>(
        pKey, defaultValue, [](const std::string& text) { return atof(text.c_str()); },
        [this, pKey](double value) {
            setDoubleForKey(pKey, value);
            flush();
        },
        [pKey](CCPreferences* prefs) { return prefs->doubleForKey(pKey); });
}

std::string CCUserDefault::getStringForKey(const char* pKey)
{
    return getStringForKey(pKey, "");
}

std::string CCUserDefault::getStringForKey(const char* pKey, const std::string& defaultValue)
{
    return readMigrating<std::string>(
        pKey, defaultValue, [](const std::string& text) { return text; },
        [this, pKey](std::string value) {
            setStringForKey(pKey, value);
            flush();
        },
        [pKey](CCPreferences* prefs) { return prefs->stringForKey(pKey); });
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
