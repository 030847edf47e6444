// Builtins of the event scripts that need no subsystem beyond the scene graph and the flag store:
// flags, scene objects by name and handle, the NPC bits of live actors, nearness tests; and the
// object-argument rules every such builtin follows.
#pragma once

#include <cstdint>

#include "Screen/HudNatives.h"
#include "Screen/ScreenNatives.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpcMapObjNatives.h"
#include "Strategic/script/SpcPlayerNatives.h"
#include "Strategic/script/SpcStageNatives.h"

class HitActor;
class TLiveActor;
class TNameRef;
class TSpcInterpreter;
struct TSpcValue;

// The builtins that address the player's copies (Enemy/ERuvio.cpp).
void bindERuvioNatives(TSpcScript& script);

// An object argument: an integer is a handle, a string a name searched from the scene root, a
// float no object. A handle to an object that has gone reads as no object; a handle that was never
// given out is an error of the script (reported, the script stopped) and also gives no object.
TNameRef* SpcTakeObject(TSpcInterpreter* interp, const TSpcValue& value);
// The straight-line distance of the two actors' positions is at most the radius.
bool SpcIsWithin(const TLiveActor& centre, const TLiveActor& other, float radius);
// A name argument: the value as string, searched from the scene root. The search is charged to
// the interpreter as many instructions.
TNameRef* SpcFindObject(TSpcInterpreter* interp, const char* name);
// A handle argument: the value as integer.
TNameRef* SpcTakeHandle(TSpcInterpreter* interp, const TSpcValue& value);
// Handles always name scene objects: the builtins hand them out through this.
std::uint32_t SpcHandleOf(TNameRef* object);

// The NPC bits of a live actor's flag word, which differ between the regional builds.
std::uint32_t SpcNpcDontTalkBit();
std::uint32_t SpcNpcDontThrowBit();
std::uint32_t SpcNpcCanTakeBit();

// Binds the builtins of this file that the script uses.
void bindGameObjectNatives(TSpcScript& script);

// An event script: the core builtins, the game builtins above and those acting on the stage, the
// player and map objects.
class TSpcEventScript : public TSpcScript {
public:
  using TSpcScript::TSpcScript;
  void bindUserNatives() override {
    bindGameObjectNatives(*this);
    bindStageNatives(*this);
    bindPlayerNatives(*this);
    bindMapObjNatives(*this);
    bindHudNatives(*this);
    bindScreenNatives(*this);
    bindERuvioNatives(*this);
  }
};
