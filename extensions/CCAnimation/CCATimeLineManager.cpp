#include "CCAnimation/CCATimeLineManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <vector>

#include "CCAnimation/CCAReader/CCAReader.h"
#include "CCAnimation/CCATimeLine.h"
#include "CCAnimation/CCATimeLineClass.h"
#include "CCAnimation/Creater/CCACreater.h"
#include "CCDirector.h"
#include "support/CCFailedContent.h"
#include "support/CCScopeExit.h"
#include "CCScheduler.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCDictionary.h"
#include "platform/CCCommon.h"
#include "script_support/CCScriptSupport.h"

namespace stage2d {
namespace extension {

namespace {

CCATimeLineManager* s_instance = nullptr;
bool s_purged = false;

// Files being read right now by any manager, innermost last: a file met
// again while it is being read inherits itself.
std::vector<std::string>& filesBeingRead()
{
    static std::vector<std::string> s_files;
    return s_files;
}

// Noted for the making under way: a time line file read, with its root.
const char* const kTimeLineRead = "a time line file read";

// A frame's steps were refused memory: the shortage's line is kept until a
// frame's steps go through whole.
bool s_stepsShort = false;
const char* const kStepsWhat = "a time line's step";

} // namespace

CCATimeLineManager::CCATimeLineManager()
    : m_pRunning(CCArray::create())
    , m_pTrackLibrary(new CCXmlElemParserLibrary())
    , m_pAffecterLibrary(new CCXmlElemParserLibrary())
    , m_pIterData(nullptr)
    , m_pCache(new CCDictionary())
    , m_fAnimationInterval(0.0f)
    , m_fAccumulatedTime(0.0f)
    , m_pScheduler(CCDirector::sharedDirector()->getScheduler())
{
    m_pRunning->retain();
    m_pScheduler->retain();
    m_pScheduler->scheduleUpdateForTarget(this, 0, false);
}

CCATimeLineManager::~CCATimeLineManager()
{
    // No step of this manager follows: what its last one carried goes.
    CCAStepBudget::LetGoHeld();
    CC_SAFE_RELEASE(m_pCache);
    m_pScheduler->unscheduleUpdateForTarget(this);
    m_pScheduler->release();
    m_pRunning->release();
    m_pTrackLibrary->release();
    m_pAffecterLibrary->release();
}

CCATimeLineManager* CCATimeLineManager::Create()
{
    CCATimeLineManager* manager = new CCATimeLineManager();
    manager->autorelease();
    return manager;
}

CCATimeLineManager* CCATimeLineManager::CreateDefault()
{
    CCATimeLineManager* manager = Create();
    manager->InitDefaultAffecterLibrary();
    manager->InitDefaultTrackLibrary();
    return manager;
}

CCATimeLineManager* CCATimeLineManager::SharedManager()
{
    CCScriptAssert(!s_purged, "CCATimeLineManager::SharedManager Purged");
    if (!s_instance) {
        s_instance = CreateDefault();
        s_instance->retain();
    }
    return s_instance;
}

void CCATimeLineManager::PurgeSharedManager()
{
    CCATimeLineManager* instance = s_instance;
    s_instance = nullptr;
    s_purged = true;
    if (instance) {
        // The scheduler's update entry holds the manager too: without
        // dropping it the purged manager would live on and keep updating.
        instance->m_pScheduler->unscheduleUpdateForTarget(instance);
        instance->release();
    }
    // Whoever still holds it, it steps no more.
    CCAStepBudget::LetGoHeld();
}

// ------------------------------------------------------------ cache

void CCATimeLineManager::EnableCache(bool enable)
{
    if (enable && !m_pCache) {
        m_pCache = new CCDictionary();
    } else if (!enable) {
        CC_SAFE_RELEASE_NULL(m_pCache);
        m_sources.Clear();
    }
}

bool CCATimeLineManager::IsCache(const std::string& file) const
{
    return m_pCache && m_pCache->objectForKey(NormalizeFilePath(file)) != nullptr;
}

void CCATimeLineManager::ClearCache(const std::string& file)
{
    if (m_pCache) {
        m_pCache->removeObjectForKey(NormalizeFilePath(file));
        m_sources.Forget(NormalizeFilePath(file));
    }
}

void CCATimeLineManager::ClearAllCache()
{
    if (m_pCache) {
        m_pCache->removeAllObjects();
        m_sources.Clear();
    }
}

std::string CCATimeLineManager::NormalizeFilePath(const std::string& file)
{
    if (file.size() >= 5 && file.compare(file.size() - 4, 4, ".xml") == 0) {
        return file;
    }
    return file + ".xml";
}

// ------------------------------------------------------------ loading

CCAReader* CCATimeLineManager::CreateDefaultReader()
{
    CCAReaderGlobal* global = new CCAReaderGlobal(m_pTrackLibrary, m_pAffecterLibrary, m_strTimeLineRootPath);
    CCAReader* reader = new CCAReader(global);
    global->release();
    reader->autorelease();
    return reader;
}

CCATimeLineClass* CCATimeLineManager::CreateTimeLineClass(const std::string& file, CCAReader* reader)
{
    const std::string path = NormalizeFilePath(file);
    // (one made from a file changed since is read again)
    if (CCATimeLineClass* cached = dynamic_cast<CCATimeLineClass*>(m_sources.Give(m_pCache, path))) {
        return cached;
    }
    std::vector<std::string>& reading = filesBeingRead();
    if (std::find(reading.begin(), reading.end(), path) != reading.end()) {
        CCLog("the animation file %s inherits in a cycle", path.c_str());
        return nullptr;
    }
    // Read once a making, root or none (a file of embeds only is named as
    // often as any other and is not cached).
    CCObject* read = nullptr;
    if (CCXmlMakingRead::Done(kTimeLineRead, path, &read)) {
        return static_cast<CCATimeLineClass*>(read);
    }

    if (!CCXmlDocParser::DocExists("time line", path)) {
        return nullptr;
    }
    // what it is made from, its version taken before it is read
    CCXmlSourceFiles sources(path);
    CCXmlMakingRead once(kTimeLineRead, path, "CCATimeLineManager: one time line's reading");
    CCAReader* docReader = reader ? reader->CreateOutterReader() : CreateDefaultReader();
    bool ok = false;
    {
        // Read or not, the file is no longer being read when this ends.
        reading.push_back(path);
        CCScopeExit done([&reading] { reading.pop_back(); });
        ok = docReader->ParseDoc(path.c_str());
    }
    if (!ok) {
        if (!docReader->FailureSaid()) {
            CCLog("loading the animation file %s failed", path.c_str());
        }
        // noted for the making only when the run does not remember it
        if (!docReader->FailedOnItsOwn()) {
            once.Finish(nullptr);
        }
        return nullptr;
    }
    CCATimeLineClass* root = static_cast<CCATimeLineClass*>(once.Finish(docReader->GetRootTimeLineClass()));
    if (root) {
        root->SetDocumentPath(path);
    }
    // (made all the same where it cannot be cached)
    m_sources.Put(m_pCache, path, root, sources);
    return root;
}

CCATimeLine* CCATimeLineManager::CreateTimeLine(const std::string& file, CCATimeLine* parent, CCATimeLine* owner)
{
    CCATimeLineClass* cls = CreateTimeLineClass(file, nullptr);
    return cls ? cls->CreateTimeLine(parent, owner) : nullptr;
}

CCATimeLine* CCATimeLineManager::PlayTimeLine(const std::string& file, CCObject* object)
{
    CCATimeLine* timeLine = CreateTimeLine(file, nullptr, nullptr);
    if (!timeLine) {
        return nullptr;
    }
    if (object) {
        // A root without a binder cannot take the object: a script's call
        // ends with the assertion's error; otherwise refused here rather than
        // stopping the program in SetBinderObject.
        if (!timeLine->GetBinder()) {
            if (!cc_assert_script_compatible("CCATimeLine::SetBinderObject Need Create Binder First")) {
                CCLog("CCATimeLineManager::PlayTimeLine %s CCATimeLine::SetBinderObject Need Create Binder First",
                      NormalizeFilePath(file).c_str());
            }
            return nullptr;
        }
        timeLine->SetBinderObject(object);
    }
    timeLine->RemoveOnFinish(true);
    RunTimeLine(timeLine, false);
    return timeLine;
}

// ------------------------------------------------------------ running

unsigned int CCATimeLineManager::GetRunningNum() const
{
    return m_pRunning->count();
}

CCATimeLine* CCATimeLineManager::GetRunningByIndex(unsigned int index) const
{
    return index < m_pRunning->count() ? static_cast<CCATimeLine*>(m_pRunning->objectAtIndex(index)) : nullptr;
}

void CCATimeLineManager::RunTimeLine(CCATimeLine* timeLine, bool reset)
{
    if (!timeLine) {
        return;
    }
    if (timeLine->GetParent()) {
        CCLog("CCATimeLineManager::RunTimeLine: only a top-level TimeLine can be played");
        return;
    }
    if (timeLine->IsPlay()) {
        CCLog("TimeLine %s already Running", timeLine->GetName().c_str());
        return;
    }
    if (reset) {
        timeLine->Reset();
    }
    m_pRunning->addObject(timeLine);
    timeLine->SetPlay(true);
    if (m_pIterData) {
        ++m_pIterData->count;
    }
    if (!timeLine->IsStart() && timeLine->IsEnable() && !timeLine->IsPause()) {
        CCObjectHold hold(timeLine);
        try {
            CCAStepBudget step;
            CCAStepBudget::TreeScope tree(timeLine);
            timeLine->Enter();
            // Stopped from its own "Enter": not stepped.
            if (timeLine->IsStart() && timeLine->IsPlay()) {
                timeLine->ElapseTimeImpl(0.0f);
            }
        } catch (const std::bad_alloc&) {
            // A play whose making was refused midway is not left running
            // half made: out of the list first (that needs no memory), then
            // what it made goes as far as memory allows.
            StopTimeLine(timeLine, false);
            try {
                timeLine->Cleanup();
            } catch (const std::bad_alloc&) {
            }
            throw;
        }
    }
}

void CCATimeLineManager::StopTimeLine(CCATimeLine* timeLine, bool cleanup)
{
    if (!timeLine || !timeLine->IsPlay()) {
        return;
    }
    const unsigned int index = m_pRunning->indexOfObject(timeLine);
    if (index < m_pRunning->count()) {
        StopTimeLineByIndex(index, cleanup);
    }
}

void CCATimeLineManager::StopTimeLineByIndex(unsigned int index, bool cleanup)
{
    if (index >= m_pRunning->count()) {
        return;
    }
    CCATimeLine* timeLine = static_cast<CCATimeLine*>(m_pRunning->objectAtIndex(index));
    CCObjectHold hold(timeLine);
    if (cleanup) {
        timeLine->Cleanup();
        // Its callbacks may have stopped it already: find it again.
        index = m_pRunning->indexOfObject(timeLine);
        if (index >= m_pRunning->count()) {
            return;
        }
    }
    if (m_pIterData) {
        const int i = static_cast<int>(index);
        if (i == m_pIterData->index) {
            m_pIterData->removedCurrent = 1;
            return;
        }
        if (i < m_pIterData->index) {
            --m_pIterData->index;
        }
        --m_pIterData->count;
    }
    timeLine->SetPlay(false);
    timeLine->m_fOwedTime = 0.0f;
    m_pRunning->removeObjectAtIndex(index);
}

void CCATimeLineManager::update(float dt)
{
    m_fAccumulatedTime += dt;
    if (m_fAccumulatedTime < m_fAnimationInterval) {
        return;
    }
    const float t = m_fAccumulatedTime;
    m_fAccumulatedTime = 0.0f;
    if (m_pIterData) {
        // An update from inside an update would walk the list twice.
        return;
    }
    CCObjectHold hold(this);
    CCAStepBudget step;
    IterData iter = { 0, 0, static_cast<int>(m_pRunning->count()) };
    m_pIterData = &iter;
    // The walk's mark goes however the walk is left (a line's callback that
    // throws), and a line stopped while it was stepped leaves the list then.
    CCScopeExit walked([this, &iter] {
        m_pIterData = nullptr;
        if (iter.removedCurrent) {
            StopTimeLineByIndex(static_cast<unsigned int>(iter.index), false);
        }
    });
    bool refused = false;
    while (iter.index < iter.count && iter.index < static_cast<int>(m_pRunning->count())) {
        // A line's step refused memory costs that line this frame: it goes
        // on from where it was at the next, and so does the game.
        try {
            StepTimeLine(static_cast<CCATimeLine*>(m_pRunning->objectAtIndex(static_cast<unsigned int>(iter.index))),
                         t);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        const int visited = iter.index++;
        if (iter.removedCurrent) {
            iter.removedCurrent = 0;
            StopTimeLineByIndex(static_cast<unsigned int>(visited), false);
        }
    }
    // Said as every shortage is: once, counted every ten seconds while it
    // lasts, and said to have passed at the first whole frame after. A line
    // refused memory is not said.
    try {
        if (refused) {
            CCFailedContent::sayLasting(kStepsWhat, CCFailedContent::systemReason(ENOMEM), "finished",
                                        "it goes on at the next frame");
        } else if (s_stepsShort) {
            CCFailedContent::madePast(kStepsWhat);
        }
    } catch (const std::bad_alloc&) {
    }
    s_stepsShort = refused;
}

void CCATimeLineManager::KeepPhase(CCATimeLine* timeLine, float remaining)
{
    double owed = static_cast<double>(remaining) + timeLine->m_fOwedTime;
    const double scaled = timeLine->GetScaleDuration();
    if (timeLine->IsLoop() && scaled > 0.0 && owed >= scaled) {
        const double loops = floor(owed / scaled);
        const uint64_t whole = loops < 1e18 ? static_cast<uint64_t>(loops) : UINT64_MAX;
        for (uint64_t i = 0; i < whole && CCAStepBudget::TakeUnplayed(timeLine); ++i) {
            if (!timeLine->PassUnplayed() || WalkRemovedCurrent() || !timeLine->IsPlay()) {
                return;
            }
        }
        owed -= loops * scaled;
    }
    timeLine->m_fOwedTime = static_cast<float>(owed);
}

void CCATimeLineManager::StepTimeLine(CCATimeLine* timeLine, float t)
{
    if (!timeLine->IsEnable() || timeLine->IsPause() || timeLine->IsEnd()) {
        return;
    }
    CCAStepBudget::TreeScope tree(timeLine);
    // Whatever its callbacks did to it (stopped, left) ends its visit.
    auto gone = [this, timeLine] { return WalkRemovedCurrent() || !timeLine->IsStart(); };
    float remaining = t;
    for (;;) {
        if (!timeLine->IsStart()) {
            // A pass the step cannot afford waits for the next update, the
            // line keeping its phase.
            if (!CCAStepBudget::TakePass(timeLine)) {
                KeepPhase(timeLine, remaining);
                return;
            }
            remaining += timeLine->m_fOwedTime;
            timeLine->m_fOwedTime = 0.0f;
            timeLine->Enter();
            if (gone()) {
                return;
            }
        }
        const float rest = (timeLine->GetDuration() - timeLine->GetCurTime()) * timeLine->GetScale();
        if (remaining < rest) {
            timeLine->ElapseTimeImpl(remaining * timeLine->GetSpeed());
            return;
        }
        timeLine->ElapseTimeImpl(timeLine->GetDuration() - timeLine->GetCurTime());
        if (gone()) {
            return;
        }
        timeLine->Leave();
        if (!timeLine->IsLoop()) {
            if (timeLine->IsRemoveOnFinish() && !WalkRemovedCurrent()) {
                StopTimeLineByIndex(static_cast<unsigned int>(m_pIterData->index), true);
            }
            return;
        }
        timeLine->Reset();
        if (WalkRemovedCurrent()) {
            return;
        }
        // A loop without length (or too short to count against the time
        // left) would restart without end: it plays once per update.
        const float next = remaining - rest;
        if (!(timeLine->GetScaleDuration() > 0.0f) || !(next < remaining)) {
            return;
        }
        remaining = next;
    }
}

} // namespace extension
} // namespace stage2d
