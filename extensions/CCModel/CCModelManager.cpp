/*
 * Loads model files into prototypes, caches them and runs the one root model. A path is normalized
 * first, and that form serves as cache key, cycle check and document path alike. CreateModel turns
 * a prototype into an instance, and the root functions activate it or take it down. A root switch
 * requested during an activation walk is stored and run by CCModel when the outermost walk ends.
 */
#include "CCModel/CCModelManager.h"

#include <new>

#include "support/CCScopeExit.h"
#include "CCModel/CCMReader/CCMReader.h"
#include "CCModel/CCModel.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCCommon.h"
#include "script_support/CCScriptSupport.h"
#include "support/CCFailedContent.h"

namespace stage2d {
namespace extension {

namespace {

CCModelManager* s_modelManager = nullptr;
// Stays true once set, so that a late SharedManager call is caught by its assertion.
bool s_modelManagerPurged = false;

// Noted for the making under way: a model file read, with its root.
const char* const kModelRead = "a model file read";

} // namespace

CCModelManager::CCModelManager()
    : m_pCache(new CCDictionary()), m_pRootModel(nullptr), m_pComponentLibrary(new CCXmlElemParserLibrary()),
      m_eQueuedSwitch(ESwitch_None)
{
}

CCModelManager::~CCModelManager()
{
    // The root is released as it stands; deactivating it is the work of EndRootModel.
    CC_SAFE_RELEASE(m_pRootModel);
    CC_SAFE_RELEASE(m_pCache);
    CC_SAFE_RELEASE(m_pComponentLibrary);
}

CCModelManager* CCModelManager::SharedManager()
{
    CCScriptAssert(!s_modelManagerPurged, "CCModelManager::SharedManager Purged");
    if (!s_modelManager) {
        s_modelManager = new CCModelManager();
    }
    return s_modelManager;
}

void CCModelManager::PurgeSharedManager()
{
    CCModelManager* instance = s_modelManager;
    // Cleared before the release, so that code run by the destruction finds no manager through
    // this pointer and RunQueuedRootSwitch returns at once.
    s_modelManager = nullptr;
    s_modelManagerPurged = true;
    CC_SAFE_RELEASE(instance);
}

// ------------------------------------------------------------ cache

void CCModelManager::EnableCache(bool enable)
{
    if (enable && !m_pCache) {
        m_pCache = new CCDictionary();
    } else if (!enable) {
        // The cache and the record of source files are dropped together, since the record
        // describes the cached entries. Enabling an existing cache keeps its content.
        CC_SAFE_RELEASE_NULL(m_pCache);
        m_sources.Clear();
    }
}

bool CCModelManager::IsCache(const std::string& path) const
{
    // Tells whether an entry is present, not whether its file has changed since; CreateModelClass
    // may still read it again.
    return m_pCache && m_pCache->objectForKey(NormalizeFilePath(path)) != nullptr;
}

void CCModelManager::ClearCache(const std::string& path)
{
    if (m_pCache) {
        m_pCache->removeObjectForKey(NormalizeFilePath(path));
        m_sources.Forget(NormalizeFilePath(path));
    }
}

void CCModelManager::ClearAllCache()
{
    if (m_pCache) {
        m_pCache->removeAllObjects();
        m_sources.Clear();
    }
}

// Makes the different spellings of a file one key: "ui/main", "/ui/main" and "ui/main.xml" all
// become "ui/main.xml". One leading slash is removed, and the ending is compared case-sensitively.
std::string CCModelManager::NormalizeFilePath(const std::string& path)
{
    std::string file = path;
    // The length test also keeps size() - 4 from wrapping around on short names.
    if (file.size() < 5 || file.compare(file.size() - 4, 4, ".xml") != 0) {
        file += ".xml";
    }
    if (!file.empty() && file[0] == '/') {
        file.erase(0, 1);
    }
    return file;
}

// ------------------------------------------------------------ loading

CCMReader* CCModelManager::CreateDefaultReader()
{
    CCMReaderGlobal* global = new CCMReaderGlobal(m_pComponentLibrary);
    global->autorelease();
    return CCMReader::Create(global);
}

// Tries the cache, then what this making has already read, and parses the file last. A null result
// means that the file is missing, failed or inherits in a cycle.
CCModelClass* CCModelManager::CreateModelClass(const std::string& path, CCMReader* reader)
{
    const std::string file = NormalizeFilePath(path);
    // (one made from a file changed since is read again)
    if (CCModelClass* cached = dynamic_cast<CCModelClass*>(m_sources.Give(m_pCache, file))) {
        return cached;
    }
    // Holds the files whose parsing is still on the call stack. If a.xml inherits b.xml and b.xml
    // inherits a.xml, the second request for a.xml ends here instead of recursing forever.
    if (m_reading.count(file)) {
        CCLog("the model file %s inherits in a cycle", file.c_str());
        return nullptr;
    }
    CCObject* read = nullptr;
    // A file noted as failed gives null here and is not parsed a second time.
    if (CCXmlMakingRead::Done(kModelRead, file, &read)) {
        return static_cast<CCModelClass*>(read);
    }

    if (!CCXmlDocParser::DocExists("model", file)) {
        return nullptr;
    }
    // what it is made from, its version taken before it is read
    CCXmlSourceFiles sources(file);
    CCXmlMakingRead reading(kModelRead, file, "CCModelManager: one model's reading");
    CCMReader* docReader = reader ? reader->CreateOutterReader() : CreateDefaultReader();
    bool ok = false;
    {
        // Read or not, the file is no longer being read when this ends.
        m_reading.insert(file);
        CCScopeExit done([this, &file] { m_reading.erase(file); });
        ok = docReader->ParseDoc(file.c_str());
    }
    if (!ok) {
        if (!docReader->FailureSaid()) {
            CCLog("loading the model file %s failed", file.c_str());
        }
        // noted for the making only when the run does not remember it
        if (!docReader->FailedOnItsOwn()) {
            reading.Finish(nullptr);
        }
        return nullptr;
    }
    CCModelClass* cls = static_cast<CCModelClass*>(reading.Finish(docReader->GetRootModelClass()));
    if (!cls) {
        return nullptr;
    }
    // Needed by GetOwnerDocument, from which CreateChild works out relative paths.
    cls->SetDocumentPath(file);
    // (cached only knowing every file it was made from)
    if (m_pCache && sources.IsWhole()) {
        // Memory may run out after the entry is stored but before its sources are, so the handler
        // removes the entry and none stays without them.
        try {
            m_pCache->setObject(cls, file);
            m_sources.Keep(file, sources.GetFiles());
        } catch (const std::bad_alloc&) {
            // made all the same; without memory to cache it, the next naming
            // reads the file again
            m_pCache->removeObjectForKey(file);
        }
    }
    return cls;
}

CCModel* CCModelManager::CreateModel(const std::string& path)
{
    const uint64_t failuresBefore = CCFailedContent::failuresMet();
    CCModelClass* cls = CreateModelClass(path, nullptr);
    if (!cls) {
        // a file that failed on its own was said once for the run
        if (CCFailedContent::failuresMet() == failuresBefore) {
            CCLog("cannot make the model class %s", path.c_str());
        }
        return nullptr;
    }
    // Null as well when the class refuses the instance for its size. The model is autoreleased, so
    // a caller that keeps it must retain it.
    return dynamic_cast<CCModel*>(cls->CreateInstance(nullptr));
}

// ------------------------------------------------------------ root model

void CCModelManager::StartRootModel(const std::string& path)
{
    // Looks at walks of any model, not just the root's. There is one slot, so a later request
    // replaces an earlier one: a start followed by an end within one walk just ends the root.
    if (CCModel::IsActivateWalkRunning()) {
        m_eQueuedSwitch = ESwitch_Start;
        m_strQueuedPath = path;
        return;
    }
    DoStartRootModel(path);
}

void CCModelManager::EndRootModel()
{
    if (CCModel::IsActivateWalkRunning()) {
        m_eQueuedSwitch = ESwitch_End;
        m_strQueuedPath.clear();
        return;
    }
    DoEndRootModel();
}

void CCModelManager::DoStartRootModel(const std::string& path)
{
    // The old root is ended before the new file is loaded, so it is gone even if loading fails.
    DoEndRootModel();
    CCModel* model = CreateModel(path);
    if (!model) {
        return;
    }
    model->SetName("");
    model->retain();
    // Set before activation, so that components can already find models through GetModel while
    // they are being activated.
    m_pRootModel = model;
    model->ActivateRecurse(true);
}

void CCModelManager::DoEndRootModel()
{
    CCModel* root = m_pRootModel;
    if (!root) {
        return;
    }
    // A switch run at the end of the deactivation may release the reference behind m_pRootModel;
    // this extra one keeps the pointer valid for the comparison.
    root->retain();
    root->ActivateRecurse(false);
    // A start asked for by a deactivation has run already and replaced it.
    if (m_pRootModel == root) {
        m_pRootModel = nullptr;
        root->release();
    }
    root->release();
}

void CCModelManager::RunQueuedRootSwitch()
{
    // Read directly, because SharedManager would create a manager or assert after the purge.
    CCModelManager* manager = s_modelManager;
    if (!manager || manager->m_eQueuedSwitch == ESwitch_None) {
        return;
    }
    const EQueuedSwitch what = manager->m_eQueuedSwitch;
    const std::string path = manager->m_strQueuedPath;
    // Cleared before the switch runs, so that a request made by its handlers is kept as a new one
    // and this one is not run twice.
    manager->m_eQueuedSwitch = ESwitch_None;
    manager->m_strQueuedPath.clear();
    // Handlers run by the switch may purge the shared manager while its methods are still
    // executing.
    manager->retain();
    if (what == ESwitch_Start) {
        manager->DoStartRootModel(path);
    } else {
        manager->DoEndRootModel();
    }
    manager->release();
}

CCModel* CCModelManager::GetModel(const std::string& path) const
{
    return m_pRootModel ? m_pRootModel->FindModel(path) : nullptr;
}

} // namespace extension
} // namespace stage2d
