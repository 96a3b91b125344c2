#ifndef STAGE2D_PLATFORM_LINUX_CCFILEACCESSLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCFILEACCESSLINUX_H

#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Removes `name` inside the folder open as `folderFd`, with everything below
// it when it is a folder. Only open folder descriptors are walked, opened
// without following links (a link is removed as itself), and at most two are
// open at a time: going back up, ".." is checked to be the folder that was
// left, so a tree moved or swapped meanwhile stops the removal instead of
// leading it elsewhere. True when nothing is left under the name (nothing
// there counts); false at the first entry that cannot be removed.
bool ccRemoveTreeAt(int folderFd, const std::string& name);

NS_CC_END

#endif
