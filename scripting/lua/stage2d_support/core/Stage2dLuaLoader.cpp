#include "Stage2dLuaLoader.h"

#include <string>

#include "platform/CCCommon.h"
#include "platform/CCFileUtils.h"

using namespace stage2d;

extern "C" int stage2d_lua_loader(lua_State* L)
{
    static const std::string kExtension = ".lua";

    std::string filename(luaL_checkstring(L, 1));
    size_t pos = filename.rfind(kExtension);
    if (pos != std::string::npos) {
        filename.resize(pos);
    }
    for (char& c : filename) {
        if (c == '.') {
            c = '/';
        }
    }
    filename += kExtension;

    unsigned long size = 0;
    unsigned char* data = CCFileUtils::sharedFileUtils()->getFileData(filename.c_str(), "rb", &size);
    if (!data) {
        CCLog("can not get file data of %s", filename.c_str());
        lua_pushvalue(L, 1); // require's note for this searcher
        return 1;
    }

    int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, filename.c_str());
    delete[] data;
    if (status != 0) {
        luaL_error(L, "error loading module %s from file %s :\n\t%s", lua_tostring(L, 1), filename.c_str(),
                   lua_tostring(L, -1));
    }
    return 1;
}
