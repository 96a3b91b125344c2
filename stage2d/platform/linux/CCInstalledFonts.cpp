// The installed fonts by family and PostScript name, as fontconfig knows
// them (see CCFontLibrary.h). fontconfig allocates through the C library,
// with no hook, and does not survive every allocation refused (it reads
// through what it failed to make): it is called only to start, and to start
// again after it started without its fonts. The names are read from the
// fonts it then holds, which allocates nothing of fontconfig's, and each
// name asked for is looked up in what was read: a shortage during play
// never reaches fontconfig.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <tuple>

#include <fontconfig/fontconfig.h>

#include "platform/CCCommon.h"
#include "platform/linux/CCFontLibrary.h"
#include "platform/linux/CCLeakCheck.h"
#include "support/CCCostBudget.h"
#include "support/CCFailedContent.h"
#include "support/ccLoaderLimits.h"

NS_CC_BEGIN

namespace {

struct InstalledFont {
    bool found = false;
    std::string path;
    int index = 0;
    uint64_t lastUse = 0;
};

// How far a font is from the upright regular one of normal width, then how
// old it is: the order fontconfig's match of a family ranks its fonts in
// (the first in its list wins a tie).
using Distance = std::tuple<int, int, int, int>;

struct Listed {
    InstalledFont font;
    Distance distance;
};

struct InstalledFonts {
    bool fcReady = false;
    // fontconfig started while the system failed it (noteFontconfigStart):
    // what it finds is not kept, and it starts again at a lookup, at most
    // once a second
    bool fcShort = false;
    std::chrono::steady_clock::time_point fcNextStart;
    // the font each folded family and PostScript name stands for, read at
    // the first lookup after fontconfig started
    std::map<std::string, Listed> families;
    std::map<std::string, Listed> postScriptNames;
    bool namesListed = false;
    // the names asked for, as asked, with their answers
    std::map<std::string, InstalledFont> asked;
    uint64_t clock = 0;
};

// Names asked for that are kept at most: content may ask for any number.
const size_t kMaxKeptNames = 256;

InstalledFonts* s_installed = nullptr;
// Names looked up, over purges.
uint64_t s_namesMatched = 0;

// fontconfig started short is started again at a lookup at most this
// often: a shortage that lasts costs a reading of its configuration a
// second, not one a text.
const std::chrono::milliseconds kFontconfigRestartInterval(1000);

// Right after fontconfig started (or started again; errno cleared before):
// whether the system failed it, which fontconfig does not say. Out of
// descriptors it reads none of its configuration and caches, and knows no
// font; short of some, or of memory, it leaves that in errno.
void noteFontconfigStart(InstalledFonts* lib)
{
    const int error = errno;
    const FcFontSet* known = FcConfigGetFonts(nullptr, FcSetSystem);
    const bool wasShort = lib->fcShort;
    lib->fcShort = error == EMFILE || error == ENFILE || error == ENOMEM || !known || known->nfont == 0;
    lib->fcNextStart = std::chrono::steady_clock::now() + kFontconfigRestartInterval;
    lib->namesListed = false;
    if (lib->fcShort && !wasShort) {
        CCLog("%s: fontconfig started without its fonts; a font named by family falls back until fontconfig "
              "starts again, tried at a later text",
              CCFailedContent::isSystemError(error) ? CCFailedContent::systemReason(error).c_str() : "no font found");
    }
}

// fontconfig started short starts again, when its second is over: what it
// knows of its fonts is read anew.
void restartFontconfigIfDue(InstalledFonts* lib)
{
    if (std::chrono::steady_clock::now() < lib->fcNextStart) {
        return;
    }
    // (its reading loses a pattern as its first start does: see installed())
    ccPauseLeakCheck(true);
    errno = 0;
    if (FcInitReinitialize() == FcTrue) {
        noteFontconfigStart(lib);
    } else {
        lib->fcNextStart = std::chrono::steady_clock::now() + kFontconfigRestartInterval;
    }
    ccPauseLeakCheck(false);
}

InstalledFonts* installed()
{
    if (!s_installed) {
        s_installed = new InstalledFonts();
    }
    if (!s_installed->fcReady) {
        // (fontconfig that did not start starts at the next use)
        // fontconfig's reading of its configuration loses a pattern of its
        // own for good (288 bytes) that nobody can free: the leak check of a
        // sanitizer build takes what it makes for no leak, as a leak found at
        // exit, even one suppressed, costs the process the start of the
        // symbolizer (a third of a second).
        ccPauseLeakCheck(true);
        errno = 0;
        s_installed->fcReady = FcInit() == FcTrue;
        if (s_installed->fcReady) {
            noteFontconfigStart(s_installed);
        }
        ccPauseLeakCheck(false);
    }
    return s_installed;
}

// Font names compare without case and blanks ("Marker Felt" = "MarkerFelt").
std::string foldName(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p) {
        if (*p != ' ' && *p != '\t') {
            out += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p - 'A' + 'a' : *p);
        }
    }
    return out;
}

int numberOf(const FcPattern* font, const char* object, int otherwise)
{
    int value = otherwise;
    return FcPatternGetInteger(font, object, 0, &value) == FcResultMatch ? value : otherwise;
}

// Every installed font's folded families and PostScript names, each to the
// font fontconfig's match would give for it, read from the fonts fontconfig
// holds (reading them allocates nothing of its own). Whole or not at all.
void listInstalledNames(InstalledFonts* lib)
{
    const FcFontSet* set = FcConfigGetFonts(nullptr, FcSetSystem);
    std::map<std::string, Listed> families;
    std::map<std::string, Listed> postScriptNames;
    for (int f = 0; set && f < set->nfont; ++f) {
        const FcPattern* font = set->fonts[f];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        Listed listed;
        listed.font.found = true;
        listed.font.path = reinterpret_cast<const char*>(file);
        listed.font.index = numberOf(font, FC_INDEX, 0);
        listed.distance = Distance(std::abs(numberOf(font, FC_SLANT, FC_SLANT_ROMAN) - FC_SLANT_ROMAN),
                                   std::abs(numberOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR),
                                   std::abs(numberOf(font, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL),
                                   -numberOf(font, FC_FONTVERSION, 0));
        for (auto names : {std::make_pair(FC_FAMILY, &families), std::make_pair(FC_POSTSCRIPT_NAME, &postScriptNames)}) {
            FcChar8* value = nullptr;
            for (int i = 0; FcPatternGetString(font, names.first, i, &value) == FcResultMatch; ++i) {
                auto known = names.second->emplace(foldName(reinterpret_cast<const char*>(value)), listed);
                if (listed.distance < known.first->second.distance) {
                    known.first->second = listed;
                }
            }
        }
    }
    lib->families.swap(families);
    lib->postScriptNames.swap(postScriptNames);
    lib->namesListed = true;
}

// The installed font whose family (or else PostScript name) is exactly the
// name; anything else counts as not found, so unknown names fall back the
// same way whatever aliases the machine has configured.
InstalledFont matchInstalledFont(InstalledFonts* lib, const std::string& name)
{
    if (!lib->namesListed) {
        listInstalledNames(lib);
    }
    const std::string folded = foldName(name.c_str());
    for (const auto* names : {&lib->families, &lib->postScriptNames}) {
        auto found = names->find(folded);
        if (found != names->end()) {
            return found->second.font;
        }
    }
    return InstalledFont();
}

} // namespace

// The installed fonts do not change while the client runs: each name is
// looked up once, once fontconfig knows them.
bool ccFindInstalledFont(const std::string& name, std::string* path, int* index)
{
    InstalledFonts* lib = installed();
    if (!lib->fcReady || name.empty()) {
        return false;
    }
    if (lib->fcShort) {
        restartFontconfigIfDue(lib);
    }
    auto kept = lib->asked.find(name);
    if (kept == lib->asked.end()) {
        if (!CCCostBudget::charge(kCostOfFontName, "the lookup of the font name \"%.64s\"", name.c_str())) {
            return false;
        }
        ++s_namesMatched;
        InstalledFont font = matchInstalledFont(lib, name);
        if (lib->fcShort) {
            // what fontconfig knows while the system fails it is for now:
            // the name is looked up again, not kept as another font
            if (font.found) {
                *path = font.path;
                *index = font.index;
            }
            return font.found;
        }
        if (lib->asked.size() >= kMaxKeptNames) {
            lib->asked.erase(ccLeastRecentlyUsed(lib->asked, [](const auto&) { return true; }));
        }
        kept = lib->asked.emplace(name, font).first;
    }
    kept->second.lastUse = ++lib->clock;
    if (kept->second.found) {
        *path = kept->second.path;
        *index = kept->second.index;
    }
    return kept->second.found;
}

uint64_t ccFontNamesMatched()
{
    return s_namesMatched;
}

size_t ccInstalledFontNamesKept()
{
    return s_installed ? s_installed->asked.size() : 0;
}

void ccPurgeInstalledFonts()
{
    delete s_installed;
    s_installed = nullptr;
}

NS_CC_END
