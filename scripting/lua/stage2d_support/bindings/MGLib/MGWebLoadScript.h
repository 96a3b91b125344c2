#ifndef MOBILEGAME_NET_MGWEBLOADSCRIPT_H
#define MOBILEGAME_NET_MGWEBLOADSCRIPT_H

#include "MGWebFileDownloader.h"

// A file listener that calls a Lua handler as handler(path, result, error
// text or nil). It owns the handler id and gives it back to the script
// engine when it dies.
class MGWebFileLoadScriptListener : public MGWebFileLoadListener {
public:
    static MGWebFileLoadScriptListener* Create(int nHandler, bool bNeedErrMsg);
    ~MGWebFileLoadScriptListener() override;

    void OnLoadResult(const std::string& path, const std::string& result, const std::string& errMsg) override;

private:
    MGWebFileLoadScriptListener(int nHandler, bool bNeedErrMsg);

    int m_nHandler;
};

// A queue listener that calls a Lua handler as handler(downloader,
// remaining, succeeded, failed). It owns the handler id.
class MGWebFileLoaderScriptListener : public MGWebFileLoaderListener {
public:
    static MGWebFileLoaderScriptListener* Create(int nHandler);
    ~MGWebFileLoaderScriptListener() override;

    void OnQueneUpdated(MGWebFileDownloader* pDownloader, unsigned int remaining, unsigned int succeeded,
                        unsigned int failed) override;

private:
    explicit MGWebFileLoaderScriptListener(int nHandler);

    int m_nHandler;
};

#endif
