// The one table of the stand-ins the game still uses, so that their number can be watched going
// down as subsystems land.
#pragma once

#include <cstdint>

struct TStandIn {
  const char* name;         // the class or service as the game calls it
  const char* standsInFor;  // the subsystem that will replace it
};

std::uint32_t standInCount();
// Null past the table.
const TStandIn* standInAt(std::uint32_t index);
// One line at the game's start: the number of stand-ins (KVR_PORT_STANDINS set: every row).
void reportStandIns();
