#include "platform/CCCommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
        // (never waiting for the output: a stop must not wait on it)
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
    // (the standard output, as puts wrote it, but never waiting for it)
    std::string line = pszText ? pszText : "";
    line += '\n';
    ccWriteOwnOutput(1, line.data(), line.size());
}

void CCMessageBox(const char* pszMsg, const char* pszTitle)
{
    CCLog("%s: %s", pszTitle ? pszTitle : "", pszMsg ? pszMsg : "");
}

NS_CC_END
