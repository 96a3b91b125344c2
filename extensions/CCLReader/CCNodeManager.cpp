#include "CCLReader/CCNodeManager.h"

#include "support/CCScopeExit.h"
#include "CCLReader/CCLReader.h"
#include "CCLReader/CCNodeClass.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCCommon.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

namespace {

CCNodeManager* s_instance = nullptr;
bool s_purged = false;

// Noted for the making under way: a layout file read, with its root.
const char* const kLayoutRead = "a layout file read";

} // namespace

CCNodeManager::CCNodeManager() : m_pCache(new CCDictionary()) {}

CCNodeManager::~CCNodeManager()
{
    CC_SAFE_RELEASE(m_pCache);
}

CCNodeManager* CCNodeManager::Create()
{
    CCNodeManager* manager = new CCNodeManager();
    manager->autorelease();
    return manager;
}

CCNodeManager* CCNodeManager::SharedManager()
{
    CCScriptAssert(!s_purged, "CCNodeManager::SharedManager Purged");
    if (!s_instance) {
        s_instance = Create();
        s_instance->retain();
    }
    return s_instance;
}

void CCNodeManager::PurgeSharedManager()
{
    CCNodeManager* instance = s_instance;
    s_instance = nullptr;
    s_purged = true;
    CC_SAFE_RELEASE(instance);
}

// ------------------------------------------------------------ cache

void CCNodeManager::EnableCache(bool enable)
{
    if (enable && !m_pCache) {
        m_pCache = new CCDictionary();
    } else if (!enable) {
        CC_SAFE_RELEASE_NULL(m_pCache);
        m_sources.Clear();
    }
}

bool CCNodeManager::IsCache(const std::string& path) const
{
    return m_pCache && m_pCache->objectForKey(NormalizeFilePath(path)) != nullptr;
}

void CCNodeManager::ClearCache(const std::string& path)
{
    if (m_pCache) {
        m_pCache->removeObjectForKey(NormalizeFilePath(path));
        m_sources.Forget(NormalizeFilePath(path));
    }
}

void CCNodeManager::ClearAllCache()
{
    if (m_pCache) {
        m_pCache->removeAllObjects();
        m_sources.Clear();
    }
}

std::string CCNodeManager::NormalizeFilePath(const std::string& path)
{
    if (path.size() >= 5 && path.compare(path.size() - 4, 4, ".xml") == 0) {
        return path;
    }
    return path + ".xml";
}

// ------------------------------------------------------------ loading

CCLReader* CCNodeManager::CreateDefaultReader()
{
    return CCLReader::Create();
}

CCNodeClass* CCNodeManager::CreateNodeClass(const std::string& path, CCLReader* reader)
{
    if (path.empty()) {
        return nullptr;
    }
    const std::string file = NormalizeFilePath(path);
    // (one made from a file changed since is read again)
    if (CCNodeClass* cached = dynamic_cast<CCNodeClass*>(m_sources.Give(m_pCache, file))) {
        return cached;
    }
    if (m_reading.count(file)) {
        CCLog("the layout file %s inherits in a cycle", file.c_str());
        return nullptr;
    }
    // Read once a making, root or none (a file of embeds only is named as
    // often as any other and is not cached).
    CCObject* read = nullptr;
    if (CCXmlMakingRead::Done(kLayoutRead, file, &read)) {
        return static_cast<CCNodeClass*>(read);
    }

    if (!CCXmlDocParser::DocExists("layout", file)) {
        return nullptr;
    }
    // what it is made from, its version taken before it is read
    CCXmlSourceFiles sources(file);
    CCXmlMakingRead reading(kLayoutRead, file, "CCNodeManager: one layout's reading");
    CCLReader* docReader = reader ? reader->CreateOutterReader() : CreateDefaultReader();
    bool ok = false;
    {
        // Read or not, the file is no longer being read when this ends.
        m_reading.insert(file);
        CCScopeExit done([this, &file] { m_reading.erase(file); });
        ok = docReader->ParseDoc(file.c_str());
    }
    if (!ok) {
        if (!docReader->FailureSaid()) {
            CCLog("loading the layout file %s failed", file.c_str());
        }
        // noted for the making only when the run does not remember it
        if (!docReader->FailedOnItsOwn()) {
            reading.Finish(nullptr);
        }
        return nullptr;
    }
    CCNodeClass* root = static_cast<CCNodeClass*>(reading.Finish(docReader->GetRootNode()));
    if (root) {
        root->SetDocumentPath(file);
    }
    // (made all the same where it cannot be cached)
    m_sources.Put(m_pCache, file, root, sources);
    return root;
}

CCNode* CCNodeManager::CreateNode(const std::string& path, CCNode* parent, CCNode* owner)
{
    CCNodeClass* cls = CreateNodeClass(path, nullptr);
    return cls ? cls->CreateNodeInstance(parent, owner) : nullptr;
}

} // namespace extension
} // namespace stage2d
