// The registry of stand-ins. A subsystem that lands removes its rows with its stand-ins.
#include "StandIn/StandInRegistry.h"

#include <cstdlib>
#include <cstring>

#include "port/console/os/os.h"

namespace {

// A row may list several names, parted by exactly a comma and one space, because findStandIn
// splits on that pair. The pieces of a long list are joined by the compiler with nothing between
// them, so the separator has to stand at the end of one piece or the start of the next; without it
// two names would merge and neither would be found.
constexpr TStandIn kStandIns[] = {
    {"z3dSysFlags", "the 3D library state (3D model library)"},
    {"BossHanachan, BossHanachanManager, SleepBossHanachan, "
     "SleepBossHanachanManager, BossEel, BossEelManager, BEelTearsManager, Grask, GraskManager,"
     " BossGesso, BossGessoManager, TinGrask, TinGraskManager, CoasterKillerManager, "
     "CoasterKiller, GraskJrManager, GraskJr, GraskJrSubmarineManager, GraskJrSubmarine, "
     "LimitGraskJrManager, LimitGraskJr, LimitGraskManager, LimitGrask, BathtubKillerManager, "
     "BathtubKiller, BathtubCelandineManager, BathtubCelandine, BossWanwan, BossWanwanManager, BossPakkun,"
     " BossPakkunManager, BossTelesa, BossTelesaManager, BubbleManager, OilBall, BossManta, "
     "BossMantaManager",
     "classes of the boss factory (bosses)"},
    {"AnimalMew, MewManager, AnimalBird, AnimalBirdManager, Fishoid, FishoidManager, "
     "BeeHive, BeeHiveManager, Butterfly, ButterflyManager, "
     "FireWanwanManager, FireWanwan, "
     "GateKeeper, "
     "GateKeeperManager",
     "classes of the enemy factory (enemies, gimmicks and animals)"},
    {"TNpcBase, MonteMManager, MonteMAManager, MonteMBManager, MonteMCManager, MonteMDManager, "
     "MonteMEManager, MonteMFManager, MonteMGManager, MonteMHManager, MonteWManager, MonteWAManager, "
     "MonteWBManager, MonteWCManager, MareMManager, MareMAManager, MareMBManager, MareMCManager, "
     "MareMDManager, MareWManager, MareWAManager, MareWBManager, FungelManager, FungjiiManager, "
     "CelandineManager, RaccoonDogManager, SunflowerLManager, SunflowerSManager, MareJellyFish, "
     "BoardNpcManager",
     "classes of the NPC factory (NPCs)"},
    {"StickyStain",
     "classes of the map-scene factory (map)"},
    {"ZezozeGate, TelesaSlot",
     "classes of the map-object factory (map objects)"},
    {"TMapObjStandIn", "map objects of later classes made by name while a stage runs (map objects)"},
    {"registerCaterpillarBossParticles", "the caterpillar boss's effects (bosses)"},
    {"surfSquidModel", "the map-object manager's surf-squid models (map objects)"},
    {"GameAutomationState", "the camera and scene objects the test tools see (camera, actors)"},
    {"mpApplyEnv, mpOnTitleScreen, mpOnAppState, mpGameFrame, mpSessionActive", "multiplayer session hooks (PC layer)"},
    {"mpReportEvent, mpSetupBell, mpRingBell, mpBlockMenu",
     "multiplayer world events, the bells' mode and the block mode's menus (PC layer)"},
    {"playerCall, mpPlazaExitsClosed",
     "the player's drops' and effects' remaining calls, ride creature and body rows (player)"},
    {"TBathtubBossStandIn, TBathtubKillersStandIn",
     "the final fight's boss and bullet manager as the bathtub calls them (bosses)"},
    {"TBeachServicesStandIn",
     "the light beams and the sleeping boss's wake as the beach's mirrors call them (enemies, bosses)"},
};

}  // namespace

// Counts rows, not names: the row "ZezozeGate, TelesaSlot" adds one.
std::uint32_t standInCount() { return sizeof kStandIns / sizeof kStandIns[0]; }

// The index is unsigned, so this one comparison covers every value outside the table.
const TStandIn* standInAt(std::uint32_t index) { return index < standInCount() ? &kStandIns[index] : nullptr; }

// Searches the rows in table order and returns the first that lists the name, compared whole and
// with case. The name must not be null, since its length is taken at once.
const TStandIn* findStandIn(const char* name) {
  const std::size_t length = std::strlen(name);
  for (const TStandIn& s : kStandIns) {
    for (const char* at = s.name; at != nullptr && *at != '\0';) {
      const char* end = std::strstr(at, ", ");
      // The last name of a row has no separator after it, so it runs to the end of the string.
      const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
      // Equal lengths are required first, so "BossEel" does not match the front of
      // "BossEelManager".
      if (n == length && std::strncmp(at, name, n) == 0) return &s;
      // Steps over the two characters of the separator, or ends the row's loop after its last
      // name. Looking for "TelesaSlot" in "ZezozeGate, TelesaSlot", the first name spans 10
      // characters and differs, the search moves on by 12, and the second name matches.
      at = end != nullptr ? end + 2 : nullptr;
    }
  }
  return nullptr;
}

void reportStandIns() {
  OSPrintReport("[port] game: %u stand-ins of later subsystems\n", standInCount());
  // Only the variable's presence counts, not its value: setting it to 0 lists the rows too.
  if (std::getenv("KVR_PORT_STANDINS") == nullptr) return;
  for (const TStandIn& s : kStandIns) OSPrintReport("[port]   %s: %s\n", s.name, s.standsInFor);
}
