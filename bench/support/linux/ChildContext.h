#ifndef STAGE2D_BENCH_SUPPORT_CHILDCONTEXT_H
#define STAGE2D_BENCH_SUPPORT_CHILDCONTEXT_H

// What a case's child process (support/linux/PeakInChild.h) sets up before
// it is measured: a GL context, as labels and sprites need textures, and
// the text renderer started (fontconfig read, the fallback faces open), as
// in a game that has drawn a label, so that what a case's labels cost is
// their own.

#include "CCConfiguration.h"
#include "cocoa/CCAutoreleasePool.h"
#include "label_nodes/CCLabelTTF.h"
#include "platform/linux/CCGLContextLinux.h"

namespace bench {

inline bool withGL()
{
    stage2d::CCGLContextLinux* context = stage2d::CCGLContextLinux::createHeadless(64, 64);
    if (!context || !context->makeCurrent()) {
        return false;
    }
    stage2d::CCConfiguration::sharedConfiguration()->gatherGPUInfo();
    return true;
}

inline bool withText()
{
    if (!withGL()) {
        return false;
    }
    stage2d::CCPoolManager::sharedPoolManager()->push();
    const bool drawn = stage2d::CCLabelTTF::create("a", "Arial", 12) != nullptr;
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    return drawn;
}

} // namespace bench

#endif
