#ifndef STAGE2D_SUPPORT_DATA_SUPPORT_CCHASHTABLE_H
#define STAGE2D_SUPPORT_DATA_SUPPORT_CCHASHTABLE_H

// uthash as the engine uses it: an allocation the table is refused (its
// table, or the buckets of its growth) undoes the add that met it, leaving
// the table as it was, and throws std::bad_alloc as `new` does; the making
// that added meets a shortage it can fail for, where uthash's own handler
// would end the process. Include this, never <uthash.h> itself: the first
// inclusion decides.
#ifdef UTHASH_H
#error "uthash.h was included before data_support/ccHashTable.h"
#endif

#include <new>

#define HASH_NONFATAL_OOM 1
#define uthash_nonfatal_oom(element) throw std::bad_alloc()
#include <uthash.h>

#endif
