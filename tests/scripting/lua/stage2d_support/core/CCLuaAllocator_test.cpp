#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CCLuaAllocator.h"

using stage2d::CCLuaAllocator;

namespace {

// Fills a block with a pattern and checks it, so that a block handed out
// twice or moved without its contents shows.
void fill(void* block, size_t size, unsigned char seed)
{
    memset(block, seed, size);
}

bool holds(const void* block, size_t size, unsigned char seed)
{
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != seed) {
            return false;
        }
    }
    return true;
}

TEST(LuaAllocator, BlocksKeepTheirContentsThroughEveryKindOfResize)
{
    CCLuaAllocator allocator;
    // from, to: within a size, across sizes, small to large and back
    const size_t cases[][2] = {{1, 16}, {16, 17}, {40, 24}, {100, 256}, {256, 257}, {300, 200},
                               {200, 5000}, {5000, 9000}, {9000, 8}};
    unsigned char seed = 1;
    for (const auto& c : cases) {
        void* block = CCLuaAllocator::allocate(&allocator, nullptr, 0, c[0]);
        ASSERT_NE(block, nullptr);
        fill(block, c[0], seed);
        void* moved = CCLuaAllocator::allocate(&allocator, block, c[0], c[1]);
        ASSERT_NE(moved, nullptr);
        EXPECT_TRUE(holds(moved, c[0] < c[1] ? c[0] : c[1], seed)) << c[0] << " -> " << c[1];
        fill(moved, c[1], seed);
        EXPECT_EQ(CCLuaAllocator::allocate(&allocator, moved, c[1], 0), nullptr);
        ++seed;
    }
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 0), nullptr) << "freeing nothing";
}

TEST(LuaAllocator, LiveBlocksNeverOverlapAndFreedOnesAreReused)
{
    CCLuaAllocator allocator;
    std::vector<std::pair<void*, size_t>> live;
    for (size_t i = 0; i < 20000; ++i) {
        const size_t size = 1 + (i * 37) % 300;
        void* block = CCLuaAllocator::allocate(&allocator, nullptr, 0, size);
        ASSERT_NE(block, nullptr);
        fill(block, size, static_cast<unsigned char>(i));
        live.emplace_back(block, size);
    }
    for (size_t i = 0; i < live.size(); ++i) {
        ASSERT_TRUE(holds(live[i].first, live[i].second, static_cast<unsigned char>(i))) << i;
    }
    void* freed = live[5].first;
    const size_t size = live[5].second;
    CCLuaAllocator::allocate(&allocator, freed, size, 0);
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, size), freed) << "the last block freed comes first";
    for (auto& entry : live) {
        CCLuaAllocator::allocate(&allocator, entry.first, entry.second, 0);
    }
}

TEST(LuaAllocator, AStateRunsOnItAndClosesCleanly)
{
    CCLuaAllocator allocator;
    lua_State* L = allocator.newState();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    const char* script =
        "local t = {}\n"
        "for i = 1, 20000 do t[i] = { i, tostring(i), function() return i end } end\n"
        "for i = 1, 20000, 2 do t[i] = nil end\n"
        "collectgarbage('collect')\n"
        "local s = string.rep('x', 100000)\n"
        "local n = 0\n"
        "for i = 2, 20000, 2 do n = n + t[i][3]() end\n"
        "return n + #s\n";
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -1), 100010000.0 + 100000.0);
    lua_close(L);
}

} // namespace
