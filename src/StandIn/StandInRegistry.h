// The one table of the stand-ins the game still uses, so that their number can be watched going
// down as subsystems land.
#pragma once

#include <cstdint>

struct TStandIn {
  const char* name;         // the class or service as the game calls it
  const char* standsInFor;  // the subsystem that will replace it
};

// What an object of a stand-in class answers about itself.
class TStandInMark {
public:
  virtual ~TStandInMark() = default;
  // The name of the class the object stands in for.
  virtual const char* standInClass() const = 0;
};

std::uint32_t standInCount();
// Null past the table.
const TStandIn* standInAt(std::uint32_t index);
// The row that names the class or service (names are listed in a row separated by ", "); null
// when no row names it.
const TStandIn* findStandIn(const char* name);
// One line at the game's start: the number of stand-ins (KVR_PORT_STANDINS set: every row).
void reportStandIns();
