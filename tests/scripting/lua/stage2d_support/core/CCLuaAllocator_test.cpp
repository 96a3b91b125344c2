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

// Allocates `bytes` worth of blocks of one size.
std::vector<void*> allocatorBurst(CCLuaAllocator& allocator, size_t size, size_t bytes)
{
    std::vector<void*> blocks;
    for (size_t made = 0; made < bytes; made += size) {
        void* block = CCLuaAllocator::allocate(&allocator, nullptr, 0, size);
        if (!block) {
            break;
        }
        blocks.push_back(block);
    }
    return blocks;
}

void allocatorDrop(CCLuaAllocator& allocator, std::vector<void*>& blocks, size_t size, size_t from = 0)
{
    for (size_t i = from; i < blocks.size(); ++i) {
        CCLuaAllocator::allocate(&allocator, blocks[i], size, 0);
    }
    blocks.resize(from);
}

// the most spare chunks held while few are in use
const size_t kAllocatorSpares = 2 * CCLuaAllocator::kSpareFloor * CCLuaAllocator::kChunk;
const size_t kAllocatorBurst = 16 << 20;

// An allocator counting what it gives back to the system.
class LuaAllocatorCountingReleases : public CCLuaAllocator {
public:
    size_t calls = 0;
    size_t bytes = 0;

protected:
    void unmapChunks(void* start, size_t length) override
    {
        ++calls;
        bytes += length;
        CCLuaAllocator::unmapChunks(start, length);
    }
};

TEST(LuaAllocator, DroppedBlocksGoBackToTheSystemAndServeOtherSizes)
{
    LuaAllocatorCountingReleases allocator;
    std::vector<void*> tables = allocatorBurst(allocator, 40, kAllocatorBurst);
    ASSERT_EQ(tables.size(), kAllocatorBurst / 40 + 1);
    const size_t peak = allocator.usage().mapped;
    EXPECT_GE(peak, kAllocatorBurst);
    EXPECT_LE(peak - allocator.usage().spare, kAllocatorBurst * 5 / 4) << "blocks of 40 bytes take 48";
    EXPECT_LE(allocator.usage().spare, peak / 4) << "what the last mapping holds in advance";

    // the first 1 MiB stays: what is beyond goes back, but for the spares
    const size_t kept = (1 << 20) / 40;
    allocatorDrop(allocator, tables, 40, kept);
    EXPECT_LE(allocator.usage().mapped, (1 << 20) * 48 / 40 + CCLuaAllocator::kChunk + kAllocatorSpares);
    EXPECT_LE(allocator.usage().spare, kAllocatorSpares);
    EXPECT_GE(allocator.usage().spare, kAllocatorSpares / 2);
    EXPECT_EQ(allocator.bytes, peak - allocator.usage().mapped);
    EXPECT_LE(allocator.calls * 8, allocator.bytes / CCLuaAllocator::kChunk) << "neighbours go together";

    // a burst of another size (that fits in what was freed) takes the freed
    // memory before the system's
    std::vector<void*> strings = allocatorBurst(allocator, 125, kAllocatorBurst * 3 / 4);
    EXPECT_LE(allocator.usage().mapped, peak + 2 * CCLuaAllocator::kChunk);
    allocatorDrop(allocator, strings, 125);
    allocatorDrop(allocator, tables, 40);
    EXPECT_EQ(allocator.usage().mapped, allocator.usage().spare) << "only spares are left";
    EXPECT_LE(allocator.usage().total(), kAllocatorSpares);
}

// Bursts of different sizes, each dropped before the next, under a limit a
// little above one of them: each fits, large blocks included (the spare
// chunks go back for them).
TEST(LuaAllocator, BurstsOfEverySizeFitUnderALimitThatHoldsOne)
{
    CCLuaAllocator allocator;
    allocator.setLimit(kAllocatorBurst * 3 / 2);
    const size_t sizes[] = {16, 100, 1000, 250, 64};
    for (size_t size : sizes) {
        std::vector<void*> blocks = allocatorBurst(allocator, size, kAllocatorBurst);
        EXPECT_EQ(blocks.size(), (kAllocatorBurst + size - 1) / size) << "a burst of " << size << "-byte blocks";
        EXPECT_LE(allocator.usage().total(), allocator.getLimit());
        allocatorDrop(allocator, blocks, size);
        EXPECT_LE(allocator.usage().total(), kAllocatorSpares) << size;
    }
    // past the limit: refused, and what was held stays usable
    std::vector<void*> blocks = allocatorBurst(allocator, 64, 2 * kAllocatorBurst);
    EXPECT_LT(blocks.size(), 2 * kAllocatorBurst / 64);
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 64), nullptr);
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 5000), nullptr);
    EXPECT_LE(allocator.usage().total(), allocator.getLimit());
    // a block that cannot move to a smaller size stays where it is
    void* block = blocks.back();
    memset(block, 7, 64);
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, block, 64, 20), block);
    EXPECT_TRUE(holds(block, 20, 7));
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, block, 20, 100), nullptr) << "nor grows past its place";
    blocks.pop_back();
    CCLuaAllocator::allocate(&allocator, block, 20, 0);
    allocatorDrop(allocator, blocks, 64);
    EXPECT_LE(allocator.usage().total(), kAllocatorSpares);
}

// The shutdown's room: past a full limit, a quarter of it more (4 MiB at
// the least), once; a refusal tells the observer whether the limit refused.
TEST(LuaAllocator, TheShutdownGetsAReserveBeyondAFullLimit)
{
    struct Seen {
        CCLuaAllocator* allocator;
        std::vector<bool> atLimit;
    };
    const auto observe = [](CCLuaAllocator& allocator, Seen& seen) {
        seen.allocator = &allocator;
        allocator.setRefusalObserver(
            [](void* data) {
                Seen* s = static_cast<Seen*>(data);
                s->atLimit.push_back(s->allocator->refusedAtLimit());
            },
            &seen);
    };
    const size_t limits[] = {8 << 20, 32 << 20};
    for (size_t limit : limits) {
        CCLuaAllocator allocator;
        Seen seen;
        observe(allocator, seen);
        allocator.setLimit(limit, "TheSetting");
        EXPECT_EQ(std::string(allocator.getLimitSetting()), "TheSetting");
        std::vector<void*> held = allocatorBurst(allocator, 64, 2 * limit);
        ASSERT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 64), nullptr) << "full";
        ASSERT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 5000), nullptr);
        EXPECT_EQ(seen.atLimit, std::vector<bool>(3, true)) << "the burst's last, and both after it";
        EXPECT_EQ(allocator.countMemoryError(), 1u);
        EXPECT_EQ(allocator.countMemoryError(), 2u);

        allocator.grantShutdownReserve();
        allocator.grantShutdownReserve();
        EXPECT_EQ(allocator.countMemoryError(), 1u) << "counted anew";
        EXPECT_EQ(allocator.getLimit(), limit) << "the limit itself is as it was";
        std::vector<void*> more = allocatorBurst(allocator, 64, 2 * limit);
        const size_t reserve = limit / 4 > CCLuaAllocator::kShutdownReserve ? limit / 4 : CCLuaAllocator::kShutdownReserve;
        EXPECT_GE(more.size() * 64, reserve - 2 * CCLuaAllocator::kChunk) << "a quarter more, once";
        EXPECT_LE(more.size() * 64, reserve) << "and no more";
        EXPECT_LE(allocator.usage().total(), limit + reserve);
        allocatorDrop(allocator, more, 64);
        allocatorDrop(allocator, held, 64);
        allocator.setLimit(0);
    }
    // a refusal the system makes is not the limit's
    CCLuaAllocator allocator;
    Seen seen;
    observe(allocator, seen);
    allocator.setLimit(8 << 20);
    allocator.refuseNext();
    EXPECT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 64), nullptr);
    EXPECT_EQ(seen.atLimit, std::vector<bool>(1, false));
}

// Lua counts on a block that gets smaller never failing (it has already
// noted the smaller size): a large block shrinks into the chunks at the
// limit, and in place with usage above it.
TEST(LuaAllocator, ShrinkingNeverFailsAtOrAboveTheLimit)
{
    CCLuaAllocator allocator;
    allocator.setLimit(kAllocatorBurst);
    void* large = CCLuaAllocator::allocate(&allocator, nullptr, 0, 9000);
    void* other = CCLuaAllocator::allocate(&allocator, nullptr, 0, 9000);
    ASSERT_TRUE(large && other);
    fill(large, 9000, 3);
    fill(other, 9000, 4);
    std::vector<void*> blocks = allocatorBurst(allocator, 64, 2 * kAllocatorBurst);
    ASSERT_EQ(CCLuaAllocator::allocate(&allocator, nullptr, 0, 200), nullptr) << "at the limit";

    void* small = CCLuaAllocator::allocate(&allocator, large, 9000, 200);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(holds(small, 200, 3));
    allocator.setLimit(allocator.usage().total() - 1);
    void* shrunk = CCLuaAllocator::allocate(&allocator, other, 9000, 6000);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(holds(shrunk, 6000, 4));

    CCLuaAllocator::allocate(&allocator, small, 200, 0);
    CCLuaAllocator::allocate(&allocator, shrunk, 6000, 0);
    allocatorDrop(allocator, blocks, 64);
}

// An allocator whose mappings fail after the first few, as under an
// address-space limit.
class LuaAllocatorWithoutMappings : public CCLuaAllocator {
public:
    size_t mappingsLeft = 4;

protected:
    void* mapChunks(size_t count) override
    {
        if (mappingsLeft == 0) {
            return nullptr;
        }
        --mappingsLeft;
        return CCLuaAllocator::mapChunks(count);
    }
};

TEST(LuaAllocator, APoolThatCannotMapTakesItsChunksFromTheHeap)
{
    LuaAllocatorWithoutMappings allocator;
    std::vector<void*> blocks = allocatorBurst(allocator, 72, 2 << 20);
    ASSERT_EQ(blocks.size(), (2u << 20) / 72 + 1) << "every block was made";
    EXPECT_EQ(allocator.usage().mapped, 4 * CCLuaAllocator::kChunk);
    EXPECT_GE(allocator.usage().heap, (2u << 20) - 4 * CCLuaAllocator::kChunk);
    for (size_t i = 0; i < blocks.size(); ++i) {
        memset(blocks[i], static_cast<int>(i & 0xff), 72);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(holds(blocks[i], 72, static_cast<unsigned char>(i & 0xff))) << i;
    }
    allocatorDrop(allocator, blocks, 72);
    EXPECT_EQ(allocator.usage().heap, 0u) << "the heap's chunks go back to it at once";
    EXPECT_EQ(allocator.usage().mapped, 4 * CCLuaAllocator::kChunk) << "kept as spares";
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
    EXPECT_EQ(allocator.usage().total(), allocator.usage().spare) << "everything came back";
}

// mapped() -> the bytes the allocator (upvalue 1) has mapped
int allocatorMappedForScript(lua_State* L)
{
    const CCLuaAllocator* allocator = static_cast<const CCLuaAllocator*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushnumber(L, static_cast<lua_Number>(allocator->usage().mapped));
    return 1;
}

// A script's garbage goes back to the system once collected, and serves a
// burst of another size after it: 19 MB of tables (64-byte blocks), then as
// much of 99-byte strings (128-byte blocks).
TEST(LuaAllocator, AScriptsCollectedGarbageGoesBackAndServesOtherSizes)
{
    CCLuaAllocator allocator;
    lua_State* L = allocator.newState();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_pushlightuserdata(L, &allocator);
    lua_pushcclosure(L, allocatorMappedForScript, 1);
    lua_setglobal(L, "mapped");
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double base = static_cast<double>(allocator.usage().mapped);
    ASSERT_EQ(luaL_dostring(L, "local t = {}\n"
                               "for i = 1, 300000 do t[i] = {} end\n"
                               "tablesPeak = mapped()\n"
                               "t = nil\n"
                               "collectgarbage('collect')\n"
                               "afterTables = mapped()\n"
                               "t = {}\n"
                               "for i = 1, 150000 do t[i] = string.format('%08d,', i):rep(11) end\n"
                               "stringsPeak = mapped()\n"
                               "t = nil\n"
                               "collectgarbage('collect')\n"
                               "afterStrings = mapped()\n"),
              0)
        << lua_tostring(L, -1);
    auto global = [L](const char* name) {
        lua_getglobal(L, name);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    };
    const double slack = kAllocatorSpares + 4 * CCLuaAllocator::kChunk;
    EXPECT_GE(global("tablesPeak"), base + 300000 * 64) << "the tables were made";
    EXPECT_LE(global("afterTables"), base + slack) << "and given back";
    // (their making leaves some garbage, far less than the strings' 19 MB)
    EXPECT_LE(global("stringsPeak"), global("tablesPeak") + (3 << 20)) << "in the tables' memory";
    EXPECT_LE(global("afterStrings"), base + slack);
    lua_close(L);
}

} // namespace
