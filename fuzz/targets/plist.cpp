// Property lists, XML and binary, read as the dictionaries and arrays every
// consumer (sprite sheets, animations, particles, file lookup) gets.

#include "FuzzTarget.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "cocoa/CCDictionary.h"

using namespace stage2d;

STAGE2D_FUZZ_TARGET(plist)
{
    const std::string path = fuzz::writeInput("input.plist", data, size);
    CCPoolManager::sharedPoolManager()->push();
    CCDictionary::createWithContentsOfFile(path.c_str());
    CCArray::createWithContentsOfFile(path.c_str());
    CCPoolManager::sharedPoolManager()->pop();
    return 0;
}
