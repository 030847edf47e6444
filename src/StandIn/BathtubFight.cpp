// The final fight's stand-ins live as long as the process: a tub may outlive its stage's heap.
#include "StandIn/BathtubFight.h"

TBathtubBossStandIn& bathtubBossStandIn() {
  static auto* boss = new TBathtubBossStandIn;
  return *boss;
}

TBathtubKillersStandIn& bathtubKillersStandIn() {
  static auto* killers = new TBathtubKillersStandIn;
  return *killers;
}
