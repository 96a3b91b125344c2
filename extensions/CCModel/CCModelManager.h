#ifndef STAGE2D_EXTENSIONS_CCMODEL_CCMODELMANAGER_H
#define STAGE2D_EXTENSIONS_CCMODEL_CCMODELMANAGER_H

#include <set>
#include <string>

#include "CCXmlParser/CCXmlSourceFiles.h"
#include "cocoa/CCObject.h"

namespace stage2d {

class CCDictionary;

namespace extension {

class CCMReader;
class CCModel;
class CCModelClass;
class CCXmlElemParserLibrary;

// The entry point for model files: reads a file into its model class, keeps
// classes in a cache keyed by the normalised path, makes models, and runs
// the one root model of the game. Component elements are read by the
// parsers registered in its component library.
class CCModelManager : public CCObject {
public:
    CCModelManager();
    virtual ~CCModelManager();

    static CCModelManager* SharedManager();
    static void PurgeSharedManager();

    // On makes an empty cache unless one exists; off drops it.
    void EnableCache(bool enable);
    bool IsEnableCache() const { return m_pCache != nullptr; }
    bool IsCache(const std::string& path) const;
    void ClearCache(const std::string& path);
    void ClearAllCache();

    // ".xml" appended unless the path is longer than 4 characters and ends
    // in it; then a leading "/" dropped.
    static std::string NormalizeFilePath(const std::string& path);
    // The model class of the file: cached, or read now with an outer reader
    // of `reader` (or a default one). Null for a file that cannot be read,
    // one without a "Model", or one being read already (it inherits itself).
    CCModelClass* CreateModelClass(const std::string& path, CCMReader* reader = nullptr);
    // A new autoreleased model of the file's class, or null.
    CCModel* CreateModel(const std::string& path);

    // Ends the running root model, then makes, names "" and activates the
    // file's model as the root. Asked for while a model activation walk
    // runs, a start or end waits until the walk ends (the last request
    // wins).
    void StartRootModel(const std::string& path);
    void EndRootModel();
    CCModel* GetRootModel() const { return m_pRootModel; }
    // FindModel on the root model; null without one.
    CCModel* GetModel(const std::string& path) const;

    // A new autoreleased reader over this manager's component library.
    CCMReader* CreateDefaultReader();
    CCXmlElemParserLibrary* GetComponentElemParserLibrary() const { return m_pComponentLibrary; }

    // Runs a start or end of the root model that waited for the activation
    // walks to end; called by the models when the last walk ends.
    static void RunQueuedRootSwitch();

private:
    void DoStartRootModel(const std::string& path);
    void DoEndRootModel();

    CCDictionary* m_pCache;
    // the files each cached class was made from
    CCXmlCachedSources m_sources;
    CCModel* m_pRootModel;
    CCXmlElemParserLibrary* m_pComponentLibrary;
    // Normalised paths being read by this manager right now.
    std::set<std::string> m_reading;

    enum EQueuedSwitch { ESwitch_None, ESwitch_Start, ESwitch_End };
    EQueuedSwitch m_eQueuedSwitch;
    std::string m_strQueuedPath;
};

} // namespace extension
} // namespace stage2d

#endif
