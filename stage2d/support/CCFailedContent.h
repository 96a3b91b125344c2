#ifndef STAGE2D_SUPPORT_CCFAILEDCONTENT_H
#define STAGE2D_SUPPORT_CCFAILEDCONTENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

// Content that failed on its own, remembered for the run: a file that was
// read whole and did not parse or decode, as it is on disk (its identity,
// size, modification and change times, so a file fixed or replaced since is
// read again), or data a file embeds, by its digest. A small file that fails
// can be named by a layout a timer makes ten times a frame: whoever names it
// again is refused at once, at no cost and without a word; its one line was
// said when it failed.
//
//     CCFailedContent picture("picture", fullPath);
//     if (picture.failedBefore()) { return false; }
//     ... read and decode ...
//     if (!decoded) { picture.failed("does not decode"); return false; }
//
// Only the content's own failure is remembered. A failure a making's budget
// caused (a charge refused while it is open) is the making's; one the system
// caused while it was read (out of descriptors or memory, see systemFailed)
// is the system's: the next naming tries again, and the system's is said
// naming its reason, once for each content and reason while it lasts. The
// namings it refuses then are counted, and the count is said when the
// content is next read past it (and every ten seconds while it lasts). What
// the system refuses a file for good (the account may not read it) or its
// medium cannot give (an I/O error of a damaged disk, a network or FUSE
// folder) is the file's condition, remembered as its own failure and said
// once with its cause. Nor is
// a file that is not there remembered (it may come with a download).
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
    // or for a file that is not there. When the system failed this thread
    // since this reading began, "<the system's reason>: the <kind> <name>
    // was not loaded; ..." is said instead (whatever `why`), unless a
    // reading inside said it or it was said for this content while the
    // failure lasts; nothing is remembered unless the failure is one that
    // does not pass (isSystemError).
    void failed(const char* why);
    // Its failure was said as the memory says it: refused by failedBefore,
    // the system's (said here or by a reading inside, or counted while it
    // lasts), or its own said here: a maker adds no line of its own.
    bool said() const;
    // The system failed this thread since this reading began.
    bool systemFailedSince() const;

    // The system failed what this thread is reading, not its bytes: `error`
    // (an errno) from an open or read, or an allocation refused (ENOMEM).
    // Readers of the engine's own and decoders call it where they meet it;
    // the readings open on this thread then fail for the system.
    static void systemFailed(int error);
    // The same with the reason said by a library ("out of memory" of a
    // decoder), put as it is in the line.
    static void systemFailed(const char* reason);
    // What the last failure of the system this thread met is called.
    static std::string systemReasonMet();
    // What a failure of the system is called in its line: "out of file
    // descriptors", "out of memory", "an I/O error", ...
    static std::string systemReason(int error);
    // Whether `error` (an errno) is such a failure of the system, one that
    // may pass (out of descriptors or memory, an interrupted or
    // refused-for-now call), rather than the file's or a lasting one (no
    // permission, an I/O error of its medium).
    static bool isSystemError(int error);
    // Whether `error` is the system's failure to give a file's bytes at
    // all, passing or not: such a failure, or its medium's I/O error.
    static bool isReadFailure(int error);

    // Failures this thread met (said, or refused as failed before): a maker
    // that says a line of its own for a failure compares the counts before
    // and after, and leaves alone what was said here.
    static uint64_t failuresMet();
    // The one rule for a failure met again and again while its cause lasts
    // (a moment's shortage, or a condition of what fails, as a label's text
    // too large for any texture): the first is said, "<reason>: <what> was
    // not <done>; <then>"; the later ones for the same `what` and `reason`
    // are counted, and said every ten seconds while they come ("... was
    // still not <done> at N namings in T s; <then>"); a shortage that
    // `passes` is said to have passed, with its count, when `what` is next
    // made past it (madePast). A condition is only counted; of many (past
    // 1024), the least recently met are forgotten (and said again if met
    // again). What a shortage
    // is said for is its kind where its namings differ ("a label's text"),
    // so that it is one line whatever they name.
    static void sayLasting(const std::string& what, const std::string& reason, const char* done, const char* then,
                           bool passes = true);
    // `what` was made: the shortages it met have passed, said with their
    // counts.
    static void madePast(const std::string& what);
    // The clock (in seconds) the ten seconds are counted on; null, the
    // system's steady clock. (The tests step their own.)
    static void setClock(double (*now)());

    // The failures of the system this thread met; whether a shortage that
    // may pass (isSystemError) is the last of those met since `before`.
    static uint64_t systemFailures();
    static bool shortageSince(uint64_t before);

private:
    // The system's failure that may pass, said the first time it meets this
    // content, then counted.
    void sayShortage();

    std::string m_strWhat;
    // what it is remembered by; empty: nothing to remember it by
    std::string m_strKey;
    bool m_bFile;
    // failed() took it
    bool m_bFailed;
    // said() holds
    mutable bool m_bSaid;
    uint64_t m_uMetBefore;
    uint64_t m_uSystemBefore;
};

NS_CC_END

#endif
