#ifndef STAGE2D_PLATFORM_LINUX_CCTEMPORARYFILESLINUX_H
#define STAGE2D_PLATFORM_LINUX_CCTEMPORARYFILESLINUX_H

#include <functional>
#include <string>

#include "platform/CCAtomicWrite.h"

NS_CC_BEGIN

// The engine's temporaries, shared by a single file's write and a batch's.

// A fresh temporary of the folder, locked: `create` makes the one named
// exclusively and opens it (-1 with errno when it cannot), so that it is
// never somebody else's; a name taken, or a temporary a sweep took first,
// means another. The descriptor, or -1 with errno.
int ccCreateTemporary(std::string& name, const std::function<int(const std::string&)>& create);

// A writer killed mid-write leaves its temporary behind. The first write into
// a folder (open as `folderFd`, spelt `folder`) removes those whose writer
// has gone: once per folder, however spelt, and process; later leftovers can
// only be of writers that ended since, which the next process sweeps.
void ccSweepLeftoversAt(int folderFd, const std::string& folder);

// The hook ccSetAtomicWriteHook set, or null.
CCAtomicWriteHook ccAtomicWriteHook();

NS_CC_END

#endif
