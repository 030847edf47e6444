// The builtins of scripts that run for a live actor: push a nerve, set the model's animations, and
// read or write the actor's position, rotation and scale.
#pragma once

#include <cstdint>

#include "Strategic/script/SpcScript.h"

class TLiveActor;
class TNerveBase;
class TSpineBase;

// What the builtins need of an actor's model (the defaults below); while one is missing, the
// builtins that need it leave the actor unchanged. Nerves go to the actor's own nerve machine.
void SpcSetModelAnimation(TLiveActor& actor, int kind, const char* name);
void SpcSetModelAnimationRate(TLiveActor& actor, int kind, float rate);

struct SpcActorParts {
  enum : int { kAnmBck = 0, kAnmBpk = 1, kAnmBtp = 2, kAnmBtk = 3, kAnmBlk = 4 };
  // Sets an animation of the actor's model by file name; does nothing without a model.
  void (*setAnimation)(TLiveActor& actor, int kind, const char* name) = SpcSetModelAnimation;
  // Rate of the joint (kAnmBck) or texture-pattern (kAnmBtp) animation.
  void (*setAnimationRate)(TLiveActor& actor, int kind, float rate) = SpcSetModelAnimationRate;
};
extern SpcActorParts gSpcActorParts;

// Binds the ten actor builtins; scripts of live-actor managers and enemy managers call it from
// their bindUserNatives.
void bindActorNatives(TSpcScript& script);

// The group script of an actor manager: the core builtins and the actor builtins.
class TSpcActorScript : public TSpcScript {
public:
  using TSpcScript::TSpcScript;
  void bindUserNatives() override { bindActorNatives(*this); }
};

// A manager's group script: the resource "<folder>/default.sb", wrapped, hashed and bound. Null when
// the folder has none (or it cannot be used: the report says why).
TSpcScript* SpcLoadGroupScript(const char* folder);

constexpr std::int32_t kScriptNerveCount = 107;
// The nerve a script names by number; null for ids outside 0 to 106 and for ids whose family has
// not registered its nerve.
const TNerveBase* getNerveByScriptId(std::int32_t id);
// Each enemy family registers the shared nerves of its id range at start-up.
void SpcRegisterScriptNerve(std::int32_t id, const TNerveBase* nerve);
// The nerve of script id `id` pushed onto the actor's nerve machine; nothing without a machine or
// for an id without a nerve ("pushNerve", "pushNerve4LiveActor").
void SpcPushScriptNerve(TLiveActor& actor, std::int32_t id);
