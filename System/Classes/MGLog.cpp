/*
 * Formats a developer line into a fixed buffer and hands it to CCLog, unless a release build runs
 * without the verbose flag.
 */
#include "MGLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/CCCommon.h"

static bool s_bVerbose = false;

void MGSetVerboseLog(bool bVerbose)
{
    s_bVerbose = bVerbose;
}

bool MGIsVerboseLog()
{
    return s_bVerbose;
}

bool MGIsDebugLogOn()
{
#ifndef NDEBUG
    return true;
#else
    return s_bVerbose;
#endif
}

void MGDebugLog(const char* pszFormat, ...)
{
    if (!MGIsDebugLogOn()) {
        return;
    }
    char buf[stage2d::kMaxLogLength];
    va_list ap;
    va_start(ap, pszFormat);
    // A longer line is cut to fit the buffer, its terminator included.
    vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    stage2d::CCLog("%s", buf);
}
