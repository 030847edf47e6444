// What the enemy scene fuzz target needs beyond the application's fuzz set: models and their
// files are not loaded here (no model data, no animations), and the boss trace is off.
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/boss_bots.h"

void TActorManagerBase::makeModelDataList() {}
void TAnmModel::updateMaterialFrames() {}
bool TAnmModel::willAnmEnd(std::int32_t, const char*) const { return true; }
void Z3DModelInstance::calcWeightedMatrices() {}

namespace port::boss {
bool trace_enabled() { return false; }
void trace(const TracedActor&) {}
}  // namespace port::boss

namespace port {
BossRocketTrace boss_rocket_trace;
}  // namespace port
