#ifndef STAGE2D_LUA_LUAEXTENSIONSTIMELINEMANUAL_H
#define STAGE2D_LUA_LUAEXTENSIONSTIMELINEMANUAL_H

// What the extension library's time-line, affecter and key-frame bindings call
// beyond the native declarations: host functions bound as methods and the
// tests that keep a script from reaching a native precondition. Included by
// the generated library.

#include <string>

namespace stage2d {
namespace extension {
class CCAAffecter;
class CCAAContainer;
class CCABinder;
class CCATimeLine;
class CCATimeLineClass;
class CCATimeLineManager;
class CCATrack;
class CCValue;
} // namespace extension
} // namespace stage2d

// The first binder of the type from the line up its parents.
stage2d::extension::CCABinder* CCATimeLine_GetValidBinder(stage2d::extension::CCATimeLine* line,
                                                          const std::string& type);
// The file's prototype, read with the manager's default reader.
stage2d::extension::CCATimeLineClass* CCATimeLineManager_CreateTimeLineClass(
    stage2d::extension::CCATimeLineManager* manager, const std::string& file);

// Whether a track may take the line as its line: none, or the line that
// holds it (the track keeps no reference of its own to it).
bool ccaTrackMayJoin(stage2d::extension::CCATrack* track, stage2d::extension::CCATimeLine* line);

// Whether the container may take the child: not itself, nor a container
// that holds it at any depth (values would go round for ever).
bool ccaContainerMayAdd(stage2d::extension::CCAAContainer* container, stage2d::extension::CCAAffecter* child);

// Why an affecter refuses a value a script applies, in the words of its
// precondition; null when it takes it.
const char* ccaApplyRefusal(stage2d::extension::CCAAffecter* affecter, stage2d::extension::CCValue* value);

// Why an affecter that drives another refuses to drive `target`; null when
// it may (nil may always be given).
const char* ccaDriveRefusal(const stage2d::extension::CCAAffecter* driver,
                            const stage2d::extension::CCAAffecter* target);

#endif
