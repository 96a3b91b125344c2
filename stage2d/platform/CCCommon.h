#ifndef STAGE2D_PLATFORM_CCCOMMON_H
#define STAGE2D_PLATFORM_CCCOMMON_H

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Size of the buffer a log message is formatted into; longer messages are cut.
constexpr int kMaxLogLength = 16 * 1024;

// Prints "Stage2d: ", the formatted message and a line end.
void CCLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Lines only a developer needs (objects going away, a library's chatter):
// logged in debug builds, and in any build once verbose logging is on.
void CCLogDebug(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void CCLogSetVerbose(bool bVerbose);
bool CCLogIsVerbose();
// Whether CCLogDebug lines are logged.
bool CCLogDebugEnabled();

// Where log lines go; tests capture them. Null restores standard error.
typedef void (*CCLogSink)(const char* line);
void CCLogSetSink(CCLogSink sink);

// Writes the text and a line end to standard output, as it stands.
void CCLuaLog(const char* pszText);

// An alert for the user with one "OK" button; returns at once. With no
// alert views on this platform it is a log line.
void CCMessageBox(const char* pszMsg, const char* pszTitle);

NS_CC_END

#endif
