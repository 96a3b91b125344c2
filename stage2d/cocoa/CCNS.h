#ifndef STAGE2D_COCOA_CCNS_H
#define STAGE2D_COCOA_CCNS_H

// Text forms of the geometry values, as property lists and sprite sheets
// write them. Malformed text gives the zero value; nothing is reported.

#include "cocoa/CCGeometry.h"

NS_CC_BEGIN

// "{x,y}"
CC_DLL CCPoint CCPointFromString(const char* pszContent);
// "{w,h}"
CC_DLL CCSize CCSizeFromString(const char* pszContent);
// "{{x,y},{w,h}}"
CC_DLL CCRect CCRectFromString(const char* pszContent);

NS_CC_END

#endif
