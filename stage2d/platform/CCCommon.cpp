#include "platform/CCCommon.h"

#include <cstdarg>
#include <cstdio>

NS_CC_BEGIN

static CCLogSink s_logSink = nullptr;

void CCLogSetSink(CCLogSink sink)
{
    s_logSink = sink;
}

void CCLog(const char* pszFormat, ...)
{
    char buf[kMaxLogLength + 16];
    const char prefix[] = "Stage2d: ";
    const int prefixLen = sizeof(prefix) - 1;
    snprintf(buf, sizeof(buf), "%s", prefix);

    va_list ap;
    va_start(ap, pszFormat);
    vsnprintf(buf + prefixLen, kMaxLogLength, pszFormat, ap);
    va_end(ap);

    if (s_logSink) {
        s_logSink(buf);
    } else {
        fprintf(stderr, "%s\n", buf);
    }
}

void CCLuaLog(const char* pszText)
{
    puts(pszText ? pszText : "");
}

void CCMessageBox(const char* pszMsg, const char* pszTitle)
{
    CCLog("%s: %s", pszTitle ? pszTitle : "", pszMsg ? pszMsg : "");
}

NS_CC_END
