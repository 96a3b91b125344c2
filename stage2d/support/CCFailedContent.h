#ifndef STAGE2D_SUPPORT_CCFAILEDCONTENT_H
#define STAGE2D_SUPPORT_CCFAILEDCONTENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Content that failed on its own, remembered for the run: a file that did
// not read, parse or decode, as it is on disk (its identity, size and
// modification time, so a file fixed or replaced since is read again), or
// data a file embeds, by its digest. A small file that fails can be named
// by a layout a timer makes ten times a frame: whoever names it again is
// refused at once, at no cost and without a word; its one line was said
// when it failed.
//
//     CCFailedContent picture("picture", fullPath);
//     if (picture.failedBefore()) { return false; }
//     ... read and decode ...
//     if (!decoded) { picture.failed("does not decode"); return false; }
//
// A failure a making's budget caused (a charge refused while it is open) is
// the making's, not the content's: it is not remembered. Nor is a file that
// is not there (it may come with a download).
//
// A reading inside another's (a particle file's dictionary, its embedded
// picture) says its own failure; the outer one is remembered then without
// a line of its own, so a failure is said once, by what failed.
//
// Thread-safe: pictures are loaded on worker threads too.
class CC_DLL CCFailedContent {
public:
    // The file at `path` (a full path), read as `kind` ("picture",
    // "particle file"; it starts the line). `variant` tells readings of
    // one file that can differ (a picture read as another format).
    CCFailedContent(const char* kind, const std::string& path, int variant = 0);
    // The `length` bytes at `data`, a `kind` of data found `where`
    // ("embedded in the particle file x.plist"), remembered by their digest
    // wherever they are found.
    CCFailedContent(const char* kind, const void* data, size_t length, const std::string& where);
    ~CCFailedContent();
    CCFailedContent(const CCFailedContent&) = delete;
    CCFailedContent& operator=(const CCFailedContent&) = delete;

    // It failed before as it is now: refuse it.
    bool failedBefore() const;
    // It failed now: remembered, and "the <kind> <name> <why>; ..." said
    // unless a reading inside this one said why it failed (or `why` is
    // null). Nothing is remembered while a budget of this thread refuses,
    // or for a file that is not there.
    void failed(const char* why);

    // Failures this thread met (said, or refused as failed before): a maker
    // that says a line of its own for a failure compares the counts before
    // and after, and leaves alone what was said here.
    static uint64_t failuresMet();

private:
    std::string m_strWhat;
    // what it is remembered by; empty: nothing to remember it by
    std::string m_strKey;
    bool m_bFile;
    uint64_t m_uMetBefore;
};

NS_CC_END

#endif
