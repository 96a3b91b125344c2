#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCFASTCAST_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCFASTCAST_H

#include <cstddef>
#include <typeinfo>

namespace stage2d {
namespace extension {

// dynamic_cast<T*>(p), with the answer for the last dynamic type seen kept
// per thread. Instancing and reading cast the same few node and parser
// classes over and over, and the run-time walk of a class with several
// bases costs hundreds of instructions, while the place of T inside one
// complete object is the same for every object of that type. The key is
// also where `p` sits in its object, so a base reached along different
// paths is told apart.
template <class T, class S>
T* CCFastCast(S* p)
{
    if (!p) {
        return nullptr;
    }
    // A few entries: a parent's children alternate between kinds.
    struct Entry {
        const std::type_info* type = nullptr;
        std::ptrdiff_t fromTop = 0;
        std::ptrdiff_t toTarget = 0;
        bool isTarget = false;
    };
    struct Cache {
        Entry entries[4];
        unsigned int next = 0;
    };
    thread_local Cache cache;
    const std::type_info* type = &typeid(*p);
    char* top = static_cast<char*>(dynamic_cast<void*>(p));
    const std::ptrdiff_t fromTop = reinterpret_cast<char*>(p) - top;
    for (const Entry& entry : cache.entries) {
        if (entry.type == type && entry.fromTop == fromTop) {
            return entry.isTarget ? reinterpret_cast<T*>(top + entry.toTarget) : nullptr;
        }
    }
    T* target = dynamic_cast<T*>(p);
    Entry& entry = cache.entries[cache.next];
    cache.next = (cache.next + 1) % 4;
    entry.type = type;
    entry.fromTop = fromTop;
    entry.isTarget = target != nullptr;
    entry.toTarget = target ? reinterpret_cast<char*>(target) - top : 0;
    return target;
}

} // namespace extension
} // namespace stage2d

#endif
