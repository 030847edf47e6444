// Stand-ins of the stage music and positional sound starts.
#include "StandIn/StageSound.h"

#include "StandIn/StandIns.h"

TBossMusicArea* gBossMusicArea = nullptr;

void startSoundAtPos(std::uint32_t id, const float*) { startSoundNoPos(id, 0, nullptr, 0); }
