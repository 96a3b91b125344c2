#ifndef MOBILEGAME_SYSTEM_MGLOG_H
#define MOBILEGAME_SYSTEM_MGLOG_H

// Lines only a developer needs (objects going away, a kit's chatter): they
// reach the log in debug builds, or in any build once the client runs
// verbosely. Everything else logs through CCLog as usual.

void MGSetVerboseLog(bool bVerbose);
bool MGIsVerboseLog();
// Debug build or verbose.
bool MGIsDebugLogOn();

void MGDebugLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

#endif
