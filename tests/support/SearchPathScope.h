#ifndef STAGE2D_TESTS_SUPPORT_SEARCHPATHSCOPE_H
#define STAGE2D_TESTS_SUPPORT_SEARCHPATHSCOPE_H

#include <string>
#include <vector>

#include "platform/CCFileUtils.h"

namespace stage2d {
namespace test {

// The file lookup searches only the given folders while it lives (its
// cache emptied on the way in and out), then what it searched before.
class SearchPathScope {
public:
    explicit SearchPathScope(const std::vector<std::string>& paths)
        : m_saved(CCFileUtils::sharedFileUtils()->getSearchPaths())
    {
        CCFileUtils::sharedFileUtils()->setSearchPaths(paths);
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    ~SearchPathScope()
    {
        CCFileUtils::sharedFileUtils()->setSearchPaths(m_saved);
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    SearchPathScope(const SearchPathScope&) = delete;
    SearchPathScope& operator=(const SearchPathScope&) = delete;

private:
    std::vector<std::string> m_saved;
};

} // namespace test
} // namespace stage2d

#endif
