#ifndef STAGE2D_SUPPORT_CCCOSTBUDGET_H
#define STAGE2D_SUPPORT_CCCOSTBUDGET_H

#include <cstdint>
#include <string>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

class CCObject;

// What content makes, charged where it is made. A small file can reach the
// makers in many ways (shared classes, embeds, attributes no estimate reads),
// so the makers themselves (a node, the pixels of a picture, the particles
// of a system) charge what they make against the budgets open on this
// thread, in the units of support/ccLoaderLimits.h. Whoever makes content
// for outside data opens a budget for as long as the making lasts: a
// layout's or model's instancing, a time-line tree's step. Outside any
// budget nothing is charged and nothing is refused.
//
//     CCCostBudget budget("CCNodeClass: one instance", kLayoutMaxInstanceCost);
//     ... make the tree ...
//     if (budget.refused()) { drop what was made; fail as past any limit }
//
// Budgets nest (an instancing inside a step): a charge counts against every
// open budget and is refused when it would take any of them past its limit.
// A refusal is final for that budget and for those open inside it: every
// later charge against them is refused too, so a making under way stops at
// its next maker, and the owner fails the whole making when it ends. The
// first refusal of a budget writes one line naming the budget, what was
// refused and the limit:
//
//     "<name> would pass its cost limit of <limit> units making <what>; refused"
//
// and, for a picture loaded from a file (a Picture scope open), which
// picture, what the making is of and what to do:
//
//     "...; refused: the picture bg.png of the layout ui/title.xml; <remedy>"
//
// A maker that can fail (a picture, a particle system) returns its failure
// result when charge() is false; a node is made all the same (it costs
// little), and its owner checks refused() between nodes. A maker whose work
// comes before what it can charge (a text's font looked up, a table's cell
// asked for) looks at refusing() first, so that a making refused goes on
// at no cost until its owner stops it.
//
// A making that must not go on for what it is rather than for what it costs
// (a layout that would make itself again) is refused with refuse(): the
// innermost budget and those inside it refuse from then on, as after a
// charge past the limit, and the line given is written instead.
//
// What a making reads from files is noted for as long as its outermost
// budget is open, so that a file many parts name is read once a making and
// a name found nowhere is looked for once (note() and noted(), by the
// readers themselves); a note may keep what the reading gave, for the later
// names to take.
//
// The engine's own state is no content: the save, the scripts it loads and
// the files a script reads for itself are read inside an Outside scope,
// where no budget of the thread counts. A making refused goes on refusing
// what it makes; what is read for the engine there is neither charged, nor
// noted, nor refused.
//
// A budget is opened and closed on one thread, innermost first (it is a
// scope); another thread's making is never charged to it.
class CC_DLL CCCostBudget {
public:
    // Opens a budget of `limit` units inside the current one. `name` (a
    // string that outlives the budget) starts the refusal line.
    CCCostBudget(const char* name, uint64_t limit);
    ~CCCostBudget();
    CCCostBudget(const CCCostBudget&) = delete;
    CCCostBudget& operator=(const CCCostBudget&) = delete;

    // The innermost budget open on this thread; null when none is.
    static CCCostBudget* current() { return s_pCurrent; }
    // A budget open on this thread has refused: every charge is refused.
    static bool refusing();
    // Whether a making that goes on piece by piece ends here: the stop cut
    // the work (noted as `what`), or a budget refused. A stop only asked
    // for changes nothing: the script that asked sees the whole.
    static bool makingEnds(const char* what);

    // Charges `units` to every open budget. True when none is open or all
    // have room; false (nothing charged) when one would pass its limit or
    // has refused already. `what` (printf format) names the making in the
    // refusal line and is formatted only then.
    static bool charge(uint64_t units, const char* what, ...) __attribute__((format(printf, 2, 3)));

    // What a picture's `bytes` (a canvas, a texture's copy) cost: a unit for
    // kCostPictureBytesPerUnit of them or part.
    static uint64_t pictureUnits(uint64_t bytes);
    // Charges a picture of `width` x `height` pixels made for the making
    // under way (decoded from a file's bytes, or its texture's copy),
    // `bytesPerPixel` bytes each, and `units` beside; the refusal line names
    // it "<what> of <width> x <height> pixels".
    static bool chargePicture(const char* what, uint64_t width, uint64_t height, uint64_t bytesPerPixel,
                              uint64_t units = 0);

    // The innermost open budget refuses from now on (and so every one inside
    // it); the line (printf format) is written unless an open budget refused
    // already. Outside any budget the line is written all the same: the
    // caller refuses what it was making.
    static void refuse(const char* line, ...) __attribute__((format(printf, 1, 2)));

    // Notes `name` of `kind` (a file read, a name not found) for the making
    // under way, with what it gave (`kept`, retained while the note lasts;
    // may be null): the outermost open budget keeps it until it closes.
    // Outside any budget nothing is kept. noted() tells whether it was, and
    // gives what was kept with it.
    static void note(const char* kind, const std::string& name, CCObject* kept = nullptr);
    static bool noted(const char* kind, const std::string& name, CCObject** kept = nullptr);

    // What the makings inside it are of (a scope): a file of content, of
    // `kind` ("layout", "time line"). The innermost names the making in the
    // refusal line of a picture.
    class Subject {
    public:
        Subject(const char* kind, const std::string& name);
        ~Subject();
        Subject(const Subject&) = delete;
        Subject& operator=(const Subject&) = delete;

    private:
        friend class CCCostBudget;
        const char* m_pKind;
        std::string m_strName;
        Subject* m_pOuter;
        static thread_local Subject* s_pCurrent;
    };

    // A picture loaded from the file `name` (as its loader was given it),
    // for as long as it lives (a scope): the refusal line of a charge made
    // inside it (the picture's read, its pixels, its texture) goes on after
    // "refused" with the picture, the making's subject and `remedy` (a
    // string that outlives it).
    class Picture {
    public:
        Picture(const std::string& name, const char* remedy);
        ~Picture();
        Picture(const Picture&) = delete;
        Picture& operator=(const Picture&) = delete;

    private:
        friend class CCCostBudget;
        std::string m_strName;
        const char* m_pRemedy;
        Picture* m_pOuter;
        static thread_local Picture* s_pCurrent;
    };

    // For as long as it is open no budget of this thread is (one opened
    // inside it stands alone); those open before count again once it closes.
    class CC_DLL Outside {
    public:
        Outside()
            : m_pInside(s_pCurrent)
        {
            s_pCurrent = nullptr;
        }
        ~Outside() { s_pCurrent = m_pInside; }
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;

    private:
        CCCostBudget* m_pInside;
    };

    const char* name() const { return m_pName; }
    uint64_t limit() const { return m_uLimit; }
    uint64_t spent() const { return m_uSpent; }
    uint64_t remaining() const { return m_bRefused ? 0 : m_uLimit - m_uSpent; }
    // A charge against this budget was refused while it was open.
    bool refused() const { return m_bRefused; }

private:
    const char* m_pName;
    uint64_t m_uLimit;
    uint64_t m_uSpent = 0;
    bool m_bRefused = false;
    CCCostBudget* m_pOuter;
    // what the making noted, kept by the outermost budget
    struct Notes;
    Notes* m_pNotes = nullptr;

    static CCCostBudget* outermost();
    // What follows "refused" in a refusal line: the picture being loaded,
    // what the making is of and what to do; empty outside a picture.
    static std::string refusedPicture();
    static thread_local CCCostBudget* s_pCurrent;
};

NS_CC_END

#endif
