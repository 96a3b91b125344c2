#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINEMANAGER_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINEMANAGER_H

#include <string>

#include "CCXmlParser/CCXmlSourceFiles.h"
#include "cocoa/CCObject.h"

namespace stage2d {

class CCArray;
class CCDictionary;
class CCScheduler;

namespace extension {

class CCAReader;
class CCATimeLine;
class CCATimeLineClass;
class CCXmlElemParserLibrary;

// Clocks the top-level time lines from the scheduler's per-frame update
// (priority 0) and loads animation files, keeping their classes in a cache
// keyed by the normalised path. It owns the element-parser libraries that
// readers look track and affecter element names up in.
class CCATimeLineManager : public CCObject {
public:
    CCATimeLineManager();
    virtual ~CCATimeLineManager();

    // Empty libraries.
    static CCATimeLineManager* Create();
    // With the built-in track and affecter elements.
    static CCATimeLineManager* CreateDefault();
    static CCATimeLineManager* SharedManager();
    static void PurgeSharedManager();

    // The built-in element names, one registry each.
    void InitDefaultTrackLibrary();
    void InitDefaultAffecterLibrary();

    virtual void update(float dt) override;

    // The minimum frame time between two advances; shorter frames gather.
    void SetAnimationInterval(float interval) { m_fAnimationInterval = interval; }
    float GetAnimationInterval() const { return m_fAnimationInterval; }
    void SetTimeLineRootPath(const std::string& path) { m_strTimeLineRootPath = path; }
    const std::string& GetTimeLineRootPath() const { return m_strTimeLineRootPath; }
    CCXmlElemParserLibrary* GetTrackElemParserLibrary() const { return m_pTrackLibrary; }
    CCXmlElemParserLibrary* GetAffecterElemParserLibrary() const { return m_pAffecterLibrary; }

    void EnableCache(bool enable);
    bool IsEnableCache() const { return m_pCache != nullptr; }
    bool IsCache(const std::string& file) const;
    void ClearCache(const std::string& file);
    void ClearAllCache();

    // The name with ".xml" appended unless it already ends in it.
    static std::string NormalizeFilePath(const std::string& file);
    CCAReader* CreateDefaultReader();
    // The root class of the file, from the cache or read now with a reader
    // of `reader`'s kind (or a default one); null when the file cannot be
    // read, holds no time line, or is already being read (an inheritance
    // cycle).
    CCATimeLineClass* CreateTimeLineClass(const std::string& file, CCAReader* reader);
    CCATimeLine* CreateTimeLine(const std::string& file, CCATimeLine* parent, CCATimeLine* owner);
    // Instances the file, binds the object, and runs it until it finishes.
    CCATimeLine* PlayTimeLine(const std::string& file, CCObject* object);

    void RunTimeLine(CCATimeLine* timeLine, bool reset);
    void StopTimeLine(CCATimeLine* timeLine, bool cleanup);
    void StopTimeLineByIndex(unsigned int index, bool cleanup);

    unsigned int GetRunningNum() const;
    CCATimeLine* GetRunningByIndex(unsigned int index) const;

private:
    struct IterData {
        unsigned char removedCurrent;
        int index;
        int count;
    };

    // Advances one listed time line by t of the manager's clock.
    void StepTimeLine(CCATimeLine* timeLine, float t);
    // The line, idle with `remaining` of the clock left that the step could
    // not afford a pass for, keeps its phase: the whole loops in it are heard
    // unplayed and the rest is owed to its next pass.
    void KeepPhase(CCATimeLine* timeLine, float remaining);
    bool WalkRemovedCurrent() const { return m_pIterData && m_pIterData->removedCurrent; }

    CCArray* m_pRunning;
    CCXmlElemParserLibrary* m_pTrackLibrary;
    CCXmlElemParserLibrary* m_pAffecterLibrary;
    std::string m_strTimeLineRootPath;
    IterData* m_pIterData;
    CCDictionary* m_pCache;
    // the files each cached class was made from
    CCXmlCachedSources m_sources;
    float m_fAnimationInterval;
    float m_fAccumulatedTime;
    // The scheduler the update entry was made in.
    CCScheduler* m_pScheduler;
};

} // namespace extension
} // namespace stage2d

#endif
