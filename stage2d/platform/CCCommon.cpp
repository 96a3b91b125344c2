#include "platform/CCCommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/CCStandardStreams.h"

NS_CC_BEGIN

static CCLogSink s_logSink = nullptr;
static bool s_bVerbose = false;

void CCLogSetSink(CCLogSink sink)
{
    s_logSink = sink;
}

static void logLine(const char* pszFormat, va_list ap)
{
    char buf[kMaxLogLength + 16];
    const char prefix[] = "Stage2d: ";
    const int prefixLen = sizeof(prefix) - 1;
    snprintf(buf, sizeof(buf), "%s", prefix);
    vsnprintf(buf + prefixLen, kMaxLogLength, pszFormat, ap);

    if (s_logSink) {
        s_logSink(buf);
    } else {
        // (the line in one write, never mixed with another thread's)
        const size_t length = strlen(buf);
        buf[length] = '\n';
        ccWriteOwnOutput(2, buf, length + 1);
    }
}

void CCLog(const char* pszFormat, ...)
{
    va_list ap;
    va_start(ap, pszFormat);
    logLine(pszFormat, ap);
    va_end(ap);
}

void CCLogSetVerbose(bool bVerbose)
{
    s_bVerbose = bVerbose;
}

bool CCLogIsVerbose()
{
    return s_bVerbose;
}

bool CCLogDebugEnabled()
{
#ifndef NDEBUG
    return true;
#else
    return s_bVerbose;
#endif
}

void CCLogDebug(const char* pszFormat, ...)
{
    if (!CCLogDebugEnabled()) {
        return;
    }
    va_list ap;
    va_start(ap, pszFormat);
    logLine(pszFormat, ap);
    va_end(ap);
}

void CCLuaLog(const char* pszText)
{
    // (C's standard output, in order with the scripts' io.write; where the
    // client took it over, it never waits for the reader)
    puts(pszText ? pszText : "");
}

void CCMessageBox(const char* pszMsg, const char* pszTitle)
{
    CCLog("%s: %s", pszTitle ? pszTitle : "", pszMsg ? pszMsg : "");
}

NS_CC_END
