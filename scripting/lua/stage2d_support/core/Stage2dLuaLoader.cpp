#include "Stage2dLuaLoader.h"

#include <string>

#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"
#include "support/CCCostBudget.h"

using namespace stage2d;

namespace {

// The file a module is read from: the name cut at its last ".lua", dots as
// folders, ".lua" added.
std::string moduleFile(const char* name)
{
    static const std::string kExtension = ".lua";

    std::string filename(name);
    size_t pos = filename.rfind(kExtension);
    if (pos != std::string::npos) {
        filename.resize(pos);
    }
    for (char& c : filename) {
        if (c == '.') {
            c = '/';
        }
    }
    return filename + kExtension;
}

} // namespace

std::string stage2dLuaMissingModule(const char* name)
{
    return "can not get file data of " + moduleFile(name);
}

extern "C" int stage2d_lua_loader(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const std::string filename = moduleFile(name);

    unsigned long size = 0;
    unsigned char* data = nullptr;
    {
        // a script is no content of the making that requires it
        CCCostBudget::Outside outside;
        data = CCFileUtils::sharedFileUtils()->getFileData(filename.c_str(), "rb", &size);
    }
    if (!data) {
        // a line of require's list, which names the module when no searcher
        // finds it
        const std::string note = "\n\t" + stage2dLuaMissingModule(name);
        lua_pushlstring(L, note.data(), note.size());
        return 1;
    }

    int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, filename.c_str());
    delete[] data;
    if (status != 0) {
        luaL_error(L, "error loading module %s from file %s :\n\t%s", name, filename.c_str(), lua_tostring(L, -1));
    }
    return 1;
}
