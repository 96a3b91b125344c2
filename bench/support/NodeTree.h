#ifndef STAGE2D_BENCH_SUPPORT_NODETREE_H
#define STAGE2D_BENCH_SUPPORT_NODETREE_H

#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"

namespace stage2d_bench {

// Every node of a tree, the root counted: a benchmark checks that what it
// timed made the whole tree.
inline unsigned int treeSize(stage2d::CCNode* node)
{
    unsigned int n = 1;
    stage2d::CCArray* children = node->getChildren();
    for (unsigned int i = 0; children && i < children->count(); ++i) {
        n += treeSize(static_cast<stage2d::CCNode*>(children->objectAtIndex(i)));
    }
    return n;
}

} // namespace stage2d_bench

#endif
